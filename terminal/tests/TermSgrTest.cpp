// The run splitter: a line's text without its escape sequences and the runs of one pen.
#include "TermSgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A run as "start+length:fg/bg/attr", the colours as d (default), iN (indexed) or #rrggbb.
std::string Colour(uint32_t c)
{
    // Room enough for the longest form, seven characters of #rrggbb and the terminator.
    char buf[16];
    // The kind bits decide how the rest is read: the low 8 bits as an index or the low 24 as a
    // colour. Red is the high byte here, so 1, 2, 3 prints as #010203, unlike the 0x00BBGGRR order
    // of TermIndexedRgb.
    switch (c & TC_KIND)
    {
    case TC_INDEX: std::snprintf(buf, sizeof buf, "i%u", c & 0xFF); break;
    case TC_RGB: std::snprintf(buf, sizeof buf, "#%06x", c & 0xFFFFFF); break;
    default: return "d";
    }
    return buf;
}

// Flattens the list to one string, so a single comparison covers the number of runs, their order
// and their fields. No runs give an empty string.
std::string Runs(const std::vector<TERM_SGR_RUN>& runs)
{
    std::string s;
    for (const TERM_SGR_RUN& r : runs)
    {
        if (!s.empty())
            s += ' ';
        s += std::to_string(r.nStart) + "+" + std::to_string(r.nLength) + ":" + Colour(r.fg) + "/" + Colour(r.bg) + "/" +
             std::to_string(r.attr);
    }
    return s;
}

struct SPLIT_CASE
{
    const char* name;
    // Passed on as a plain pointer, so the text ends at its first NUL and a row cannot hold one
    // inside.
    const wchar_t* text;
    const wchar_t* visible;
    const char* runs;
};
// Printed by its name: gtest would print the bytes of its pointers, and the tests' names, which
// carry what is printed, would change with every build.
void PrintTo(const SPLIT_CASE& c, std::ostream* os) { *os << c.name; }

// Positions count code units of the visible text. The logger's line has 23 of them in green, then
// CR LF as 23+2 in the default pen; a surrogate pair counts as two. Literals are split after a hex
// escape where the next character is a hex digit, which the escape would otherwise swallow.
const SPLIT_CASE SPLIT_CASES[] = {
    { "plain", L"hello", L"hello", "0+5:d/d/0" },
    { "empty", L"", L"", "" },
    { "only a reset", L"\x1b[0m", L"", "" },
    { "a logger's coloured line", L"\x1b[0;32mI (312) wifi: connected\x1b[0m\r\n", L"I (312) wifi: connected\r\n",
      "0+23:i2/d/0 23+2:d/d/0" },
    { "bold and a background, then the default foreground", L"a\x1b[1;31;44mb\x1b[39mc\x1b[mde", L"abcde",
      "0+1:d/d/0 1+1:i1/i4/1 2+1:d/i4/1 3+2:d/d/0" },
    { "bright, 256 and 24-bit colours", L"\x1b[91mx\x1b[38;5;208my\x1b[48;2;1;2;3mz\x1b[38:2::10:20:30mw",
      L"xyzw", "0+1:i9/d/0 1+1:i208/d/0 2+1:i208/#010203/0 3+1:#0a141e/#010203/0" },
    { "a pen that changes and changes back makes no empty run", L"\x1b[31m\x1b[0ma", L"a", "0+1:d/d/0" },
    { "bold off by 22", L"\x1b[1mA\x1b[22mB", L"AB", "0+1:d/d/1 1+1:d/d/0" },
    { "other CSI sequences are hidden and keep the pen", L"\x1b[33mab\x1b[2K\x1b[1Gc\x1b[?25l", L"abc", "0+3:i3/d/0" },
    { "an SGR with a private marker is not one", L"\x1b[>4;2mq", L"q", "0+1:d/d/0" },
    { "OSC titles and two-character escapes", L"\x1b]0;title\x07" L"a\x1b(Bb\x1b" L"7c\x1b]2;t\x1b\\d", L"abcd",
      "0+4:d/d/0" },
    { "C0 controls stay, ESC goes", L"a\tb\x01" L"c", L"a\tb\x01" L"c", "0+5:d/d/0" },
    { "8-bit CSI", L"\x9b" L"35mX", L"X", "0+1:i5/d/0" },
    { "a sequence cut off at the end is dropped", L"ok\x1b[3", L"ok", "0+2:d/d/0" },
    { "a lone ESC before text takes one character", L"\x1bZrest", L"rest", "0+4:d/d/0" },
    { "a surrogate pair passes whole", L"\x1b[32m\xD83D\xDE00!", L"\xD83D\xDE00!", "0+3:i2/d/0" },
};

class TermSplitSgrTest : public ::testing::TestWithParam<SPLIT_CASE> {};

TEST_P(TermSplitSgrTest, GivesTheVisibleTextAndItsRuns)
{
    const SPLIT_CASE& c = GetParam();
    std::vector<TERM_SGR_RUN> runs;
    EXPECT_EQ(std::wstring(c.visible), TermSplitSgr(c.text, &runs));
    EXPECT_EQ(std::string(c.runs), Runs(runs));
    // The run list is optional, and leaving it out must not change the text.
    EXPECT_EQ(std::wstring(c.visible), TermSplitSgr(c.text)) << "the text alone differs";
}

// Tests are named by index because the rows' names contain spaces and commas, which gtest refuses.
// A row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, TermSplitSgrTest, ::testing::ValuesIn(SPLIT_CASES),
                         [](const ::testing::TestParamInfo<SPLIT_CASE>& info) { return "case" + std::to_string(info.index); });

TEST(TermSplitSgr, HasEscapesFindsEscAndC1Only)
{
    EXPECT_TRUE(TermHasEscapes(L"a\x1b[m"));
    EXPECT_TRUE(TermHasEscapes(L"\x9b" L"1m"));
    // U+00B7 and U+00E9 lie above the C1 range, which ends at 0x9F, so they count as text, as do
    // tab, CR and LF.
    EXPECT_FALSE(TermHasEscapes(L"plain\t\r\n\x00B7\x00E9"));
}

TEST(TermIndexedRgb, FollowsXtermsTable)
{
    // Cube entry 208 is 16 + 5*36 + 2*6 + 0, and levels 5, 2, 0 stand for 255, 135, 0. Greys start
    // at 232 with 8 and rise by 10, so 243 is 8 + 11*10 = 118, or 0x76.
    EXPECT_EQ(0x00CD00u, TermIndexedRgb(2));       // green, as 0x00BBGGRR
    EXPECT_EQ(0xFF5C5Cu, TermIndexedRgb(12));      // bright blue (92, 92, 255)
    EXPECT_EQ(0x0087FFu, TermIndexedRgb(208));     // cube (255, 135, 0)
    EXPECT_EQ(0x767676u, TermIndexedRgb(243));     // grey 118
}

} // namespace
