// CTermScreen: the terminal's screen model, window-free. It owns the main and alternate
// screens (rows of cells with attributes and colours), the scrollback ring bounded by a
// setting, the cursor, margins, tabs and modes, and acts on what CTermParser hands it.
// Replies a device asks for (DSR, DA) leave through the reply callback.
// TERM_CELL, TERM_LINE: one cell and one row, as the view draws them.
#pragma once

#include "TermParser.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Cell attributes.
enum : uint16_t
{
    TA_BOLD = 0x1, TA_FAINT = 0x2, TA_ITALIC = 0x4, TA_UNDERLINE = 0x8, TA_BLINK = 0x10,
    TA_INVERSE = 0x20, TA_HIDDEN = 0x40, TA_STRIKE = 0x80,
    TA_WIDE = 0x100,        // the left half of a two-cell character
    TA_WIDE_TAIL = 0x200,   // the right half: drawn by the left one, no text of its own
};

// A colour: default, one of 256 indexed colours, or 24-bit.
enum : uint32_t { TC_DEFAULT = 0, TC_INDEX = 0x01000000u, TC_RGB = 0x02000000u, TC_KIND = 0x03000000u };
inline uint32_t TermIndexColour(int n) { return TC_INDEX | static_cast<uint32_t>(n & 0xFF); }
inline uint32_t TermRgbColour(int r, int g, int b)
{
    return TC_RGB | (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF);
}

struct TERM_CELL
{
    char32_t ch = 0;          // 0: never written (a blank)
    uint32_t fg = TC_DEFAULT;
    uint32_t bg = TC_DEFAULT;
    uint16_t attr = 0;
    uint16_t marks = 0;       // combining marks joined to it: an index into the screen's table, 0 none
};

struct TERM_LINE
{
    std::vector<TERM_CELL> cells;
    bool bWrapped = false;    // the device's text ran on into the next line (autowrap)
};

class CTermScreen : public ITermHandler
{
public:
    enum { DEFAULT_SCROLLBACK = 10000, MAX_SCROLLBACK = 100000, MIN_SIZE = 2, MAX_COLS = 1000, MAX_ROWS = 500 };

    CTermScreen(int nCols = 80, int nRows = 24);

    // Sizes follow the window; the device is not told. Sizes are clamped to 2..MAX.
    void Resize(int nCols, int nRows);
    void SetScrollbackLimit(size_t n);
    size_t ScrollbackLimit() const { return m_nMaxScrollback; }

    int Cols() const { return m_nCols; }
    int Rows() const { return m_nRows; }
    int CursorX() const { return m_x; }
    int CursorY() const { return m_y; }
    bool CursorVisible() const { return m_bCursorVisible; }
    bool AppCursorKeys() const { return m_bAppCursor; }
    bool AppKeypad() const { return m_bAppKeypad; }
    bool BracketedPaste() const { return m_bBracketedPaste; }
    bool AltScreen() const { return m_bAlt; }
    bool ReverseVideo() const { return m_bReverseVideo; }
    bool AutoWrap() const { return m_bAutoWrap; }
    bool InsertMode() const { return m_bInsert; }
    bool OriginMode() const { return m_bOrigin; }
    int MarginTop() const { return m_nTop; }
    int MarginBottom() const { return m_nBottom; }
    bool PendingWrap() const { return m_bPendingWrap; }
    const std::u32string& Title() const { return m_strTitle; }
    unsigned BellCount() const { return m_nBells; }
    // Grows by one for every change of what the screen shows, so a view repaints only then.
    uint64_t Changes() const { return m_nChanges; }
    // Lines that went into the scrollback so far, so a view scrolled back keeps its place.
    uint64_t LinesPushed() const { return m_nPushed; }

    // Screen row y (0 at the top).
    const TERM_LINE& Row(int y) const { return (*m_pLines)[static_cast<size_t>(y)]; }
    size_t ScrollbackSize() const { return m_scrollback.size(); }
    // Scrollback and screen as one list: 0 the oldest line kept, the screen's rows at the end.
    // A scrollback line is unpacked for the caller, so it comes as a copy.
    size_t TotalLines() const { return m_scrollback.size() + static_cast<size_t>(m_nRows); }
    TERM_LINE LineAt(size_t i) const
    {
        return i < m_scrollback.size() ? Unpack(m_scrollback[i]) : Row(static_cast<int>(i - m_scrollback.size()));
    }
    // The combining marks of a cell (empty when none).
    const std::u32string& Marks(const TERM_CELL& c) const;

