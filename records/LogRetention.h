// Which of DOLK's own log files go when the user limits them by age or by size, as a plain
// function of a folder's listing, and the settings under HKCU\Software\YX\DOLK\Logs:
//   LOG_SETTINGS        KeepDays, KeepMB (0 = no limit), RecordLog
//   ParseLogFileName    "RuRIdo_YYYYMMDD.txt" / ".jsonl" and its date; nothing else is ours
//   SelectExpiredLogs   the files to delete
//   ApplyRetention      lists the folder, deletes them, says what it could not
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct LOG_SETTINGS
{
    DWORD nKeepDays = 0;
    DWORD nKeepMB = 0;
    bool bRecordLog = true;
};

LOG_SETTINGS ReadLogSettings();

struct LOG_FILE
{
    std::wstring strName;
    ULONGLONG cb = 0;
};

// True for exactly "RuRIdo_" + a valid date YYYYMMDD + ".txt" or ".jsonl" (the extension in
// any case, as the file system compares names); *pnDate gets YYYYMMDD.
bool ParseLogFileName(const std::wstring& strName, int* pnDate);

// Files dated nKeepDays days before stToday or earlier go (nKeepDays 1 keeps only today's);
// then, while all of DOLK's files together are larger than nKeepMB megabytes, the oldest
// go, by date and then by name. Files of today or a later date are never chosen: they are
// being written. Files that are not DOLK's are neither chosen nor counted.
std::vector<std::wstring> SelectExpiredLogs(const std::vector<LOG_FILE>& files, const SYSTEMTIME& stToday,
                                            DWORD nKeepDays, DWORD nKeepMB);

// Deletes the chosen files in strFolder (ends with a backslash). Returns how many went;
// strError names those that could not.
int ApplyRetention(const std::wstring& strFolder, const LOG_SETTINGS& settings, const SYSTEMTIME& stToday,
                   std::wstring& strError);
