#include "CRecordLog.h"
#include "CDailyLog.h"
#include "CSyslogForwarder.h"

#include <cstdio>

namespace {

// A pid's image name is looked up again after this long, since ids are reused.
const ULONGLONG NAME_TTL_MS = 2000;
const size_t NAME_CACHE_LIMIT = 1024;
// How often the thread looks at pending device lines, idle files and the day.
const DWORD TICK_MS = 50;
// After a batch, how long the next one may gather before the thread takes it.
const DWORD GATHER_MS = 10;

ULONGLONG NowFileTime()
{
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

std::wstring ImageNameOf(DWORD dwPid)
{
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwPid);
    if (h == nullptr)
        return std::wstring();
    wchar_t szPath[MAX_PATH * 2];
    DWORD cch = MAX_PATH * 2;
    std::wstring strName;
    if (QueryFullProcessImageNameW(h, 0, szPath, &cch))
    {
        std::wstring strPath(szPath, cch);
        const size_t nSlash = strPath.find_last_of(L"\\/");
        strName = nSlash == std::wstring::npos ? strPath : strPath.substr(nSlash + 1);
    }
    CloseHandle(h);
    return strName;
}

// Named for debuggers; SetThreadDescription is looked up since older systems lack it.
void NameThisThread(const wchar_t* pszName)
{
    typedef HRESULT(WINAPI * PFN_SET)(HANDLE, PCWSTR);
    static const PFN_SET pfnSet = reinterpret_cast<PFN_SET>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (pfnSet != nullptr)
        pfnSet(GetCurrentThread(), pszName);
}

} // namespace

const wchar_t CRecordLog::THREAD_NAME[] = L"DOLK record log";

CRecordLog::CRecordLog() = default;

CRecordLog::~CRecordLog()
{
    Stop();
}

std::string CRecordLog::DroppedText(ULONGLONG nDropped)
{
    char sz[128];
    snprintf(sz, sizeof(sz), "[DOLK: %llu entries were not logged: the record log could not keep up or be written]",
             nDropped);
    return sz;
}

std::string CRecordLog::DroppedLine(ULONGLONG nDropped)
{
    CRecordEntry e;
    e.nTime = NowFileTime();
    e.nSource = RS_DOLK;
    e.nDropped = nDropped;
    e.text = DroppedText(nDropped);
    SYSTEMTIME st;
    int nOffset = 0;
    LocalTimeOf(e.nTime, st, nOffset);
    return FormatRecordJson(e, st, nOffset);
}

bool CRecordLog::Start(const Options& options, CSyslogForwarder* pForwarder)
{
    Stop();
    m_options = options;
    m_pForwarder = pForwarder;
    m_pLog.reset(new CDailyLog(options.strFolder));
    m_pLog->SetFormat(L".jsonl", &CRecordLog::DroppedLine);
    m_hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hWake == nullptr)
        return false;
    m_wDay = 0;
    m_bStopped = false;
    AcquireSRWLockExclusive(&m_lock);
    m_bStarted = true;
    m_bStop = false;
    ReleaseSRWLockExclusive(&m_lock);
    if (!DolkStreamSetTap(&CRecordLog::OnTap, this))
    {
        AcquireSRWLockExclusive(&m_lock);
        m_bStarted = false;
        ReleaseSRWLockExclusive(&m_lock);
        CloseHandle(m_hWake);
        m_hWake = nullptr;
        return false;
    }
    m_bTapped = true;
    // At once, for the day's retention, whether or not an entry comes; it ends when idle.
    AcquireSRWLockExclusive(&m_lock);
    const bool bRuns = StartThreadLocked();
    ReleaseSRWLockExclusive(&m_lock);
    if (!bRuns)
    {
        Stop();
        return false;
    }
    return true;
}

void CRecordLog::Stop()
{
    if (m_bTapped)
    {
        // After this no publisher is inside OnTap, so the inbox is final.
        DolkStreamSetTap(nullptr, nullptr);
        m_bTapped = false;
    }
    HANDLE hThread = nullptr, hEnded = nullptr;
    AcquireSRWLockExclusive(&m_lock);
    const bool bStarted = m_bStarted;
    // From here nothing starts a thread, so the two handles stay as they are.
    m_bStop = true;
    hThread = m_hThread;
    hEnded = m_hEnded;
    ReleaseSRWLockExclusive(&m_lock);
    if (m_hWake != nullptr)
        SetEvent(m_hWake);
    // The threads take the lock, so they are joined without holding it.
    for (HANDLE h : { hThread, hEnded })
        if (h != nullptr)
        {
            WaitForSingleObject(h, INFINITE);
            CloseHandle(h);
        }
    AcquireSRWLockExclusive(&m_lock);
    m_hThread = m_hEnded = nullptr;
    m_bRunning = false;
    m_bStarted = false;
    ReleaseSRWLockExclusive(&m_lock);
    // The last thread ended idle, or none could start: what came since is written here.
    if (bStarted && !m_bStopped && m_pLog != nullptr)
        Run();
    if (m_hWake != nullptr)
    {
        CloseHandle(m_hWake);
        m_hWake = nullptr;
    }
    m_pLog.reset();
}

