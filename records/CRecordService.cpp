#include "CRecordService.h"
#include "CDailyLog.h"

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
        m_forwarder.Stop();
    return m_bStarted;
}

void CRecordService::Stop()
{
    // The log first: it hands its last entries to the forwarder, which spools them.
    m_log.Stop();
    m_forwarder.Stop();
    m_bStarted = false;
}
