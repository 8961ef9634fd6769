// A console program for the crash dump and version tests. "AppCoreProbe.exe MODE":
//   av-main, av-thread    an access violation on the main thread or on a second thread
//   cxx-main, cxx-thread  a C++ exception that nobody catches
//   overflow-main, overflow-thread  a stack overflow by unbounded recursion
//   terminate, abort      std::terminate, abort()
//   nomem-wndproc         std::bad_alloc out of a framework window's handler
//   version               prints GetAppVersionString() (this program has no version resource)
// Before faulting it writes the faulting thread's id to "thread.txt" in the current directory.
#include "CAboutDlg.h"
#include "CrashDump.h"
#include "Framework.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <wchar.h>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

void NoteThisThread()
{
    FILE* f = fopen("thread.txt", "w");
    if (f) {
        fprintf(f, "%lu", GetCurrentThreadId());
        fclose(f);
    }
}

void AccessViolation()
{
    NoteThisThread();
    *static_cast<volatile int*>(nullptr) = 1;
}

void ThrowUncaught()
{
    NoteThisThread();
    throw std::runtime_error("nobody catches this");
}

// Recursion that the compiler can neither unroll nor turn into a loop.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int Recurse(volatile int n)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(n);
    return Recurse(n + 1) + frame[0];
}
#pragma GCC diagnostic pop

void Overflow()
{
    NoteThisThread();
    Recurse(0);
}

// A window whose handler runs out of memory: the framework stops the exception at the
// window procedure, and what cannot go on goes to the crash dump.
const UINT WM_PROBE_NO_MEMORY = WM_APP + 1;

class CNoMemoryWnd : public CWnd
{
public:
    LRESULT OnNoMemory(WPARAM, LPARAM)
    {
        NoteThisThread();
        throw std::bad_alloc();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNoMemoryWnd, CWnd)
    ON_MESSAGE(WM_PROBE_NO_MEMORY, &CNoMemoryWnd::OnNoMemory)
END_MESSAGE_MAP()

void NoMemoryInWindowProcedure()
{
    CNoMemoryWnd wnd;
    if (!wnd.CreateEx(0, nullptr, L"probe", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr))
        return;
    wnd.PostMessage(WM_PROBE_NO_MEMORY);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
}

void OnThread(void (*fn)())
{
    std::thread worker(fn);
    worker.join();
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    InstallCrashDumpWriter();
    const wchar_t* mode = argc > 1 ? argv[1] : L"";
    if (!wcscmp(mode, L"av-main"))
        AccessViolation();
    else if (!wcscmp(mode, L"av-thread"))
        OnThread(AccessViolation);
    else if (!wcscmp(mode, L"cxx-main"))
        ThrowUncaught();
    else if (!wcscmp(mode, L"cxx-thread"))
        OnThread(ThrowUncaught);
    else if (!wcscmp(mode, L"overflow-main"))
        Overflow();
    else if (!wcscmp(mode, L"overflow-thread"))
        OnThread(Overflow);
    else if (!wcscmp(mode, L"terminate")) {
        NoteThisThread();
        std::terminate();
    } else if (!wcscmp(mode, L"abort")) {
        NoteThisThread();
        abort();
    } else if (!wcscmp(mode, L"nomem-wndproc"))
        NoMemoryInWindowProcedure();
    else if (!wcscmp(mode, L"version")) {
        printf("[%ls]\n", GetAppVersionString().GetString());
        return 0;
    }
    return 1;
}
