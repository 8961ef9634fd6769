// The log pipe service in-process: a real pipe served by its threads, real client threads,
// the real day's log beside this test program, and an output that records what it is given.
#include "CLogPipeService.h"
#include "CLogPipeServer.h"
#include "LogPipeMessage.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>
#include <psapi.h>
#include <string>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>


namespace
{
using dolktest::WaitUntil;

std::wstring LogPath()
{
    WCHAR szPath[MAX_PATH];
    GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    *(wcsrchr(szPath, L'\\') + 1) = L'\0';
    SYSTEMTIME st;
    GetLocalTime(&st);
    WCHAR szName[32];
    wsprintfW(szName, L"RuRIdo_%04u%02u%02u.txt", st.wYear, st.wMonth, st.wDay);
    return std::wstring(szPath) + szName;
}

std::string ReadLog()
{
    return dolktest::ReadWholeFile(LogPath());
}

// One record over the real pipe; waits while the server is busy or not yet listening.
bool SendRecord(DWORD dwType, const std::string& text)
{
    std::string msg(36, '\0');
    DWORD cb = static_cast<DWORD>(text.size());
    memcpy(&msg[4], &dwType, 4);
    memcpy(&msg[32], &cb, 4);
    msg += text;
    DWORD start = GetTickCount();
    for (;;)
    {
        HANDLE h = CreateFileW(L"\\\\.\\pipe\\Default Log Window", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE)
        {
            DWORD written = 0;
            BOOL ok = WriteFile(h, msg.data(), static_cast<DWORD>(msg.size()), &written, nullptr);
            CloseHandle(h);
            return ok != FALSE;
        }
        if (GetTickCount() - start > 10000)
            return false;
        if (GetLastError() == ERROR_PIPE_BUSY)
            WaitNamedPipeW(L"\\\\.\\pipe\\Default Log Window", 50);
        else
            Sleep(5);
    }
}

// Connects and sends nothing, setting connected once it holds an instance; true once the
// server has let it go on its own, false if it still holds the instance after 6 s.
bool HoldSilently(std::atomic<bool>& connected)
{
    HANDLE h = INVALID_HANDLE_VALUE;
    WaitUntil([&] {
        h = CreateFileW(L"\\\\.\\pipe\\Default Log Window", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                        nullptr);
        return h != INVALID_HANDLE_VALUE;
    }, 10000, 5);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    connected = true;
    const bool bDropped = WaitUntil([&] {
        DWORD cbAvail = 0;
        return !PeekNamedPipe(h, nullptr, 0, nullptr, &cbAvail, nullptr);
    }, 6000);
    CloseHandle(h);
    return bDropped;
}

// nClients threads, each sending nEach records "<tag><client>-<i>\n" one connection at a
// time; how many records were sent.
int SendFromThreads(int nClients, int nEach, const std::string& tag)
{
    std::vector<std::thread> clients;
    std::atomic<int> nSent{ 0 };
    for (int c = 0; c < nClients; ++c)
        clients.emplace_back([c, nEach, &tag, &nSent] {
            for (int i = 0; i < nEach; ++i)
                if (SendRecord(LOGMSG_TEXTA, tag + std::to_string(c) + "-" + std::to_string(i) + "\n"))
                    ++nSent;
        });
    for (auto& t : clients)
        t.join();
    return nSent.load();
}

std::string Record(DWORD dwType, const std::string& text)
{
    std::string msg(36, '\0');
    DWORD cb = static_cast<DWORD>(text.size());
    memcpy(&msg[4], &dwType, 4);
    memcpy(&msg[32], &cb, 4);
    return msg + text;
}

// What the service hands its output: the 8-bit records' text in order, and the notices.
class CRecordingOutput : public CLogPipeServiceOutput
{
public:
    void OnLoggedRecords(const BYTE* pRecords, size_t nRecords) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nBatches;
        for (size_t i = 0; i < nRecords; ++i)
        {
            const BYTE* p = pRecords + i * LOG_PIPE_BUFFER_SIZE;
            if (RecordType(p) == LOGMSG_TEXTA)
                m_text.append(reinterpret_cast<const char*>(p + LOG_RECORD_HEADER_SIZE),
                              TakenTextLength(reinterpret_cast<const char*>(p + LOG_RECORD_HEADER_SIZE), RecordTextBytes(p), 2011));
        }
    }
    void OnLogPipeNotice(const char* pszLine) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notices += pszLine;
    }
    std::string Text() { std::lock_guard<std::mutex> lock(m_mutex); return m_text; }
    std::string Notices() { std::lock_guard<std::mutex> lock(m_mutex); return m_notices; }
    unsigned Batches() { std::lock_guard<std::mutex> lock(m_mutex); return m_nBatches; }

