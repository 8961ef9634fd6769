#include "CRecordService.h"
#include "CDailyLog.h"

namespace {

// The one service whose timer runs (one per process: the record log holds the stream's tap).
CRecordService* g_pWatched = nullptr;

} // namespace

bool CRecordService::Start(std::function<std::wstring()> portName, const std::wstring& strFolder)
{
    Stop();
    m_strFolder = strFolder.empty() ? CDailyLog::ExecutableFolder() : strFolder;
    if (m_strFolder.empty())
        return false;
    const LOG_SETTINGS settings = ReadLogSettings();
    m_forwarder.Start(m_strFolder);
    CRecordLog::Options options;
    options.strFolder = m_strFolder;
    options.bWriteFile = settings.bRecordLog;
    options.portName = std::move(portName);
    const std::wstring strFolderCopy = m_strFolder;
    // At start and at each new day, on the record log's thread: the settings are read then,
    // so a change made by the Options view or a script applies from the next day on.
    options.onDayChange = [strFolderCopy] {
        SYSTEMTIME st;
        GetLocalTime(&st);
        std::wstring strError;
        ApplyRetention(strFolderCopy, ReadLogSettings(), st, strError);
    };
    m_bStarted = m_log.Start(options, &m_forwarder);
    if (!m_bStarted)
    {
        m_forwarder.Stop();
        return false;
    }
    SYSTEMTIME st;
    GetLocalTime(&st);
    m_wDay = st.wDay;
    g_pWatched = this;
    m_uTimer = SetTimer(nullptr, 0, WATCH_MS, &CRecordService::OnWatchTimer);
    return true;
}

void CALLBACK CRecordService::OnWatchTimer(HWND, UINT, UINT_PTR uId, DWORD)
{
    if (g_pWatched != nullptr && g_pWatched->m_uTimer == uId)
        g_pWatched->Watch();
}

void CRecordService::Watch()
{
    m_forwarder.Watch();
    SYSTEMTIME st;
    GetLocalTime(&st);
    if (st.wDay != m_wDay)
    {
        m_wDay = st.wDay;
        m_log.Kick();
    }
}

void CRecordService::Stop()
{
    if (m_uTimer != 0)
    {
        KillTimer(nullptr, m_uTimer);
        m_uTimer = 0;
    }
    if (g_pWatched == this)
        g_pWatched = nullptr;
    // The log first: it hands its last entries to the forwarder, which spools them.
    m_log.Stop();
    m_forwarder.Stop();
    m_bStarted = false;
}
