/*
 * Checks how saved record-log lines are turned back into Monitor entries, first one line at a time
 * and then as a file. The first test gives single JSON lines to ParseRecordLogLine and compares
 * every decoded field, then feeds it lines it must refuse. The second writes a small day file to a
 * temporary folder and checks which records ReadMonitorHistory returns for a date, a start time
 * and a tail size. Both build their expected times with Utc, so entry times are compared as UTC
 * FILETIME values.
 */
#include "MonitorHistory.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives 100-nanosecond FILETIME units. The day of the week is left 0 because SystemTimeToFileTime
// ignores it.
ULONGLONG Utc(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms)
{
    SYSTEMTIME st = { y, mo, 0, d, h, mi, s, ms };
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

std::string Utf16(const std::wstring& s)
{
    // Two bytes per wchar_t, as on Windows, and no terminator. An emoji outside the BMP takes a
    // surrogate pair, so four bytes.
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

} // namespace

TEST(MonitorHistory, RecordLogLinesComeBackAsTheBytesReceived)
{
    struct Case
    {
        const char* pszLine;
        BYTE nSource;
        DWORD dwType, dwPid;
        bool bWide;
        std::string bytes;
        ULONGLONG nTime;
    };
    const Case cases[] = {
        { "{\"time\":\"2027-01-02T23:59:59.999+01:00\",\"source\":\"pipe\",\"pid\":4242,\"process\":\"a.exe\",\"type\":3,"
          "\"text\":\"caf\\udce9 \xCE\xB5\\r\\n\"}",
          MS_CLIENT, 3, 4242, false, "caf\xE9 \xCE\xB5\r\n", Utc(2027, 1, 2, 22, 59, 59, 999) },
        { "{\"time\":\"2027-01-02T10:00:00.000-05:30\",\"source\":\"pipe\",\"pid\":7,\"type\":2,"
          "\"text\":\"\xC3\xA9\\ud83d\\ude00\\\"\\\\\"}",
          MS_CLIENT, 2, 7, true, Utf16(L"\u00e9\U0001F600\"\\"), Utc(2027, 1, 2, 15, 30, 0, 0) },
        { "{\"time\":\"2027-01-02T10:00:00.000+00:00\",\"source\":\"device\",\"port\":\"COM5\",\"text\":\"T=1\\u0000\\r\\n\"}",
          MS_DEVICE, 0, 0, false, std::string("T=1\0\r\n", 6), Utc(2027, 1, 2, 10, 0, 0, 0) },
        { "{\"time\":\"2027-01-02T10:00:00.000+00:00\",\"source\":\"sent\",\"text\":\"x\"}", MS_SENT, 0, 0, false, "x",
          Utc(2027, 1, 2, 10, 0, 0, 0) },
        { "{\"time\":\"2027-01-02T10:00:00.000+00:00\",\"source\":\"serial\",\"state\":2,\"text\":\"gone\"}", MS_SERIAL, 2,
          0, true, Utf16(L"gone"), Utc(2027, 1, 2, 10, 0, 0, 0) },
        { "{\"time\":\"2027-01-02T10:00:00.000+00:00\",\"source\":\"dolk\",\"dropped\":3,\"text\":\"[lost]\"}", MS_DOLK, 0,
          0, false, "[lost]", Utc(2027, 1, 2, 10, 0, 0, 0) },
    };
    for (const Case& c : cases)
    {
        // A new entry for each line, so a field missing from one line cannot keep the previous
        // line's value.
        MONITOR_HISTORY_ENTRY e;
        ASSERT_TRUE(ParseRecordLogLine(c.pszLine, e)) << c.pszLine;
        EXPECT_EQ(e.nSource, c.nSource) << c.pszLine;
        EXPECT_EQ(e.dwType, c.dwType) << c.pszLine;
        EXPECT_EQ(e.dwProcessId, c.dwPid) << c.pszLine;
        EXPECT_EQ(e.bWide, c.bWide) << c.pszLine;
        EXPECT_EQ(e.bytes, c.bytes) << c.pszLine;
        EXPECT_EQ(e.nTime, c.nTime) << c.pszLine;
    }
    // One defect per line, among them a text cut short, an unknown source, a missing time or text,
    // and an invalid escape.
    for (const char* pszBad : {
             "", "not json", "{\"time\":\"2027-01-02T10:00:00.000+00:00\",\"source\":\"pipe\",\"text\":\"cut",
             "{\"time\":\"yesterday\",\"source\":\"pipe\",\"text\":\"x\"}",
             "{\"time\":\"2027-01-02T10:00:00.000+00:00\",\"source\":\"radio\",\"text\":\"x\"}",
             "{\"source\":\"pipe\",\"text\":\"x\"}", "{\"time\":\"2027-01-02T10:00:00.000+00:00\",\"source\":\"pipe\"}",
             "{\"time\":\"2027-01-02T10:00:00.000+00:00\",\"source\":\"pipe\",\"text\":\"\\q\"}" })
    {
        MONITOR_HISTORY_ENTRY e;
        EXPECT_FALSE(ParseRecordLogLine(pszBad, e)) << pszBad;
    }
}

TEST(MonitorHistory, OnlyEarlierRunsWholeLinesOfTodaysFileAreRead)
{
    const dolktest::CTempDir dir(L"dolk-history");
    const std::wstring strFolder = dir.Path() + L"\\";
    const SYSTEMTIME today = { 2027, 1, 6, 2, 12, 0, 0, 0 };
    auto line = [](int n, int nMinute) {
        char sz[160];
        snprintf(sz, sizeof(sz),
                 "{\"time\":\"2027-01-02T10:%02d:00.000+00:00\",\"source\":\"pipe\",\"pid\":1,\"type\":3,\"text\":\"r%d\"}\n",
                 nMinute, n);
        return std::string(sz);
    };
    // r0 to r3 before 10:30 (an earlier run), r4 after it (this run), a torn last line.
    const std::string data = line(0, 1) + "garbage\n" + line(1, 2) + line(2, 3) + line(3, 29) + line(4, 31)
                             + "{\"time\":\"2027-01-02T10:05";
    HANDLE h = CreateFileW((strFolder + L"RuRIdo_20270102.jsonl").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD cb = 0;
    WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &cb, nullptr);
    // The handle shares nothing, so it must be closed before the reader can open the file.
    CloseHandle(h);

    const ULONGLONG nStart = Utc(2027, 1, 2, 10, 30, 0, 0);
    auto texts = [&](size_t cbTail) {
        std::vector<std::string> v;
        for (const MONITOR_HISTORY_ENTRY& e : ReadMonitorHistory(strFolder, today, nStart, cbTail))
            v.push_back(e.bytes);
        return v;
    };
    // The limit exceeds the file size, so all of it is read. The garbage line is skipped without
    // ending the read; r3 at 10:29 precedes the 10:30 start, r4 at 10:31 does not.
    EXPECT_EQ(texts(1 << 20), (std::vector<std::string>{ "r0", "r1", "r2", "r3" }));
    // A tail that starts inside r1's line leaves it out.
    const size_t cbTail = data.size() - data.find("r1") + 10;
    EXPECT_EQ(texts(cbTail), (std::vector<std::string>{ "r2", "r3" }));
    const SYSTEMTIME tomorrow = { 2027, 1, 0, 3, 12, 0, 0, 0 };
    EXPECT_TRUE(ReadMonitorHistory(strFolder, tomorrow, nStart, 1 << 20).empty()) << "another day's file is not read";
}
