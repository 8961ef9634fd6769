/*
 * Checks which dated log files are chosen for deletion and that exactly those vanish from disk.
 * Names are parsed first, then a selection runs over an invented file list with a fixed date, so
 * neither step needs a clock or a folder. The last test runs the whole path in a temporary folder
 * with the real local date. Age comes from the date in the name, so the files created there can be
 * brand new and still count as old.
 */
#include "LogRetention.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Typed as 64 bits so that sizes built from it are 64-bit products, as file sizes need.
const ULONGLONG MB = 1 << 20;

// Goes through FILETIME because plain arithmetic on the day field would not cross a month end.
// From noon on 1 March, 1 day back gives 20270228, 10 days give 20270219 and 40 days give
// 20270120.
std::wstring NameDaysAgo(int nDays, const wchar_t* pszExt)
{
    // 2027-03-01 is today in these cases; going back over February checks the calendar.
    SYSTEMTIME st = { 2027, 3, 1, 1, 12, 0, 0, 0 };
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    ULONGLONG n = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // FILETIME counts 100 ns ticks, 10,000,000 to the second. A negative nDays wraps in the
    // unsigned arithmetic and so adds time: -1 yields tomorrow, 20270302.
    n -= static_cast<ULONGLONG>(nDays) * 86400 * 10000000ull;
    ft = { static_cast<DWORD>(n), static_cast<DWORD>(n >> 32) };
    FileTimeToSystemTime(&ft, &st);
    wchar_t sz[64];
    swprintf(sz, 64, L"RuRIdo_%04u%02u%02u%ls", st.wYear, st.wMonth, st.wDay, pszExt);
    return sz;
}

