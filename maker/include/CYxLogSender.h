// CYxLogSender: a byte queue and one background thread that forwards it, in order, to the
// log pipe as records of at most YX_LOG_MAX_TEXT bytes. Post never waits on the pipe.
// Owned by its creator; Shutdown (or the destructor) joins the thread, so never run
// either from DllMain.
#pragma once

#include <windows.h>

#include "CYxQueueSender.h"

#include <string>

class CYxLogSender : public CYxQueueSender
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

    // SetPipeName, Flush, GetDroppedBytes and GetRecordsSent: see CYxQueueSender.

    // Queues bytes and starts the thread if none runs. FALSE when the queue could hold only
    // part of them (or none, or the thread could not be started): the rest is dropped.
    BOOL Post(const void* data, size_t cb);

    // Keeps sending for at most flushMs, then drops what is left, stops and joins the
    // thread. A later Post starts a new thread.
    void Shutdown(DWORD flushMs);

    size_t GetPendingBytes() const;

private:
    static DWORD WINAPI ThreadProc(LPVOID self);
    size_t PendingLocked() const { return m_buf.size() - m_head; }
    void SettleLocked(size_t cb, bool bWritten);

    bool EmptyLocked() const override { return PendingLocked() == 0; }
    DWORD GatherMsLocked() const override;
    void TakeLocked() override;
    void SentLocked() override { SettleLocked(m_chunk.size(), true); }
    bool SendUnlocked(LPCWSTR pipeName, DWORD attemptMs) override;

    const Options m_opt;
    std::string m_buf;              // pending bytes are m_buf[m_head..]
    size_t m_head;
    std::string m_chunk;            // the sending thread's record, taken from m_buf
    HANDLE m_hThread;               // NULL while no thread runs
    HMODULE m_hThreadModule;        // the thread's reference to our module; it frees it
};
