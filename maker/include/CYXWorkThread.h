// CYXWorkThread: one worker thread that runs an attached procedure once per Start.
// The caller owns the object; the thread itself never touches it, so the object may be
// deleted as soon as Stop has returned (or even while a detached thread still runs).
#pragma once

#include <windows.h>

#ifdef DEVARARUVAVUZ_BUILD
#define DEVARARUVAVUZ_API __declspec(dllexport)
#else
#define DEVARARUVAVUZ_API __declspec(dllimport)
#endif

// Arguments of Start.
#define YXWT_START_NOWAIT 0   // return as soon as the thread exists
#define YXWT_START_WAIT   1   // return once the thread runs (never from DllMain: the
                              // loader lock keeps a new thread from starting)

// Arguments of Stop.
#define YXWT_STOP_NOWAIT 0    // do not wait: report whether the procedure has returned
#define YXWT_STOP_WAIT   1    // wait until the procedure has returned

class DEVARARUVAVUZ_API CYXWorkThread
{
public:
    CYXWorkThread();
    // Does not wait for a thread that is still running; it closes our handle and the
    // thread runs on by itself. Call Stop(1) first when the procedure uses the caller's data.
    ~CYXWorkThread();

    CYXWorkThread(const CYXWorkThread&) = delete;
    CYXWorkThread& operator=(const CYXWorkThread&) = delete;

    // Sets the procedure and its argument for the next Start. FALSE when pfn is null or a
    // thread of this object is still running.
    BOOL Attach(LPTHREAD_START_ROUTINE pfn, LPVOID param);

    // Starts a thread that calls pfn(param) exactly once. nWait is YXWT_START_WAIT (1) or
    // YXWT_START_NOWAIT (0). FALSE when nothing is attached, a thread is still running, or
    // the thread cannot be created (GetLastError tells why).
    BOOL Start(int nWait);

    // nWait YXWT_STOP_WAIT (1): returns TRUE only after the procedure has returned. While
    // it waits it handles messages sent to the calling thread (the procedure may be inside
    // SendMessage to it); posted messages stay in the caller's queue. Stop does not ask
    // the procedure to end: that is the caller's own flag or event.
    // nWait YXWT_STOP_NOWAIT (0): TRUE when the procedure has returned, FALSE otherwise.
    // TRUE when never started or already ended. FALSE when called from the worker itself.
    BOOL Stop(int nWait);

    // Forgets the procedure and its argument. A running thread is not affected.
    void Detach();

    // TRUE while the started thread has not ended.
    BOOL IsRunning() const;

    // The exit code of the last thread: the procedure's result, or YXWT_EXIT_EXCEPTION
    // when a C++ exception reached the top of the thread. STILL_ACTIVE while it runs.
    DWORD GetExitCode() const;

    DWORD GetThreadId() const { return m_dwThreadId; }

private:
    void CloseThreadHandle();

    LPTHREAD_START_ROUTINE m_pfnProc;
    LPVOID m_pParam;
    HANDLE m_hThread;       // NULL when no thread was started
    DWORD m_dwThreadId;
};

// Exit code of a thread whose procedure let a C++ exception escape.
#define YXWT_EXIT_EXCEPTION 0xE0590001u
