// The emulation alone: byte streams in, the screen's text, cursor, attributes and replies out.
#include "Terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds byte streams to a whole CTerminal and checks what they leave on the screen, in the
// scrollback and in the callbacks. Three tables cover text with cursor, the pen, and replies; a
// row gets a fresh terminal, so rows cannot disturb one another. The single tests after them keep
// one terminal over several steps, for modes, titles, cut input, scrollback, resizing, copying and
// clearing. Screen text is mostly compared as UTF-8 with rows joined into one line, which keeps
// the expectations short.
std::string Utf8(const std::u32string& s)
{
    std::string out;
    for (char32_t c : s)
        TermEncodeChar(c, TE_UTF8, nullptr, out);
    return out;
}

// The screen's text with rows joined by '|' (trailing empty rows left out), for short tables.
std::string Text(const CTerminal& t)
{
    std::string s = Utf8(t.Screen().ScreenText());
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        // Only a CR LF pair is a row break. A '|' printed by the device would look the same in the
        // result, so inputs should keep clear of it.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
        {
            // The extra increment skips the LF; the loop's own takes care of the CR.
            out += '|';
            ++i;
        }
        else
            out += s[i];
    }
    return out;
}

struct SCREEN_CASE
{
    const char* name;
    int cols, rows;
    std::string input;
    std::string text;   // rows joined by '|'
    // Counted from 0, while the sequences count from 1: ESC[3;2f followed by one character ends at
    // x 2, y 2.
    int x, y;           // the cursor afterwards
};

void PrintTo(const SCREEN_CASE& c, std::ostream* os) { *os << c.name; }

class ScreenCases : public testing::TestWithParam<SCREEN_CASE> {};

// Text and cursor are checked together because many faults show in only one of them: a pending
// wrap, for one, leaves the text of a full row unchanged.
TEST_P(ScreenCases, GivesTheScreenAndCursor)
{
    const SCREEN_CASE& c = GetParam();
    CTerminal t(c.cols, c.rows);
    t.Write(c.input.data(), c.input.size());
    EXPECT_EQ(c.text, Text(t));
    EXPECT_EQ(c.x, t.Screen().CursorX());
    EXPECT_EQ(c.y, t.Screen().CursorY());
}

