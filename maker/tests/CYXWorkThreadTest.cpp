#include "CYXWorkThread.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Counter
{
    // Volatile LONG is the type the Interlocked functions work on; the worker updates these while
    // the test thread holds the same struct.
    volatile LONG calls = 0;
    volatile LONG finished = 0;
    DWORD sleepMs = 0;
    LPVOID seenParam = nullptr;
};

DWORD WINAPI CountingProc(LPVOID p)
{
    Counter* c = static_cast<Counter*>(p);
    c->seenParam = p;
    InterlockedIncrement(&c->calls);
    Sleep(c->sleepMs);
    InterlockedExchange(&c->finished, 1);
    return 42;
}

DWORD WINAPI ThrowingProc(LPVOID)
{
    throw std::runtime_error("worker failed");
}

} // namespace

TEST(CYXWorkThread, StartRunsTheProcedureOnceAndStopWaitsForIt)
{
    Counter c;
    // Keeps the worker inside its procedure long enough for the checks that need a running thread:
    // the second Start and the Stop that does not wait.
    c.sleepMs = 150;
    CYXWorkThread t;
    ASSERT_TRUE(t.Attach(CountingProc, &c));
    ASSERT_TRUE(t.Start(YXWT_START_WAIT));
    EXPECT_TRUE(t.IsRunning());
    EXPECT_FALSE(t.Start(YXWT_START_WAIT)) << "a second thread while the first runs";
    EXPECT_FALSE(t.Stop(YXWT_STOP_NOWAIT));
    EXPECT_TRUE(t.Stop(YXWT_STOP_WAIT));
    // Set only after the sleep, so a Stop that returned early would find 0 here.
    EXPECT_EQ(1, c.finished);
    EXPECT_EQ(&c, c.seenParam);
    EXPECT_EQ(42u, t.GetExitCode());
    EXPECT_TRUE(t.Stop(YXWT_STOP_WAIT)) << "stopping an ended thread again";
    EXPECT_FALSE(t.IsRunning());

    // The same object runs the procedure again on a new Start.
    ASSERT_TRUE(t.Start(YXWT_START_NOWAIT));
    EXPECT_TRUE(t.Stop(YXWT_STOP_WAIT));
    // One call from each successful Start; the refused Start in between must not have added a
    // third.
    EXPECT_EQ(2, c.calls);
    t.Detach();
    EXPECT_FALSE(t.Start(YXWT_START_WAIT)) << "nothing attached after Detach";
}

TEST(CYXWorkThread, UnusedObjectIsSafe)
{
    CYXWorkThread t;
    EXPECT_TRUE(t.Stop(YXWT_STOP_WAIT));
    EXPECT_FALSE(t.Start(YXWT_START_WAIT));
    EXPECT_FALSE(t.Attach(nullptr, nullptr));
    t.Detach();
}

TEST(CYXWorkThread, ExceptionEndsOnlyTheThread)
{
    CYXWorkThread t;
    ASSERT_TRUE(t.Attach(ThrowingProc, nullptr));
    ASSERT_TRUE(t.Start(YXWT_START_WAIT));
    EXPECT_TRUE(t.Stop(YXWT_STOP_WAIT));
    EXPECT_EQ(YXWT_EXIT_EXCEPTION, t.GetExitCode());
}

namespace {

struct SelfStop
{
    CYXWorkThread* thread;
    BOOL result = TRUE;
    DWORD error = 0;
};

DWORD WINAPI SelfStoppingProc(LPVOID p)
{
    SelfStop* s = static_cast<SelfStop*>(p);
    s->result = s->thread->Stop(YXWT_STOP_WAIT);
    // Read straight after Stop, before another API call can overwrite the thread's last error.
    s->error = GetLastError();
    return 0;
}

} // namespace

TEST(CYXWorkThread, StopFromTheWorkerItselfRefusesInsteadOfHanging)
{
    CYXWorkThread t;
    SelfStop s{&t};
    ASSERT_TRUE(t.Attach(SelfStoppingProc, &s));
    ASSERT_TRUE(t.Start(YXWT_START_NOWAIT));
    // This outer Stop waits for the worker, so result and error are written before they are
    // checked.
    ASSERT_TRUE(t.Stop(YXWT_STOP_WAIT));
    EXPECT_FALSE(s.result);
    EXPECT_EQ(static_cast<DWORD>(ERROR_POSSIBLE_DEADLOCK), s.error);
}

// The console's case: the worker is blocked in SendMessageW to a window of the very
// thread that calls Stop. Stop must let the sent message through and return, and must
// leave the caller's posted messages in its queue.
namespace {

const UINT WM_TEST_SENT = WM_APP + 1;
const UINT WM_TEST_POSTED = WM_APP + 2;

struct SendCase
{
    HWND hwnd = NULL;
    HANDLE hGo = NULL;
    volatile LONG handled = 0;
    DWORD handlerThread = 0;
    LRESULT sendResult = 0;
};

// A window procedure gets no user pointer here, so it finds the running case through this global.
SendCase* g_sendCase = nullptr;

LRESULT CALLBACK SendCaseWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_TEST_SENT) {
        g_sendCase->handlerThread = GetCurrentThreadId();
        InterlockedIncrement(&g_sendCase->handled);
        return 7;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

DWORD WINAPI SendingProc(LPVOID p)
{
    SendCase* s = static_cast<SendCase*>(p);
    // Holds the send back until the test has queued its posted message.
    WaitForSingleObject(s->hGo, INFINITE);
    s->sendResult = SendMessageW(s->hwnd, WM_TEST_SENT, 0, 0);
    return 0;
}

} // namespace

TEST(CYXWorkThread, StopReturnsWhileTheWorkerIsInSendMessageToTheCaller)
{
    SendCase s;
    g_sendCase = &s;
    s.hwnd = dolktest::CreateTestWindow(L"YxWorkThreadSendCase", SendCaseWndProc);
    ASSERT_NE(static_cast<HWND>(NULL), s.hwnd);
    s.hGo = CreateEventW(NULL, TRUE, FALSE, NULL);

    CYXWorkThread t;
    ASSERT_TRUE(t.Attach(SendingProc, &s));
    ASSERT_TRUE(t.Start(YXWT_START_WAIT));
    ASSERT_TRUE(PostMessageW(s.hwnd, WM_TEST_POSTED, 0, 0));
    SetEvent(s.hGo);
    // The worker is blocked in SendMessageW once its message is pending here. Looking at the
    // queue marks it as seen: Stop must still wake for it.
    ASSERT_TRUE(dolktest::WaitForSentMessage(10000)) << "the worker's message never came";
    EXPECT_EQ(0, s.handled);

    ULONGLONG t0 = GetTickCount64();
    EXPECT_TRUE(t.Stop(YXWT_STOP_WAIT));
    EXPECT_LT(GetTickCount64() - t0, 5000u);
    EXPECT_EQ(1, s.handled);
    EXPECT_EQ(GetCurrentThreadId(), s.handlerThread);
    EXPECT_EQ(7, s.sendResult);

    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, s.hwnd, WM_TEST_POSTED, WM_TEST_POSTED, PM_REMOVE))
        << "Stop must not take posted messages out of the queue";

    DestroyWindow(s.hwnd);
    CloseHandle(s.hGo);
    g_sendCase = nullptr;
}