void CRecordLog::Kick()
{
    AcquireSRWLockExclusive(&m_lock);
    const bool bWake = m_bRunning;
    if (!m_bRunning && m_bStarted && !m_bStop)
        StartThreadLocked();
    ReleaseSRWLockExclusive(&m_lock);
    if (bWake)
        SetEvent(m_hWake);
}

bool CRecordLog::StartThreadLocked()
{
    if (m_bRunning)
        return true;
    // The thread before the last one has long decided to end and touches nothing of the log
    // any more: the wait is a formality, but its handle is not given up unjoined. The last one
    // may still be on its way out and is kept for Stop to join.
    if (m_hThread != nullptr)
    {
        if (m_hEnded != nullptr)
        {
            WaitForSingleObject(m_hEnded, INFINITE);
            CloseHandle(m_hEnded);
        }
        m_hEnded = m_hThread;
    }
    m_hThread = CreateThread(nullptr, 0, &CRecordLog::ThreadProc, this, 0, nullptr);
    m_bRunning = m_hThread != nullptr;
    return m_bRunning;
}

bool CRecordLog::IsIdle() const
{
    if (m_pLog->QueuedRecords() != 0 || m_pLog->DroppedRecords() != 0)
        return false;
    for (const auto& cutter : m_cutters)
        if (cutter.second.HasPending())
            return false;
    return true;
}

std::wstring CRecordLog::ProcessName(DWORD dwPid, ULONGLONG nNowTick)
{
    auto it = m_names.find(dwPid);
    if (it != m_names.end() && nNowTick - it->second.tChecked < NAME_TTL_MS)
        return it->second.strName;
    if (m_names.size() >= NAME_CACHE_LIMIT)
        m_names.clear();
    std::wstring strName = ImageNameOf(dwPid);
    m_names[dwPid] = CName{ strName, nNowTick };
    return strName;
}

void CALLBACK CRecordLog::OnTap(void* pContext, const DOLK_STREAM_ENTRY* pEntry)
{
    CRecordLog* pThis = static_cast<CRecordLog*>(pContext);
    // Looked up now, while the client most likely still runs; a short-lived client may
    // be gone by the time the thread gets to its record.
    std::wstring strProcess;
    if (pEntry->dwKind == DSK_RECORD && pEntry->dwProcessId != 0)
        strProcess = pThis->ProcessName(pEntry->dwProcessId, GetTickCount64());
    AcquireSRWLockExclusive(&pThis->m_lock);
    const bool bWake = pThis->m_inbox.Offer(pEntry->cbData, [&]() {
        return CInboxEntry{ pEntry->nTime, pEntry->dwKind, pEntry->dwType, pEntry->dwProcessId,
                            std::string(reinterpret_cast<const char*>(pEntry->pData), pEntry->cbData),
                            std::move(strProcess) };
    });
    // A log whose thread ended idle starts one; a thread that could not start is tried
    // again with the next entry (and Stop writes what waits).
    bool bStarts = false;
    if (!pThis->m_bRunning)
    {
        bStarts = pThis->m_bStarted && !pThis->m_bStop;
        if (bStarts)
            pThis->StartThreadLocked();
    }
    ReleaseSRWLockExclusive(&pThis->m_lock);
    if (bWake && !bStarts)
        SetEvent(pThis->m_hWake);
}

DWORD WINAPI CRecordLog::ThreadProc(void* pParam)
{
    NameThisThread(THREAD_NAME);
    CRecordLog* pThis = static_cast<CRecordLog*>(pParam);
    try
    {
        // Stop joins this thread, so the log is still there; the hook was set before Start.
        if (pThis->Run() && pThis->m_pfnEnding != nullptr)
            pThis->m_pfnEnding(pThis->m_pEndingContext);
    }
    catch (...)
    {
        OutputDebugStringW(L"DOLK: the record log's thread ended on an exception\n");
        // The next entry starts a new thread rather than waiting for this one.
        AcquireSRWLockExclusive(&pThis->m_lock);
        pThis->m_bRunning = false;
        ReleaseSRWLockExclusive(&pThis->m_lock);
    }
    return 0;
}

void CRecordLog::Write(const CRecordEntry& entry)
{
    SYSTEMTIME st;
    int nOffset = 0;
    LocalTimeOf(entry.nTime, st, nOffset);
    if (m_options.bWriteFile)
        m_pLog->Append(FormatRecordJson(entry, st, nOffset), st);
    if (m_pForwarder != nullptr)
        m_pForwarder->Submit(entry);
}

void CRecordLog::WriteLine(ULONGLONG nTime, int nSource, DWORD nPort, const std::string& line)
{
    CRecordEntry d;
    d.nTime = nTime;
    d.nSource = nSource;
    d.strPort = m_strPort;
    d.nPort = nPort;
    d.text = line;
    Write(d);
}