private:
    std::mutex m_mutex;
    std::string m_text;
    std::string m_notices;
    unsigned m_nBatches = 0;
};

// This process's resident memory in KB. Read through the system, not /proc/self: under Wine
// a file is opened by the server process, whose own /proc/self that would be.
long ResidentKb()
{
    PROCESS_MEMORY_COUNTERS pmc = { sizeof(pmc) };
    return GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc)) ? static_cast<long>(pmc.WorkingSetSize / 1024) : -1;
}

class CNullSink : public CLogPipeSink
{
public:
    void OnLogPipeRecord(const BYTE*, DWORD, DWORD) override {}
};

class CLogPipeServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        DeleteFileW(LogPath().c_str());
        Start(LOG_PIPE_THREADS);
    }
    void Start(DWORD nThreads)
    {
        m_service.reset(new CLogPipeService(m_output, nThreads));
        ASSERT_TRUE(m_service->Start());
    }
    void TearDown() override
    {
        m_service.reset();
        DeleteFileW(LogPath().c_str());
    }
    std::string ReadLogAfterStop() { m_service->Stop(); return ReadLog(); }

    CRecordingOutput m_output;
    std::unique_ptr<CLogPipeService> m_service;
};
}

TEST_F(CLogPipeServiceTest, StopsWithNoClientAndGivesTheNameBack)
{
    ASSERT_TRUE(WaitUntil([&] { return m_service->IsServing() != FALSE; }, 5000));
    EXPECT_TRUE(IsLogPipeNameInUse());
    m_service->Stop();
    EXPECT_FALSE(m_service->IsStarted());
    EXPECT_FALSE(m_service->IsServing());
    EXPECT_FALSE(IsLogPipeNameInUse()) << "an instance of the pipe outlived the stop";
    // A second stop, and a start after it, work as the first ones did.
    m_service->Stop();
    ASSERT_TRUE(m_service->Start());
    EXPECT_TRUE(SendRecord(LOGMSG_TEXTA, "again\n"));
    EXPECT_EQ("again\r\n", ReadLogAfterStop());
}

TEST_F(CLogPipeServiceTest, AStopRightAfterARecordStillLogsAndHandsItOver)
{
    ASSERT_TRUE(SendRecord(LOGMSG_TEXTA, "last words\n"));
    m_service->Stop();
    EXPECT_EQ("last words\r\n", ReadLog());
    EXPECT_EQ("last words\n", m_output.Text());
}

