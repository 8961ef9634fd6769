/*
 * Turns the tail of today's record log back into entries for the Monitor. ReadMonitorHistory finds
 * the file by date, reads its last bytes in one go, cuts them into lines and passes them to
 * ParseRecordLogLine, which reads a flat JSON object of strings and unsigned numbers. The time
 * becomes a UTC FILETIME, which the reader compares with nBefore to keep only older entries. What
 * cannot be opened, read or parsed is left out without an error.
 */
#include "MonitorHistory.h"
#include "RecordJson.h"

#include <cstdio>
#include <cstring>

namespace {

// Stops after 19 digits, since 9999999999999999999 still fits in 64 bits and a twentieth digit
// might not. A longer number leaves its other digits at s[i], where ParseRecordLogLine expects a
// comma or a brace and refuses the line.
bool ReadNumber(const std::string& s, size_t& i, ULONGLONG& n)
{
    const size_t nStart = i;
    n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - nStart < 19)
        n = n * 10 + static_cast<ULONGLONG>(s[i++] - '0');
    return i > nStart;
}

// "2027-01-02T23:59:59.999+01:00" as a UTC FILETIME.
bool ParseIsoTime(const std::string& s, ULONGLONG& nTime)
{
    unsigned y, mo, d, h, mi, sec, ms, oh, om;
    char sign;
    if (s.size() != 29 || sscanf(s.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u.%3u%c%2u:%2u", &y, &mo, &d, &h, &mi, &sec, &ms, &sign,
                                 &oh, &om) != 10
        || (sign != '+' && sign != '-'))
        return false;
    SYSTEMTIME st = { static_cast<WORD>(y), static_cast<WORD>(mo), 0, static_cast<WORD>(d), static_cast<WORD>(h),
                      static_cast<WORD>(mi), static_cast<WORD>(sec), static_cast<WORD>(ms) };
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft))
        return false;
    // FILETIME counts steps of 100 ns, 600,000,000 to a minute, so +01:00 gives 36,000,000,000.
    // Local time is UTC plus the offset, hence the subtraction: 23:59:59.999+01:00 becomes
    // 22:59:59.999 UTC.
    const LONGLONG nOffset = static_cast<LONGLONG>(oh * 60 + om) * 600000000LL * (sign == '-' ? -1 : 1);
    nTime = static_cast<ULONGLONG>(static_cast<LONGLONG>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime)
                                   - nOffset);
    return true;
}

std::string Utf8ToUtf16Bytes(const std::string& s)
{
    std::wstring w;
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n > 0)
    {
        w.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    }
    return std::string(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(wchar_t));
}

} // namespace

// Unknown keys are read and dropped, so a line with more fields still parses; type, pid and state
// count as 0 when absent. On false, entry may be partly filled, because its time is stored before
// the source is checked.
bool ParseRecordLogLine(const std::string& line, MONITOR_HISTORY_ENTRY& entry)
{
    entry = MONITOR_HISTORY_ENTRY();
    size_t i = 0;
    if (line.empty() || line[0] != '{')
        return false;
    ++i;
    std::string strTime, strSource, text;
    bool bTime = false, bSource = false, bText = false;
    ULONGLONG nType = 0, nPid = 0, nState = 0;
    while (i < line.size())
    {
        std::string key;
        if (!ReadJsonString(line, i, key) || i >= line.size() || line[i++] != ':')
            return false;
        if (i < line.size() && line[i] == '"')
        {
            std::string value;
            if (!ReadJsonString(line, i, value))
                return false;
            if (key == "time")
                strTime = value, bTime = true;
            else if (key == "source")
                strSource = value, bSource = true;
            else if (key == "text")
                text = value, bText = true;
        }
        else
        {
            ULONGLONG n = 0;
            if (!ReadNumber(line, i, n))
                return false;
            if (key == "type")
                nType = n;
            else if (key == "pid")
                nPid = n;
            else if (key == "state")
                nState = n;
        }
        if (i < line.size() && line[i] == ',')
        {
            ++i;
            continue;
        }
        // What follows the closing brace is not looked at, so a CR left there does no harm.
        if (i < line.size() && line[i] == '}')
            break;
        return false;
    }
    if (!bTime || !bSource || !bText || !ParseIsoTime(strTime, entry.nTime))
        return false;
    if (strSource == "pipe")
    {
        entry.nSource = MS_CLIENT;
        entry.dwType = static_cast<DWORD>(nType);
        entry.dwProcessId = static_cast<DWORD>(nPid);
        entry.bWide = nType == 2;
    }
    else if (strSource == "device")
        entry.nSource = MS_DEVICE;
    else if (strSource == "sent")
        entry.nSource = MS_SENT;
    else if (strSource == "serial")
    {
        entry.nSource = MS_SERIAL;
        entry.dwType = static_cast<DWORD>(nState);
        entry.bWide = true;
    }
    else if (strSource == "dolk")
        entry.nSource = MS_DOLK;
    else
        return false;
    entry.bytes = entry.bWide ? Utf8ToUtf16Bytes(text) : text;
    return true;
}

