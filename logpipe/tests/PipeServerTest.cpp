// The pipe server of the Output pane, in-process: a real pipe, a real console control on this
// thread, real client threads and the real day's log beside this test program.
#include "COutputWnd.h"
#include "LogPipeMessage.h"

#include <gtest/gtest.h>
#include <string>
#include <algorithm>
#include <thread>


namespace
{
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
    HANDLE h = CreateFileW(LogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::string();
    std::string data(1 << 16, '\0');
    DWORD cb = 0;
    ReadFile(h, &data[0], static_cast<DWORD>(data.size()), &cb, nullptr);
    CloseHandle(h);
    data.resize(cb);
    return data;
}

// One record over the real pipe; waits while the server is busy or not yet listening.
bool SendRecord(DWORD dwType, const std::string& text, bool bWrite = true)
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
            BOOL ok = bWrite ? WriteFile(h, msg.data(), static_cast<DWORD>(msg.size()), &written, nullptr) : TRUE;
            if (!bWrite)
                Sleep(6000);   // connected and silent: the server must drop us on its own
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

void PumpUntil(const std::function<bool()>& done, DWORD dwTimeoutMs)
{
    DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < dwTimeoutMs)
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(5);
    }
}

class PipeServerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StartServer();
    }
    void StartServer()
    {
        DeleteFileW(LogPath().c_str());
        m_hHost = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, m_hHost);
        ASSERT_TRUE(m_pane.m_wndConsole.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_AUTOVSCROLL | ES_MULTILINE, CRect(0, 0, 300, 200),
                                               CWnd::FromHandle(m_hHost), 2));
        ASSERT_TRUE(m_pane.CreatePipeServer());
        ASSERT_TRUE(m_pane.StartPipeServer());
    }
    void TearDown() override
    {
        m_pane.StopPipeServer();
        m_pane.m_wndConsole.DestroyWindow();
        DestroyWindow(m_hHost);
        DeleteFileW(LogPath().c_str());
    }
    std::wstring Console() { CString s; m_pane.m_wndConsole.GetWindowText(s); return s.GetString(); }
    std::string ReadLogAfterStop() { m_pane.StopPipeServer(); return ReadLog(); }

    COutputWnd m_pane;
    HWND m_hHost = nullptr;
};
}

TEST_F(PipeServerTest, StartsAndStopsWithNoClient)
{
    DWORD start = GetTickCount();
    m_pane.StopPipeServer();
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(INVALID_HANDLE_VALUE, m_pane.m_hPipe);
    EXPECT_EQ(INVALID_HANDLE_VALUE, m_pane.m_hStopEvent);
    EXPECT_EQ(INVALID_HANDLE_VALUE, m_pane.m_hConnectEvent);
    EXPECT_EQ(nullptr, m_pane.m_pWorkThread);
}

TEST_F(PipeServerTest, StopWhileTheWorkerWaitsForThisThreadFinishesTheRecord)
{
    // The worker will sit in SendMessageW to the console, owned by this thread, which does
    // not pump: the stop must let that message through, not deadlock.
    std::thread client([] { SendRecord(LOGMSG_TEXTA, "last words\n"); });
    client.join();
    Sleep(200);
    DWORD start = GetTickCount();
    m_pane.StopPipeServer();
    EXPECT_LT(GetTickCount() - start, 3000u);
    EXPECT_EQ(L"last words\r\n", Console());
    EXPECT_EQ("last words\r\n", ReadLog());
}

TEST_F(PipeServerTest, SilentClientIsDroppedAndTheNextOneServed)
{
    std::thread silent([] { SendRecord(LOGMSG_TEXTA, "", false); });
    Sleep(300);   // the silent client holds the one instance now
    bool bSent = false;
    std::thread next([&] { bSent = SendRecord(LOGMSG_TEXTA, "next\n"); });
    DWORD start = GetTickCount();
    PumpUntil([&] { return Console() == L"next\r\n"; }, 8000);
    EXPECT_EQ(L"next\r\n", Console());
    EXPECT_LT(GetTickCount() - start, 5000u) << "the silent client held the pipe too long";
    next.join();
    EXPECT_TRUE(bSent);
    // A stop does not wait for a silent client either.
    silent.join();
}

