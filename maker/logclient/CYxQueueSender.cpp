/*
 * Drives a queue whose storage and transport a derived class supplies. RunLoop sleeps until there
 * is work, has the class take one record under m_lock, sends it with the lock released, then
 * settles it or pauses and tries again. Other threads meet the loop through m_lock: m_cvWork wakes
 * the loop, m_cvSettled wakes those waiting for progress. Flush measures that progress by
 * comparing the running totals m_nPosted and m_nSettled.
 */
#include "CYxQueueSender.h"

#include <algorithm>

CYxQueueSender::CYxQueueSender(DWORD dwAttemptMs, DWORD dwRetryMs, DWORD dwYieldMs)
    : m_tickFirstPending(0), m_nPosted(0), m_nSettled(0), m_nDropped(0), m_nRecords(0), m_nFlushWaiters(0),
      m_bStop(false), m_tickStopDeadline(0), m_dwAttemptMs(dwAttemptMs), m_dwRetryMs(dwRetryMs),
      m_dwYieldMs(dwYieldMs)
{
    InitializeSRWLock(&m_lock);
    InitializeConditionVariable(&m_cvWork);
    InitializeConditionVariable(&m_cvSettled);
}

void CYxQueueSender::SetPipeName(LPCWSTR pipeName)
{
    AcquireSRWLockExclusive(&m_lock);
    m_strPipeName = pipeName != nullptr ? pipeName : L"";
    ReleaseSRWLockExclusive(&m_lock);
}

BOOL CYxQueueSender::Flush(DWORD timeoutMs)
{
    const ULONGLONG start = GetTickCount64();
    AcquireSRWLockExclusive(&m_lock);
    // Fixed at entry, so later posts do not prolong the wait: with 100 posted and 40 settled, it
    // ends at 100 settled whatever is added meanwhile.
    const ULONGLONG target = m_nPosted;
    ++m_nFlushWaiters;
    WakeConditionVariable(&m_cvWork);   // cut a gather short
    while (m_nSettled < target) {
        const ULONGLONG elapsed = GetTickCount64() - start;
        if (elapsed >= timeoutMs)
            break;
        SleepConditionVariableSRW(&m_cvSettled, &m_lock, static_cast<DWORD>(timeoutMs - elapsed), 0);
    }
    --m_nFlushWaiters;
    const BOOL done = m_nSettled >= target;
    ReleaseSRWLockExclusive(&m_lock);
    return done;
}

ULONGLONG CYxQueueSender::GetDroppedBytes() const
{
    AcquireSRWLockShared(&m_lock);
    const ULONGLONG n = m_nDropped;
    ReleaseSRWLockShared(&m_lock);
    return n;
}

ULONGLONG CYxQueueSender::GetRecordsSent() const
{
    AcquireSRWLockShared(&m_lock);
    const ULONGLONG n = m_nRecords;
    ReleaseSRWLockShared(&m_lock);
    return n;
}

DWORD CYxQueueSender::WithinStopLocked(DWORD ms, ULONGLONG now) const
{
    if (!m_bStop)
        return ms;
    // The deadline is tested first because the unsigned subtraction would wrap once it has passed.
    // With 100 ms left, a 250 ms attempt is cut to 100.
    return now >= m_tickStopDeadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(ms, m_tickStopDeadline - now));
}

void CYxQueueSender::RunLoop()
{
    std::wstring pipeName;
    AcquireSRWLockExclusive(&m_lock);
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (m_bStop && (EmptyLocked() || now >= m_tickStopDeadline))
            break;
        if (EmptyLocked()) {
            SleepConditionVariableSRW(&m_cvWork, &m_lock, INFINITE, 0);
            continue;
        }
        const DWORD gatherMs = GatherMsLocked();
        if (gatherMs != 0 && !m_bStop && m_nFlushWaiters == 0) {
            const ULONGLONG waited = now - m_tickFirstPending;
            if (waited < gatherMs) {
                // A wake may mean more data, a flush or a stop, so every condition is judged again
                // from the top. With a 15 ms gather and 4 ms waited, this sleeps 11.
                SleepConditionVariableSRW(&m_cvWork, &m_lock, static_cast<DWORD>(gatherMs - waited), 0);
                continue;
            }
        }

        TakeLocked();
        // Copied under the lock, so SetPipeName can run during the send; a new name applies from
        // the next record.
        pipeName = m_strPipeName;
        const DWORD attemptMs = WithinStopLocked(m_dwAttemptMs, now);
        ReleaseSRWLockExclusive(&m_lock);

        const bool ok = SendUnlocked(pipeName.empty() ? nullptr : pipeName.c_str(), attemptMs);

        AcquireSRWLockExclusive(&m_lock);
        if (ok) {
            SentLocked();
            ++m_nRecords;
            if (!EmptyLocked() && m_dwYieldMs != 0) {
                // A pipe of one instance: a short pause lets a waiting client in before our
                // next record, so a chatty source cannot keep the console to itself.
                ReleaseSRWLockExclusive(&m_lock);
                Sleep(m_dwYieldMs);
                AcquireSRWLockExclusive(&m_lock);
            }
        } else {
            // SentLocked was not called, so the next pass takes from the same queue front and
            // order holds.
            const DWORD pauseMs = WithinStopLocked(m_dwRetryMs, GetTickCount64());
            if (pauseMs != 0)
                SleepConditionVariableSRW(&m_cvWork, &m_lock, pauseMs, 0);
        }
    }
    ReleaseSRWLockExclusive(&m_lock);
}