std::vector<MONITOR_HISTORY_ENTRY> ReadMonitorHistory(const std::wstring& strFolder, const SYSTEMTIME& stToday,
                                                       ULONGLONG nBefore, size_t cbTail)
{
    std::vector<MONITOR_HISTORY_ENTRY> entries;
    wchar_t szName[40];
    swprintf(szName, 40, L"RuRIdo_%04u%02u%02u.jsonl", stToday.wYear, stToday.wMonth, stToday.wDay);
    // Read sharing with the record log's writer, which keeps the file open while it writes.
    HANDLE h = CreateFileW((strFolder + szName).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return entries;
    LARGE_INTEGER size = {};
    GetFileSizeEx(h, &size);
    const ULONGLONG cbFile = static_cast<ULONGLONG>(size.QuadPart);
    // With a file of 1000 bytes and a cbTail of 300, reading starts at byte 700.
    const ULONGLONG nFrom = cbFile > cbTail ? cbFile - cbTail : 0;
    std::string data(static_cast<size_t>(cbFile - nFrom), '\0');
    LARGE_INTEGER from;
    from.QuadPart = static_cast<LONGLONG>(nFrom);
    DWORD cbRead = 0;
    const bool bRead = data.empty()
                       || (SetFilePointerEx(h, from, nullptr, FILE_BEGIN)
                           && ReadFile(h, &data[0], static_cast<DWORD>(data.size()), &cbRead, nullptr));
    CloseHandle(h);
    if (!bRead)
        return entries;
    // The read may give fewer bytes than asked for; the zero bytes left over must not be taken for
    // text.
    data.resize(cbRead);
    size_t n = 0;
    // Started inside the file: the first line is only a part of one.
    if (nFrom != 0)
    {
        // Without a line end, n becomes the size and the loop below finds nothing. A tail that
        // begins exactly at a line's start loses that whole line too.
        n = data.find('\n');
        n = n == std::string::npos ? data.size() : n + 1;
    }
    // Only lines ended by a line feed are parsed, so one still being written at the end is left
    // out.
    for (size_t nEnd; (nEnd = data.find('\n', n)) != std::string::npos; n = nEnd + 1)
    {
        MONITOR_HISTORY_ENTRY e;
        if (ParseRecordLogLine(data.substr(n, nEnd - n), e) && e.nTime < nBefore)
            entries.push_back(std::move(e));
    }
    return entries;
}

bool MonitorHistoryEnabled()
{
    // A missing value, or one that is not a REG_DWORD, counts as on; only a stored 0 turns the
    // history off.
    DWORD dw = 1, cb = sizeof(dw);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\YX\\DOLK\\Logs", L"MonitorHistory", RRF_RT_REG_DWORD, nullptr, &dw, &cb)
        != ERROR_SUCCESS)
        return true;
    return dw != 0;
}
