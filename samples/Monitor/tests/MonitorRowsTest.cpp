// The Monitor's logic without a window: where device bytes are cut into rows, the store's
// two bounds and its ring's wrap, matching and filtering, and the saved line formats.
#include "MonitorRows.h"
#include "TermSgr.h"
#include "LineCutterCase.h"

#include "DolkStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const ULONGLONG MS = 10000;   // FILETIME units per millisecond

} // namespace

TEST(CLineSplitter, CutsAtLineEndsAfterAPauseAndAtTheRowLimit)
{
    const ULONGLONG P = MONITOR_LINE_PAUSE_MS;
    const std::string longRow(MONITOR_MAX_ROW_BYTES, 'x');
    const CUT_CASE cases[] = {
        { "a line's end is known at the next line's first byte", { { 0, "ab\r\ncd\nef" } }, NoFlush(),
          { { 0, "ab\r\n" }, { 0, "cd\n" } } },
        { "a line in pieces is one row, timed by its first byte", { { 0, "he" }, { 5, "llo" }, { 9, "\n" } },
          FlushAt(P + 10), { { 0, "hello\n" } } },
        { "a lone CR ends a row at the next byte that is not a line end", { { 0, "50%\r" }, { 3, "60%\r" }, { 4, "\n" } },
          FlushAt(P + 5), { { 0, "50%\r" }, { 3, "60%\r\n" } } },
        { "LF CR, CR CR LF and blank lines stay with their line: no row is only a line end",
          { { 0, "a\n\rb\r\r\nc\r\n\r\n\nd" } }, NoFlush(),
          { { 0, "a\n\r" }, { 0, "b\r\r\n" }, { 0, "c\r\n\r\n\n" } } },
        { "a pause with no line end ends the row", { { 0, "prompt> " }, { P + 1, "x\n" } }, NoFlush(),
          { { 0, "prompt> " } } },
        { "no pause yet: the flush keeps the row", { { 0, "abc" } }, FlushAt(P), {} },
        { "the flush after the pause ends it", { { 0, "abc" } }, FlushAt(P + 1), { { 0, "abc" } } },
        { "a 5,004-byte line is one row", { { 0, std::string(5002, 'L') + "\r\n" }, { 1, "z" } }, NoFlush(),
          { { 0, std::string(5002, 'L') + "\r\n" } } },
        { "a row longer than the limit goes on in the next", { { 0, longRow + "yz\n" } }, FlushAt(P + 1),
          { { 0, longRow }, { 0, "yz\n" } } },
        { "zero bytes are kept", { { 0, std::string("a\0b\n", 4) } }, FlushAt(P + 1),
          { { 0, std::string("a\0b\n", 4) } } },
    };
    for (const CUT_CASE& c : cases)
    {
        CLineSplitter splitter;
        ExpectCutCase(splitter, c);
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


// Rows come out in the order their first bytes arrived: a pending device line keeps its
// place, and what completes after it waits behind it.
// Each port's bytes are cut into lines of their own, and its rows name the port.
TEST(CMonitorFeed, ASecondDevicesBytesMakeRowsOfTheirOwn)
{
    std::unique_ptr<CMonitorRows> rows(new CMonitorRows());
    CMonitorFeed feed(*rows);
    auto entry = [&](ULONGLONG ms, DWORD kind, DWORD port, const std::string& s) {
        feed.Entry(ms * MS, kind, port, 0, reinterpret_cast<const BYTE*>(s.data()), s.size());
    };
    entry(0, DSK_DEVICE_RX, 0, "T=2");
    entry(1, DSK_DEVICE_RX, 9, "A=");
    entry(2, DSK_DEVICE_TX, 9, "go\r");
    entry(3, DSK_DEVICE_RX, 0, "1\r\n");
    entry(4, DSK_DEVICE_RX, 9, "5\r\n");
    entry(5, DSK_DEVICE_RX, 300, "x\n");
    feed.Flush(1000 * MS, true);
    std::vector<std::string> seen;
    for (ULONGLONG n = rows->First(); n < rows->End(); ++n)
        seen.push_back(MonitorUtf8(MonitorSourceText(rows->Row(n))) + "@" + std::to_string(rows->Row(n).nTime / MS) + ":"
                       + rows->Bytes(n));
    EXPECT_EQ((std::vector<std::string>{ "Device@0:T=21\r\n", "COM9@1:A=5\r\n", "COM9 sent@2:go\r", "Port ?@5:x\n" }), seen);
    feed.Reset();
}

TEST(CMonitorFeed, CompletedLinesNeverPassAPendingOne)
{
    std::unique_ptr<CMonitorRows> rows(new CMonitorRows());
    CMonitorFeed feed(*rows);
    auto entry = [&](ULONGLONG ms, DWORD kind, const std::string& s, DWORD type = 0) {
        feed.Entry(ms * MS, kind, type, 7, reinterpret_cast<const BYTE*>(s.data()), s.size());
    };
    auto seen = [&] {
        std::vector<std::string> v;
        for (ULONGLONG n = rows->First(); n < rows->End(); ++n)
            v.push_back(std::string(1, static_cast<char>(MonitorSourceText(rows->Row(n))[0])) + std::to_string(rows->Row(n).nTime / MS) + ":"
                        + rows->Bytes(n));
        return v;
    };
    // A typed line (no line end yet), then the device's echo and a record complete first.
    entry(0, DSK_DEVICE_TX, "hello\r");
    entry(10, DSK_DEVICE_RX, "hello device\r\n");
    entry(20, DSK_RECORD, "rec 1\n", 3);
    EXPECT_EQ(std::vector<std::string>{}, seen()) << "nothing may pass the open typed line";
    entry(30, DSK_DEVICE_RX, "next");   // the echo's end is now known; a new line opens
    feed.Flush((30 + MONITOR_LINE_PAUSE_MS + 1) * MS, false);
    EXPECT_EQ((std::vector<std::string>{ "S0:hello\r", "D10:hello device\r\n", "C20:rec 1\n", "D30:next" }), seen());

    // A record split over lines; a record that is only a line end is kept (a client's empty
    // line); an empty record makes no row.
    rows->Clear();
    entry(40, DSK_RECORD, "a\r\n\r\nb\nc", 3);
    entry(41, DSK_RECORD, "\n", 3);
    entry(42, DSK_RECORD, "", 3);
    EXPECT_EQ((std::vector<std::string>{ "C40:a\r\n\r\n", "C40:b\n", "C40:c", "C41:\n" }), seen());

    // Held rows are bounded: past MAX_HELD_ROWS the open line ends where it stands.
    rows->Clear();
    entry(50, DSK_DEVICE_RX, "slow");
    for (size_t i = 0; i <= CMonitorFeed::MAX_HELD_ROWS; ++i)
        entry(51, DSK_RECORD, "r\n", 3);
    ASSERT_FALSE(feed.IsHolding());
    EXPECT_EQ(CMonitorFeed::MAX_HELD_ROWS + 2, rows->Count());
    EXPECT_EQ("slow", rows->Bytes(rows->First()));
    feed.Reset();
}

TEST(CRowFilter, ShowsRowsBySourceTypeIncludeAndExclude)
{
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
        { "non-ASCII, any case", MSF_ALL, L"", L"\u00FCber", L"", false, false, row(MS_DEVICE, 0), L"x \u00DCBER y", true },
        { "non-ASCII, case", MSF_ALL, L"", L"\u00FCber", L"", false, true, row(MS_DEVICE, 0), L"x \u00DCBER y", false },
        { "non-ASCII, case, hit", MSF_ALL, L"", L"\u00DCber", L"", false, true, row(MS_DEVICE, 0), L"\u00DCber", true },
        { "non-ASCII misses", MSF_ALL, L"", L"gr\u00FC\u00DF", L"", false, false, row(MS_DEVICE, 0), L"GRUSS", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRowFilter f;
        std::wstring err;
        f.nSource = c.nSource;
        f.bAnyType = c.type[0] == 0;
        f.dwType = wcstoul(c.type, nullptr, 10);
        ASSERT_TRUE(f.include.Set(c.include, c.bRegex, c.bCase, err));
        ASSERT_TRUE(f.exclude.Set(c.exclude, c.bRegex, c.bCase, err));
        EXPECT_EQ(c.shown, f.Shows(c.row, c.text));
        // The same from the row's bytes, 8-bit and UTF-16.
        std::string bytes(c.text, c.text + wcslen(c.text));
        EXPECT_EQ(c.shown, f.ShowsRow(c.row, bytes.data(), bytes.size()));
        MONITOR_ROW wide = c.row;
        wide.nFlags = MRF_WIDE;
        EXPECT_EQ(c.shown, f.ShowsRow(wide, reinterpret_cast<const char*>(c.text), wcslen(c.text) * 2));
    }
    // Bytes the screen shows differently: a control byte reads as a middle dot and never
    // matches a printable character; a match may start after a partial one.
    CTextMatcher m;
    std::wstring e;
    MONITOR_ROW r8 = { 0, 0, 0, 0, 0, MS_DEVICE, 0 };
    ASSERT_TRUE(m.Set(L"aab", false, false, e));
    EXPECT_TRUE(m.MatchesRow(r8, "xaAAB\r\n", 7));
    EXPECT_FALSE(m.MatchesRow(r8, "aa\x01" "b", 4));
    ASSERT_TRUE(m.Set(L"a\u00B7b", false, false, e));
    EXPECT_TRUE(m.MatchesRow(r8, "a\x01" "b", 3));
    // Escape sequences are not in the text a match reads: neither a word they split nor
    // their own characters, on each of the byte paths (plain ASCII, ANSI text, a regex's
    // required text).
    struct EscCase
    {
        const wchar_t* pattern;
        bool bRegex;
        const char* bytes;
        bool bMatch;
    };
    const EscCase ESC_CASES[] = {
        { L"alert plain", false, "\x1b[1;31mALERT\x1b[0m plain\r\n", true },
        { L"[0m", false, "\x1b[1;31mALERT\x1b[0m plain\r\n", false },
        { L"t\u00E9t", false, "\x1b[32mt\xE9\x1b[0mt", true },
        { L"wifi: con+ected", true, "\x1b[32mwifi: con\x1b[1mnected", true },
        { L"32m", true, "\x1b[32mwifi", false },
        { L"wifi", false, "wi\x1b]0;title\x07" "fi", true },
    };
    for (const EscCase& c : ESC_CASES)
    {
        ASSERT_TRUE(m.Set(c.pattern, c.bRegex, false, e)) << e;
        EXPECT_EQ(c.bMatch, m.MatchesRow(r8, c.bytes, strlen(c.bytes))) << c.bytes;
    }

    // Every match of a find, for highlighting.
    struct FindCase
    {
        const wchar_t* pattern;
        bool bRegex, bCase;
        const wchar_t* text;
        std::vector<std::pair<size_t, size_t>> found;
    };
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

    CTextMatcher bad;
    std::wstring err;
    EXPECT_FALSE(bad.Set(L"([a-", true, false, err));
    EXPECT_EQ(0u, err.find(L"Bad regular expression"));
    EXPECT_TRUE(bad.IsEmpty());
    EXPECT_FALSE(bad.Set(L"(a{1000}){1000}", true, false, err));
    EXPECT_NE(std::wstring::npos, err.find(L"counted repetitions are too large")) << err;
    EXPECT_TRUE(bad.Set(L"a{3}\\{99999}", true, false, err)) << "an escaped brace counts nothing";
    EXPECT_FALSE(bad.Set(std::wstring(MONITOR_REGEX_MAX_PATTERN + 1, L'a'), true, false, err));
    EXPECT_TRUE(bad.IsEmpty());
}

// The text a regular expression's every match holds, which rows are searched for first; and
// the rows' matches with it are the expression's own.
TEST(CTextMatcher, RegularExpressionsLookForTheTextTheyRequireFirst)
{
    struct Case
    {
        const wchar_t* pattern;
        const char* required;
    };
    const Case cases[] = {
        { L"rssi -8\\d dBm, channel 1[0-2]$", " dBm, channel 1" },
        { L"^n=0*42\\d$", "n=" },
        { L"^n*4\\d$", "" },   // one character is not enough: nothing
        { L"abc|def", "" },
        { L"colou?r error", "r error" },
        { L"ab{2,3}cd", "cd" },
        { L"x(abcdef)?yz", "yz" },
        { L"wi-?fi[:=] +connected+", "connected" },
        { L"[abcdefgh]+ok", "ok" },
        { L"a.b.c", "" },
        { L"\\bword\\b", "word" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.required);
        EXPECT_EQ(std::string(c.required).size() >= 2 ? c.required : "", MonitorRegexRequiredText(c.pattern));
    }
    // Rows with and without the text, in either case: the answer is the expression's.
    const MONITOR_ROW r8 = { 0, 0, 0, 0, 0, MS_DEVICE, 0 };
    const char* const rows[] = { "I (12) wifi: rssi -81 dBm, channel 12\r\n", "rssi -81 DBM, CHANNEL 12", "rssi -71 dBm, channel 12",
                                 "dBm, channel 1", "colour error", "color ERROR here", "abbcd", "abcd", "xyz", "xabcdefyz",
                                 "wifi= connectedd", "wi-fi:connected" };
    for (const Case& c : cases)
    {
        for (bool bCase : { false, true })
        {
            CTextMatcher m;
            std::wstring e;
            ASSERT_TRUE(m.Set(c.pattern, true, bCase, e)) << e;
            std::wregex re(c.pattern, bCase ? std::regex_constants::ECMAScript
                                            : std::regex_constants::ECMAScript | std::regex_constants::icase);
            for (const char* row : rows)
            {
                std::string bytes = row;
                std::wstring shown = MonitorDisplayText(std::wstring(bytes.begin(), bytes.end()));
                EXPECT_EQ(std::regex_search(shown, re), m.MatchesRow(r8, bytes.data(), bytes.size()))
                    << "\"" << row << "\" case " << bCase;
            }
        }
    }
}

// The pattern that backtracking takes exponential time over: 30 'a' and a 'b' in a row
// (49 s a row with the backtracking executor). A thousand rows must be quick, and a match
// past MONITOR_REGEX_MAX_CHARS is not looked for.
TEST(CTextMatcher, RegularExpressionsAreBounded)
{
    CTextMatcher m;
    std::wstring err;
    ASSERT_TRUE(m.Set(L"(a+)+$", true, false, err));
    const std::wstring row = std::wstring(30, L'a') + L"b";
    ULONGLONG t0 = GetTickCount64();
    for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE(m.Matches(row));
    EXPECT_LT(GetTickCount64() - t0, 30000u);
    EXPECT_TRUE(m.Matches(std::wstring(30, L'a')));
    ASSERT_TRUE(m.Set(L"needle", true, true, err));
    EXPECT_TRUE(m.Matches(std::wstring(MONITOR_REGEX_MAX_CHARS - 6, L'x') + L"needle"));
    EXPECT_FALSE(m.Matches(std::wstring(MONITOR_REGEX_MAX_CHARS, L'x') + L"needle"));
    // A copy shares the compiled expression and matches alike.
    CTextMatcher copy = m;
    EXPECT_TRUE(copy.Matches(L"a needle"));
}

TEST(CColourRule, ColoursByTextSourceOrBoth)
{
    auto row = [](BYTE src) { return MONITOR_ROW{ 0, 0, 0, 3, 0, src, 0 }; };
    struct Case
    {
        const char* name;
        int nSource;
        const wchar_t* text;
        BYTE rowSource;
        const wchar_t* rowText;
        bool applies;
    };
    const Case cases[] = {
        { "source only, the source", MSF_DEVICE, L"", MS_DEVICE, L"anything", true },
        { "source only, another source", MSF_DEVICE, L"", MS_SENT, L"Device", false },
        { "text only, any source", MSF_ALL, L"err", MS_CLIENT, L"an ERR here", true },
        { "text only, no match", MSF_ALL, L"err", MS_CLIENT, L"fine", false },
        { "both, both hold", MSF_CLIENTS, L"err", MS_CLIENT, L"err", true },
        { "both, the source does not", MSF_CLIENTS, L"err", MS_DEVICE, L"err", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CColourRule rule;
        std::wstring e;
        rule.nSource = c.nSource;
        ASSERT_TRUE(rule.matcher.Set(c.text, false, false, e));
        EXPECT_EQ(c.applies, rule.Applies(row(c.rowSource), c.rowText));
    }
}

TEST(MonitorText, DisplayHexAndTheSavedLines)
{
    EXPECT_EQ(L"a\u00B7b\tc", MonitorDisplayText(L"a\x07" L"b\tc\r\n"));
    EXPECT_EQ(L"", MonitorDisplayText(L"\n"));
    EXPECT_EQ(L"ok \u00B7 done", MonitorDisplayText(L"\x1b[32mok\x1b[0m \x01\x1b[2K done\x1b[0m\r\n"));
    EXPECT_EQ(L"\u00B7[32mok\u00B7[0m", MonitorDisplayText(L"\x1b[32mok\x1b[0m\r\n", true));
    {
        // The runs end with the text once the line end is cut.
        std::vector<TERM_SGR_RUN> runs;
        EXPECT_EQ(L"ab", MonitorDisplayRuns(L"a\x1b[31mb\x1b[0m\r\n", runs));
        ASSERT_EQ(2u, runs.size());
        EXPECT_EQ(1u, runs[1].nStart);
        EXPECT_EQ(1u, runs[1].nLength);
        EXPECT_EQ(TermIndexColour(1), runs[1].fg);
        EXPECT_EQ(L"plain", MonitorDisplayRuns(L"plain\r\n", runs));
        EXPECT_TRUE(runs.empty());
    }
    EXPECT_EQ(L"41 42 00 0D 0A FF 7E 7F 20  AB....~. ", MonitorHexText(std::string("AB\0\r\n\xFF~\x7F ", 9)));
    EXPECT_EQ(L"", MonitorHexText(""));
    EXPECT_EQ(L"+0.005", MonitorDeltaText(15 * MS, 10 * MS, true));
    EXPECT_EQ(L"+61.234", MonitorDeltaText(61244 * MS, 10 * MS, true));
    EXPECT_EQ(L"", MonitorDeltaText(15 * MS, 0, false));

    // 2026-12-18 12:34:56.789 UTC, shown in local time.
    SYSTEMTIME st = { 2026, 12, 5, 18, 12, 34, 56, 789 };
    FILETIME ft, local;
    SystemTimeToFileTime(&st, &ft);
    FileTimeToLocalFileTime(&ft, &local);
    SYSTEMTIME lt;
    FileTimeToSystemTime(&local, &lt);
    wchar_t expect[64];
    swprintf(expect, 64, L"%04u-%02u-%02u %02u:%02u:%02u.789", lt.wYear, lt.wMonth, lt.wDay, lt.wHour, lt.wMinute, lt.wSecond);
    ULONGLONG t = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    EXPECT_EQ(expect, MonitorTimeText(t, true));
    EXPECT_EQ(std::wstring(expect + 11), MonitorTimeText(t, false));

    MONITOR_ROW client = { t, 0, 4242, 3, 0, MS_CLIENT, 0 };
    EXPECT_EQ(std::wstring(expect) + L"\t+0.001\tClient 4242\t3\tsay \"hi\", ok\r\n",
              MonitorTextLine(client, L"say \"hi\", ok", L"+0.001"));
    EXPECT_EQ(std::wstring(expect) + L",+0.001,Client 4242,3,\"say \"\"hi\"\", ok\"\r\n",
              MonitorCsvLine(client, L"say \"hi\", ok", L"+0.001"));
    MONITOR_ROW state = { t, 0, 0, 5, 0, MS_SERIAL, 0 };
    EXPECT_EQ(std::wstring(expect) + L",,Serial,error,COM5 not present\r\n", MonitorCsvLine(state, L"COM5 not present", L""));
    EXPECT_EQ("gr\xC3\xBC\xC3\x9F", MonitorUtf8(L"gr\u00FC\u00DF"));
}
