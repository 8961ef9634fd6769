// CYxLogSender: a byte queue and one background thread that forwards it, in order, to the
// log pipe as records of at most YX_LOG_MAX_TEXT bytes. Post never waits on the pipe.
// Owned by its creator; Shutdown (or the destructor) joins the thread, so never run
// either from DllMain.
#pragma once

#include <windows.h>

#include <string>

class CYxLogSender
{
public:
    struct Options
    {
        DWORD dwType = 3;                   // record type of every record
        DWORD dwGatherMs = 0;               // wait this long after the first pending byte for more
        DWORD dwYieldMs = 2;                // pause between two records, so other clients get the pipe
        DWORD dwRetryMs = 50;               // pause after a failed attempt
        DWORD dwAttemptTimeoutMs = 1000;    // how long one attempt waits for a busy or absent pipe
        size_t cbCapacity = 4u << 20;       // bytes held at most; more is dropped and counted
    };

    explicit CYxLogSender(const Options& options);
    ~CYxLogSender();

    CYxLogSender(const CYxLogSender&) = delete;
    CYxLogSender& operator=(const CYxLogSender&) = delete;

    // Null or empty restores the default log pipe. Applies from the next record.
    void SetPipeName(LPCWSTR pipeName);

    // Queues bytes and starts the thread if none runs. FALSE when the queue could hold only
    // part of them (or none, or the thread could not be started): the rest is dropped.
    BOOL Post(const void* data, size_t cb);

    // Waits until everything posted before the call has been written (or dropped).
    // TRUE when that happened within timeoutMs.
    BOOL Flush(DWORD timeoutMs);

    // Keeps sending for at most flushMs, then drops what is left, stops and joins the
    // thread. A later Post starts a new thread.
    void Shutdown(DWORD flushMs);

    size_t GetPendingBytes() const;
    ULONGLONG GetDroppedBytes() const;
    ULONGLONG GetRecordsSent() const;

private:
    static DWORD WINAPI ThreadProc(LPVOID self);
    void Run();
    size_t PendingLocked() const { return m_buf.size() - m_head; }
    void SettleLocked(size_t cb, bool bWritten);

    const Options m_opt;
    mutable SRWLOCK m_lock;
    CONDITION_VARIABLE m_cvWork;    // the thread waits here for bytes or a stop
    CONDITION_VARIABLE m_cvSettled; // Flush waits here
    std::string m_buf;              // pending bytes are m_buf[m_head..]
    size_t m_head;
    std::wstring m_strPipeName;
    ULONGLONG m_tickFirstPending;
    ULONGLONG m_nPosted;            // bytes accepted so far
    ULONGLONG m_nSettled;           // bytes written or dropped after acceptance
    ULONGLONG m_nDropped;
    ULONGLONG m_nRecords;
    int m_nFlushWaiters;
    bool m_bStop;
    ULONGLONG m_tickStopDeadline;
    HANDLE m_hThread;               // NULL while no thread runs
    HMODULE m_hThreadModule;        // the thread's reference to our module; it frees it
};
