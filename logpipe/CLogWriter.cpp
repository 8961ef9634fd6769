#include "CLogWriter.h"
#include "DolkStream.h"

#include <algorithm>
#include <cstring>

namespace
{
// How often an idle writer lets the log close its file (see CDailyLog::Tick).
const DWORD TICK_MS = 250;
// After a batch the writer lets the next one gather this long: during a flood the console
// is then woken (a posted message through the window thread's hooks, each a round of
// wineserver requests under Wine) a few hundred times a second, not once per record. A
// lone record is still written at once; producers never wait for it (a full queue aside).
const DWORD GATHER_MS = 10;

// Views follow records of other processes here; our own producers publish theirs.
void PublishRecord(const BYTE* pBuffer, DWORD dwPid)
{
    if (dwPid == GetCurrentProcessId())
        return;
    const BYTE* pText = pBuffer + LOG_RECORD_HEADER_SIZE;
    const size_t cbAvailable = LOG_PIPE_BUFFER_SIZE - LOG_RECORD_HEADER_SIZE;
    DWORD cb = 0;
    switch (RecordType(pBuffer))
    {
    case LOGMSG_TEXTW:
    {
        // The console takes UTF-16 up to its zero character; the cleared buffer holds one.
        const wchar_t* pWide = reinterpret_cast<const wchar_t*>(pText);
        size_t n = 0;
        while (n < cbAvailable / sizeof(wchar_t) && pWide[n] != L'\0')
            ++n;
        cb = static_cast<DWORD>(n * sizeof(wchar_t));
        break;
    }
    case LOGMSG_EMPTY:
        break;
    default:
        cb = static_cast<DWORD>(TakenTextLength(reinterpret_cast<const char*>(pText), RecordTextBytes(pBuffer), cbAvailable));
        break;
    }
    DolkStreamPublish(DSK_RECORD, RecordType(pBuffer), dwPid, pText, cb);
}
}

CLogWriter::CLogWriter(CLogWriterOutput* pOutput, const std::wstring& strFolder)
    : m_pOutput(pOutput), m_log(strFolder), m_bStop(false), m_bStarted(false), m_bRunning(false),
      m_dwIdleEndMs(IDLE_END_MS), m_pfnEnding(nullptr), m_pEndingContext(nullptr), m_nOutput(0)
{
    InitializeSRWLock(&m_lock);
    InitializeConditionVariable(&m_cvWork);
    InitializeConditionVariable(&m_cvRoom);
}

CLogWriter::~CLogWriter()
{
    Stop();
}

BOOL CLogWriter::Start()
{
    CExclusiveLockGuard guard(m_lock);
    if (m_bStarted)
        return TRUE;
    m_bStarted = true;
    m_bStop = false;
    if (m_sizes.empty())
        return TRUE;
    if (StartThreadLocked())
        return TRUE;
    m_bStarted = false;
    return FALSE;
}

void CLogWriter::Stop()
{
    HANDLE hThread = nullptr, hEnded = nullptr;
    {
        CExclusiveLockGuard guard(m_lock);
        if (!m_bStarted)
            return;
        // From here no record starts a thread, so the two handles stay as they are.
        m_bStop = true;
        hThread = m_hThread.Get();
        hEnded = m_hEnded.Get();
        WakeAllConditionVariable(&m_cvWork);
        WakeAllConditionVariable(&m_cvRoom);
    }
    // The threads take the lock, so they are joined without holding it.
    if (hThread != nullptr)
        WaitForSingleObject(hThread, INFINITE);
    if (hEnded != nullptr)
        WaitForSingleObject(hEnded, INFINITE);
    bool bLeft = false;
    {
        CExclusiveLockGuard guard(m_lock);
        m_hThread.Reset();
        m_hEnded.Reset();
        m_bRunning = false;
        bLeft = !m_sizes.empty();
    }
    // Records a thread could not be started for are written here, so that Stop still drains.
    if (bLeft)
        Run();
    CExclusiveLockGuard guard(m_lock);
    m_bStarted = false;
}

void CLogWriter::Queue(const BYTE* pRecord, DWORD cbRecord, DWORD dwPid)
{
    if (pRecord == nullptr || !IsAcceptedRecordSize(cbRecord))
        return;
    CExclusiveLockGuard guard(m_lock);
    // A stopping writer still takes everything: it drains the queue before it ends.
    while (!m_bStop && m_bRunning && m_queued.size() + cbRecord > QUEUE_LIMIT_BYTES)
        SleepConditionVariableSRW(&m_cvRoom, &m_lock, INFINITE, 0);
    // Published as it is queued, under the queue's lock: the stream has the records in the
    // log's order, each with the time it arrived.
    if (dwPid != GetCurrentProcessId())
    {
        BYTE abBuffer[LOG_PIPE_BUFFER_SIZE] = {};
        std::memcpy(abBuffer, pRecord, cbRecord);
        PublishRecord(abBuffer, dwPid);
    }
    const bool bWasEmpty = m_sizes.empty();
    m_queued.append(reinterpret_cast<const char*>(pRecord), cbRecord);
    m_sizes.push_back(cbRecord);
    // Only the first record of a batch needs to wake the writer; a writer without a running
    // thread starts one (a thread that could not start is tried again with the next record).
    if (m_bRunning)
    {
        if (bWasEmpty)
            WakeConditionVariable(&m_cvWork);
    }
    else if (m_bStarted && !m_bStop)
        StartThreadLocked();
}

