// The pipe server of the Output pane, in-process: a real pipe, a real console control on this
// thread, real client threads and the real day's log beside this test program.
#include "COutputWnd.h"
#include "LogPipeMessage.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

// The console hands typed bytes to the application's serial service; none here.
void SendConsoleByte(BYTE) {}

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
    HANDLE h = CreateFileW(LogPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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
        DeleteFileW(LogPath().c_str());
        m_hHost = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, m_hHost);
        ASSERT_TRUE(m_pane.m_wndConsole.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 300, 200),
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