// Filling the last column leaves the cursor on it with the wrap pending: on 5 columns "abcde" ends
// at 4,0 and only the 'f' of "abcdef" moves on, ending at 1,1. A wide character that does not fit
// wraps whole, and damaging one half blanks the other. In InsertDeleteLines the insert at row 2
// makes 1, empty, 2, 3, and the delete at row 4 then removes the 3. A list of 32 parameters still
// works, while a longer one makes the whole sequence do nothing.
const SCREEN_CASE SCREEN_CASES[] = {
    { "PlainLines", 10, 4, "ab\r\ncd", "ab|cd", 2, 1 },
    { "LfKeepsColumn", 10, 4, "ab\ncd", "ab|  cd", 4, 1 },
    { "ColouredLsHidesSequences", 20, 3, "\x1b[0m\x1b[01;34mdir\x1b[0m  \x1b[01;32mrun.sh\x1b[0m\r\n", "dir  run.sh", 0, 1 },
    { "UnknownSequencesConsumed", 10, 2, "a\x1b[?999;7zb\x1b]9;x\x07" "c\x1bP1$qm\x1b\\d\x1b^pm\x1b\\e", "abcde", 5, 0 },
    { "CursorUpDownClampAtEdges", 5, 3, "\x1b[9Bx\x1b[9Ay", " y||x", 2, 0 },
    { "CursorForwardBackward", 10, 2, "\x1b[5Ca\x1b[3Db\x1b[99Cc", "   b a   c", 9, 0 },
    { "CupIsOneBasedAndDefaults", 10, 3, "\x1b[2;3Hx\x1b[Hy\x1b[;5Hz", "y   z|  x", 5, 0 },
    { "HvpLikeCup", 10, 3, "\x1b[3;2fq", "|| q", 2, 2 },
    { "ChaHpaVpa", 10, 3, "\x1b[4Ga\x1b[2dB\x1b[7`c", "   a|    B c", 7, 1 },
    { "CnlCpl", 10, 3, "ab\x1b[2Ec\x1b[Fd", "ab|d|c", 1, 1 },
    { "EraseBelowAndAbove", 5, 3, "aaaaa\r\nbbbbb\r\nccccc\x1b[2;3H\x1b[0J", "aaaaa|bb", 2, 1 },
    { "EraseAbove", 5, 3, "aaaaa\r\nbbbbb\r\nccccc\x1b[2;3H\x1b[1J", "|   bb|ccccc", 2, 1 },
    { "EraseAll", 5, 3, "aaaaa\r\nbb\x1b[2J", "", 2, 1 },
    { "EraseLineParts", 6, 3, "abcdef\x1b[1;3H\x1b[K\r\nabcdef\x1b[2;3H\x1b[1K\r\nabcdef\x1b[3;3H\x1b[2K", "ab|   def", 2, 2 },
    { "EraseCharacters", 8, 1, "abcdefgh\x1b[3G\x1b[3X", "ab   fgh", 2, 0 },
    { "InsertDeleteCharacters", 8, 2, "abcdef\x1b[3G\x1b[2@XY\r\nabcdef\x1b[2;2H\x1b[2P", "abXYcdef|adef", 1, 1 },
    { "InsertDeleteLines", 5, 4, "1\r\n2\r\n3\r\n4\x1b[2H\x1b[L\x1b[4H\x1b[2M", "1||2", 0, 3 },
    { "ScrollUpDown", 5, 3, "1\r\n2\r\n3\x1b[S", "2|3", 1, 2 },
    { "ScrollDown", 5, 3, "1\r\n2\r\n3\x1b[2T", "||1", 1, 2 },
    { "RepeatsLastCharacter", 10, 1, "ab\x1b[3b", "abbbb", 5, 0 },
    { "ScrollRegionKeepsOutsideRows", 5, 5, "top\x1b[2;4r\x1b[5Hbot\x1b[4H\n\nx\r\ny", "top||x|y|bot", 1, 3 },
    { "IndexInRegionScrollsRegion", 5, 4, "a\r\nb\r\nc\r\nd\x1b[2;3r\x1b[3H\nX", "a|c|X|d", 1, 2 },
    { "ReverseIndexAtTopScrollsDown", 5, 3, "a\r\nb\x1b[H\x1bMz", "z|a|b", 1, 0 },
    { "NelAndC1Controls", 5, 3, "a\x1b" "Eb\xc2\x85" "c", "a|b|c", 1, 2 },
    { "VtAndFfAreLineFeeds", 5, 3, "a\x0b" "b\x0c" "c", "a| b|  c", 3, 2 },
    { "DefaultTabStops", 20, 1, "a\tb\tc", "a       b       c", 17, 0 },
    { "TabStopsSetAndCleared", 20, 1, "\x1b[3g\x1b[4G\x1bH\x1b[10G\x1bH\rx\ty\tz\x1b[2Zw", "x  w     z", 4, 0 },
    { "ChtAndCbt", 30, 1, "\x1b[2Ia\x1b[2Zb", "        b       a", 9, 0 },
    { "TabStopsAtLastColumn", 10, 1, "\t\t\tx", "         x", 9, 0 },
    { "AutowrapPendsAtRightMargin", 5, 3, "abcde", "abcde", 4, 0 },
    { "AutowrapOnNextCharacter", 5, 3, "abcdef", "abcde|f", 1, 1 },
    { "CrCancelsPendingWrap", 5, 3, "abcde\rX", "Xbcde", 1, 0 },
    { "NoAutowrapOverwritesLastColumn", 5, 2, "\x1b[?7labcdefg", "abcdg", 4, 0 },
    { "InsertModeShiftsRight", 6, 1, "abcd\x1b[2G\x1b[4hXY\x1b[4lZ", "aXYZcd", 4, 0 },
    { "OriginModeCountsFromMargin", 5, 5, "\x1b[2;4r\x1b[?6h\x1b[1;1Hx\x1b[9;1Hy", "|x||y", 1, 3 },
    { "SaveRestoreCursor", 10, 2, "ab\x1b" "7\x1b[2;5Hcd\x1b" "8X\x1b[s\x1b[2;1HY\x1b[uZ", "abXZ|Y   cd", 4, 0 },
    { "AltScreen1049RestoresMainAndCursor", 10, 3, "main\x1b[?1049h\x1b[2;2Halt\x1b[?1049lX", "mainX", 5, 0 },
    { "AltScreenStartsEmpty", 10, 3, "main\x1b[?1049hA", "    A", 5, 0 },
    { "AltScreen47KeepsContents", 10, 3, "m\x1b[?47hA\x1b[?47l\x1b[?47h", " A", 2, 0 },
    { "WideCharactersTakeTwoCells", 10, 1, "\xe4\xb8\xad\xe6\x96\x87x", "\xe4\xb8\xad\xe6\x96\x87x", 5, 0 },
    { "WideCharacterWrapsWhole", 5, 2, "abcd\xe4\xb8\xad", "abcd|\xe4\xb8\xad", 2, 1 },
    { "OverwritingHalfAWideCharacter", 6, 1, "\xe4\xb8\xad\xe6\x96\x87\x1b[2Gx", " x\xe6\x96\x87", 2, 0 },
    { "InsertBeforeWideCharacterMovesItWhole", 6, 1, "\xe4\xb8\xad" "ab\r\x1b[4hX", "X\xe4\xb8\xad" "ab", 1, 0 },
    { "InsertInsideWideCharacterSplitsIt", 6, 1, "a\xe4\xb8\xad" "b\x1b[3G\x1b[@", "a   b", 2, 0 },
    { "DeleteLeftHalfOfWideCharacter", 6, 1, "a\xe4\xb8\xad" "bc\x1b[2G\x1b[P", "a bc", 1, 0 },
    { "DeleteUpToRightHalfOfWideCharacter", 6, 1, "ab\xe4\xb8\xad" "c\x1b[2G\x1b[2P", "a c", 1, 0 },
    { "CombiningMarkJoinsCell", 5, 1, "e\xcc\x81x", "e\xcc\x81x", 2, 0 },
    { "CombiningAtLastColumn", 3, 2, "abc\xcc\x81", "abc\xcc\x81", 2, 0 },
    { "CutUtf8ShowsReplacement", 10, 1, "a\xe2\x82" "b", "a\xef\xbf\xbd" "b", 3, 0 },
    { "InvalidBytesEachReplaced", 10, 1, "\xff\xc0\x80z", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdz", 4, 0 },
    { "CutUtf8BeforeEscape", 10, 1, "\xf0\x9f\x1b[2Cx", "\xef\xbf\xbd  x", 4, 0 },
    { "SurrogateEncodingRejected", 10, 1, "\xed\xa0\x80q", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdq", 4, 0 },
    { "DecSpecialGraphics", 10, 1, "\x1b(0lqk\x1b(Bq", "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90q", 4, 0 },
    { "ShiftOutToG1", 10, 1, "\x1b)0a\x0eq\x0fq", "a\xe2\x94\x80q", 3, 0 },
    { "DecalnFillsScreen", 3, 2, "\x1b#8", "EEE|EEE", 0, 0 },
    { "RisClearsScreen", 5, 2, "abc\x1b[2;2r\x1b" "c" "x", "x", 1, 0 },
    { "DecstrKeepsTextResetsModes", 6, 2, "ab\x1b[4h\x1b[!pX\x1b[1GY", "YbX", 1, 0 },
    { "CanAbortsSequence", 10, 1, "\x1b[3\x18" "5Cx", "5Cx", 3, 0 },
    { "EscRestartsSequence", 10, 1, "\x1b[3\x1b[2Cx", "  x", 3, 0 },
    { "ControlInsideCsiExecutes", 10, 2, "ab\x1b[\r2Cx", "abx", 3, 0 },
    { "C1CsiIn8Bit", 10, 1, "\xc2\x9b" "3Cx", "   x", 4, 0 },
    { "OscEndsWithStOrBel", 10, 1, "\x1b]0;t\x1b\\a\x1b]2;u\x07" "b\xc2\x9d" "0;v\xc2\x9c" "c", "abc", 3, 0 },
    { "OverlongStringIsConsumed", 10, 1, "\x1b]0;" + std::string(6000, 'x') + "\x07y", "y", 1, 0 },
    { "ThirtyThreeParametersIgnored", 10, 1, [] { std::string s = "\x1b["; for (int i = 0; i < 33; ++i) s += "1;"; return s + "1Cx"; }(), "x", 1, 0 },
    { "ThirtyTwoParametersAccepted", 10, 1, [] { std::string s = "\x1b[3"; for (int i = 0; i < 31; ++i) s += ";1"; return s + "Cx"; }(), "   x", 4, 0 },
    { "HugeParameterClamped", 10, 2, "\x1b[99999999999;99999999999Hx", "|         x", 9, 1 },
    { "LnmTurnsLfIntoNewLine", 10, 2, "\x1b[20hab\ncd", "ab|cd", 2, 1 },
};

// The three tables share this prefix. gtest adds the fixture's name after it, so the full names
// stay distinct.
INSTANTIATE_TEST_SUITE_P(Emulation, ScreenCases, testing::ValuesIn(SCREEN_CASES),
                         [](const testing::TestParamInfo<SCREEN_CASE>& i) { return std::string(i.param.name); });

struct SGR_CASE
{
    const char* name;
    std::string input;   // then 'x' is printed
    // Compared as a whole word, so a bit wrongly left on fails the row as much as a missing one.
    uint16_t attr;
    uint32_t fg, bg;
};

void PrintTo(const SGR_CASE& c, std::ostream* os) { *os << c.name; }

class SgrCases : public testing::TestWithParam<SGR_CASE> {};

// The pen is observed through a printed cell, since SGR by itself changes nothing on the screen.
TEST_P(SgrCases, SetsThePen)
{
    const SGR_CASE& c = GetParam();
    CTerminal t(10, 2);
    std::string s = c.input + "x";
    t.Write(s.data(), s.size());
    const TERM_CELL& cell = t.Screen().Row(0).cells[0];
    // Shows first that the sequence was consumed: had any of it leaked out as text, cell 0 would
    // hold that instead of the 'x'.
    EXPECT_EQ('x', static_cast<int>(cell.ch));
    EXPECT_EQ(c.attr, cell.attr);
    EXPECT_EQ(c.fg, cell.fg);
    EXPECT_EQ(c.bg, cell.bg);
}

// Extended colours use up the parameters after them, so the 5 in 38;5;202 does not also mean
// blink, not even when the colour is cut short as in 38;5. The colon form is accepted with the
// empty colour space field (38:2::10:20:30) and without it. Sub-parameters stay with their own
// code: 4:3 underlines and does not set italic, and 4:0 turns underline off.
const SGR_CASE SGR_CASES[] = {
    { "Attributes", "\x1b[1;2;3;4;5;7;8;9m", TA_BOLD | TA_FAINT | TA_ITALIC | TA_UNDERLINE | TA_BLINK | TA_INVERSE | TA_HIDDEN | TA_STRIKE, TC_DEFAULT, TC_DEFAULT },
    { "Resets", "\x1b[1;2;3;4;5;7;8;9m\x1b[22;23;24;25;27;28;29m", 0, TC_DEFAULT, TC_DEFAULT },
    { "EmptyIsReset", "\x1b[1;31m\x1b[m", 0, TC_DEFAULT, TC_DEFAULT },
    { "EightColours", "\x1b[32;45m", 0, TermIndexColour(2), TermIndexColour(5) },
    { "BrightColours", "\x1b[91;107m", 0, TermIndexColour(9), TermIndexColour(15) },
    { "DefaultColours", "\x1b[31;41m\x1b[39;49m", 0, TC_DEFAULT, TC_DEFAULT },
    { "Indexed256", "\x1b[38;5;202;48;5;17m", 0, TermIndexColour(202), TermIndexColour(17) },
    { "TrueColour", "\x1b[38;2;1;2;3;48;2;250;251;252m", 0, TermRgbColour(1, 2, 3), TermRgbColour(250, 251, 252) },
    { "TrueColourColons", "\x1b[38:2::10:20:30m", 0, TermRgbColour(10, 20, 30), TC_DEFAULT },
    { "TrueColourColonsNoId", "\x1b[48:2:10:20:30;1m", TA_BOLD, TC_DEFAULT, TermRgbColour(10, 20, 30) },
    { "Indexed256Colons", "\x1b[38:5:99;4m", TA_UNDERLINE, TermIndexColour(99), TC_DEFAULT },
    { "UnderlineOffSubParameter", "\x1b[4m\x1b[4:0m", 0, TC_DEFAULT, TC_DEFAULT },
    { "CurlyUnderlineIsUnderline", "\x1b[4:3m", TA_UNDERLINE, TC_DEFAULT, TC_DEFAULT },
    { "CutExtendedColourIgnored", "\x1b[38;5m", 0, TC_DEFAULT, TC_DEFAULT },
};

INSTANTIATE_TEST_SUITE_P(Emulation, SgrCases, testing::ValuesIn(SGR_CASES),
                         [](const testing::TestParamInfo<SGR_CASE>& i) { return std::string(i.param.name); });

struct REPLY_CASE
{
    const char* name;
    std::string input;
    // Everything sent, joined together; empty means the terminal must stay silent.
    std::string reply;
};

void PrintTo(const REPLY_CASE& c, std::ostream* os) { *os << c.name; }

class ReplyCases : public testing::TestWithParam<REPLY_CASE> {};

TEST_P(ReplyCases, AnswersThroughTheCallback)
{
    const REPLY_CASE& c = GetParam();
    CTerminal t(80, 24);
    std::string got;
    // Set before Write, because the answers come while the bytes are being processed. Appending
    // keeps several answers in order, so a missing or doubled one shows.
    t.Screen().onReply = [&](const std::string& s) { got += s; };
    t.Write(c.input.data(), c.input.size());
    EXPECT_EQ(c.reply, got);
}

// Positions are reported in the coordinates the device uses: with the region 5 to 20 and origin
// mode on, ESC[3;7H lands on screen row 7, yet the report says 3. PrimaryAttributes sends two
// requests, one without a parameter and one with 0, and expects two answers; a parameter of 1 gets
// none.
const REPLY_CASE REPLY_CASES[] = {
    { "Status", "\x1b[5n", "\x1b[0n" },
    { "CursorPosition", "\x1b[12;40H\x1b[6n", "\x1b[12;40R" },
    { "CursorPositionInOriginMode", "\x1b[5;20r\x1b[?6h\x1b[3;7H\x1b[6n", "\x1b[3;7R" },
    { "PrimaryAttributes", "\x1b[c\x1b[0c", "\x1b[?62;22c\x1b[?62;22c" },
    { "SecondaryAttributes", "\x1b[>c", "\x1b[>1;10;0c" },
    { "Decid", "\x1bZ", "\x1b[?62;22c" },
    { "NothingForOthers", "\x1b[7n\x1b[=c\x1b[1c", "" },
};

INSTANTIATE_TEST_SUITE_P(Emulation, ReplyCases, testing::ValuesIn(REPLY_CASES),
                         [](const testing::TestParamInfo<REPLY_CASE>& i) { return std::string(i.param.name); });

TEST(Emulation, ModesFollowTheDevice)
{
    CTerminal t;
    // A reference to the live screen, so the checks below see the effect of later writes.
    const CTermScreen& s = t.Screen();
    std::string on = "\x1b[?1h\x1b=\x1b[?2004h\x1b[?25l";
    t.Write(on.data(), on.size());
    EXPECT_TRUE(s.AppCursorKeys());
    EXPECT_TRUE(s.AppKeypad());
    EXPECT_TRUE(s.BracketedPaste());
    EXPECT_FALSE(s.CursorVisible());
    std::string off = "\x1b[?1l\x1b>\x1b[?2004l\x1b[?25h";
    t.Write(off.data(), off.size());
    EXPECT_FALSE(s.AppCursorKeys());
    EXPECT_FALSE(s.AppKeypad());
    EXPECT_FALSE(s.BracketedPaste());
    EXPECT_TRUE(s.CursorVisible());
    // Switches the modes on again, as otherwise the reset that follows would have nothing to undo
    // and the checks would pass without it.
    t.Write(on.data(), on.size());
    // The literal is split because 'c' is a hex digit and would be read as part of the escape; the
    // two bytes are ESC and c.
    t.Write("\x1b" "c", 2);
    EXPECT_FALSE(s.AppCursorKeys());
    EXPECT_FALSE(s.BracketedPaste());
}

TEST(Emulation, TitleAndBell)
{
    CTerminal t;
    int titles = 0, bells = 0;
    t.Screen().onTitle = [&] { ++titles; };
    t.Screen().onBell = [&] { ++bells; };
    // OSC 0 and OSC 2 set the title, one ended by BEL and the other by ST, and the 0x01 inside the
    // second is dropped. OSC 1 leaves the title alone, hence two title calls. A BEL that ends a
    // string does not ring, so only the last byte counts as a bell.
    std::string s = "\x1b]0;first\x07\x1b]2;h\xc3\xa9\x01llo\x1b\\\x1b]1;icon\x07\x07";
    t.Write(s.data(), s.size());
    EXPECT_EQ(U"h\u00e9llo", t.Screen().Title());
    EXPECT_EQ(2, titles);
    EXPECT_EQ(1, bells);
}

TEST(Emulation, SequencesCutBetweenWritesGoOn)
{
    // The same stream, split after every byte, gives the same screen.
    std::string s = "\x1b[1;31mred\x1b[0m \xe4\xb8\xad\x1b]0;t\x07\x1b[2;3Hx\xc3\xa9";
    // One terminal gets the stream in one call, the other a byte at a time, so the cuts fall
    // inside CSI and OSC sequences and inside the two- and three-byte characters.
    CTerminal whole(20, 3), split(20, 3);
    whole.Write(s.data(), s.size());
    for (char c : s)
        split.Write(&c, 1);
    EXPECT_EQ(Text(whole), Text(split));
    EXPECT_EQ(whole.Screen().CursorX(), split.Screen().CursorX());
    EXPECT_EQ(U"t", split.Screen().Title());
    EXPECT_EQ(TermIndexColour(1), split.Screen().Row(0).cells[0].fg);
}

TEST(Emulation, CodePagesDecodeSingleBytes)
{
    // The same byte range differs by encoding: CP437 has a printable character at 0x81, where
    // Latin-1 has controls.
    struct { TERM_ENCODING e; std::string in; std::string text; } cases[] = {
        { TE_LATIN1, "\xfc\xe9", "\xc3\xbc\xc3\xa9" },
        { TE_CP437, "\x81\xc9\xcd\xbb", "\xc3\xbc\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97" },
        // In Latin-1 the C1 range is controls: 0x9B is CSI.
        { TE_LATIN1, "\x9b" "2Cx", "  x" },
    };
    for (const auto& c : cases)
    {
        CTerminal t(10, 1);
        // Has to come before Write, since bytes are decoded as they arrive.
        t.Decoder().SetEncoding(c.e);
        t.Write(c.in.data(), c.in.size());
        EXPECT_EQ(c.text, Text(t)) << c.in;
    }
}

TEST(Scrollback, KeepsLinesScrolledOffAndIsBounded)
{
    CTerminal t(10, 3);
    t.Screen().SetScrollbackLimit(5);
    for (int i = 0; i < 20; ++i)
    {
        // The line feed after L2 is the first to scroll the three rows, so L2 to L19 push 18
        // lines, L0 to L17. The screen is left with L18, L19 and an empty row.
        std::string s = "L" + std::to_string(i) + "\r\n";
        t.Write(s.data(), s.size());
    }
    const CTermScreen& s = t.Screen();
    // Only the newest five lines are kept, L13 to L17. LineAt counts from the oldest of them and
    // runs on into the screen, so index 5 is the top row, L18. LinesPushed goes on counting lines
    // that have since been dropped.
    ASSERT_EQ(5u, s.ScrollbackSize());
    EXPECT_EQ(U"L13", s.LineText(s.LineAt(0)));
    EXPECT_EQ(U"L17", s.LineText(s.LineAt(4)));
    EXPECT_EQ(U"L18", s.LineText(s.LineAt(5)));
    EXPECT_EQ(18u, s.LinesPushed());
}

TEST(Scrollback, KeepsEveryCellExactly)
{
    // Colours of each kind, attributes, wide characters and marks, scrolled off and back.
    CTerminal t(12, 2);
    // Takes 8 cells: a, two for the wide character, q with two marks, an inverse space, two plain
    // spaces and x.
    std::string s = "\x1b[1;31ma\x1b[38;5;200;48;2;1;2;3m\xe4\xb8\xad\x1b[0;4mq\xcc\x81\xcc\xa3\x1b[7m \x1b[m  x";
    t.Write(s.data(), s.size());
    // A copy, because the writes below scroll this row off the screen.
    TERM_LINE before = t.Screen().Row(0);
    // On two rows the first line feed only moves the cursor down; the other two scroll, which puts
    // two lines in the scrollback.
    std::string more = "\r\n\r\n\r\n";
    t.Write(more.data(), more.size());
    ASSERT_EQ(2u, t.Screen().ScrollbackSize());
    TERM_LINE after = t.Screen().LineAt(0);
    // Cells never written at the end are not kept.
    ASSERT_EQ(8u, after.cells.size());
    for (size_t i = 0; i < after.cells.size(); ++i)
    {
        const TERM_CELL &a = before.cells[i], &b = after.cells[i];
        EXPECT_EQ(a.ch, b.ch) << i;
        EXPECT_EQ(a.fg, b.fg) << i;
        EXPECT_EQ(a.bg, b.bg) << i;
        EXPECT_EQ(a.attr, b.attr) << i;
        // Marks are looked up through the screen, for the old cell as well as the stored one.
        EXPECT_EQ(t.Screen().Marks(a), t.Screen().Marks(b)) << i;
    }
    // The three added rows draw the two scrollback lines back in, so the first line is row 0
    // again.
    t.Screen().Resize(12, 5);
    EXPECT_EQ(U"a\u4e2dq\u0301\u0323   x", t.Screen().LineText(t.Screen().Row(0)));
}

TEST(Scrollback, NotFedByAltScreenOrLowerRegions)
{
    CTerminal t(10, 4);
    // Five lines on the alternate screen scroll it, and then three line feeds scroll the main
    // screen's region of rows 2 to 4. Neither may store a line: the first is not the main screen,
    // and the second does not start at the top row.
    std::string s = "\x1b[?1049h1\r\n2\r\n3\r\n4\r\n5\r\n\x1b[?1049l\x1b[2;4r\x1b[4H\n\n\n";
    t.Write(s.data(), s.size());
    EXPECT_EQ(0u, t.Screen().ScrollbackSize());
    // ESC[r restores the full-height region, so the same line feed at the bottom now stores one
    // line.
    std::string more = "\x1b[r\x1b[4H\n";
    t.Write(more.data(), more.size());
    EXPECT_EQ(1u, t.Screen().ScrollbackSize());
}

TEST(Scrollback, ResizeMovesLinesAndKeepsCursorRow)
{
    CTerminal t(10, 5);
    std::string s = "a\r\nb\r\nc\r\nd\r\ne";
    t.Write(s.data(), s.size());
    // Two rows fewer with the cursor on the last one: a and b move to the scrollback and the
    // cursor goes from row 4 to row 2, still on e.
    t.Screen().Resize(8, 3);
    EXPECT_EQ("c|d|e", Text(t));
    EXPECT_EQ(2, t.Screen().CursorY());
    EXPECT_EQ(2u, t.Screen().ScrollbackSize());
    // Growing by two rows reverses it: both lines return, the cursor is back on row 4 and the
    // scrollback is empty. Rows that were cut to 8 columns must come out 12 wide.
    t.Screen().Resize(12, 5);
    EXPECT_EQ("a|b|c|d|e", Text(t));
    EXPECT_EQ(4, t.Screen().CursorY());
    EXPECT_EQ(0u, t.Screen().ScrollbackSize());
    EXPECT_EQ(12, static_cast<int>(t.Screen().Row(0).cells.size()));
}

TEST(Copy, BreaksWhereTheDeviceBrokeLinesNotWhereItWrapped)
{
    CTerminal t(5, 4);
    // On 5 columns this fills four rows: abcde, fg, hi and xyz. Only the first goes on into the
    // next by wrapping.
    std::string s = "abcdefg\r\nhi  \r\nxyz";
    t.Write(s.data(), s.size());
    const CTermScreen& sc = t.Screen();
    size_t base = sc.ScrollbackSize();
    // Lines count from the start of the scrollback, hence base. The wrapped rows join without a
    // break, and the blanks after hi are dropped.
    EXPECT_EQ(U"abcdefg\r\nhi\r\nxyz", sc.CopyText(base, 0, base + 3, 5));
    // The end column is exclusive: columns 2 to 4 of the first row and 0 to 1 of the second give
    // cde and fg.
    EXPECT_EQ(U"cdefg", sc.CopyText(base, 2, base + 1, 2));
    // A range that starts below the last line yields an empty string.
    EXPECT_EQ(U"", sc.CopyText(base + 9, 0, base + 9, 5));
}

TEST(Clear, EmptiesScreenAndScrollback)
{
    CTerminal t(5, 2);
    // Three line feeds on two rows leave two lines in the scrollback, so Clear has something to
    // drop there. The red background set last shows whether it fills with the default colour or
    // with the pen.
    std::string s = "1\r\n2\r\n3\r\n\x1b[41m";
    t.Write(s.data(), s.size());
    t.Screen().Clear();
    EXPECT_EQ("", Text(t));
    EXPECT_EQ(0u, t.Screen().ScrollbackSize());
    EXPECT_EQ(0, t.Screen().CursorY());
    EXPECT_EQ(TC_DEFAULT, t.Screen().Row(0).cells[0].bg);
}

} // namespace
