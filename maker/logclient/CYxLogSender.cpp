/*
 * Bytes are buffered in memory and a thread created on demand sends them as log records, so
 * posting costs a copy under the lock. Post appends to m_buf; the inherited loop has a chunk
 * copied out, sends it with the lock released, and only then has SettleLocked move m_head past it,
 * so a failed send loses nothing. Shutdown sets a deadline, joins the thread and counts the
 * remainder as dropped.
 */
#include "CYxLogSender.h"

#include "LogPipeClient.h"

#include <algorithm>

CYxLogSender::CYxLogSender(const Options& options)
    : CYxQueueSender(options.dwAttemptTimeoutMs, options.dwRetryMs, options.dwYieldMs), m_opt(options), m_head(0),
      m_hThread(NULL), m_hThreadModule(NULL)
{
}

CYxLogSender::~CYxLogSender()
{
    Shutdown(0);
}

BOOL CYxLogSender::Post(const void* data, size_t cb)
{
    if (cb == 0)
        return TRUE;
    if (data == nullptr)
        return FALSE;
    BOOL complete = TRUE;
    AcquireSRWLockExclusive(&m_lock);
    if (m_hThread == NULL && !m_bStop) {
        // The thread keeps the module that holds this code loaded while it runs, so that
        // a FreeLibrary of that DLL cannot pull the code away under it. The reference is
        // taken here, before the thread exists: the thread itself would be too late.
        HMODULE hModule = NULL;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(&CYxLogSender::ThreadProc), &hModule);
        m_hThreadModule = hModule;
        m_hThread = CreateThread(NULL, 0, ThreadProc, this, 0, NULL);
        if (m_hThread == NULL && hModule != NULL)
            FreeLibrary(hModule);
    }
    // Without a thread the room is 0, so all of cb counts as dropped. The min keeps the unsigned
    // subtraction from wrapping.
    size_t room = m_hThread == NULL ? 0 : m_opt.cbCapacity - std::min(m_opt.cbCapacity, PendingLocked());
    size_t take = std::min(room, cb);
    if (take < cb) {
        m_nDropped += cb - take;
        complete = FALSE;
    }
    if (take != 0) {
        if (PendingLocked() == 0)
            m_tickFirstPending = GetTickCount64();
        m_buf.append(static_cast<const char*>(data), take);
        m_nPosted += take;
        WakeConditionVariable(&m_cvWork);
    }
    ReleaseSRWLockExclusive(&m_lock);
    return complete;
}

void CYxLogSender::Shutdown(DWORD flushMs)
{
    AcquireSRWLockExclusive(&m_lock);
    HANDLE hThread = m_hThread;
    if (hThread != NULL) {
        m_bStop = true;
        m_tickStopDeadline = GetTickCount64() + flushMs;
        WakeConditionVariable(&m_cvWork);
    }
    ReleaseSRWLockExclusive(&m_lock);
    if (hThread == NULL)
        return;
    // Joined with the lock released, because the loop needs it to finish.
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);

    AcquireSRWLockExclusive(&m_lock);
    // Bytes the thread left behind count as settled too, which wakes Flush waiters.
    SettleLocked(PendingLocked(), false);
    m_hThread = NULL;
    m_bStop = false;
    ReleaseSRWLockExclusive(&m_lock);
}

size_t CYxLogSender::GetPendingBytes() const
{
    AcquireSRWLockShared(&m_lock);
    size_t n = PendingLocked();
    ReleaseSRWLockShared(&m_lock);
    return n;
}

void CYxLogSender::SettleLocked(size_t cb, bool bWritten)
{
    if (cb == 0)
        return;
    m_head += cb;
    m_nSettled += cb;
    if (!bWritten)
        m_nDropped += cb;
    // Sent bytes are erased only once they reach 64 KB and half the buffer, so the tail moved is
    // never longer than the part removed: head 65536 of 100000 moves 34464 bytes.
    if (m_head == m_buf.size()) {
        m_buf.clear();
        m_head = 0;
    } else if (m_head >= 65536 && m_head * 2 >= m_buf.size()) {
        m_buf.erase(0, m_head);
        m_head = 0;
    }
    WakeAllConditionVariable(&m_cvSettled);
}

DWORD WINAPI CYxLogSender::ThreadProc(LPVOID self)
{
    HMODULE hModule = static_cast<CYxLogSender*>(self)->m_hThreadModule;
    try {
        static_cast<CYxLogSender*>(self)->RunLoop();
    } catch (...) {
    }
    // Freeing the module and then returning could run unloaded code; this call does not return.
    if (hModule != NULL)
        FreeLibraryAndExitThread(hModule, 0);
    return 0;
}

DWORD CYxLogSender::GatherMsLocked() const
{
    return m_opt.dwGatherMs != 0 && PendingLocked() < YX_LOG_MAX_TEXT ? m_opt.dwGatherMs : 0;
}

void CYxLogSender::TakeLocked()
{
    // A copy, since Post may reallocate m_buf during the send.
    m_chunk.assign(m_buf, m_head, std::min<size_t>(PendingLocked(), YX_LOG_MAX_TEXT));
}

bool CYxLogSender::SendUnlocked(LPCWSTR pipeName, DWORD attemptMs)
{
    return YxSendLogRecord(m_opt.dwType, m_chunk.data(), static_cast<DWORD>(m_chunk.size()), attemptMs, pipeName) != FALSE;
}
