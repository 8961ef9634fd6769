// The Monitor's history after a restart: the rows of today's record log
// (RuRIdo_YYYYMMDD.jsonl beside dolk.exe) that an earlier run wrote.
//   MONITOR_HISTORY_ENTRY   one record-log line as the Monitor adds it
//   ParseRecordLogLine      one line of the record log, back to its bytes
//   ReadMonitorHistory      the last lines of today's file from before a given time
//   MonitorHistoryEnabled   HKCU\Software\YX\DOLK\Logs "MonitorHistory" (REG_DWORD, default 1)
#pragma once

#include "MonitorRows.h"

#include <windows.h>

#include <string>
#include <vector>

struct MONITOR_HISTORY_ENTRY
{
    ULONGLONG nTime = 0;        // FILETIME, UTC
    BYTE nSource = MS_DOLK;     // MONITOR_SOURCE
    DWORD dwType = 0;           // records' type; the serial state
    DWORD dwProcessId = 0;
    bool bWide = false;         // bytes are UTF-16 (type-2 records, serial reasons)
    std::string bytes;          // the text as it was received
};

// False for a line that is not one of the record log's objects (a torn last line, another
// program's text): it is skipped. "\udcXX" escapes give back the byte 0xXX.
bool ParseRecordLogLine(const std::string& line, MONITOR_HISTORY_ENTRY& entry);

// Reads at most cbTail bytes from the end of strFolder's record log for stToday (whole lines
// only) and returns the entries older than nBefore, oldest first.
std::vector<MONITOR_HISTORY_ENTRY> ReadMonitorHistory(const std::wstring& strFolder, const SYSTEMTIME& stToday,
                                                       ULONGLONG nBefore, size_t cbTail);

bool MonitorHistoryEnabled();
