// The Monitor's logic without a window: where device bytes are cut into rows, the store's
// two bounds and its ring's wrap, matching and filtering, and the saved line formats.
#include "MonitorRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const ULONGLONG MS = 10000;   // FILETIME units per millisecond

// One emitted row: its start time and its exact bytes. operator== makes EXPECT_EQ compare both, so
// a row cut in the right place but stamped with the wrong time still fails.
struct Cut
{
    ULONGLONG nTime;
    std::string bytes;
    bool operator==(const Cut& o) const { return nTime == o.nTime && bytes == o.bytes; }
};

// Lets gtest print a mismatch readably. The time is divided back to milliseconds, the unit the
// case tables are written in.
std::ostream& operator<<(std::ostream& os, const Cut& c)
{
    return os << "{" << c.nTime / MS << " ms, \"" << c.bytes << "\"}";
}

} // namespace

// Runs a table of cases: each feeds its timed pieces to its own splitter, optionally flushes once,
// then compares all emitted rows in order. Bytes still held when a case ends are not emitted,
// which is why the first case expects two rows and no "ef".
TEST(CLineSplitter, CutsAtLineEndsAfterAPauseAndAtTheRowLimit)
{
    struct Piece
    {
        ULONGLONG ms;
        std::string bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<Piece> pieces;
        // 0 means no flush at all, so such a case sees just what Feed emits by itself.
        ULONGLONG flushAtMs;        // then a flush at this time
        std::vector<Cut> expected;
    };
    // The pause has to be exceeded, not just reached: with the byte at time 0, a flush at P emits
    // nothing and one at P + 1 emits the row.
    const ULONGLONG P = MONITOR_LINE_PAUSE_MS;
    const std::string longRow(MONITOR_MAX_ROW_BYTES, 'x');
    // In the lone CR case "50%\r" is held until the "6" arrives at 3 ms, yet keeps time 0. The
    // second CR is then joined by the LF at 4 ms, giving "60%\r\n" stamped 3. The zero-byte case
    // passes its length of 4, because a string built from the bare literal would stop at the NUL.
    const Case cases[] = {
        { "LF ends rows, CR LF stays together", { { 0, "ab\r\ncd\nef" } }, 0,
          { { 0, "ab\r\n" }, { 0, "cd\n" } } },
        { "a line in pieces is one row, timed by its first byte", { { 0, "he" }, { 5, "llo" }, { 9, "\n" } }, 0,
          { { 0, "hello\n" } } },
        { "a lone CR ends a row once the next byte is not LF", { { 0, "50%\r" }, { 3, "60%\r" }, { 4, "\n" } }, 0,
          { { 0, "50%\r" }, { 3, "60%\r\n" } } },
        { "a pause with no line end ends the row", { { 0, "prompt> " }, { P + 1, "x\n" } }, 0,
          { { 0, "prompt> " }, { (P + 1), "x\n" } } },
        { "no pause yet: the flush keeps the row", { { 0, "abc" } }, P, {} },
        { "the flush after the pause ends it", { { 0, "abc" } }, P + 1, { { 0, "abc" } } },
        { "a row longer than the limit is cut", { { 0, longRow + "yz\n" } }, 0, { { 0, longRow }, { 0, "yz\n" } } },
        { "zero bytes are kept", { { 0, std::string("a\0b\n", 4) } }, 0, { { 0, std::string("a\0b\n", 4) } } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh splitter per case, so bytes left over from one case cannot lead the next one's
        // first row.
        CLineSplitter splitter;
        std::vector<Cut> got;
        auto emit = [&](ULONGLONG t, const std::string& s) { got.push_back(Cut{ t, s }); };
        for (const Piece& p : c.pieces)
            splitter.Feed(p.ms * MS, reinterpret_cast<const BYTE*>(p.bytes.data()), p.bytes.size(), emit);
        if (c.flushAtMs != 0)
            splitter.Flush(c.flushAtMs * MS, false, emit);
        // The table is const and in milliseconds, so a copy is scaled to the FILETIME units that
        // the splitter was fed.
        std::vector<Cut> expected = c.expected;
        for (Cut& e : expected)
            e.nTime *= MS;
        EXPECT_EQ(expected, got);
    }
}

// Rows go oldest first when either bound is reached, and a row's bytes read back whole
// also where they wrap past the end of the text ring.
TEST(CMonitorRows, KeepsTheNewestRowsWithinBothBounds)
{
    std::unique_ptr<CMonitorRows> rows(new CMonitorRows());
    // Five rows more than the bound, each holding its own index as text. Rows 0 to 4 must go, so
    // the oldest left reads "5" and the newest reads MONITOR_MAX_ROWS + 4. End() is one past the
    // newest row.
    for (DWORD i = 0; i < MONITOR_MAX_ROWS + 5; ++i)
    {
        char text[16];
        int n = snprintf(text, sizeof(text), "%u", i);
        rows->Add(i, MS_DEVICE, 0, 0, 0, text, static_cast<size_t>(n));
    }
    EXPECT_EQ(static_cast<size_t>(MONITOR_MAX_ROWS), rows->Count());
    EXPECT_EQ(5u, rows->Dropped());
    EXPECT_EQ("5", rows->Bytes(rows->First()));
    EXPECT_EQ(std::to_string(MONITOR_MAX_ROWS + 4), rows->Bytes(rows->End() - 1));

    rows->Clear();
    EXPECT_EQ(0u, rows->Count());
    // 2,000-byte rows: 33,554 fit in 64 MB; the next ones push out the oldest, and the text
    // ring wraps inside a row.
    const size_t ROW = 2000, FIT = MONITOR_MAX_TEXT_BYTES / ROW;
    // Needed to turn a row number back into the loop index below. Clear does restart the dropped
    // count, though: the next check expects 10, not the earlier 5 plus 10.
    const ULONGLONG nBase = rows->End();   // numbers go on after a clear
    for (size_t i = 0; i < FIT + 10; ++i)
    {
        // The content depends on i, so bytes from a neighbouring row would show. 10000000 + i
        // keeps eight digits, so replacing eight characters leaves the length at ROW; row 27 is
        // "10000027" followed by 'b's.
        std::string s(ROW, static_cast<char>('a' + i % 26));
        s.replace(0, 8, std::to_string(10000000 + i));
        rows->Add(i, MS_CLIENT, 3, 7, 0, s.data(), s.size());
    }
    EXPECT_EQ(FIT, rows->Count());
    EXPECT_EQ(10u, rows->Dropped());
    // The last 20 rows are i = FIT - 10 to FIT + 9, so they lie on both sides of the point where
    // the text bound is first exceeded and the oldest rows start to go.
    for (ULONGLONG n = rows->End() - 20; n < rows->End(); ++n)
    {
        size_t i = static_cast<size_t>(n - nBase);
        std::string s(ROW, static_cast<char>('a' + i % 26));
        s.replace(0, 8, std::to_string(10000000 + i));
        ASSERT_EQ(s, rows->Bytes(n)) << "row " << n;
        EXPECT_EQ(7u, rows->Row(n).dwProcessId);
    }

    // A longer text becomes several rows; UTF-16 text reads back as it was.
    rows->Clear();
    std::string big(MONITOR_MAX_ROW_BYTES + 10, 'q');
    rows->Add(1, MS_DEVICE, 0, 0, 0, big.data(), big.size());
    EXPECT_EQ(2u, rows->Count());
    std::wstring wide = L"gr\u00FC\u00DF\n";
    // The size is in bytes even for wide text: five UTF-16 units are passed as 10. MRF_WIDE marks
    // the row so that Text reads it as UTF-16.
    rows->Add(2, MS_CLIENT, 2, 0, MRF_WIDE, wide.data(), wide.size() * 2);
    EXPECT_EQ(wide, rows->Text(rows->End() - 1));
}

// Each case sets up a new filter and asks about one row, so source, type, include and exclude are
// tested alone and together. The second table checks the positions that CTextMatcher reports.
TEST(CRowFilter, ShowsRowsBySourceTypeIncludeAndExclude)
{
    // Sets just the source and the type; the other fields are 0.
    auto row = [](BYTE src, DWORD type) { return MONITOR_ROW{ 0, 0, 0, type, 0, src, 0 }; };
    struct Case
    {
        const char* name;
        int nSource;
        const wchar_t* type;
        const wchar_t* include;
        const wchar_t* exclude;
        bool bRegex, bCase;
        MONITOR_ROW row;
        const wchar_t* text;
        bool shown;
    };
    const Case cases[] = {
        { "no filter", MSF_ALL, L"", L"", L"", false, false, row(MS_DEVICE, 0), L"x", true },
        { "source device, device row", MSF_DEVICE, L"", L"", L"", false, false, row(MS_DEVICE, 0), L"x", true },
        { "source device, client row", MSF_DEVICE, L"", L"", L"", false, false, row(MS_CLIENT, 3), L"x", false },
        { "source sent", MSF_SENT, L"", L"", L"", false, false, row(MS_SENT, 0), L"x", true },
        { "type 2 of a type-2 record", MSF_ALL, L"2", L"", L"", false, false, row(MS_CLIENT, 2), L"x", true },
        { "type 2 of a type-3 record", MSF_ALL, L"2", L"", L"", false, false, row(MS_CLIENT, 3), L"x", false },
        { "a type hides device rows", MSF_ALL, L"3", L"", L"", false, false, row(MS_DEVICE, 0), L"x", false },
        { "include, any case", MSF_ALL, L"", L"error", L"", false, false, row(MS_DEVICE, 0), L"An ERROR here", true },
        { "include, case", MSF_ALL, L"", L"error", L"", false, true, row(MS_DEVICE, 0), L"An ERROR here", false },
        { "include misses", MSF_ALL, L"", L"warn", L"", false, false, row(MS_DEVICE, 0), L"An ERROR here", false },
        { "exclude hits", MSF_ALL, L"", L"", L"here", false, false, row(MS_DEVICE, 0), L"An ERROR HERE", false },
        { "include and exclude", MSF_ALL, L"", L"err", L"debug", false, false, row(MS_DEVICE, 0), L"err 1", true },
        { "regex include", MSF_ALL, L"", L"^t=\\d+ ", L"", true, false, row(MS_DEVICE, 0), L"t=12 a=3", true },
        { "regex include misses", MSF_ALL, L"", L"^t=\\d+ ", L"", true, false, row(MS_DEVICE, 0), L"xt=12 a", false },
        { "regex any case", MSF_ALL, L"", L"ok$", L"", true, false, row(MS_DEVICE, 0), L"all OK", true },
        { "regex characters taken literally", MSF_ALL, L"", L"a.c", L"", false, false, row(MS_DEVICE, 0), L"abc", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRowFilter f;
        std::wstring err;
        f.nSource = c.nSource;
        // An empty type text means any type. This needs its own flag because wcstoul gives 0 for
        // empty text, and 0 is also the type the device rows carry here.
        f.bAnyType = c.type[0] == 0;
        f.dwType = wcstoul(c.type, nullptr, 10);
        ASSERT_TRUE(f.include.Set(c.include, c.bRegex, c.bCase, err));
        ASSERT_TRUE(f.exclude.Set(c.exclude, c.bRegex, c.bCase, err));
        EXPECT_EQ(c.shown, f.Shows(c.row, c.text));
    }

    // Every match of a find, for highlighting.
    struct FindCase
    {
        const wchar_t* pattern;
        bool bRegex, bCase;
        const wchar_t* text;
        std::vector<std::pair<size_t, size_t>> found;
    };
    // Pairs are position and length. Matches do not overlap: "aa" in "aaaa" is found at 0 and 2,
    // not at 1. Empty matches are left out: "x*" in "axxb" could match nothing at 0 but reports
    // just { 1, 2 }.
    const FindCase finds[] = {
        { L"ab", false, false, L"AB ab xab", { { 0, 2 }, { 3, 2 }, { 7, 2 } } },
        { L"ab", false, true, L"AB ab xab", { { 3, 2 }, { 7, 2 } } },
        { L"aa", false, false, L"aaaa", { { 0, 2 }, { 2, 2 } } },
        { L"\\d+", true, false, L"t=12 a=3", { { 2, 2 }, { 7, 1 } } },
        { L"x*", true, false, L"axxb", { { 1, 2 } } },
        { L"zz", false, false, L"abc", {} },
    };
    for (const FindCase& f : finds)
    {
        SCOPED_TRACE(testing::Message() << "find " << f.pattern);
        CTextMatcher m;
        std::wstring e;
        ASSERT_TRUE(m.Set(f.pattern, f.bRegex, f.bCase, e));
        EXPECT_EQ(f.found, m.FindAll(f.text));
    }

    // A pattern that does not compile makes Set return false, gives a message starting with the
    // expected words (found at position 0), and leaves the matcher empty.
    CTextMatcher bad;
    std::wstring err;
    EXPECT_FALSE(bad.Set(L"([a-", true, false, err));
    EXPECT_EQ(0u, err.find(L"Bad regular expression"));
    EXPECT_TRUE(bad.IsEmpty());
}

TEST(MonitorText, DisplayHexAndTheSavedLines)
{
    // The literal is split after \x07 because a hex escape takes every hex digit that follows, and
    // "b" is one. The control character becomes a middle dot, the tab stays and the line end goes.
    EXPECT_EQ(L"a\u00B7b\tc", MonitorDisplayText(L"a\x07" L"b\tc\r\n"));
    EXPECT_EQ(L"", MonitorDisplayText(L"\n"));
    EXPECT_EQ(L"41 42 00 0D 0A FF", MonitorHexText(std::string("AB\0\r\n\xFF", 6)));
    EXPECT_EQ(L"", MonitorHexText(""));
    EXPECT_EQ(L"+0.005", MonitorDeltaText(15 * MS, 10 * MS, true));
    // 61,244 ms less 10 ms is 61,234 ms: seconds run past 60 and are not carried into minutes.
    EXPECT_EQ(L"+61.234", MonitorDeltaText(61244 * MS, 10 * MS, true));
    EXPECT_EQ(L"", MonitorDeltaText(15 * MS, 0, false));

    // 2026-12-18 12:34:56.789 UTC, shown in local time.
    SYSTEMTIME st = { 2026, 12, 5, 18, 12, 34, 56, 789 };
    // The expected text is computed through the machine's own time zone rather than written out,
    // so no particular zone is assumed.
    FILETIME ft, local;
    SystemTimeToFileTime(&st, &ft);
    FileTimeToLocalFileTime(&ft, &local);
    SYSTEMTIME lt;
    FileTimeToSystemTime(&local, &lt);
    wchar_t expect[64];
    swprintf(expect, 64, L"%04u-%02u-%02u %02u:%02u:%02u.789", lt.wYear, lt.wMonth, lt.wDay, lt.wHour, lt.wMinute, lt.wSecond);
    ULONGLONG t = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    EXPECT_EQ(expect, MonitorTimeText(t, true));
    // Skips the ten characters of the date and the space after it.
    EXPECT_EQ(std::wstring(expect + 11), MonitorTimeText(t, false));

    MONITOR_ROW client = { t, 0, 4242, 3, 0, MS_CLIENT, 0 };
    EXPECT_EQ(std::wstring(expect) + L"\t+0.001\tClient 4242\t3\tsay \"hi\", ok\r\n",
              MonitorTextLine(client, L"say \"hi\", ok", L"+0.001"));
    // The text holds a comma and quotes, so the CSV field is quoted and its inner quotes are
    // doubled. The tab-separated line above leaves the same text untouched.
    EXPECT_EQ(std::wstring(expect) + L",+0.001,Client 4242,3,\"say \"\"hi\"\", ok\"\r\n",
              MonitorCsvLine(client, L"say \"hi\", ok", L"+0.001"));
    // A serial row's type is written as a word, here 5 as "error", and no process number follows
    // the source. The empty delta still takes its column, hence the two commas.
    MONITOR_ROW state = { t, 0, 0, 5, 0, MS_SERIAL, 0 };
    EXPECT_EQ(std::wstring(expect) + L",,Serial,error,COM5 not present\r\n", MonitorCsvLine(state, L"COM5 not present", L""));
    EXPECT_EQ("gr\xC3\xBC\xC3\x9F", MonitorUtf8(L"gr\u00FC\u00DF"));
}
