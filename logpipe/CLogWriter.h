// CLogWriter: the one thread that writes accepted records to the day's log and then hands
// them to an output (the console) and to the stream, in the order they were queued.
// CLogWriterOutput: what the writer hands records to once they are logged.
// Owned by CLogPipeService; any thread may queue records (the pipe's threads, and the
// serial service running in the same process).
//
// Producers copy their record into the queue and go on: the writer takes the queue in
// batches, logs each batch and hands it to the console at once, so the console costs one
// wake-up per batch, not per record. The stream gets each record as it is queued. A full
// queue holds the producer back (nothing is dropped); the queue fills only while the log's
// file or the output cannot keep up.
//
// The thread runs only while there is work: the first record queued starts it, and it ends
// once the log's file is closed, nothing waits to be written and no record came for
// IDLE_END_MS (an idle thread costs about 1 MB of private memory under Wine). The next
// record starts it again.
#pragma once

#include "CDailyLog.h"
#include "LogPipeMessage.h"
#include "AfxHandles.h"

#include <string>
#include <vector>

class CLogWriterOutput
{
public:
    // On the writer's thread, once the records are in the log. pRecords: nRecords cleared
    // LOG_PIPE_BUFFER_SIZE-byte buffers, one after the other, each holding one accepted
    // record. May wait for the window; the pipe is not held up by it, the queue is.
    virtual void OnLoggedRecords(const BYTE* pRecords, size_t nRecords) = 0;

protected:
    ~CLogWriterOutput() = default;
};

class CLogWriter
{
public:
    // The queue holds at most this many bytes of records before a producer waits.
    static const size_t QUEUE_LIMIT_BYTES = 8u << 20;
    // Records given to the output in one call at most.
    static const size_t BATCH_RECORDS = 256;
    // The thread ends after this long without a record.
    static const DWORD IDLE_END_MS = 30000;

    // strFolder: the log's folder (see CDailyLog); pOutput may be null (the log alone).
    explicit CLogWriter(CLogWriterOutput* pOutput, const std::wstring& strFolder = std::wstring());
    ~CLogWriter();
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    // Lets queued records be written: the thread starts with the first one (at once when
    // records already wait); FALSE when it could not start.
    BOOL Start();
    // Writes and hands over everything queued, then ends the thread and closes the log.
    void Stop();

    // From any thread: queues one record of cbRecord bytes (an accepted size) from process
    // dwPid. Records of other processes are published to the stream here, in the queue's
    // order; this process's own producers publish theirs. Waits while the queue is full,
    // unless the writer stops.
    void Queue(const BYTE* pRecord, DWORD cbRecord, DWORD dwPid);

    // Tests: a shorter idle time, and a function the ending thread calls once it has let go
    // of the writer (a record queued from then on starts a new thread).
    void SetIdleEnd(DWORD dwMs) { m_dwIdleEndMs = dwMs; }
    void SetEndingHook(void (*pfnEnding)(void*), void* pContext)
    {
        m_pfnEnding = pfnEnding;
        m_pEndingContext = pContext;
    }

private:
    static DWORD WINAPI ThreadProc(LPVOID pParam);
    // Returns true when the thread ended idle, false when the writer stops.
    bool Run();
    // Under the lock: starts the thread unless it runs; false when it could not start.
    bool StartThreadLocked();
    // Under the lock, with no record queued: true when the thread ends now (marked ended).
    bool EndsIdleLocked(ULONGLONG tLastWork);
    // Logs the records and keeps them for the output.
    void WriteBatch(const std::string& records, const std::vector<DWORD>& sizes);
    // Hands the kept records to the output.
    void Output();

    CLogWriterOutput* m_pOutput;
    CDailyLog m_log;
    mutable SRWLOCK m_lock;
    CONDITION_VARIABLE m_cvWork;
    CONDITION_VARIABLE m_cvRoom;
    // The records queued: their bytes one after the other, and their sizes.
    std::string m_queued;
    std::vector<DWORD> m_sizes;
    bool m_bStop;
    // Start was called and Stop not since: a record starts the thread.
    bool m_bStarted;
    // The thread runs and will see what is queued; false once it decided to end.
    bool m_bRunning;
    // The thread that runs or ran last, and the one before it, which may still be on its way
    // out: Stop joins both.
    CUniqueHandle m_hThread;
    CUniqueHandle m_hEnded;
    DWORD m_dwIdleEndMs;
    void (*m_pfnEnding)(void*);
    void* m_pEndingContext;
    // The records logged and not yet handed to the output (the writer's own), in buffers
    // reused from batch to batch.
    std::vector<BYTE> m_batch;
    size_t m_nOutput;
};
