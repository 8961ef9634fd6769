/*
 * Buffers bytes from callers and forwards them in order from one background thread, each chunk as
 * its own log record. Post appends under m_lock and starts the thread on demand; Run copies a
 * chunk from the front, sends it with the lock released, and settles it only on success. Flush and
 * Shutdown rely on running totals: m_nPosted counts accepted bytes, m_nSettled those written or
 * discarded, and the difference is what is still pending. Shutdown must join the thread before the
 * object's memory goes, since the thread works on it directly.
 */
#include "CYxLogSender.h"

#include "LogPipeClient.h"

#include <algorithm>

CYxLogSender::CYxLogSender(const Options& options)
    : m_opt(options), m_head(0), m_tickFirstPending(0), m_nPosted(0), m_nSettled(0),
      m_nDropped(0), m_nRecords(0), m_nFlushWaiters(0), m_bStop(false), m_tickStopDeadline(0),
      m_hThread(NULL), m_hThreadModule(NULL)
{
    InitializeSRWLock(&m_lock);
    InitializeConditionVariable(&m_cvWork);
    InitializeConditionVariable(&m_cvSettled);
}

CYxLogSender::~CYxLogSender()
{
    Shutdown(0);
}

void CYxLogSender::SetPipeName(LPCWSTR pipeName)
{
    AcquireSRWLockExclusive(&m_lock);
    // Run copies the name for each attempt, so a record already being sent keeps the old one.
    m_strPipeName = pipeName != nullptr ? pipeName : L"";
    ReleaseSRWLockExclusive(&m_lock);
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
        // Created with the lock held: the new thread blocks at the top of Run until Post has
        // queued its bytes.
        m_hThread = CreateThread(NULL, 0, ThreadProc, this, 0, NULL);
        // With no thread to release it, the module reference has to be given back here.
        if (m_hThread == NULL && hModule != NULL)
            FreeLibrary(hModule);
    }
    // Example: capacity 4194304 with 4194000 pending leaves room for 304; a post of 1000 keeps its
    // first 304 bytes, counts 696 as dropped and returns FALSE.
    size_t room = m_hThread == NULL ? 0 : m_opt.cbCapacity - std::min(m_opt.cbCapacity, PendingLocked());
    size_t take = std::min(room, cb);
    if (take < cb) {
        m_nDropped += cb - take;
        complete = FALSE;
    }
    if (take != 0) {
        // The gather time runs from the byte that ended an empty queue, so a steady trickle cannot
        // postpone sending indefinitely.
        if (PendingLocked() == 0)
            m_tickFirstPending = GetTickCount64();
        m_buf.append(static_cast<const char*>(data), take);
        m_nPosted += take;
        WakeConditionVariable(&m_cvWork);
    }
    ReleaseSRWLockExclusive(&m_lock);
    return complete;
}

BOOL CYxLogSender::Flush(DWORD timeoutMs)
{
    const ULONGLONG start = GetTickCount64();
    AcquireSRWLockExclusive(&m_lock);
    // Bytes posted after this point do not prolong the wait. Refused bytes were never added to
    // m_nPosted, so they cannot hold it up either.
    const ULONGLONG target = m_nPosted;
    ++m_nFlushWaiters;
    WakeConditionVariable(&m_cvWork);   // cut a gather short
    while (m_nSettled < target) {
        ULONGLONG elapsed = GetTickCount64() - start;
        if (elapsed >= timeoutMs)
            break;
        SleepConditionVariableSRW(&m_cvSettled, &m_lock, static_cast<DWORD>(timeoutMs - elapsed), 0);
    }
    --m_nFlushWaiters;
    BOOL done = m_nSettled >= target;
    ReleaseSRWLockExclusive(&m_lock);
    return done;
}

void CYxLogSender::Shutdown(DWORD flushMs)
{
    AcquireSRWLockExclusive(&m_lock);
    HANDLE hThread = m_hThread;
    if (hThread != NULL) {
        m_bStop = true;
        // With flushMs 0 the deadline has already passed at Run's next check, so only an attempt
        // in flight delays the join.
        m_tickStopDeadline = GetTickCount64() + flushMs;
        WakeConditionVariable(&m_cvWork);
    }
    ReleaseSRWLockExclusive(&m_lock);
    if (hThread == NULL)
        return;
    // Waits without the lock, because Run needs it to reach its exit.
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);

    AcquireSRWLockExclusive(&m_lock);
    // Also discards bytes posted during the join. Settling them as dropped releases any Flush
    // still waiting for them.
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