    // A row's text: blanks for empty cells, nothing for the right half of wide characters,
    // marks after their character, trailing blanks removed.
    std::u32string LineText(const TERM_LINE& line) const;
    // The current screen: rows joined by CR LF, trailing empty rows left out.
    std::u32string ScreenText() const;
    // The text from (line0, col0) up to but not including (line1, col1), in TotalLines()
    // numbering: CR LF where the device broke the line, nothing where it wrapped.
    std::u32string CopyText(size_t line0, int col0, size_t line1, int col1) const;

    // The view's clear command: screen and scrollback emptied, cursor home.
    void Clear();
    // RIS.
    void HardReset();
    // DECSTR.
    void SoftReset();

    std::function<void(const std::string&)> onReply;
    std::function<void()> onBell;
    std::function<void()> onTitle;

    // ITermHandler
    void PrintAscii(const char* p, size_t n) override;
    void Print(char32_t ch) override;
    void Execute(char32_t ch) override;
    void EscDispatch(const TERM_SEQUENCE& seq, char32_t chFinal) override;
    void CsiDispatch(const TERM_SEQUENCE& seq, char32_t chFinal) override;
    void OscDispatch(const std::u32string& str) override;

private:
    struct SAVED
    {
        int x = 0, y = 0;
        TERM_CELL pen;
        bool bOrigin = false, bPendingWrap = false, bAutoWrap = true;
        int charset[2] = { 0, 0 };
        int gl = 0;
    };

    // A scrollback line packed: the characters as UTF-8 and runs of cells that look the same,
    // about a sixth of its cells' size for plain text.
    struct RUN
    {
        uint32_t fg, bg;
        uint16_t attr, marks;
        uint32_t nChars;   // characters of the text; a wide one stands for its two cells
    };
    struct PACKED_LINE
    {
        std::string text;
        std::vector<RUN> runs;
        bool bWrapped = false;
    };
    static PACKED_LINE Pack(const TERM_LINE& line);
    static TERM_LINE Unpack(const PACKED_LINE& packed);

    void Put(char32_t ch, int w);
    void AddMark(char32_t ch);
    TERM_CELL Blank() const;
    TERM_LINE BlankLine() const;
    void FixWideAt(TERM_LINE& line, int x);
    void Index();
    void ReverseIndex();
    void NewLine();
    void ScrollUp(int top, int bottom, int n);
    void ScrollDown(int top, int bottom, int n);
    void PushScrollback(TERM_LINE&& line);
    void EraseCells(int y, int x0, int x1);
    void EraseLines(int y0, int y1);
    void InsertCells(int n);
    void DeleteCells(int n);
    void MoveTo(int x, int y);
    void MoveToOrigin(int x, int y);
    void Tab(int n);
    void BackTab(int n);
    void ResetTabs();
    void SetMode(const TERM_SEQUENCE& seq, bool bSet);
    void SaveCursor();
    void RestoreCursor();
    void SwitchScreen(bool bAlt, bool bClear);
    void Reply(const std::string& s);
    // A cursor position report (DSR 6), after pszIntro: "\x1b[" or, for DECXCPR, "\x1b[?".
    void ReportCursor(const char* pszIntro);
    void Changed() { ++m_nChanges; }
    TERM_LINE& Cur() { return (*m_pLines)[static_cast<size_t>(m_y)]; }
    char32_t MapCharset(char32_t ch) const;

    int m_nCols, m_nRows;
    std::vector<TERM_LINE> m_main, m_alt;
    std::vector<TERM_LINE>* m_pLines;
    std::deque<PACKED_LINE> m_scrollback;
    size_t m_nMaxScrollback = DEFAULT_SCROLLBACK;
    int m_x = 0, m_y = 0;
    bool m_bPendingWrap = false;
    TERM_CELL m_pen;
    int m_nTop = 0, m_nBottom = 0;
    std::vector<bool> m_tabs;
    bool m_bAutoWrap = true, m_bInsert = false, m_bOrigin = false, m_bNewLineMode = false;
    bool m_bCursorVisible = true, m_bAppCursor = false, m_bAppKeypad = false, m_bBracketedPaste = false;
    bool m_bAlt = false, m_bReverseVideo = false;
    int m_charset[2] = { 0, 0 };   // G0, G1: 0 ASCII, 1 DEC special graphics
    int m_gl = 0;                  // which of them is in GL
    SAVED m_savedMain, m_savedAlt;
    char32_t m_chLast = 0;         // the last graphic character, for REP
    std::u32string m_strTitle;
    unsigned m_nBells = 0;
    uint64_t m_nChanges = 0;
    uint64_t m_nPushed = 0;
    // Combining mark sequences, shared by all cells; bounded so no input grows it for ever.
    std::vector<std::u32string> m_marks;
    std::map<std::u32string, uint16_t> m_markIndex;
};
