// CRecordService: the record log, the syslog forwarder and the retention of the log files,
// started and stopped together. Held by the application object: started before the pipe
// server and the serial service publish anything, stopped after both have ended.
#pragma once

#include "CRecordLog.h"
#include "CSyslogForwarder.h"
#include "LogRetention.h"

#include <functional>
#include <string>

class CRecordService
{
public:
    CRecordService() = default;
    ~CRecordService() { Stop(); }
    CRecordService(const CRecordService&) = delete;
    CRecordService& operator=(const CRecordService&) = delete;

    // strFolder: the logs' folder with its final backslash; empty: the executable's.
    // portName: the serial port that device entries come from.
    bool Start(std::function<std::wstring()> portName, const std::wstring& strFolder = std::wstring());
    void Stop();

private:
    std::wstring m_strFolder;
    CSyslogForwarder m_forwarder;
    CRecordLog m_log;
    bool m_bStarted = false;
};
