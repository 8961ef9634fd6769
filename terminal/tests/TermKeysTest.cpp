// The key encoder against xterm's documented sequences (ctlseqs: "PC-Style Function Keys").
#include "TermKeys.h"

#include <gtest/gtest.h>

namespace {

// Table-driven checks of the encoders that turn keyboard input into bytes for the device:
// TermEncodeKey for named keys and TermEncodeChar for characters. A row of the key table becomes a
// test of its own, which sets the two mode flags from the row and compares the bytes that come
// back. The choices for Enter and Backspace have no columns there, so a separate test sets them by
// hand. Characters run through a plain loop, with the encoding as one more input.
struct KEY_CASE
{
    const char* name;
    TERM_KEY key;
    unsigned mods;
    // The only modes a row can set. The rest of TERM_KEY_MODES keeps its defaults, so rows such as
    // Enter giving CR and Backspace giving 0x7F pin those defaults too.
    bool bAppCursor, bAppKeypad;
    std::string bytes;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of KEY_CASE.
void PrintTo(const KEY_CASE& c, std::ostream* os) { *os << c.name; }

class KeyCases : public testing::TestWithParam<KEY_CASE> {};

TEST_P(KeyCases, SendsXtermBytes)
{
    const KEY_CASE& c = GetParam();
    TERM_KEY_MODES m;
    m.bAppCursor = c.bAppCursor;
    m.bAppKeypad = c.bAppKeypad;
    EXPECT_EQ(c.bytes, TermEncodeKey(c.key, c.mods, m));
}

// The modifier parameter is 1 plus Shift 1, Alt 2 and Ctrl 4: Ctrl+Left sends 1+4 = 5, all three
// together send 8. A modified cursor key uses the CSI form even in application cursor mode. The
// function key numbers are not contiguous: F5 is 15, F6 is 17, F10 is 21 and F11 is 23.
const KEY_CASE KEY_CASES[] = {
    { "Up", TK_UP, 0, false, false, "\x1b[A" },
    { "DownApp", TK_DOWN, 0, true, false, "\x1bOB" },
    { "RightApp", TK_RIGHT, 0, true, false, "\x1bOC" },
    { "Left", TK_LEFT, 0, false, false, "\x1b[D" },
    { "CtrlLeftIgnoresAppMode", TK_LEFT, TM_CTRL, true, false, "\x1b[1;5D" },
    { "ShiftUp", TK_UP, TM_SHIFT, false, false, "\x1b[1;2A" },
    { "CtrlAltShiftDown", TK_DOWN, TM_CTRL | TM_ALT | TM_SHIFT, false, false, "\x1b[1;8B" },
    { "Home", TK_HOME, 0, false, false, "\x1b[H" },
    { "EndApp", TK_END, 0, true, false, "\x1bOF" },
    { "ShiftEnd", TK_END, TM_SHIFT, false, false, "\x1b[1;2F" },
    { "Insert", TK_INSERT, 0, false, false, "\x1b[2~" },
    { "Delete", TK_DELETE, 0, true, false, "\x1b[3~" },
    { "PageUp", TK_PGUP, 0, false, false, "\x1b[5~" },
    { "CtrlPageDown", TK_PGDN, TM_CTRL, false, false, "\x1b[6;5~" },
    { "F1", TK_F1, 0, false, false, "\x1bOP" },
    { "F4", TK_F4, 0, true, false, "\x1bOS" },
    { "ShiftF3", TK_F3, TM_SHIFT, false, false, "\x1b[1;2R" },
    { "F5", TK_F5, 0, false, false, "\x1b[15~" },
    { "F6", TK_F6, 0, false, false, "\x1b[17~" },
    { "F7", TK_F7, 0, false, false, "\x1b[18~" },
    { "F8", TK_F8, 0, false, false, "\x1b[19~" },
    { "F9", TK_F9, 0, false, false, "\x1b[20~" },
    { "F10", TK_F10, 0, false, false, "\x1b[21~" },
    { "F11", TK_F11, 0, false, false, "\x1b[23~" },
    { "F12", TK_F12, 0, false, false, "\x1b[24~" },
    { "AltF12", TK_F12, TM_ALT, false, false, "\x1b[24;3~" },
    { "Tab", TK_TAB, 0, false, false, "\t" },
    { "ShiftTab", TK_TAB, TM_SHIFT, false, false, "\x1b[Z" },
    { "Escape", TK_ESCAPE, 0, false, false, "\x1b" },
    { "Backspace", TK_BACKSPACE, 0, false, false, "\x7f" },
    { "CtrlBackspace", TK_BACKSPACE, TM_CTRL, false, false, "\x08" },
    { "AltBackspace", TK_BACKSPACE, TM_ALT, false, false, "\x1b\x7f" },
    { "Enter", TK_ENTER, 0, false, false, "\r" },
    { "AltEnter", TK_ENTER, TM_ALT, false, false, "\x1b\r" },
    { "KeypadDigit", TK_KP_5, 0, false, false, "5" },
    { "KeypadDigitApp", TK_KP_5, 0, false, true, "\x1bOu" },
    { "KeypadZeroApp", TK_KP_0, 0, false, true, "\x1bOp" },
    { "KeypadPlusApp", TK_KP_ADD, 0, false, true, "\x1bOk" },
    { "KeypadMinusApp", TK_KP_SUBTRACT, 0, false, true, "\x1bOm" },
    { "KeypadTimesApp", TK_KP_MULTIPLY, 0, false, true, "\x1bOj" },
    { "KeypadSlashApp", TK_KP_DIVIDE, 0, false, true, "\x1bOo" },
    { "KeypadDotApp", TK_KP_DECIMAL, 0, false, true, "\x1bOn" },
    { "KeypadEnterApp", TK_KP_ENTER, 0, false, true, "\x1bOM" },
    { "KeypadEnter", TK_KP_ENTER, 0, false, false, "\r" },
    { "None", TK_NONE, 0, false, false, "" },
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, KeyCases, testing::ValuesIn(KEY_CASES),
                         [](const testing::TestParamInfo<KEY_CASE>& i) { return std::string(i.param.name); });

TEST(Keys, EnterAndBackspaceChoices)
{
    // One modes object is changed step by step, so CRLF is still chosen when Backspace is checked.
    // With bBackspaceBs the two codes swap: plain sends 0x08 and Ctrl sends 0x7F, the reverse of
    // the table above.
    TERM_KEY_MODES m;
    m.enter = TEN_LF;
    EXPECT_EQ("\n", TermEncodeKey(TK_ENTER, 0, m));
    m.enter = TEN_CRLF;
    EXPECT_EQ("\r\n", TermEncodeKey(TK_ENTER, 0, m));
    m.bBackspaceBs = true;
    EXPECT_EQ("\x08", TermEncodeKey(TK_BACKSPACE, 0, m));
    EXPECT_EQ("\x7f", TermEncodeKey(TK_BACKSPACE, TM_CTRL, m));
}

TEST(Keys, CharactersAndChords)
{
    // Ctrl leaves the low five bits: 'c' is 0x63 and gives 0x03, '[' is 0x5B and gives 0x1B. Alt
    // puts ESC in front of whatever the rest gives, so Ctrl+Alt+d is 0x1B 0x04. A character the
    // encoding lacks is sent as '?'. The NUL rows need the counted std::string constructor, as a
    // literal would end at the NUL and expect nothing.
    struct { char32_t ch; unsigned mods; TERM_ENCODING e; std::string bytes; } cases[] = {
        { 'a', 0, TE_UTF8, "a" },
        { U'\u00fc', 0, TE_UTF8, "\xc3\xbc" },
        { U'\u20ac', 0, TE_UTF8, "\xe2\x82\xac" },
        { U'\U0001F600', 0, TE_UTF8, "\xf0\x9f\x98\x80" },
        { U'\u00fc', 0, TE_LATIN1, "\xfc" },
        { U'\u00fc', 0, TE_CP437, "\x81" },
        { U'\u20ac', 0, TE_LATIN1, "?" },
        { 'c', TM_CTRL, TE_UTF8, "\x03" },
        { 'C', TM_CTRL | TM_SHIFT, TE_UTF8, "\x03" },
        { ' ', TM_CTRL, TE_UTF8, std::string(1, '\0') },
        { '@', TM_CTRL, TE_UTF8, std::string(1, '\0') },
        { '[', TM_CTRL, TE_UTF8, "\x1b" },
        { '\\', TM_CTRL, TE_UTF8, "\x1c" },
        { ']', TM_CTRL, TE_UTF8, "\x1d" },
        { '_', TM_CTRL, TE_UTF8, "\x1f" },
        { 'x', TM_ALT, TE_UTF8, "\x1bx" },
        { 'd', TM_ALT | TM_CTRL, TE_UTF8, "\x1b\x04" },
        { U'\u00e9', TM_ALT, TE_UTF8, "\x1b\xc3\xa9" },
    };
    for (const auto& c : cases)
    {
        // The table has to belong to the same encoding; UTF-8 is computed and gets none.
        const char32_t* table = c.e == TE_LATIN1 ? TermLatin1Table() : c.e == TE_CP437 ? TermCp437Table() : nullptr;
        EXPECT_EQ(c.bytes, TermEncodeChar(c.ch, c.mods, c.e, table)) << static_cast<unsigned>(c.ch) << " mods " << c.mods;
    }
}

} // namespace