// Clients on many threads at once, each writing and closing without waiting for the reply,
// served by one thread and by several: every record is logged once, each client's records
// in the order it sent them, and the output gets them in the log's order. With many serving
// threads and many records, a read that completed late under Wine let a later record of the
// same client overtake it now and then.
TEST_F(CLogPipeServiceTest, ManyClientsOnOneOrSeveralThreadsLoseNothingAndKeepEachClientsOrder)
{
    for (DWORD nThreads : { 1ul, 4ul, 16ul })
    {
        m_service.reset();
        DeleteFileW(LogPath().c_str());
        CRecordingOutput output;
        m_service.reset(new CLogPipeService(output, nThreads));
        ASSERT_TRUE(m_service->Start());
        const int CLIENTS = 8, EACH = nThreads == 16 ? 400 : 40;
        const int nSent = SendFromThreads(CLIENTS, EACH, "c");
        std::string log = ReadLogAfterStop();
        EXPECT_EQ(CLIENTS * EACH, nSent) << nThreads << " threads";
        // The log is the output's text with CR LF line ends: the same records, same order.
        std::string fromOutput;
        for (char ch : output.Text())
            fromOutput += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        EXPECT_EQ(fromOutput, log) << nThreads << " threads";
        for (int c = 0; c < CLIENTS; ++c)
        {
            size_t at = 0;
            for (int i = 0; i < EACH; ++i)
            {
                std::string line = "c" + std::to_string(c) + "-" + std::to_string(i) + "\r\n";
                size_t found = log.find(line, at);
                ASSERT_NE(std::string::npos, found) << line << " missing or out of order, " << nThreads << " threads";
                EXPECT_EQ(std::string::npos, log.find(line, found + 1)) << line << " logged twice";
                at = found + line.size();
            }
        }
    }
}

// As many sending threads as one process may hold connections, each writing and closing at
// once without reading the reply: a connection still lingering after its record must not
// count against the process, or the next record of that thread is turned away unread.
TEST_F(CLogPipeServiceTest, AProcessAtItsConnectionCapLosesNoRecordOfClientsThatCloseAtOnce)
{
    const int CLIENTS = static_cast<int>(LOG_PIPE_CONNECTIONS_PER_CLIENT), EACH = 15;
    ASSERT_EQ(CLIENTS * EACH, SendFromThreads(CLIENTS, EACH, "k"));
    const size_t nWant = static_cast<size_t>(CLIENTS * EACH);
    WaitUntil([&] { std::string t = m_output.Text(); return static_cast<size_t>(std::count(t.begin(), t.end(), '\n')) >= nWant; }, 20000);
    std::string log = ReadLogAfterStop();
    EXPECT_EQ(nWant, static_cast<size_t>(std::count(log.begin(), log.end(), '\n'))) << "records were turned away unread";
}

// A record made in this process goes to the log and the output as the same record sent
// through the pipe would, in order with the pipe's records.
TEST_F(CLogPipeServiceTest, AnOwnRecordIsLoggedAsThePipesRecordIsInOrderWithThem)
{
    const std::string own = Record(LOGMSG_TEXTA, "line\rwith CR\nand more\n");
    ASSERT_TRUE(SendRecord(LOGMSG_TEXTA, "line\rwith CR\nand more\n"));
    ASSERT_TRUE(WaitUntil([&] { return !m_output.Text().empty(); }, 5000));
    EXPECT_TRUE(m_service->QueueOwnRecord(reinterpret_cast<const BYTE*>(own.data()), static_cast<DWORD>(own.size())));
    ASSERT_TRUE(SendRecord(LOGMSG_TEXTA, "after\n"));
    // Sizes the pipe would refuse are refused here too.
    EXPECT_FALSE(m_service->QueueOwnRecord(reinterpret_cast<const BYTE*>(own.data()), 35));
    const std::string tooLong = Record(LOGMSG_TEXTA, std::string(2012, 'x'));
    EXPECT_FALSE(m_service->QueueOwnRecord(reinterpret_cast<const BYTE*>(tooLong.data()), static_cast<DWORD>(tooLong.size())));
    EXPECT_EQ("linewith CR\r\nand more\r\nlinewith CR\r\nand more\r\nafter\r\n", ReadLogAfterStop());
    EXPECT_FALSE(m_service->QueueOwnRecord(reinterpret_cast<const BYTE*>(own.data()), static_cast<DWORD>(own.size())))
        << "a stopped service took a record";
}

