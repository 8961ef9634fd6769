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
    : m_pOutput(pOutput), m_log(strFolder), m_bStop(false), m_nOutput(0)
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
    if (m_hThread)
        return TRUE;
    m_bStop = false;
    m_hThread.Reset(CreateThread(nullptr, 0, &CLogWriter::ThreadProc, this, 0, nullptr));
    return m_hThread ? TRUE : FALSE;
}

void CLogWriter::Stop()
{
    {
        CExclusiveLockGuard guard(m_lock);
        if (!m_hThread)
            return;
        m_bStop = true;
        WakeAllConditionVariable(&m_cvWork);
        WakeAllConditionVariable(&m_cvRoom);
    }
    // The thread takes the lock, so it is joined without holding it.
    WaitForSingleObject(m_hThread.Get(), INFINITE);
    CExclusiveLockGuard guard(m_lock);
    m_hThread.Reset();
}

void CLogWriter::Queue(const BYTE* pRecord, DWORD cbRecord, DWORD dwPid)
{
    if (pRecord == nullptr || !IsAcceptedRecordSize(cbRecord))
        return;
    CExclusiveLockGuard guard(m_lock);
    // A stopping writer still takes everything: it drains the queue before it ends.
    while (!m_bStop && m_hThread && m_queued.size() + cbRecord > QUEUE_LIMIT_BYTES)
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
    // Only the first record of a batch needs to wake the writer.
    if (bWasEmpty)
        WakeConditionVariable(&m_cvWork);
}

DWORD WINAPI CLogWriter::ThreadProc(LPVOID pParam)
{
    try
    {
        static_cast<CLogWriter*>(pParam)->Run();
    }
    catch (...)
    {
        OutputDebugStringW(L"DOLK: the log writer ended on an exception\n");
    }
    return 0;
}

void CLogWriter::Run()
{
    std::string records;
    std::vector<DWORD> sizes;
    for (;;)
    {
        {
            CExclusiveLockGuard guard(m_lock);
            if (m_sizes.empty())
            {
                if (m_bStop)
                    break;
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
            CExclusiveLockGuard guard(m_lock);
            bGather = !m_bStop;
        }
        m_log.Tick();
        // Not alertable: under Wine such a sleep stays in the process.
        if (bGather)
            Sleep(GATHER_MS);
    }
    m_log.Close();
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