bool CLogWriter::StartThreadLocked()
{
    if (m_bRunning)
        return true;
    // The thread before the last one ended at least a second ago (a thread lives until the
    // log's file is closed): the wait is a formality, but its handle is not given up unjoined.
    // The last one may still be on its way out and is kept for Stop to join.
    if (m_hThread)
    {
        if (m_hEnded)
            WaitForSingleObject(m_hEnded.Get(), INFINITE);
        m_hEnded = std::move(m_hThread);
    }
    m_hThread.Reset(CreateThread(nullptr, 0, &CLogWriter::ThreadProc, this, 0, nullptr));
    m_bRunning = m_hThread.IsValid();
    return m_bRunning;
}

bool CLogWriter::EndsIdleLocked(ULONGLONG tLastWork)
{
    // The ticks close the log's file after a second and retry what it could not write: the
    // thread stays for both.
    if (m_log.IsOpen() || m_log.QueuedRecords() != 0 || m_log.DroppedRecords() != 0)
        return false;
    if (GetTickCount64() - tLastWork < m_dwIdleEndMs)
        return false;
    // Decided under the lock with the queue empty: the next record sees m_bRunning false and
    // starts a new thread, so none is left behind.
    m_bRunning = false;
    return true;
}

DWORD WINAPI CLogWriter::ThreadProc(LPVOID pParam)
{
    try
    {
        CLogWriter* pWriter = static_cast<CLogWriter*>(pParam);
        if (pWriter->Run())
        {
            // Stop joins this thread, so the writer is still there.
            void (*pfnEnding)(void*) = nullptr;
            void* pContext = nullptr;
            {
                CExclusiveLockGuard guard(pWriter->m_lock);
                pfnEnding = pWriter->m_pfnEnding;
                pContext = pWriter->m_pEndingContext;
            }
            if (pfnEnding != nullptr)
                pfnEnding(pContext);
        }
    }
    catch (...)
    {
        OutputDebugStringW(L"DOLK: the log writer ended on an exception\n");
        // The next record starts a new thread rather than waiting for this one.
        CLogWriter* pWriter = static_cast<CLogWriter*>(pParam);
        CExclusiveLockGuard guard(pWriter->m_lock);
        pWriter->m_bRunning = false;
    }
    return 0;
}

bool CLogWriter::Run()
{
    std::string records;
    std::vector<DWORD> sizes;
    ULONGLONG tLastWork = GetTickCount64();
    for (;;)
    {
        {
            CExclusiveLockGuard guard(m_lock);
            if (m_sizes.empty())
            {
                if (m_bStop)
                    break;
                if (EndsIdleLocked(tLastWork))
                    return true;
                SleepConditionVariableSRW(&m_cvWork, &m_lock, TICK_MS, 0);
            }
            records.clear();
            sizes.clear();
            records.swap(m_queued);
            sizes.swap(m_sizes);
            WakeAllConditionVariable(&m_cvRoom);
        }
        // The console gets each batch as soon as it is in the log: a reader who sees a
        // record in the log finds it in the console too.
        bool bGather = false;
        if (!sizes.empty())
        {
            WriteBatch(records, sizes);
            Output();
            tLastWork = GetTickCount64();
            CExclusiveLockGuard guard(m_lock);
            bGather = !m_bStop;
        }
        m_log.Tick();
        // Not alertable: under Wine such a sleep stays in the process.
        if (bGather)
            Sleep(GATHER_MS);
    }
    m_log.Close();
    return false;
}

void CLogWriter::WriteBatch(const std::string& records, const std::vector<DWORD>& sizes)
{
    size_t nOffset = 0;
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        if (m_nOutput == BATCH_RECORDS)
            Output();
        m_batch.resize((m_nOutput + 1) * LOG_PIPE_BUFFER_SIZE);
        BYTE* pBuffer = &m_batch[m_nOutput * LOG_PIPE_BUFFER_SIZE];
        std::memset(pBuffer, 0, LOG_PIPE_BUFFER_SIZE);
        std::memcpy(pBuffer, records.data() + nOffset, sizes[i]);
        nOffset += sizes[i];
        // Each record gets its own time, as it would one at a time: a batch may span midnight.
        SYSTEMTIME st;
        GetLocalTime(&st);
        m_log.Append(LogBytesForRecord(pBuffer), st);
        ++m_nOutput;
    }
}

void CLogWriter::Output()
{
    if (m_pOutput != nullptr && m_nOutput != 0)
        m_pOutput->OnLoggedRecords(m_batch.data(), m_nOutput);
    m_nOutput = 0;
}