TEST_F(CLogPipeServiceTest, SilentClientIsDroppedAndTheNextOneServed)
{
    std::atomic<bool> bConnected{ false };
    bool bDropped = false;
    std::thread silent([&] { bDropped = HoldSilently(bConnected); });
    EXPECT_TRUE(WaitUntil([&] { return bConnected.load(); }, 10000)) << "never connected";
    bool bSent = false;
    std::thread next([&] { bSent = SendRecord(LOGMSG_TEXTA, "next\n"); });
    DWORD start = GetTickCount();
    WaitUntil([&] { return m_output.Text() == "next\n"; }, 8000);
    EXPECT_EQ("next\n", m_output.Text());
    EXPECT_LT(GetTickCount() - start, 5000u) << "the silent client held the pipe too long";
    next.join();
    EXPECT_TRUE(bSent);
    // A stop does not wait for a silent client either.
    silent.join();
    EXPECT_TRUE(bDropped) << "the silent client was never let go";
}

TEST_F(CLogPipeServiceTest, AClientThatReadsTheEmptyReplyGetsItForEveryRecord)
{
    // The reply is the client's acknowledgement: a client that waits for it must get it,
    // not a broken pipe, or it sends the record again and the log holds it twice.
    const int N = 60;
    int nAcked = 0;
    std::thread client([&] {
        for (int i = 0; i < N; ++i)
        {
            std::string msg = Record(LOGMSG_TEXTA, "ack-" + std::to_string(i) + "\n");
            HANDLE h = INVALID_HANDLE_VALUE;
            for (int attempt = 0; attempt < 2000 && h == INVALID_HANDLE_VALUE; ++attempt)
            {
                h = CreateFileW(L"\\\\.\\pipe\\Default Log Window", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                if (h == INVALID_HANDLE_VALUE)
                    Sleep(5);
            }
            DWORD dwMode = PIPE_READMODE_MESSAGE;
            SetNamedPipeHandleState(h, &dwMode, nullptr, nullptr);
            DWORD cbDone = 0;
            char reply[16];
            // Let the server write its reply first, as a slow client would.
            if (WriteFile(h, msg.data(), static_cast<DWORD>(msg.size()), &cbDone, nullptr))
            {
                Sleep(i % 3 == 0 ? 30 : 0);
                if (ReadFile(h, reply, sizeof(reply), &cbDone, nullptr) && cbDone == 0)
                    ++nAcked;
            }
            CloseHandle(h);
        }
    });
    std::string want;
    for (int i = 0; i < N; ++i)
        want += "ack-" + std::to_string(i) + "\n";
    WaitUntil([&] { return m_output.Text() == want; }, 20000);
    client.join();
    EXPECT_EQ(N, nAcked);
    EXPECT_EQ(want, m_output.Text());
}

TEST_F(CLogPipeServiceTest, ANameHeldByAnotherServerIsToldOnceAndTakenAsSoonAsItIsFree)
{
    m_service->Stop();
    // Someone else's pipe of the same name, present before the service starts; Wine would let a
    // first instance be created beside it.
    HANDLE hSquatter = CreateNamedPipeW(L"\\\\.\\pipe\\Default Log Window", PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, PIPE_UNLIMITED_INSTANCES, 2048, 0, 5000, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hSquatter);
    ASSERT_TRUE(m_service->Start());
    WaitUntil([&] { return m_output.Notices().find("held by another program") != std::string::npos; }, 5000);
    Sleep(2500);   // two more retries: still one line
    std::string told = m_output.Notices();
    EXPECT_EQ(1, std::count(told.begin(), told.end(), '\n')) << told;
    EXPECT_NE(std::string::npos, told.find("held by another program"));
    EXPECT_FALSE(m_service->IsServing());

    CloseHandle(hSquatter);
    bool bSent = false;
    std::thread client([&] { bSent = SendRecord(LOGMSG_TEXTA, "served\n"); });
    WaitUntil([&] { return m_output.Text().find("served\n") != std::string::npos; }, 8000);
    client.join();
    EXPECT_TRUE(bSent);
    EXPECT_NE(std::string::npos, m_output.Notices().find("free again"));
    EXPECT_EQ("served\r\n", ReadLogAfterStop());
}

TEST_F(CLogPipeServiceTest, AClientThatNeitherReadsTheReplyNorClosesIsLetGoAndHoldsUpNobody)
{
    HANDLE hLingerer = INVALID_HANDLE_VALUE;
    std::atomic<ULONGLONG> tLetGo{ 0 };
    std::thread lingerer([&] {
        for (int attempt = 0; attempt < 2000 && hLingerer == INVALID_HANDLE_VALUE; ++attempt)
        {
            hLingerer = CreateFileW(L"\\\\.\\pipe\\Default Log Window", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
            if (hLingerer == INVALID_HANDLE_VALUE)
                Sleep(5);
        }
        std::string msg = Record(LOGMSG_TEXTA, "lingering\n");
        DWORD cb = 0;
        WriteFile(hLingerer, msg.data(), static_cast<DWORD>(msg.size()), &cb, nullptr);
        ULONGLONG t0 = GetTickCount64();
        // Never reads, never closes: the server must disconnect it on its own, in bounded time.
        DWORD cbAvail = 0;
        while (PeekNamedPipe(hLingerer, nullptr, 0, nullptr, &cbAvail, nullptr) && GetTickCount64() - t0 < 8000)
            Sleep(20);
        tLetGo = std::max<ULONGLONG>(1, GetTickCount64() - t0);
        CloseHandle(hLingerer);
    });
    WaitUntil([&] { return m_output.Text() == "lingering\n"; }, 5000);
    ULONGLONG t0 = GetTickCount64();
    std::thread next([] { SendRecord(LOGMSG_TEXTA, "next\n"); });
    WaitUntil([&] { return m_output.Text() == "lingering\nnext\n"; }, 5000);
    ULONGLONG msNext = GetTickCount64() - t0;
    next.join();
    WaitUntil([&] { return tLetGo != 0; }, 10000);
    lingerer.join();
    EXPECT_EQ("lingering\nnext\n", m_output.Text());
    EXPECT_LT(msNext, 500u) << "the next client waited for the lingering one";
    EXPECT_GE(tLetGo.load(), 800u) << "the reply was not left for the client to read";
    EXPECT_LT(tLetGo.load(), 3000u) << "a client that never reads nor closes held its instance";
}

// An idle pipe is served by one thread (each further one costs about 1 MB under Wine); a
// flood has all of them, and no more.
TEST_F(CLogPipeServiceTest, AnIdlePipeHasOneServingThreadAndAFloodHasThemAll)
{
    ASSERT_TRUE(WaitUntil([&] { return m_service->IsServing() != FALSE; }, 5000));
    const int nServing = dolktest::ThreadCount();
    ASSERT_TRUE(SendRecord(LOGMSG_TEXTA, "one\n"));
    ASSERT_TRUE(WaitUntil([&] { return !m_output.Text().empty(); }, 5000));
    EXPECT_EQ(nServing + 1, dolktest::ThreadCount()) << "one record started more than the log writer";

    ASSERT_EQ(4 * 100, SendFromThreads(4, 100, "f"));
    const int nFlood = nServing + 1 + static_cast<int>(LOG_PIPE_THREADS) - 1;
    EXPECT_TRUE(WaitUntil([&] { return dolktest::ThreadCount() >= nFlood; }, 10000))
        << "threads: " << dolktest::ThreadCount() << ", idle: " << nServing + 1;
    EXPECT_EQ(nFlood, dolktest::ThreadCount());
}

// An instance that only listens holds no record buffer: the server's 128 instances once took
// a page each (about 540 KB) from the start.
TEST(CLogPipeServerMemory, InstancesThatOnlyListenTakeNoBufferPages)
{
    const long kbBefore = ResidentKb();
    ASSERT_GT(kbBefore, 0) << "the resident memory of this process could not be read";
    HANDLE hFirst = CreateLogPipeInstance(TRUE);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFirst);
    HANDLE hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CNullSink sink;
    {
        CLogPipeServer server(hFirst, INVALID_HANDLE_VALUE, hStop, sink);
        EXPECT_EQ(LOG_PIPE_INSTANCES, server.InstanceCount());
        const long kbGrown = ResidentKb() - kbBefore;
        EXPECT_LT(kbGrown, 256) << "the instances took " << kbGrown << " KB";
    }
    CloseHandle(hStop);
    CloseHandle(hFirst);
}
