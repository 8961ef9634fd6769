// CLogPipeService: DOLK's log pipe service: the stop event, the first instance of the pipe,
// the thread that waits for the pipe's name and then serves it (CLogPipeServer on a few
// threads), and the log writer (CLogWriter) that every record goes through.
// CLogPipeServiceOutput: where the service's records and notices go (the console).
// The Output pane owns the service and is its output; Start and Stop come from its thread.
#pragma once

#include "CLogPipeServer.h"
#include "CLogWriter.h"

#include <atomic>
#include <string>

class CLogPipeServiceOutput : public CLogWriterOutput
{
public:
    // From the service's thread: one line for the console that is not a record and is not
    // logged ("held by another program"). Must not wait for the window.
    virtual void OnLogPipeNotice(const char* pszLine) = 0;

protected:
    ~CLogPipeServiceOutput() = default;
};

class CLogPipeService
{
public:
    // nThreads: the pipe's serving threads; strLogFolder: the log's folder (empty: the
    // executable's).
    explicit CLogPipeService(CLogPipeServiceOutput& output, DWORD nThreads = LOG_PIPE_THREADS,
                             const std::wstring& strLogFolder = std::wstring());
    ~CLogPipeService();
    CLogPipeService(const CLogPipeService&) = delete;
    CLogPipeService& operator=(const CLogPipeService&) = delete;

    // Starts the writer and the service's thread, which takes the pipe's name as soon as
    // it is free. FALSE when a thread or an event could not be made. Starting twice is one
    // start.
    BOOL Start();
    // Ends serving, logs and hands over every record read before, closes every handle.
    // Safe when not started and when called twice. The output must not wait for the
    // window meanwhile if the window's thread is the one stopping.
    void Stop();

    BOOL IsStarted() const { return m_bStarted.load(); }
    // TRUE while the pipe's first instance is held (the name was free and is ours).
    BOOL IsServing() const { return m_bServing.load(); }

    // From any thread of this process: one record made here (an accepted size, the layout
    // of the pipe's messages) for the log and the output, in order with the pipe's records,
    // without a pipe connection. FALSE (nothing queued) while the service is not started.
    BOOL QueueOwnRecord(const BYTE* pRecord, DWORD cbRecord);

private:
    class CWriterSink;
    static DWORD WINAPI ThreadProc(LPVOID pParam);
    void Run();
    // TRUE once the first instance is ours; *pbTaken: another program holds the name.
    BOOL OpenFirstInstance(BOOL* pbTaken);

    CLogPipeServiceOutput& m_output;
    const DWORD m_nThreads;
    CLogWriter m_writer;
    CUniqueHandle m_stopEvent;
    CUniqueHandle m_firstPipe;
    CUniqueHandle m_firstEvent;
    CUniqueHandle m_hThread;
    std::atomic<BOOL> m_bStarted;
    std::atomic<BOOL> m_bServing;
    // Held shared while a record of this process is queued, exclusive while starting and
    // stopping: a record never reaches a writer that has stopped.
    SRWLOCK m_lockOwn;
};