ULONGLONG CYxLogSender::GetDroppedBytes() const
{
    AcquireSRWLockShared(&m_lock);
    ULONGLONG n = m_nDropped;
    ReleaseSRWLockShared(&m_lock);
    return n;
}

ULONGLONG CYxLogSender::GetRecordsSent() const
{
    AcquireSRWLockShared(&m_lock);
    ULONGLONG n = m_nRecords;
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
        static_cast<CYxLogSender*>(self)->Run();
    } catch (...) {
    }
    // The last reference may unload this code, so the thread cannot return into it after freeing;
    // this call does both and does not come back.
    if (hModule != NULL)
        FreeLibraryAndExitThread(hModule, 0);
    return 0;
}

void CYxLogSender::Run()
{
    std::string chunk;
    std::wstring pipeName;
    AcquireSRWLockExclusive(&m_lock);
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (m_bStop && (PendingLocked() == 0 || now >= m_tickStopDeadline))
            break;
        if (PendingLocked() == 0) {
            SleepConditionVariableSRW(&m_cvWork, &m_lock, INFINITE, 0);
            continue;
        }
        // A partial record waits for more bytes unless a stop or a Flush is pending. With
        // dwGatherMs 15 and 6 ms gone, it sleeps 9 ms, then rechecks everything.
        if (m_opt.dwGatherMs != 0 && PendingLocked() < YX_LOG_MAX_TEXT && !m_bStop && m_nFlushWaiters == 0) {
            ULONGLONG waited = now - m_tickFirstPending;
            if (waited < m_opt.dwGatherMs) {
                SleepConditionVariableSRW(&m_cvWork, &m_lock, static_cast<DWORD>(m_opt.dwGatherMs - waited), 0);
                continue;
            }
        }

        const size_t n = std::min<size_t>(PendingLocked(), YX_LOG_MAX_TEXT);
        // A copy is needed because Post may reallocate m_buf during the send. The originals stay
        // queued until settled, so a failed attempt repeats the same bytes.
        chunk.assign(m_buf, m_head, n);
        pipeName = m_strPipeName;
        DWORD attemptMs = m_opt.dwAttemptTimeoutMs;
        // Cannot underflow: the check at the top of the loop leaves when now has reached the
        // deadline.
        if (m_bStop)
            attemptMs = static_cast<DWORD>(std::min<ULONGLONG>(attemptMs, m_tickStopDeadline - now));
        ReleaseSRWLockExclusive(&m_lock);

        BOOL ok = YxSendLogRecord(m_opt.dwType, chunk.data(), static_cast<DWORD>(n), attemptMs,
                                  pipeName.empty() ? nullptr : pipeName.c_str());

        AcquireSRWLockExclusive(&m_lock);
        if (ok) {
            SettleLocked(n, true);
            ++m_nRecords;
            if (PendingLocked() != 0 && m_opt.dwYieldMs != 0) {
                // The pipe has one instance: a short pause lets a waiting client in before
                // our next record, so a chatty source cannot keep the console to itself.
                ReleaseSRWLockExclusive(&m_lock);
                Sleep(m_opt.dwYieldMs);
                AcquireSRWLockExclusive(&m_lock);
            }
        } else {
            DWORD pauseMs = m_opt.dwRetryMs;
            if (m_bStop) {
                ULONGLONG t = GetTickCount64();
                pauseMs = t >= m_tickStopDeadline ? 0
                        : static_cast<DWORD>(std::min<ULONGLONG>(pauseMs, m_tickStopDeadline - t));
            }
            // Waiting on m_cvWork rather than sleeping lets Shutdown end the pause early; a new
            // Post or Flush does so too.
            if (pauseMs != 0)
                SleepConditionVariableSRW(&m_cvWork, &m_lock, pauseMs, 0);
        }
    }
    ReleaseSRWLockExclusive(&m_lock);
}
