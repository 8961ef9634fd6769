// CRecordService: the record log, the syslog forwarder and the retention of the log files,
// started and stopped together. Held by the application object: started before the pipe
// server and the serial service publish anything, stopped after both have ended.
//
// Neither the record log's thread nor the forwarder's runs while there is nothing to do. A
// timer on the thread that called Start (the user interface's: its message loop runs it)
// looks at the forwarder's settings and the day every WATCH_MS: a target set starts the
// forwarding, a new day wakes the record log for its retention. It only looks; the work is
// the threads'.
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
    // Start and Stop on a thread that runs a message loop.
    bool Start(std::function<std::wstring()> portName, const std::wstring& strFolder = std::wstring());
    void Stop();

    static const UINT WATCH_MS = 500;

private:
    static void CALLBACK OnWatchTimer(HWND, UINT, UINT_PTR, DWORD);
    void Watch();

    std::wstring m_strFolder;
    CSyslogForwarder m_forwarder;
    CRecordLog m_log;
    bool m_bStarted = false;
    UINT_PTR m_uTimer = 0;
    WORD m_wDay = 0;
};