void CRecordLog::Take(const CInboxEntry& in)
{
    CRecordEntry e;
    e.nTime = in.nTime;
    e.dwType = in.dwType;
    switch (in.dwKind)
    {
    case DSK_RECORD:
        e.nSource = RS_PIPE;
        e.dwProcessId = in.dwProcessId;
        e.strProcess = in.strProcess;
        // Type 2 carries UTF-16; the publisher already cut it at its zero character.
        e.bWide = in.dwType == 2;
        break;
    case DSK_DEVICE_RX:
    case DSK_DEVICE_TX:
    {
        // Read once per batch and only when device entries came: it reads the registry.
        if (!m_bPortRead && m_options.portName)
        {
            m_strPort = m_options.portName();
            m_bPortRead = true;
        }
        const int nSource = in.dwKind == DSK_DEVICE_RX ? RS_DEVICE : RS_SENT;
        const DWORD nPort = in.dwType <= DOLK_STREAM_MAX_PORT ? in.dwType : DOLK_STREAM_MAX_PORT + 1;
        CDeviceLineCutter& cutter = m_cutters[std::make_pair(nPort, nSource)];
        cutter.Feed(in.nTime, reinterpret_cast<const BYTE*>(in.data.data()), in.data.size(),
                    [&](ULONGLONG nTime, const std::string& line) { WriteLine(nTime, nSource, nPort, line); });
        return;
    }
    case DSK_SERIAL_STATE:
        e.nSource = RS_SERIAL;
        e.bWide = true;
        break;
    default:
        e.nSource = RS_DOLK;
        e.dwType = 0;
        break;
    }
    e.text = in.data;
    Write(e);
}

bool CRecordLog::Run()
{
    auto flushLines = [this](bool bForce) {
        const ULONGLONG nNow = NowFileTime();
        for (auto& cutter : m_cutters)
        {
            const int nSource = cutter.first.second;
            const DWORD nPort = cutter.first.first;
            cutter.second.Flush(nNow, bForce, [&](ULONGLONG nTime, const std::string& line) {
                WriteLine(nTime, nSource, nPort, line);
            });
        }
    };
    std::vector<CInboxEntry> batch;
    ULONGLONG tLastWork = GetTickCount64();
    for (;;)
    {
        AcquireSRWLockShared(&m_lock);
        const bool bStop = m_bStop;
        ReleaseSRWLockShared(&m_lock);
        SYSTEMTIME stNow;
        GetLocalTime(&stNow);
        if (stNow.wDay != m_wDay)
        {
            m_wDay = stNow.wDay;
            if (m_options.onDayChange)
                m_options.onDayChange();
        }
        // The forwarder's settings before the batch: an entry that came after a target was set
        // is forwarded, even when the forwarder's thread has yet to start for it.
        if (m_pForwarder != nullptr && !bStop)
            m_pForwarder->Poll();
        ULONGLONG nDropped = 0;
        AcquireSRWLockExclusive(&m_lock);
        nDropped = m_inbox.TakeAll(batch);
        ReleaseSRWLockExclusive(&m_lock);
        m_bPortRead = false;
        const bool bTook = !batch.empty();
        for (const CInboxEntry& in : batch)
            Take(in);
        batch.clear();
        if (nDropped != 0)
        {
            CRecordEntry e;
            e.nTime = NowFileTime();
            e.nSource = RS_DOLK;
            e.nDropped = nDropped;
            e.text = DroppedText(nDropped);
            Write(e);
        }
        flushLines(bStop);
        m_pLog->Tick();
        if (bStop)
            break;
        if (bTook || nDropped != 0)
            tLastWork = GetTickCount64();
        else if (GetTickCount64() - tLastWork >= m_dwIdleEndMs && IsIdle())
        {
            // The file is closed before the thread lets go: the next thread opens it again.
            m_pLog->Close();
            AcquireSRWLockExclusive(&m_lock);
            // Decided under the lock with the inbox empty: the next entry sees m_bRunning false
            // and starts a new thread, so none is left behind. Nothing of the log is touched
            // from here on.
            const bool bEnds = m_inbox.Empty() && !m_bStop;
            if (bEnds)
                m_bRunning = false;
            ReleaseSRWLockExclusive(&m_lock);
            if (bEnds)
                return true;
            continue;
        }
        // The next batch gathers for a while: a publisher sets the event only when the inbox
        // goes from empty to non-empty, so in a flood the thread is woken (and the pipe's
        // thread pays for the SetEvent) about a hundred times a second, not once a record.
        // Not alertable: under Wine such a sleep stays in the process.
        if (bTook)
            Sleep(GATHER_MS);
        WaitForSingleObject(m_hWake, TICK_MS);
    }
    m_pLog->Close();
    m_bStopped = true;
    return false;
}
