#include "CYXWorkThread.h"

#include <new>
#include <process.h>

namespace {

// What the thread needs, copied out of the object so that the object may go away first.
struct ThreadStart
{
    LPTHREAD_START_ROUTINE pfn;
    LPVOID param;
    HANDLE hStarted;    // set once the thread runs; NULL when Start does not wait
};

unsigned __stdcall ThreadEntry(void* pv)
{
    ThreadStart start = *static_cast<ThreadStart*>(pv);
    delete static_cast<ThreadStart*>(pv);
    if (start.hStarted != NULL)
        SetEvent(start.hStarted);
    try {
        return start.pfn(start.param);
    } catch (...) {
        return YXWT_EXIT_EXCEPTION;
    }
}

} // namespace

CYXWorkThread::CYXWorkThread()
    : m_pfnProc(NULL), m_pParam(NULL), m_hThread(NULL), m_dwThreadId(0)
{
}

CYXWorkThread::~CYXWorkThread()
{
    CloseThreadHandle();
}

BOOL CYXWorkThread::Attach(LPTHREAD_START_ROUTINE pfn, LPVOID param)
{
    if (pfn == NULL || IsRunning())
        return FALSE;
    m_pfnProc = pfn;
    m_pParam = param;
    return TRUE;
}

void CYXWorkThread::Detach()
{
    m_pfnProc = NULL;
    m_pParam = NULL;
}

BOOL CYXWorkThread::IsRunning() const
{
    return m_hThread != NULL && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT;
}

DWORD CYXWorkThread::GetExitCode() const
{
    DWORD code = 0;
    if (m_hThread == NULL || !GetExitCodeThread(m_hThread, &code))
        return 0;
    return code;
}

BOOL CYXWorkThread::Start(int nWait)
{
    if (m_pfnProc == NULL) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    if (IsRunning()) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    CloseThreadHandle();

    HANDLE hStarted = NULL;
    if (nWait == YXWT_START_WAIT) {
        hStarted = CreateEventW(NULL, TRUE, FALSE, NULL);
        if (hStarted == NULL)
            return FALSE;
    }
    ThreadStart* pStart = new (std::nothrow) ThreadStart{m_pfnProc, m_pParam, hStarted};
    if (pStart == NULL) {
        if (hStarted != NULL)
            CloseHandle(hStarted);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }

    // _beginthreadex rather than CreateThread: the procedure may use the C run time.
    unsigned id = 0;
    uintptr_t h = _beginthreadex(NULL, 0, ThreadEntry, pStart, 0, &id);
    if (h == 0) {
        DWORD err = GetLastError();
        delete pStart;
        if (hStarted != NULL)
            CloseHandle(hStarted);
        SetLastError(err != 0 ? err : ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    m_hThread = reinterpret_cast<HANDLE>(h);
    m_dwThreadId = id;

    if (hStarted != NULL) {
        // The thread may end before we look; either handle tells us it got going.
        HANDLE waits[2] = {hStarted, m_hThread};
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        CloseHandle(hStarted);
    }
    return TRUE;
}

BOOL CYXWorkThread::Stop(int nWait)
{
    if (m_hThread == NULL)
        return TRUE;
    if (GetCurrentThreadId() == m_dwThreadId) {
        SetLastError(ERROR_POSSIBLE_DEADLOCK);
        return FALSE;
    }
    if (nWait != YXWT_STOP_WAIT)
        return WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0;

    // Stop pumps sent messages while it waits, because the worker may be inside
    // SendMessage to us. PM_QS_SENDMESSAGE lets the sent ones run without taking
    // posted messages out of the caller's queue. MWMO_INPUTAVAILABLE: a sent message the
    // caller has already seen (GetQueueStatus, a PeekMessage for something else) is no
    // longer new, and without it the wait would not wake for it while the worker waits on us.
    for (;;) {
        DWORD r = MsgWaitForMultipleObjectsEx(1, &m_hThread, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0)
            return TRUE;
        if (r == WAIT_OBJECT_0 + 1) {
            MSG msg;
            PeekMessageW(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        // The message wait itself failed: a plain wait is still better than a thread
        // that outlives the data its procedure uses.
        return WaitForSingleObject(m_hThread, INFINITE) == WAIT_OBJECT_0;
    }
}

void CYXWorkThread::CloseThreadHandle()
{
    if (m_hThread != NULL) {
        CloseHandle(m_hThread);
        m_hThread = NULL;
    }
    m_dwThreadId = 0;
}
