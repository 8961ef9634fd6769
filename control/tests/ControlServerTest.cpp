// The control server in this process, over its real pipe: what the end-to-end test cannot
// make happen at will, a follower that lets the stream overflow, a client that pipelines
// thousands of requests, a window that does not answer.
#include "CControlServer.h"
#include "CSerialMonitorSerivce.h"
#include "DolkStream.h"
#include "dolkctl.h"
#include "resource.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

class CTestHost : public CControlHost
{
public:
    std::string ApplyLook(uint32_t nLookId) override
    {
        nLook = nLookId;
        dwLookThread = GetCurrentThreadId();
        return std::string();
    }
    void BringToFront() override { ++nFront; }
    std::atomic<uint32_t> nLook{ 0 };
    std::atomic<DWORD> dwLookThread{ 0 };
    std::atomic<int> nFront{ 0 };
};

using dolktest::PumpUntil;

class CClient
{
public:
    CClient() : m_h(dolk_ctl_open(5000)) {}
    ~CClient()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }
    bool Ok() const { return m_h != INVALID_HANDLE_VALUE; }
    bool Write(const std::string& s)
    {
        DWORD n = 0;
        return WriteFile(m_h, s.data(), static_cast<DWORD>(s.size()), &n, nullptr) && n == s.size();
    }
    // One line without its LF; false when the pipe closed.
    bool Line(std::string& line)
    {
        for (;;)
        {
            const size_t lf = m_in.find('\n');
            if (lf != std::string::npos)
            {
                line = m_in.substr(0, lf);
                m_in.erase(0, lf + 1);
                return true;
            }
            char buf[65536];
            DWORD n = 0;
            if (!ReadFile(m_h, buf, sizeof(buf), &n, nullptr) || n == 0)
                return false;
            m_in.append(buf, n);
        }
    }

private:
    HANDLE m_h;
    std::string m_in;
};

class ControlServerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }
    CSerialMonitorSerivce m_serial;   // never started: no port, nothing stored
    CTestHost m_host;
    CControlServer m_server{ m_serial, m_host };
};

} // namespace

TEST_F(ControlServerTest, AFollowerThatFallsBehindIsToldHowManyEntriesItLost)
{
    CClient c;
    ASSERT_TRUE(c.Ok());
    std::string line;
    ASSERT_TRUE(c.Write("FOLLOW device now 0\n"));
    ASSERT_TRUE(c.Line(line));
    ASSERT_EQ("OK", line);
    // More entries than the stream holds, while the client reads nothing.
    const unsigned N = DOLK_STREAM_MAX_ENTRIES + 40000;
    const ULONGLONG nFirst = DolkStreamNextSequence(nullptr);
    for (unsigned i = 0; i < N; ++i)
    {
        char text[16];
        const int n = snprintf(text, sizeof(text), "%08u", i);
        DolkStreamPublish(DSK_DEVICE_RX, 0, 0, text, static_cast<DWORD>(n));
    }
    // Every entry is either there or counted, in its place: after "LOST n" the next entry
    // is n further on.
    ULONGLONG nExpected = nFirst, nLost = 0, nSeen = 0;
    bool bOrdered = true;
    while (nExpected < nFirst + N && c.Line(line))
    {
        unsigned long long seq = 0, lost = 0;
        char data[64] = "";
        if (sscanf(line.c_str(), "LOST %llu", &lost) == 1)
        {
            nLost += lost;
            nExpected += lost;
            continue;
        }
        ASSERT_EQ(2, sscanf(line.c_str(), "E %llu %*s rx 0 0 %63s", &seq, data)) << line;
        bOrdered = bOrdered && seq == nExpected;
        char want[16];
        snprintf(want, sizeof(want), "%08u", static_cast<unsigned>(seq - nFirst));
        bOrdered = bOrdered && std::string(want) == data;
        nExpected = seq + 1;
        ++nSeen;
    }
    EXPECT_TRUE(bOrdered);
    EXPECT_GT(nLost, 0u);
    EXPECT_EQ(static_cast<ULONGLONG>(N), nSeen + nLost);
}

TEST_F(ControlServerTest, ThousandsOfPipelinedRequestsAreAnsweredInOrder)
{
    CClient c;
    ASSERT_TRUE(c.Ok());
    const int N = 20000;
    std::string batch;
    for (int i = 0; i < N; ++i)
        batch += i % 2 == 0 ? "VERSION\n" : "NOPE\n";
    std::thread writer([&]() { c.Write(batch); });
    int nGood = 0;
    std::string line;
    for (int i = 0; i < N && c.Line(line); ++i)
        nGood += line.compare(0, 5, i % 2 == 0 ? "OK 1 " : "ERR 2") == 0 ? 1 : 0;
    writer.join();
    EXPECT_EQ(N, nGood);
}

