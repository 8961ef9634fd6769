// CYxQueueSender: what the maker's queued senders of the log pipe share (CYxLogSender and
// the serial service's CDeviceLogSender): the counts of a byte queue under one lock, Flush,
// and the loop of the sending thread. The loop waits for bytes, gathers more for a moment
// while a record is not full, sends one record at a time with the lock released, retries a
// failed one after a pause, and ends once stopped with nothing left or at the stop's
// deadline. The queue itself, and how a record is taken from it and sent, are the derived
// class's. Static library code, no framework.
#pragma once

#include <windows.h>

#include <string>

class CYxQueueSender
{
public:
    CYxQueueSender(const CYxQueueSender&) = delete;
    CYxQueueSender& operator=(const CYxQueueSender&) = delete;

    // Null or empty: the default log pipe. Applies from the next record.
    void SetPipeName(LPCWSTR pipeName);

    // Waits until everything posted before the call has been sent (or dropped), at most
    // timeoutMs; TRUE when that happened.
    BOOL Flush(DWORD timeoutMs);

    ULONGLONG GetDroppedBytes() const;
    ULONGLONG GetRecordsSent() const;

protected:
    // dwAttemptMs: how long one attempt may wait for a busy or absent pipe; dwRetryMs: the
    // pause after a failed one; dwYieldMs: the pause after a record when more waits (0: none).
    CYxQueueSender(DWORD dwAttemptMs, DWORD dwRetryMs, DWORD dwYieldMs);
    // The derived class joins the thread (its Shutdown) before this runs.
    ~CYxQueueSender() = default;

    // The sending thread's loop. Returns when stopped; the lock is not held then.
    void RunLoop();

    // Called by the loop with the lock held:
    virtual bool EmptyLocked() const = 0;
    // How long to wait after the first pending byte for more before a record goes; 0 sends
    // at once (the record is full, or nothing is to be gathered).
    virtual DWORD GatherMsLocked() const = 0;
    // Takes the next record's text out of the queue for SendUnlocked; the queue keeps the
    // bytes until SentLocked settles them.
    virtual void TakeLocked() = 0;
    // The record TakeLocked took was sent: settles its bytes.
    virtual void SentLocked() = 0;
    // Called by the loop without the lock: sends the record TakeLocked took. pipeName: null
    // for the default pipe.
    virtual bool SendUnlocked(LPCWSTR pipeName, DWORD attemptMs) = 0;

    mutable SRWLOCK m_lock;
    CONDITION_VARIABLE m_cvWork;       // the thread waits here for bytes or a stop
    CONDITION_VARIABLE m_cvSettled;    // Flush (and the derived class's waits) wait here
    std::wstring m_strPipeName;
    ULONGLONG m_tickFirstPending;      // when the oldest waiting byte came
    ULONGLONG m_nPosted;               // counted as they enter the queue
    ULONGLONG m_nSettled;              // the same, counted as they leave it
    ULONGLONG m_nDropped;
    ULONGLONG m_nRecords;
    int m_nFlushWaiters;
    bool m_bStop;
    ULONGLONG m_tickStopDeadline;

private:
    // What is left of ms before the stop's deadline (ms itself while not stopping).
    DWORD WithinStopLocked(DWORD ms, ULONGLONG now) const;

    const DWORD m_dwAttemptMs;
    const DWORD m_dwRetryMs;
    const DWORD m_dwYieldMs;
};
