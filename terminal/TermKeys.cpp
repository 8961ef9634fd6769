/*
 * Turns a key or a typed character into the bytes for the device, as pure functions that keep
 * nothing between calls. TermEncodeKey picks one of three sequence shapes, Cursor, Ss3 or Tilde,
 * or plain bytes, while TermEncodeChar deals with characters and Ctrl chords. Modifiers travel as
 * a number inside the sequences, but Alt goes as an ESC in front of plain bytes.
 */
#include "TermKeys.h"

namespace {

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4.
int ModParam(unsigned nMods)
{
    // TM_SHIFT, TM_ALT and TM_CTRL are bits 1, 2 and 4, so the sum is just the mask plus one:
    // Ctrl+Shift is 5 and gives 6, and Ctrl+Up becomes ESC [ 1 ; 5 A.
    return 1 + static_cast<int>(nMods & (TM_SHIFT | TM_ALT | TM_CTRL));
}

// Cursor-style keys: CSI x normally, SS3 x in application mode, CSI 1;m x with modifiers.
std::string Cursor(char final, unsigned nMods, bool bApp)
{
    if (nMods != 0)
        return std::string("\x1b[1;") + std::to_string(ModParam(nMods)) + final;
    return std::string(bApp ? "\x1bO" : "\x1b[") + final;
}

// Function keys with SS3 forms (F1-F4): SS3 x, CSI 1;m x with modifiers.
std::string Ss3(char final, unsigned nMods)
{
    if (nMods != 0)
        return std::string("\x1b[1;") + std::to_string(ModParam(nMods)) + final;
    return std::string("\x1bO") + final;
}

// Editing and function keys: CSI n ~, CSI n;m ~ with modifiers.
std::string Tilde(int n, unsigned nMods)
{
    std::string s = "\x1b[" + std::to_string(n);
    if (nMods != 0)
        s += ";" + std::to_string(ModParam(nMods));
    return s + "~";
}

std::string AltPrefix(unsigned nMods, std::string s)
{
    return (nMods & TM_ALT) ? "\x1b" + s : s;
}

} // namespace

std::string TermEncodeKey(TERM_KEY key, unsigned nMods, const TERM_KEY_MODES& modes)
{
    switch (key)
    {
    case TK_UP: return Cursor('A', nMods, modes.bAppCursor);
    case TK_DOWN: return Cursor('B', nMods, modes.bAppCursor);
    case TK_RIGHT: return Cursor('C', nMods, modes.bAppCursor);
    case TK_LEFT: return Cursor('D', nMods, modes.bAppCursor);
    case TK_HOME: return Cursor('H', nMods, modes.bAppCursor);
    case TK_END: return Cursor('F', nMods, modes.bAppCursor);
    case TK_INSERT: return Tilde(2, nMods);
    case TK_DELETE: return Tilde(3, nMods);
    case TK_PGUP: return Tilde(5, nMods);
    case TK_PGDN: return Tilde(6, nMods);
    case TK_F1: return Ss3('P', nMods);
    case TK_F2: return Ss3('Q', nMods);
    case TK_F3: return Ss3('R', nMods);
    case TK_F4: return Ss3('S', nMods);
    case TK_F5: return Tilde(15, nMods);
    case TK_F6: return Tilde(17, nMods);
    case TK_F7: return Tilde(18, nMods);
    case TK_F8: return Tilde(19, nMods);
    case TK_F9: return Tilde(20, nMods);
    case TK_F10: return Tilde(21, nMods);
    case TK_F11: return Tilde(23, nMods);
    case TK_F12: return Tilde(24, nMods);
    case TK_KP_ENTER:
        if (modes.bAppKeypad)
            return "\x1bOM";
        // fall through: the keypad's Enter is Enter in numeric mode
    case TK_ENTER:
        // Only Alt matters here; Shift+Enter and Ctrl+Enter send the same bytes as Enter.
        return AltPrefix(nMods, modes.enter == TEN_CR ? "\r" : modes.enter == TEN_LF ? "\n" : "\r\n");
    case TK_BACKSPACE:
        // Ctrl+Backspace sends the other of the two, as xterm does.
        return AltPrefix(nMods, (modes.bBackspaceBs != ((nMods & TM_CTRL) != 0)) ? "\x08" : "\x7f");
    case TK_TAB:
        return (nMods & TM_SHIFT) ? "\x1b[Z" : AltPrefix(nMods, "\t");
    case TK_ESCAPE:
        return AltPrefix(nMods, "\x1b");
    default:
        break;
    }
    if (key >= TK_KP_0 && key <= TK_KP_DIVIDE)
    {
        // Both tables follow the order of TERM_KEY from TK_KP_0 to TK_KP_DIVIDE, so a change there
        // must be made in both: TK_KP_ADD has index 11, which gives '+' or ESC O k.
        static const char NUMERIC[] = "0123456789.+-*/";
        static const char APP[] = "pqrstuvwxynkmjo";
        int i = key - TK_KP_0;
        if (modes.bAppKeypad)
            return std::string("\x1bO") + APP[i];
        return AltPrefix(nMods, std::string(1, NUMERIC[i]));
    }
    return std::string();
}

std::string TermEncodeChar(char32_t ch, unsigned nMods, TERM_ENCODING e, const char32_t* table)
{
    std::string s;
    // Masking with 0x1F folds both cases onto one control: 'c' (0x63) and 'C' (0x43) both give
    // 0x03. A character with no chord here keeps its value, and Alt is still applied afterwards.
    if (nMods & TM_CTRL)
    {
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))
            ch = (ch & 0x1F);
        else if (ch == ' ' || ch == '@' || ch == '2')
            ch = 0;
        else if (ch == '[' || ch == '3')
            ch = 0x1B;
        else if (ch == '\\' || ch == '4')
            ch = 0x1C;
        else if (ch == ']' || ch == '5')
            ch = 0x1D;
        else if (ch == '^' || ch == '6')
            ch = 0x1E;
        else if (ch == '_' || ch == '-' || ch == '7')
            ch = 0x1F;
        else if (ch == '?' || ch == '8')
            ch = 0x7F;
    }
    if (nMods & TM_ALT)
        s += '\x1b';
    // NUL is appended as a real byte, so callers must go by the string's length, not by a
    // terminator. The overload called below takes its arguments in another order and appends to s.
    if (ch < 0x80)
        s += static_cast<char>(ch);
    else
        TermEncodeChar(ch, e, table, s);
    return s;
}