TEST_F(ControlServerTest, RequestNamesAreTakenInAnyCaseAndOthersAreRefusedInWords)
{
    struct
    {
        const char* pszRequest;
        const char* pszAnswerStart;
    } const CASES[] = {
        { "version", "OK 1 " },
        { "Version", "OK 1 " },
        { "", "ERR 2 empty%20request" },
        { "VERSIONS", "ERR 2 unknown%20request%20\"VERSIONS\"" },
        { "wait", "ERR 2 WAIT%20needs%20an%20EXPECT" },
    };
    CClient c;
    ASSERT_TRUE(c.Ok());
    for (const auto& k : CASES)
    {
        std::string line;
        ASSERT_TRUE(c.Write(std::string(k.pszRequest) + "\n"));
        ASSERT_TRUE(c.Line(line)) << k.pszRequest;
        EXPECT_EQ(0u, line.find(k.pszAnswerStart)) << k.pszRequest << " -> " << line;
    }
}

TEST_F(ControlServerTest, OptionsRunOnTheWindowsThreadOrFailInWordsWhenItDoesNotAnswer)
{
    std::string answer, bad, late;
    std::atomic<bool> bDone{ false };
    std::thread client([&]() {
        CClient c;
        c.Write("OPTIONS look=office-2007-aqua\n");
        c.Line(answer);
        c.Write("OPTIONS look=purple\n");
        c.Line(bad);
        bDone = true;
    });
    ASSERT_TRUE(PumpUntil([&]() { return bDone.load(); }, 20000));
    client.join();
    EXPECT_EQ("OK applied", answer);
    EXPECT_EQ(static_cast<uint32_t>(ID_VIEW_APPLOOK_OFF_2007_AQUA), m_host.nLook.load());
    EXPECT_EQ(GetCurrentThreadId(), m_host.dwLookThread.load());
    EXPECT_EQ(1, m_host.nFront.load());
    EXPECT_EQ(0u, bad.find("ERR 2 --look:%20give%20one%20of")) << bad;

    // This thread now takes no messages: the request is refused within the bound.
    bDone = false;
    std::thread stuck([&]() {
        CClient c;
        c.Write("OPTIONS look=vs-2005\n");
        c.Line(late);
        bDone = true;
    });
    dolktest::WaitUntil([&]() { return bDone.load(); }, 20000);
    stuck.join();
    EXPECT_EQ(0u, late.find("ERR 6 the%20window%20did%20not%20answer")) << late;
    // The look is never applied later behind the client's back.
    dolktest::PumpFor(300);
    EXPECT_EQ(static_cast<uint32_t>(ID_VIEW_APPLOOK_OFF_2007_AQUA), m_host.nLook.load());
}

namespace {

// How many of the stream's readers are free: every reader open is told of every entry.
int FreeStreamReaders()
{
    HWND hWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    std::vector<DOLK_STREAM_READER> open;
    for (DOLK_STREAM_READER h; (h = DolkStreamOpenReader(hWnd, WM_APP + 9, 0)) != nullptr;)
        open.push_back(h);
    for (DOLK_STREAM_READER h : open)
        DolkStreamCloseReader(h);
    DestroyWindow(hWnd);
    return static_cast<int>(open.size());
}

bool FreeReadersBecome(int n)
{
    const ULONGLONG tEnd = GetTickCount64() + 5000;
    while (FreeStreamReaders() != n)
    {
        if (GetTickCount64() >= tEnd)
            return false;
        Sleep(10);
    }
    return true;
}

void PublishRx(const std::string& s)
{
    DolkStreamPublish(DSK_DEVICE_RX, 0, 0, s.data(), static_cast<DWORD>(s.size()));
}

} // namespace

// The channel reads the stream only while an EXPECT waits; output that comes between the
// EXPECT and the WAIT still counts, output before the EXPECT does not.
TEST_F(ControlServerTest, TheStreamIsReadOnlyWhileAnExpectWaits)
{
    ASSERT_EQ(DOLK_STREAM_MAX_READERS, FreeStreamReaders()) << "an idle channel holds no reader";
    struct Case
    {
        const char* name;
        bool bMatch;
        bool bHangUp;   // the client goes while its EXPECT waits
    };
    const Case cases[] = { { "match", true, false }, { "time-out", false, false }, { "client gone", false, true } };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        {
            CClient c;
            ASSERT_TRUE(c.Ok());
            std::string line;
            PublishRx("abbc before");
            ASSERT_TRUE(c.Write(k.bMatch ? "EXPECT ab+c 20000\n" : "EXPECT ab+c 300\n"));
            ASSERT_TRUE(c.Line(line));
            ASSERT_EQ("OK", line);
            EXPECT_EQ(DOLK_STREAM_MAX_READERS - 1, FreeStreamReaders());
            if (k.bHangUp)
                continue;
            if (k.bMatch)
            {
                PublishRx("xa");
                PublishRx("bb");
                PublishRx("c!");
            }
            ASSERT_TRUE(c.Write("WAIT\n"));
            ASSERT_TRUE(c.Line(line));
            EXPECT_EQ(k.bMatch ? "MATCH abbc" : "ERR 1 no%20match%20in%20time", line);
        }
        EXPECT_TRUE(FreeReadersBecome(DOLK_STREAM_MAX_READERS));
    }
}