TEST_F(PipeServerTest, AClientThatReadsTheEmptyReplyGetsItForEveryRecord)
{
    // The reply is the client's acknowledgement: a client that waits for it must get it,
    // not a broken pipe, or it sends the record again and the log holds it twice.
    const int N = 60;
    int nAcked = 0;
    std::thread client([&] {
        for (int i = 0; i < N; ++i)
        {
            std::string text = "ack-" + std::to_string(i) + "\n";
            std::string msg(36, '\0');
            DWORD dwType = LOGMSG_TEXTA, cb = static_cast<DWORD>(text.size());
            memcpy(&msg[4], &dwType, 4);
            memcpy(&msg[32], &cb, 4);
            msg += text;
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
    std::wstring want;
    for (int i = 0; i < N; ++i)
        want += L"ack-" + std::to_wstring(i) + L"\r\n";
    PumpUntil([&] { return Console() == want; }, 20000);
    client.join();
    EXPECT_EQ(N, nAcked);
    EXPECT_EQ(want, Console());
}

TEST_F(PipeServerTest, ANameHeldByAnotherServerIsToldOnceAndTakenAsSoonAsItIsFree)
{
    m_pane.StopPipeServer();
    m_pane.m_wndConsole.SetWindowText(L"");
    // Someone else's pipe of the same name, present before the server starts; Wine would let a
    // first instance be created beside it.
    HANDLE hSquatter = CreateNamedPipeW(L"\\\\.\\pipe\\Default Log Window", PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, PIPE_UNLIMITED_INSTANCES, 2048, 0, 5000, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hSquatter);
    ASSERT_TRUE(m_pane.CreatePipeServer());
    ASSERT_TRUE(m_pane.StartPipeServer());
    PumpUntil([&] { return Console().find(L"held by another program") != std::wstring::npos; }, 5000);
    PumpUntil([] { return false; }, 2500);   // two more retries: still one line
    std::wstring told = Console();
    EXPECT_EQ(1u, std::count(told.begin(), told.end(), L'\n')) << told;
    EXPECT_NE(std::wstring::npos, told.find(L"held by another program"));
    EXPECT_EQ(INVALID_HANDLE_VALUE, m_pane.m_hPipe);

    CloseHandle(hSquatter);
    bool bSent = false;
    std::thread client([&] { bSent = SendRecord(LOGMSG_TEXTA, "served\n"); });
    PumpUntil([&] { return Console().find(L"served\r\n") != std::wstring::npos; }, 8000);
    client.join();
    EXPECT_TRUE(bSent);
    EXPECT_NE(std::wstring::npos, Console().find(L"served\r\n"));
    EXPECT_EQ("served\r\n", ReadLogAfterStop());
}

TEST_F(PipeServerTest, AClientThatNeitherReadsTheReplyNorClosesIsLetGoAndHoldsUpNobody)
{
    HANDLE hLingerer = INVALID_HANDLE_VALUE;
    ULONGLONG tLetGo = 0;
    std::thread lingerer([&] {
        for (int attempt = 0; attempt < 2000 && hLingerer == INVALID_HANDLE_VALUE; ++attempt)
        {
            hLingerer = CreateFileW(L"\\\\.\\pipe\\Default Log Window", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
            if (hLingerer == INVALID_HANDLE_VALUE)
                Sleep(5);
        }
        std::string msg(36, '\0');
        std::string text = "lingering\n";
        DWORD dwType = LOGMSG_TEXTA, cb = static_cast<DWORD>(text.size());
        memcpy(&msg[4], &dwType, 4);
        memcpy(&msg[32], &cb, 4);
        msg += text;
        WriteFile(hLingerer, msg.data(), static_cast<DWORD>(msg.size()), &cb, nullptr);
        ULONGLONG t0 = GetTickCount64();
        // Never reads, never closes: the server must disconnect it on its own, in bounded time.
        DWORD cbAvail = 0;
        while (PeekNamedPipe(hLingerer, nullptr, 0, nullptr, &cbAvail, nullptr) && GetTickCount64() - t0 < 8000)
            Sleep(20);
        tLetGo = GetTickCount64() - t0;
        CloseHandle(hLingerer);
    });
    PumpUntil([&] { return Console() == L"lingering\r\n"; }, 5000);
    ULONGLONG t0 = GetTickCount64();
    std::thread next([] { SendRecord(LOGMSG_TEXTA, "next\n"); });
    PumpUntil([&] { return Console() == L"lingering\r\nnext\r\n"; }, 5000);
    ULONGLONG msNext = GetTickCount64() - t0;
    next.join();
    PumpUntil([&] { return tLetGo != 0; }, 10000);
    lingerer.join();
    EXPECT_EQ(L"lingering\r\nnext\r\n", Console());
    EXPECT_LT(msNext, 500u) << "the next client waited for the lingering one";
    EXPECT_GE(tLetGo, 800u) << "the reply was not left for the client to read";
    EXPECT_LT(tLetGo, 3000u) << "a client that never reads nor closes held its instance";
}
