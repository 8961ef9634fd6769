#include "LogRetention.h"
#include "CDailyLog.h"
#include "RegistryValue.h"

#include <algorithm>

namespace {

const wchar_t SETTINGS_KEY[] = L"Software\\YX\\DOLK\\Logs";
const wchar_t PREFIX[] = L"RuRIdo_";

bool ValidDate(int y, int m, int d)
{
    static const int DAYS[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (y < 1601 || y > 30827 || m < 1 || m > 12 || d < 1)
        return false;
    const bool bLeap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= DAYS[m - 1] + (m == 2 && bLeap ? 1 : 0);
}

// Days since 1601-01-01 of a valid date.
LONGLONG DayNumber(int y, int m, int d)
{
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft))
        return 0;
    const ULONGLONG n = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<LONGLONG>(n / (10000000ull * 86400));
}

LONGLONG DayNumberOf(int nDate)
{
    return DayNumber(nDate / 10000, nDate / 100 % 100, nDate % 100);
}

} // namespace

LOG_SETTINGS ReadLogSettings()
{
    LOG_SETTINGS s;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return s;
    s.nKeepDays = ReadRegDword(hKey, L"KeepDays", 0);
    s.nKeepMB = ReadRegDword(hKey, L"KeepMB", 0);
    s.bRecordLog = ReadRegDword(hKey, L"RecordLog", 1) != 0;
    RegCloseKey(hKey);
    return s;
}

bool ParseLogFileName(const std::wstring& strName, int* pnDate)
{
    const size_t nPrefix = wcslen(PREFIX);
    if (strName.size() < nPrefix + 8 + 4 || strName.compare(0, nPrefix, PREFIX) != 0)
        return false;
    int nDate = 0;
    for (size_t i = nPrefix; i < nPrefix + 8; ++i)
    {
        if (strName[i] < L'0' || strName[i] > L'9')
            return false;
        nDate = nDate * 10 + (strName[i] - L'0');
    }
    std::wstring ext = strName.substr(nPrefix + 8);
    for (wchar_t& c : ext)
        c = static_cast<wchar_t>(towlower(c));
    if (ext != L".txt" && ext != L".jsonl")
        return false;
    if (!ValidDate(nDate / 10000, nDate / 100 % 100, nDate % 100))
        return false;
    if (pnDate != nullptr)
        *pnDate = nDate;
    return true;
}

std::vector<std::wstring> SelectExpiredLogs(const std::vector<LOG_FILE>& files, const SYSTEMTIME& stToday,
                                            DWORD nKeepDays, DWORD nKeepMB)
{
    struct CFile
    {
        const LOG_FILE* p;
        int nDate;
    };
    std::vector<CFile> ours;
    for (const LOG_FILE& f : files)
    {
        int nDate = 0;
        if (ParseLogFileName(f.strName, &nDate))
            ours.push_back(CFile{ &f, nDate });
    }
    std::sort(ours.begin(), ours.end(), [](const CFile& a, const CFile& b) {
        return a.nDate != b.nDate ? a.nDate < b.nDate : a.p->strName < b.p->strName;
    });
    const LONGLONG nToday = DayNumber(stToday.wYear, stToday.wMonth, stToday.wDay);
    std::vector<std::wstring> expired;
    std::vector<CFile> kept;
    for (const CFile& f : ours)
    {
        const LONGLONG nAge = nToday - DayNumberOf(f.nDate);
        if (nKeepDays != 0 && nAge > 0 && nAge >= static_cast<LONGLONG>(nKeepDays))
            expired.push_back(f.p->strName);
        else
            kept.push_back(f);
    }
    if (nKeepMB != 0)
    {
        ULONGLONG cbTotal = 0;
        for (const CFile& f : kept)
            cbTotal += f.p->cb;
        const ULONGLONG cbLimit = static_cast<ULONGLONG>(nKeepMB) << 20;
        for (const CFile& f : kept)
        {
            if (cbTotal <= cbLimit || nToday - DayNumberOf(f.nDate) <= 0)
                break;
            expired.push_back(f.p->strName);
            cbTotal -= f.p->cb;
        }
    }
    return expired;
}

int ApplyRetention(const std::wstring& strFolder, const LOG_SETTINGS& settings, const SYSTEMTIME& stToday,
                   std::wstring& strError)
{
    strError.clear();
    if ((settings.nKeepDays == 0 && settings.nKeepMB == 0) || strFolder.empty())
        return 0;
    std::vector<LOG_FILE> files;
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW(CDailyLog::LongPathForm(strFolder + L"RuRIdo_*").c_str(), &fd);
    if (hFind != INVALID_HANDLE_VALUE)
    {
        do
        {
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                files.push_back(LOG_FILE{ fd.cFileName,
                                          (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow });
        } while (FindNextFileW(hFind, &fd));
        FindClose(hFind);
    }
    int nDeleted = 0;
    for (const std::wstring& strName : SelectExpiredLogs(files, stToday, settings.nKeepDays, settings.nKeepMB))
    {
        if (DeleteFileW(CDailyLog::LongPathForm(strFolder + strName).c_str()))
            ++nDeleted;
        else
            strError += (strError.empty() ? L"" : L", ") + strName;
    }
    return nDeleted;
}
