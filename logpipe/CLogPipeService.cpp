/*
 * Takes the log pipe's name, trying again until it succeeds, then serves the pipe from its own
 * thread and feeds the records to one writer. Start makes the events, the writer and the thread in
 * that order; Stop signals and joins the thread before it stops the writer. Records made in this
 * process skip the pipe and join the same queue, under a shared lock that Start and Stop take
 * exclusively.
 */
#include "CLogPipeService.h"

namespace
{
// While another program holds the pipe's name, try again this often.
const DWORD PIPE_NAME_RETRY_MS = 1000;

class CQueueSink : public CLogPipeSink
{
public:
    explicit CQueueSink(CLogWriter& writer) : m_writer(writer) {}
    void OnLogPipeRecord(const BYTE* pBuffer, DWORD cbRead, DWORD dwClientPid) override
    {
        m_writer.Queue(pBuffer, cbRead, dwClientPid);
    }

private:
    CLogWriter& m_writer;
};
}

CLogPipeService::CLogPipeService(CLogPipeServiceOutput& output, DWORD nThreads, const std::wstring& strLogFolder)
    : m_output(output), m_nThreads(nThreads), m_writer(&output, strLogFolder), m_bStarted(FALSE), m_bServing(FALSE)
{
    InitializeSRWLock(&m_lockOwn);
}

CLogPipeService::~CLogPipeService()
{
    Stop();
}

BOOL CLogPipeService::Start()
{
    CExclusiveLockGuard guard(m_lockOwn);
    if (m_bStarted)
        return TRUE;
    // Manual reset: once set it stays signalled, so both the wait for the name in Run and the
    // server see it.
    m_stopEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_firstEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_stopEvent || !m_firstEvent || !m_writer.Start())
    {
        // Returns at once when an event failed, because the writer was then never started.
        m_writer.Stop();
        m_stopEvent.Reset();
        m_firstEvent.Reset();
        return FALSE;
    }
    m_hThread.Reset(CreateThread(nullptr, 0, &CLogPipeService::ThreadProc, this, 0, nullptr));
    if (!m_hThread)
    {
        m_writer.Stop();
        m_stopEvent.Reset();
        m_firstEvent.Reset();
        return FALSE;
    }
    m_bStarted = TRUE;
    return TRUE;
}

void CLogPipeService::Stop()
{
    CExclusiveLockGuard guard(m_lockOwn);
    if (!m_bStarted)
        return;
    SetEvent(m_stopEvent.Get());
    // The service's thread may wait for room in the writer's queue; the writer keeps
    // draining it until it is stopped itself, after this join.
    WaitForSingleObject(m_hThread.Get(), INFINITE);
    m_hThread.Reset();
    m_writer.Stop();
    m_firstPipe.Reset();
    m_firstEvent.Reset();
    m_stopEvent.Reset();
    m_bStarted = FALSE;
}

BOOL CLogPipeService::QueueOwnRecord(const BYTE* pRecord, DWORD cbRecord)
{
    CSharedLockGuard guard(m_lockOwn);
    if (!m_bStarted || pRecord == nullptr || !IsAcceptedRecordSize(cbRecord))
        return FALSE;
    // Our own process id keeps the writer from publishing the record to the stream. On a full
    // queue this waits with the lock held shared, which holds Stop back until there is room.
    m_writer.Queue(pRecord, cbRecord, GetCurrentProcessId());
    return TRUE;
}

DWORD WINAPI CLogPipeService::ThreadProc(LPVOID pParam)
{
    RunThreadBody([pParam]() { static_cast<CLogPipeService*>(pParam)->Run(); },
                  L"DOLK: the log pipe service ended on an exception\n");
    return 0;
}

BOOL CLogPipeService::OpenFirstInstance(BOOL* pbTaken)
{
    m_firstPipe.Reset(CreateLogPipeInstance(TRUE, pbTaken));
    return m_firstPipe ? TRUE : FALSE;
}

void CLogPipeService::Run()
{
    bool bTold = false;
    for (;;)
    {
        BOOL bTaken = FALSE;
        if (OpenFirstInstance(&bTaken))
            break;
        if (bTaken && !bTold)
        {
            m_output.OnLogPipeNotice("The log pipe \\\\.\\pipe\\Default Log Window is held by another program: "
                                     "records are received as soon as it is free.\n");
            bTold = true;
        }
        // Only a timeout tries again; a stop or a failed wait ends the thread with nothing served.
        if (WaitForSingleObject(m_stopEvent.Get(), PIPE_NAME_RETRY_MS) != WAIT_TIMEOUT)
            return;
    }
    if (bTold)
        m_output.OnLogPipeNotice("The log pipe is free again: records are received.\n");

    m_bServing = TRUE;
    // Queues without taking m_lockOwn, which Stop holds while it joins this thread.
    CQueueSink sink(m_writer);
    {
        // The inner block destroys the server before the pipe it borrows is closed below.
        CLogPipeServer server(m_firstPipe.Get(), m_firstEvent.Get(), m_stopEvent.Get(), sink);
        server.Run(m_nThreads);
    }
    m_bServing = FALSE;
    m_firstPipe.Reset();
}