// Takes a copy, so the caller's list keeps its order. Sorting both sides makes the comparison
// ignore the order of selection, while a name selected twice would still show up.
std::vector<std::wstring> Sorted(std::vector<std::wstring> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(LogRetention, OnlyDolksOwnFileNamesCount)
{
    struct Case
    {
        const wchar_t* pszName;
        bool bOurs;
        int nDate;
    };
    // The date must exist in the calendar: 29 February passes for 2024, a leap year, and fails for
    // 2023. The extension may be in either case, but the prefix must match exactly.
    const Case cases[] = {
        { L"RuRIdo_20270102.txt", true, 20270102 },
        { L"RuRIdo_20270102.jsonl", true, 20270102 },
        { L"RuRIdo_20270102.TXT", true, 20270102 },
        { L"RuRIdo_20240229.txt", true, 20240229 },
        { L"RuRIdo_20230229.txt", false, 0 },
        { L"RuRIdo_20271301.txt", false, 0 },
        { L"RuRIdo_2027010.txt", false, 0 },
        { L"RuRIdo_20270102.txt.bak", false, 0 },
        { L"RuRIdo_20270102.log", false, 0 },
        { L"RuRIdo_20270102_.txt", false, 0 },
        { L"ruRIdo_20270102.txt", false, 0 },
        { L"DOLK_forward.spool", false, 0 },
        { L"notes.txt", false, 0 },
    };
    for (const Case& c : cases)
    {
        int nDate = 0;
        EXPECT_EQ(ParseLogFileName(c.pszName, &nDate), c.bOurs) << c.pszName;
        // The date is compared just for accepted names; what a refused name leaves in nDate is not
        // laid down here.
        if (c.bOurs)
        {
            EXPECT_EQ(nDate, c.nDate) << c.pszName;
        }
    }
}

TEST(LogRetention, ExactlyTheRightFilesGo)
{
    const SYSTEMTIME today = { 2027, 3, 1, 1, 12, 0, 0, 0 };
    // By day this is 8 MB at 40 days, 6 MB at 10 days, 1 MB yesterday, 15 MB today and 1 MB
    // tomorrow, 31 MB together. The two 50 MB entries are not log names; if they counted towards
    // the total, the size cases would delete far more.
    const std::vector<LOG_FILE> files = {
        { NameDaysAgo(40, L".txt"), 3 * MB },   { NameDaysAgo(40, L".jsonl"), 5 * MB },
        { NameDaysAgo(10, L".txt"), 2 * MB },   { NameDaysAgo(10, L".jsonl"), 4 * MB },
        { NameDaysAgo(1, L".txt"), 1 * MB },    { NameDaysAgo(0, L".txt"), 6 * MB },
        { NameDaysAgo(0, L".jsonl"), 9 * MB },  { NameDaysAgo(-1, L".txt"), 1 * MB },
        { L"RuRIdo_20000101.txt.keep", 50 * MB }, { L"minidump.dmp", 50 * MB },
    };
    struct Case
    {
        const char* pszName;
        // Zero switches a limit off, so each limit can be tested alone.
        DWORD nKeepDays, nKeepMB;
        std::vector<std::wstring> expected;
    };
    // Within one day the .jsonl file goes before the .txt file. At 28 MB, dropping the 5 MB .jsonl
    // leaves 26 and the work stops. With both limits, age takes 8 MB and leaves 23, then the 4 MB
    // .jsonl of day 10 brings it to 19, under 20.
    const Case cases[] = {
        { "no limits: nothing goes", 0, 0, {} },
        { "30 days: the 40-day-old files", 30, 0, { NameDaysAgo(40, L".txt"), NameDaysAgo(40, L".jsonl") } },
        { "10 days: a file of exactly 10 days goes too", 10, 0,
          { NameDaysAgo(40, L".txt"), NameDaysAgo(40, L".jsonl"), NameDaysAgo(10, L".txt"), NameDaysAgo(10, L".jsonl") } },
        { "1 day keeps today and later only", 1, 0,
          { NameDaysAgo(40, L".txt"), NameDaysAgo(40, L".jsonl"), NameDaysAgo(10, L".txt"), NameDaysAgo(10, L".jsonl"),
            NameDaysAgo(1, L".txt") } },
        // 31 MB in all: the oldest go until 25 MB is reached (31 - 8 = 23).
        { "25 MB: the oldest day goes", 0, 25, { NameDaysAgo(40, L".txt"), NameDaysAgo(40, L".jsonl") } },
        // 31 - 8 - 6 - 1 = 16 is still over 15; today's 15 MB are never cut.
        { "15 MB: everything before today", 0, 15,
          { NameDaysAgo(40, L".txt"), NameDaysAgo(40, L".jsonl"), NameDaysAgo(10, L".txt"), NameDaysAgo(10, L".jsonl"),
            NameDaysAgo(1, L".txt") } },
        { "28 MB: one file of the oldest day is enough", 0, 28, { NameDaysAgo(40, L".jsonl") } },
        { "both: days first, then size", 30, 20,
          { NameDaysAgo(40, L".txt"), NameDaysAgo(40, L".jsonl"), NameDaysAgo(10, L".jsonl") } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sorted(SelectExpiredLogs(files, today, c.nKeepDays, c.nKeepMB)), Sorted(c.expected)) << c.pszName;
}

TEST(LogRetention, DeletesInARealFolderAndLeavesOtherFiles)
{
    const dolktest::CTempDir dir(L"dolk-retention");
    // The names are appended directly to this string, so it has to end in a backslash.
    const std::wstring strFolder = dir.Path() + L"\\";
    SYSTEMTIME today;
    GetLocalTime(&today);
    const std::wstring oldName = L"RuRIdo_20000101.jsonl";
    const std::vector<std::wstring> names = { oldName, L"RuRIdo_20000101.jsonl.txt", L"RuRIdo_20000101", L"other.txt" };
    for (const std::wstring& name : names)
    {
        // Opened with no sharing, so the handle must be closed before retention runs, or the
        // delete would fail with a sharing violation.
        HANDLE h = CreateFileW((strFolder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
    }
    // A folder of that name is not a log file either.
    CreateDirectoryW((strFolder + L"RuRIdo_20000102.txt").c_str(), nullptr);

    LOG_SETTINGS s;
    s.nKeepDays = 30;
    std::wstring strError;
    // The result is the number of files deleted: just the one from the year 2000, far beyond 30
    // days.
    EXPECT_EQ(ApplyRetention(strFolder, s, today, strError), 1);
    EXPECT_TRUE(strError.empty());
    EXPECT_EQ(GetFileAttributesW((strFolder + oldName).c_str()), INVALID_FILE_ATTRIBUTES);
    // Starts at 1 because index 0 is the old log file, which must be gone by now.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_NE(GetFileAttributesW((strFolder + names[i]).c_str()), INVALID_FILE_ATTRIBUTES) << i;
    EXPECT_NE(GetFileAttributesW((strFolder + L"RuRIdo_20000102.txt").c_str()), INVALID_FILE_ATTRIBUTES);

    // The temp folder takes its files with it, not a folder inside.
    RemoveDirectoryW((strFolder + L"RuRIdo_20000102.txt").c_str());
}
