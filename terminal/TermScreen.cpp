/*
 * Holds the terminal's two grids of cells, main and alternate, and applies the parser's actions to
 * the one m_pLines points at. Text enters through PrintAscii or Print and lands in cells through
 * Put or a direct copy; controls and sequences arrive through Execute and the Dispatch methods,
 * which move the cursor, scroll, erase or change modes. Lines scrolled off the top of the main
 * screen are packed into the scrollback. The cursor, pen, margins and modes are shared by both
 * screens, so a switch does not move the cursor by itself. Answers and events go out through
 * onReply, onBell and onTitle.
 */
#include "TermScreen.h"
#include "TermSgr.h"
#include "TermDecoder.h"

#include <algorithm>

namespace {

// Index 0 counts towards the limit, so up to 4095 different mark sequences are kept; the count
// must stay within the uint16_t index a cell holds.
const size_t MAX_MARK_SEQUENCES = 4096;
const size_t MAX_MARKS_PER_CELL = 8;

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// DEC special graphics for 0x5F..0x7E, as the VT100 draws its line set.
const char32_t DEC_GRAPHICS[32] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B, 0x2518, 0x2510,
    0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534, 0x252C, 0x2502,
    0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

void AppendNumber(std::string& s, int n)
{
    s += std::to_string(n);
}

} // namespace

// Sizes are clamped before any row is built, since BlankLine sizes its rows by m_nCols. The empty
// entry at m_marks[0] must exist before marks are looked up, because index 0 means no marks.
CTermScreen::CTermScreen(int nCols, int nRows)
    : m_nCols(Clamp(nCols, MIN_SIZE, MAX_COLS)), m_nRows(Clamp(nRows, MIN_SIZE, MAX_ROWS)), m_pLines(&m_main)
{
    m_nBottom = m_nRows - 1;
    m_main.assign(static_cast<size_t>(m_nRows), BlankLine());
    m_alt = m_main;
    ResetTabs();
    m_marks.emplace_back();   // index 0: no marks
}

TERM_CELL CTermScreen::Blank() const
{
    // Erased cells take the current background, as xterm's erase does.
    TERM_CELL c;
    c.bg = m_pen.bg;
    return c;
}

TERM_LINE CTermScreen::BlankLine() const
{
    TERM_LINE line;
    line.cells.assign(static_cast<size_t>(m_nCols), Blank());
    return line;
}

void CTermScreen::ResetTabs()
{
    m_tabs.assign(static_cast<size_t>(m_nCols), false);
    for (int i = 8; i < m_nCols; i += 8)
        m_tabs[static_cast<size_t>(i)] = true;
}

void CTermScreen::SetScrollbackLimit(size_t n)
{
    m_nMaxScrollback = std::min<size_t>(n, MAX_SCROLLBACK);
    while (m_scrollback.size() > m_nMaxScrollback)
        m_scrollback.pop_front();
    Changed();
}

const std::u32string& CTermScreen::Marks(const TERM_CELL& c) const
{
    return m_marks[c.marks < m_marks.size() ? c.marks : 0];
}

void CTermScreen::Resize(int nCols, int nRows)
{
    nCols = Clamp(nCols, MIN_SIZE, MAX_COLS);
    nRows = Clamp(nRows, MIN_SIZE, MAX_ROWS);
    if (nCols == m_nCols && nRows == m_nRows)
        return;
    TERM_CELL blank;
    for (std::vector<TERM_LINE>* pLines : { &m_main, &m_alt })
    {
        for (TERM_LINE& line : *pLines)
        {
            line.cells.resize(static_cast<size_t>(nCols), blank);
            // A wide character cut in half by the new edge goes.
            if (nCols < m_nCols && (line.cells.back().attr & TA_WIDE))
                line.cells.back() = blank;
        }
    }
    m_nCols = nCols;
    bool bMain = m_pLines == &m_main;
    // Fewer rows: the main screen's top lines go into the scrollback as far as needed to keep
    // the cursor's row; the rest are cut from the bottom. More rows: lines come back from the
    // scrollback first, so text reappears where it was.
    if (nRows < m_nRows)
    {
        // With the cursor on row 20, counted from 0, and 10 rows left, 20 - 9 = 11 lines leave at
        // the top and the cursor ends on row 9, the new last row. On the alternate screen the same
        // lines are cut but not kept.
        int nUp = std::max(0, m_y - (nRows - 1));
        std::vector<TERM_LINE>& cur = *m_pLines;
        std::vector<TERM_LINE>& other = bMain ? m_alt : m_main;
        for (int i = 0; i < nUp && bMain; ++i)
            PushScrollback(std::move(cur[static_cast<size_t>(i)]));
        cur.erase(cur.begin(), cur.begin() + nUp);
        cur.resize(static_cast<size_t>(nRows));
        other.resize(static_cast<size_t>(nRows));
        m_y -= nUp;
        SAVED& saved = bMain ? m_savedMain : m_savedAlt;
        saved.y = std::max(0, saved.y - nUp);
    }
    else if (nRows > m_nRows)
    {
        int nMore = nRows - m_nRows;
        // The alternate screen has no history, so while it is showing, the main screen is filled
        // up with blank rows at the bottom and the scrollback stays as it is.
        int nBack = bMain ? static_cast<int>(std::min<size_t>(m_scrollback.size(), static_cast<size_t>(nMore))) : 0;
        for (int i = 0; i < nBack; ++i)
        {
            // The newest line comes back first and goes in at the top, so each older one lands
            // above it and the order holds.
            TERM_LINE line = Unpack(m_scrollback.back());
            m_scrollback.pop_back();
            line.cells.resize(static_cast<size_t>(nCols), blank);
            m_main.insert(m_main.begin(), std::move(line));
        }
        TERM_LINE empty;
        empty.cells.assign(static_cast<size_t>(nCols), blank);
        m_main.resize(static_cast<size_t>(nRows), empty);
        m_alt.resize(static_cast<size_t>(nRows), empty);
        m_y += nBack;
        m_savedMain.y += nBack;
        // Lines back from the scrollback are no longer pushed: a line's number stays the same.
        m_nPushed -= static_cast<uint64_t>(nBack);
    }
    m_nRows = nRows;
    m_nTop = 0;
    m_nBottom = m_nRows - 1;
    m_x = Clamp(m_x, 0, m_nCols - 1);
    m_y = Clamp(m_y, 0, m_nRows - 1);
    for (SAVED* s : { &m_savedMain, &m_savedAlt })
    {
        s->x = Clamp(s->x, 0, m_nCols - 1);
        s->y = Clamp(s->y, 0, m_nRows - 1);
    }
    m_bPendingWrap = false;
    // Stops set by the program survive in the columns both widths share; columns beyond the old
    // width get the default stops.
    std::vector<bool> tabs = m_tabs;
    ResetTabs();
    for (size_t i = 0; i < tabs.size() && i < m_tabs.size(); ++i)
        m_tabs[i] = tabs[i];
    Changed();
}

// Takes the line over and trims it; cells with a background colour or an attribute are kept, since
// they can be visible without a character. When the limit is reached the oldest line makes room,
// but m_nPushed still goes up, as it counts lines pushed, not lines held. With a limit of 0 the
// line is dropped and not counted.
void CTermScreen::PushScrollback(TERM_LINE&& line)
{
    if (m_nMaxScrollback == 0)
        return;
    // Trailing cells that were never written cost memory for nothing.
    size_t n = line.cells.size();
    while (n > 0 && line.cells[n - 1].ch == 0 && line.cells[n - 1].bg == TC_DEFAULT && line.cells[n - 1].attr == 0)
        --n;
    line.cells.resize(n);
    if (m_scrollback.size() >= m_nMaxScrollback)
        m_scrollback.pop_front();
    m_scrollback.push_back(Pack(line));
    ++m_nPushed;
}

// Text becomes UTF-8 and formatting becomes runs of equal cells. nChars counts characters, not
// cells: a wide character counts once and its tail is skipped, so three wide characters in one
// style are one run of 3 that Unpack spreads over 6 cells.
CTermScreen::PACKED_LINE CTermScreen::Pack(const TERM_LINE& line)
{
    PACKED_LINE p;
    p.bWrapped = line.bWrapped;
    p.text.reserve(line.cells.size());
    for (const TERM_CELL& c : line.cells)
    {
        if (c.attr & TA_WIDE_TAIL)
            continue;   // its wide character stands for it
        // U+0000, a cell never written, is kept as a zero byte.
        TermEncodeChar(c.ch, TE_UTF8, nullptr, p.text);
        if (!p.runs.empty())
        {
            RUN& r = p.runs.back();
            if (r.fg == c.fg && r.bg == c.bg && r.attr == c.attr && r.marks == c.marks)
            {
                ++r.nChars;
                continue;
            }
        }
        p.runs.push_back(RUN{ c.fg, c.bg, c.attr, c.marks, 1 });
    }
    p.text.shrink_to_fit();
    p.runs.shrink_to_fit();
    return p;
}

TERM_LINE CTermScreen::Unpack(const PACKED_LINE& p)
{
    TERM_LINE line;
    line.bWrapped = p.bWrapped;
    size_t at = 0;
    for (const RUN& r : p.runs)
    {
        for (uint32_t i = 0; i < r.nChars && at < p.text.size(); ++i)
        {
            // The text is our own UTF-8, so a plain decode suffices.
            unsigned char b = static_cast<unsigned char>(p.text[at++]);
            char32_t ch = b;
            // The lead byte tells how many continuation bytes follow, each adding six bits: E2 94
            // 80 starts as 2, becomes 0x94 and ends as 0x2500.
            int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            ch = more == 3 ? (b & 0x07) : more == 2 ? (b & 0x0F) : more == 1 ? (b & 0x1F) : b;
            for (; more > 0 && at < p.text.size(); --more)
                ch = (ch << 6) | (static_cast<unsigned char>(p.text[at++]) & 0x3F);
            TERM_CELL c;
            c.ch = ch;
            c.fg = r.fg;
            c.bg = r.bg;
            c.attr = r.attr;
            c.marks = r.marks;
            line.cells.push_back(c);
            // Rebuilds the tail cell Pack left out, with the same colours and with TA_WIDE swapped
            // for TA_WIDE_TAIL, so that column positions match again.
            if (r.attr & TA_WIDE)
            {
                c.ch = 0;
                c.marks = 0;
                c.attr = static_cast<uint16_t>((r.attr & ~TA_WIDE) | TA_WIDE_TAIL);
                line.cells.push_back(c);
            }
        }
    }
    return line;
}

// Charset 1 is the line-drawing set: 'q' (0x71) has index 18 and gives 0x2500, a horizontal line.
char32_t CTermScreen::MapCharset(char32_t ch) const
{
    if (m_charset[m_gl] == 1 && ch >= 0x5F && ch <= 0x7E)
        return DEC_GRAPHICS[ch - 0x5F];
    return ch;
}

void CTermScreen::FixWideAt(TERM_LINE& line, int x)
{
    // A wide character cut at x (overwritten, erased or split by an insert or delete) goes
    // whole: both its halves become blanks.
    TERM_CELL& c = line.cells[static_cast<size_t>(x)];
    if ((c.attr & TA_WIDE) && x + 1 < m_nCols)
    {
        line.cells[static_cast<size_t>(x + 1)] = Blank();
        c = Blank();
    }
    else if ((c.attr & TA_WIDE_TAIL) && x > 0)
    {
        line.cells[static_cast<size_t>(x - 1)] = Blank();
        c = Blank();
    }
}

// Writes one character of width w at the cursor. A character in the last column leaves the cursor
// there with m_bPendingWrap set, and the wrap happens when the next one comes: with 80 columns, a
// full row followed by CR LF leaves no empty row.
void CTermScreen::Put(char32_t ch, int w)
{
    if (w == 2 && m_nCols < 2)
        w = 1;
    if (m_bPendingWrap)
    {
        if (m_bAutoWrap)
        {
            // The flag must be set before Index, which may scroll and so make Cur() another row.
            // CopyText uses it to join the two rows.
            Cur().bWrapped = true;
            m_x = 0;
            Index();
        }
        m_bPendingWrap = false;
    }
    if (w == 2 && m_x == m_nCols - 1)
    {
        // A wide character does not fit in the last column: it goes to the next line.
        if (m_bAutoWrap)
        {
            FixWideAt(Cur(), m_x);
            Cur().cells[static_cast<size_t>(m_x)] = Blank();
            Cur().bWrapped = true;
            m_x = 0;
            Index();
        }
        else
            m_x = m_nCols - 2;
    }
    if (m_bInsert)
        InsertCells(w);
    TERM_LINE& line = Cur();
    FixWideAt(line, m_x);
    TERM_CELL& c = line.cells[static_cast<size_t>(m_x)];
    c = m_pen;
    c.ch = ch;
    c.marks = 0;
    if (w == 2)
    {
        // The first FixWideAt has already cleared a pair starting at m_x; otherwise this call
        // would find its tail here and blank the cell just written.
        FixWideAt(line, m_x + 1);
        c.attr |= TA_WIDE;
        TERM_CELL& t = line.cells[static_cast<size_t>(m_x + 1)];
        t = m_pen;
        t.ch = 0;
        t.marks = 0;
        t.attr |= TA_WIDE_TAIL;
    }
    // Kept after charset mapping, so a repeat (CSI b) can hand it to Put as it is.
    m_chLast = ch;
    m_x += w;
    if (m_x >= m_nCols)
    {
        m_x = m_nCols - 1;
        m_bPendingWrap = m_bAutoWrap;
    }
}

void CTermScreen::AddMark(char32_t ch)
{
    // While a wrap is pending the cursor still stands on the last character written; otherwise
    // that character is one cell to the left, or two for a wide one, whose tail is stepped over.
    int x = m_bPendingWrap ? m_x : m_x - 1;
    if (x < 0)
        return;
    TERM_LINE& line = Cur();
    if ((line.cells[static_cast<size_t>(x)].attr & TA_WIDE_TAIL) && x > 0)
        --x;
    TERM_CELL& c = line.cells[static_cast<size_t>(x)];
    if (c.ch == 0)
        return;
    std::u32string s = Marks(c);
    if (s.size() >= MAX_MARKS_PER_CELL)
        return;
    // Equal mark sequences share one entry, so a second e with U+0301 reuses the first one's
    // index. When the table is full, the new mark is dropped and the cell keeps the marks it had.
    s.push_back(ch);
    auto it = m_markIndex.find(s);
    if (it != m_markIndex.end())
        c.marks = it->second;
    else if (m_marks.size() < MAX_MARK_SEQUENCES)
    {
        c.marks = static_cast<uint16_t>(m_marks.size());
        m_markIndex.emplace(s, c.marks);
        m_marks.push_back(s);
    }
    Changed();
}

void CTermScreen::PrintAscii(const char* p, size_t n)
{
    Changed();
    if (m_charset[m_gl] != 0 || m_bInsert)
    {
        for (size_t i = 0; i < n; ++i)
            Put(MapCharset(static_cast<unsigned char>(p[i])), 1);
        return;
    }
    while (n > 0)
    {
        if (m_bPendingWrap || (Cur().cells[static_cast<size_t>(m_x)].attr & (TA_WIDE | TA_WIDE_TAIL)))
        {
            Put(static_cast<unsigned char>(*p++), 1);
            --n;
            continue;
        }
        // The run that fits before the right margin, written straight into the row.
        TERM_LINE& line = Cur();
        // With 80 columns, the cursor at 70 and 25 characters, 10 go straight in and set the
        // pending wrap, the 11th goes through Put, which wraps, and the other 14 are copied in one
        // go if no wide character is in the way.
        size_t room = static_cast<size_t>(m_nCols - m_x);
        size_t k = std::min(n, room);
        TERM_CELL* c = &line.cells[static_cast<size_t>(m_x)];
        for (size_t i = 0; i < k; ++i)
        {
            // Overwriting half of a wide character needs FixWideAt, so the run stops before it and
            // the next round goes through Put.
            if (c[i].attr & (TA_WIDE | TA_WIDE_TAIL))
            {
                k = i;
                break;
            }
            c[i] = m_pen;
            c[i].ch = static_cast<unsigned char>(p[i]);
        }
        if (k == 0)
        {
            Put(static_cast<unsigned char>(*p++), 1);
            --n;
            continue;
        }
        m_chLast = static_cast<unsigned char>(p[k - 1]);
        m_x += static_cast<int>(k);
        p += k;
        n -= k;
        if (m_x >= m_nCols)
        {
            m_x = m_nCols - 1;
            m_bPendingWrap = m_bAutoWrap;
        }
    }
}

void CTermScreen::Print(char32_t ch)
{
    ch = MapCharset(ch);
    int w = TermCharWidth(ch);
    if (w == 0)
    {
        AddMark(ch);
        return;
    }
    Changed();
    Put(ch, w);
}

// Scrolls only when the cursor is exactly on the bottom margin. Below the region it moves down as
// far as the last row and then stays, leaving the region alone.
void CTermScreen::Index()
{
    m_bPendingWrap = false;
    if (m_y == m_nBottom)
        ScrollUp(m_nTop, m_nBottom, 1);
    else if (m_y < m_nRows - 1)
        ++m_y;
}

void CTermScreen::ReverseIndex()
{
    m_bPendingWrap = false;
    if (m_y == m_nTop)
        ScrollDown(m_nTop, m_nBottom, 1);
    else if (m_y > 0)
        --m_y;
}

void CTermScreen::NewLine()
{
    m_x = 0;
    Index();
}

void CTermScreen::ScrollUp(int top, int bottom, int n)
{
    Changed();
    n = std::min(n, bottom - top + 1);
    std::vector<TERM_LINE>& lines = *m_pLines;
    // Lines scrolled off a region that starts at the top of the main screen are kept.
    bool bKeep = top == 0 && m_pLines == &m_main;
    // A kept line must be pushed before the erase, and it is moved out, not copied. After the
    // erase the rows below the region have shifted up by one; inserting a blank at bottom puts
    // them back.
    for (int i = 0; i < n; ++i)
    {
        if (bKeep)
            PushScrollback(std::move(lines[static_cast<size_t>(top)]));
        lines.erase(lines.begin() + top);
        lines.insert(lines.begin() + bottom, BlankLine());
    }
}

void CTermScreen::ScrollDown(int top, int bottom, int n)
{
    Changed();
    n = std::min(n, bottom - top + 1);
    std::vector<TERM_LINE>& lines = *m_pLines;
    for (int i = 0; i < n; ++i)
    {
        lines.erase(lines.begin() + bottom);
        lines.insert(lines.begin() + top, BlankLine());
    }
}

// Clears the half-open range x0 to x1, after clamping. Both edges are checked so that a wide
// character reaching over one of them loses both halves. Erasing up to the right edge also ends
// the line's link to the next row.
void CTermScreen::EraseCells(int y, int x0, int x1)
{
    TERM_LINE& line = (*m_pLines)[static_cast<size_t>(y)];
    x0 = Clamp(x0, 0, m_nCols);
    x1 = Clamp(x1, 0, m_nCols);
    if (x0 >= x1)
        return;
    FixWideAt(line, x0);
    FixWideAt(line, x1 - 1);
    TERM_CELL b = Blank();
    for (int x = x0; x < x1; ++x)
        line.cells[static_cast<size_t>(x)] = b;
    if (x1 == m_nCols)
        line.bWrapped = false;
    Changed();
}

void CTermScreen::EraseLines(int y0, int y1)
{
    for (int y = std::max(0, y0); y < std::min(y1, m_nRows); ++y)
        (*m_pLines)[static_cast<size_t>(y)] = BlankLine();
    Changed();
}

void CTermScreen::InsertCells(int n)
{
    TERM_LINE& line = Cur();
    n = std::min(n, m_nCols - m_x);
    // A wide character starting here moves right whole; one whose right half is here splits.
    if (line.cells[static_cast<size_t>(m_x)].attr & TA_WIDE_TAIL)
        FixWideAt(line, m_x);
    auto& c = line.cells;
    c.insert(c.begin() + m_x, static_cast<size_t>(n), Blank());
    c.resize(static_cast<size_t>(m_nCols));
    // The cut at the right edge may have taken a tail and left its wide character alone in the
    // last column.
    if (c.back().attr & TA_WIDE)
        c.back() = Blank();
    Changed();
}

void CTermScreen::DeleteCells(int n)
{
    TERM_LINE& line = Cur();
    n = std::min(n, m_nCols - m_x);
    FixWideAt(line, m_x);
    if (m_x + n < m_nCols)
        FixWideAt(line, m_x + n);
    auto& c = line.cells;
    c.erase(c.begin() + m_x, c.begin() + m_x + n);
    c.resize(static_cast<size_t>(m_nCols), Blank());
    Changed();
}

void CTermScreen::MoveTo(int x, int y)
{
    m_x = Clamp(x, 0, m_nCols - 1);
    m_y = Clamp(y, 0, m_nRows - 1);
    m_bPendingWrap = false;
    Changed();
}

void CTermScreen::MoveToOrigin(int x, int y)
{
    // In origin mode rows count from the top margin and the cursor stays inside the region.
    if (m_bOrigin)
    {
        m_x = Clamp(x, 0, m_nCols - 1);
        // With margins at rows 4 to 19, counted from 0, row 0 becomes 4 and row 29 stops at 19.
        m_y = Clamp(y + m_nTop, m_nTop, m_nBottom);
        m_bPendingWrap = false;
        Changed();
    }
    else
        MoveTo(x, y);
}

void CTermScreen::Tab(int n)
{
    m_bPendingWrap = false;
    while (n-- > 0 && m_x < m_nCols - 1)
    {
        do
            ++m_x;
        while (m_x < m_nCols - 1 && !m_tabs[static_cast<size_t>(m_x)]);
    }
    Changed();
}

void CTermScreen::BackTab(int n)
{
    m_bPendingWrap = false;
    while (n-- > 0 && m_x > 0)
    {
        do
            --m_x;
        while (m_x > 0 && !m_tabs[static_cast<size_t>(m_x)]);
    }
    Changed();
}

void CTermScreen::Execute(char32_t ch)
{
    switch (ch)
    {
    case 0x07:
        ++m_nBells;
        if (onBell)
            onBell();
        break;
    case 0x08:
        m_bPendingWrap = false;
        if (m_x > 0)
            --m_x;
        Changed();
        break;
    case 0x09:
        Tab(1);
        break;
    // LF, VT, FF and IND all index; newline mode adds the return to column 0 only for the first
    // three.
    case 0x0A: case 0x0B: case 0x0C: case 0x84:
        if (m_bNewLineMode && ch != 0x84)
            m_x = 0;
        Index();
        Changed();
        break;
    case 0x0D:
        m_x = 0;
        m_bPendingWrap = false;
        Changed();
        break;
    case 0x0E:
        m_gl = 1;
        break;
    case 0x0F:
        m_gl = 0;
        break;
    case 0x85:
        NewLine();
        break;
    case 0x88:
        m_tabs[static_cast<size_t>(m_x)] = true;
        break;
    case 0x8D:
        ReverseIndex();
        break;
    default:
        break;
    }
}

// Each screen has its own slot, so a save on the alternate screen leaves the main screen's alone.
void CTermScreen::SaveCursor()
{
    SAVED& s = m_pLines == &m_main ? m_savedMain : m_savedAlt;
    s.x = m_x;
    s.y = m_y;
    s.pen = m_pen;
    s.bOrigin = m_bOrigin;
    s.bPendingWrap = m_bPendingWrap;
    s.bAutoWrap = m_bAutoWrap;
    s.charset[0] = m_charset[0];
    s.charset[1] = m_charset[1];
    s.gl = m_gl;
}

void CTermScreen::RestoreCursor()
{
    const SAVED& s = m_pLines == &m_main ? m_savedMain : m_savedAlt;
    m_x = Clamp(s.x, 0, m_nCols - 1);
    m_y = Clamp(s.y, 0, m_nRows - 1);
    m_pen = s.pen;
    m_bOrigin = s.bOrigin;
    // A pending wrap makes sense only in the last column; after a resize the saved position may no
    // longer be there.
    m_bPendingWrap = s.bPendingWrap && m_x == m_nCols - 1;
    m_bAutoWrap = s.bAutoWrap;
    m_charset[0] = s.charset[0];
    m_charset[1] = s.charset[1];
    m_gl = s.gl;
    Changed();
}

// Just repoints m_pLines; the main grid stays untouched for the way back. Asking for the screen
// already showing changes nothing, apart from a requested clear of the alternate one.
void CTermScreen::SwitchScreen(bool bAlt, bool bClear)
{
    if (bAlt == m_bAlt)
    {
        if (bAlt && bClear)
            EraseLines(0, m_nRows);
        return;
    }
    m_bAlt = bAlt;
    m_pLines = bAlt ? &m_alt : &m_main;
    if (bAlt && bClear)
        EraseLines(0, m_nRows);
    Changed();
}

void CTermScreen::Reply(const std::string& s)
{
    if (onReply)
        onReply(s);
}

void CTermScreen::ReportCursor(const char* pszIntro)
{
    // The row counts from the top margin while origin mode is on, as CUP takes it.
    std::string s = pszIntro;
    // For m_y 9 and m_x 4 the report is 10;5, or 6;5 in origin mode with the top margin at 4.
    AppendNumber(s, m_y + 1 - (m_bOrigin ? m_nTop : 0));
    s += ';';
    AppendNumber(s, m_x + 1);
    s += 'R';
    Reply(s);
}

// Resets modes, margins, pen, charsets and both saved cursors, but leaves the text, the cursor
// position, the tab stops and the choice of screen as they are.
void CTermScreen::SoftReset()
{
    m_bInsert = false;
    m_bOrigin = false;
    m_bAutoWrap = true;
    m_bCursorVisible = true;
    m_bAppCursor = false;
    m_bAppKeypad = false;
    m_bNewLineMode = false;
    m_nTop = 0;
    m_nBottom = m_nRows - 1;
    m_pen = TERM_CELL();
    m_charset[0] = m_charset[1] = 0;
    m_gl = 0;
    m_bPendingWrap = false;
    m_savedMain = SAVED();
    m_savedAlt = SAVED();
    Changed();
}

void CTermScreen::HardReset()
{
    // SoftReset comes before the rows are rebuilt, because BlankLine takes its background from the
    // pen. The scrollback is kept.
    SwitchScreen(false, false);
    SoftReset();
    m_bBracketedPaste = false;
    m_bReverseVideo = false;
    m_pen = TERM_CELL();
    m_main.assign(static_cast<size_t>(m_nRows), BlankLine());
    m_alt = m_main;
    ResetTabs();
    m_x = m_y = 0;
    m_chLast = 0;
    Changed();
}

void CTermScreen::Clear()
{
    m_scrollback.clear();
    m_scrollback.shrink_to_fit();
    // The pen is set aside so that the rows are cleared in the default background, not in the
    // colour the program last chose.
    TERM_CELL pen = m_pen;
    m_pen = TERM_CELL();
    EraseLines(0, m_nRows);
    m_pen = pen;
    m_x = m_y = 0;
    m_bPendingWrap = false;
    Changed();
}

void CTermScreen::EscDispatch(const TERM_SEQUENCE& seq, char32_t chFinal)
{
    char32_t inter = seq.Intermediate();
    if (inter == '(' || inter == ')')
    {
        // ESC ( sets G0 and ESC ) sets G1; SI and SO choose between them. A final of 0 picks line
        // drawing, and the others plain text.
        m_charset[inter == '(' ? 0 : 1] = chFinal == '0' ? 1 : 0;
        return;
    }
    if (inter == '#')
    {
        if (chFinal == '8')
        {
            // DECALN: the screen filled with E, margins reset, cursor home.
            for (TERM_LINE& line : *m_pLines)
            {
                line.bWrapped = false;
                for (TERM_CELL& c : line.cells)
                {
                    c = TERM_CELL();
                    c.ch = 'E';
                }
            }
            m_nTop = 0;
            m_nBottom = m_nRows - 1;
            MoveTo(0, 0);
        }
        return;
    }
    if (inter != 0)
        return;
    switch (chFinal)
    {
    case '7': SaveCursor(); break;
    case '8': RestoreCursor(); break;
    case 'D': Index(); Changed(); break;
    case 'E': NewLine(); Changed(); break;
    case 'H': m_tabs[static_cast<size_t>(m_x)] = true; break;
    case 'M': ReverseIndex(); Changed(); break;
    case 'c': HardReset(); break;
    case '=': m_bAppKeypad = true; break;
    case '>': m_bAppKeypad = false; break;
    case 'Z': Reply("\x1b[?62;22c"); break;
    default: break;
    }
}

void CTermScreen::SetMode(const TERM_SEQUENCE& seq, bool bSet)
{
    // One sequence may carry several modes, applied from left to right. With no parameters the
    // loop runs once with mode 0, which matches nothing.
    for (int i = 0; i < std::max(1, seq.nParams); ++i)
    {
        int m = seq.Param(i);
        if (seq.chPrivate == 0)
        {
            if (m == 4)
                m_bInsert = bSet;
            else if (m == 20)
                m_bNewLineMode = bSet;
            continue;
        }
        if (seq.chPrivate != '?')
            continue;
        switch (m)
        {
        case 1: m_bAppCursor = bSet; break;
        case 5: m_bReverseVideo = bSet; Changed(); break;
        case 6: m_bOrigin = bSet; MoveToOrigin(0, 0); break;
        case 7: m_bAutoWrap = bSet; if (!bSet) m_bPendingWrap = false; break;
        case 25: m_bCursorVisible = bSet; Changed(); break;
        case 47: SwitchScreen(bSet, false); break;
        case 1047:
            // Leaving clears the alternate screen, so the next program finds it empty.
            if (!bSet && m_bAlt)
                EraseLines(0, m_nRows);
            // The switch has to come after the erase, since EraseLines works on the screen
            // m_pLines points at.
            SwitchScreen(bSet, false);
            break;
        case 1048:
            if (bSet) SaveCursor(); else RestoreCursor();
            break;
        case 1049:
            if (bSet)
            {
                // The save comes before the switch so it lands in the main screen's slot; on the
                // way out the switch comes first, so RestoreCursor reads that slot again. A
                // repeated set saves nothing.
                if (!m_bAlt)
                    SaveCursor();
                SwitchScreen(true, true);
            }
            else if (m_bAlt)
            {
                SwitchScreen(false, false);
                RestoreCursor();
            }
            break;
        case 2004: m_bBracketedPaste = bSet; break;
        default: break;
        }
    }
}

// A 38/48 colour starting at parameter i; returns how many parameters it took after i.
void CTermScreen::CsiDispatch(const TERM_SEQUENCE& seq, char32_t chFinal)
{
    char32_t inter = seq.Intermediate();
    if (inter == '!' && chFinal == 'p')
    {
        SoftReset();
        return;
    }
    if (inter != 0)
        return;
    if (seq.chPrivate == '>')
    {
        if (chFinal == 'c' && seq.Param(0) == 0)
            Reply("\x1b[>1;10;0c");
        return;
    }
    if (seq.chPrivate == '?')
    {
        if (chFinal == 'h' || chFinal == 'l')
            SetMode(seq, chFinal == 'h');
        else if (chFinal == 'n' && seq.Param(0) == 6)
            ReportCursor("\x1b[?");
        else if (chFinal == 'J' || chFinal == 'K')
        {
            TERM_SEQUENCE plain = seq;
            plain.chPrivate = 0;
            CsiDispatch(plain, chFinal);   // selective erase: nothing is protected here
        }
        return;
    }
    if (seq.chPrivate != 0)
        return;
    // A missing or zero count means 1. The parser caps parameters at 65535, so adding n to a
    // position cannot overflow.
    int n = seq.Count(0);
    switch (chFinal)
    {
    case '@': InsertCells(n); m_bPendingWrap = false; break;
    case 'A':
        // From row 6 with the top margin at 4, going up 5 stops at 4. A cursor already above the
        // margin is limited only by the screen's edge.
        MoveTo(m_x, m_y >= m_nTop ? std::max(m_nTop, m_y - n) : m_y - n);
        break;
    case 'B': case 'e':
        MoveTo(m_x, m_y <= m_nBottom ? std::min(m_nBottom, m_y + n) : m_y + n);
        break;
    case 'C': case 'a': MoveTo(m_x + n, m_y); break;
    case 'D': MoveTo(m_x - n, m_y); break;
    case 'E':
        MoveTo(0, m_y <= m_nBottom ? std::min(m_nBottom, m_y + n) : m_y + n);
        break;
    case 'F':
        MoveTo(0, m_y >= m_nTop ? std::max(m_nTop, m_y - n) : m_y - n);
        break;
    case 'G': case '`': MoveTo(n - 1, m_y); break;
    // The row comes first: CSI 5;10H is y 4 and x 9.
    case 'H': case 'f': MoveToOrigin(seq.Count(1) - 1, n - 1); break;
    case 'I': Tab(n); break;
    case 'J':
        switch (seq.Param(0))
        {
        case 0: EraseCells(m_y, m_x, m_nCols); EraseLines(m_y + 1, m_nRows); break;
        case 1: EraseLines(0, m_y); EraseCells(m_y, 0, m_x + 1); break;
        case 2: EraseLines(0, m_nRows); break;
        case 3: m_scrollback.clear(); Changed(); break;
        default: break;
        }
        break;
    case 'K':
        switch (seq.Param(0))
        {
        case 0: EraseCells(m_y, m_x, m_nCols); break;
        case 1: EraseCells(m_y, 0, m_x + 1); break;
        case 2: EraseCells(m_y, 0, m_nCols); break;
        default: break;
        }
        break;
    case 'L':
        if (m_y >= m_nTop && m_y <= m_nBottom)
        {
            // Insert line is a scroll down of the part from the cursor to the bottom margin, so
            // rows outside it stay put.
            ScrollDown(m_y, m_nBottom, n);
            m_x = 0;
            m_bPendingWrap = false;
        }
        break;
    case 'M':
        if (m_y >= m_nTop && m_y <= m_nBottom)
        {
            // Deleted lines are gone, not kept, even from a region at the top.
            std::vector<TERM_LINE>& lines = *m_pLines;
            n = std::min(n, m_nBottom - m_y + 1);
            for (int i = 0; i < n; ++i)
            {
                lines.erase(lines.begin() + m_y);
                lines.insert(lines.begin() + m_nBottom, BlankLine());
            }
            m_x = 0;
            m_bPendingWrap = false;
            Changed();
        }
        break;
    case 'P': DeleteCells(n); m_bPendingWrap = false; break;
    case 'S': ScrollUp(m_nTop, m_nBottom, n); break;
    case 'T':
        if (seq.nParams <= 1)   // with more it is a mouse-tracking request
            ScrollDown(m_nTop, m_nBottom, n);
        break;
    case 'X':
        EraseCells(m_y, m_x, m_x + n);
        m_bPendingWrap = false;
        break;
    case 'Z': BackTab(n); break;
    case 'b':
        if (m_chLast != 0)
        {
            // No more than one screenful: at 80 by 24, CSI 65535 b writes 1920 characters at most.
            n = std::min(n, m_nCols * m_nRows);
            int w = TermCharWidth(m_chLast);
            for (int i = 0; i < n; ++i)
                Put(m_chLast, w == 0 ? 1 : w);
            Changed();
        }
        break;
    case 'c':
        if (seq.Param(0) == 0)
            Reply("\x1b[?62;22c");
        break;
    case 'd': MoveToOrigin(m_x, n - 1); break;
    case 'g':
        if (seq.Param(0) == 0)
            m_tabs[static_cast<size_t>(m_x)] = false;
        else if (seq.Param(0) == 3)
            m_tabs.assign(m_tabs.size(), false);
        break;
    case 'h': SetMode(seq, true); break;
    case 'l': SetMode(seq, false); break;
    case 'm': TermApplySgr(seq, m_pen); break;
    case 'n':
        if (seq.Param(0) == 5)
            Reply("\x1b[0n");
        else if (seq.Param(0) == 6)
            ReportCursor("\x1b[");
        break;
    case 'r':
    {
        // CSI 5;20r sets rows 4 to 19, and CSI r alone the whole screen. A region needs at least
        // two rows; a request for less is ignored and the cursor does not move.
        int top = seq.Count(0) - 1;
        int bottom = seq.Count(1, m_nRows) - 1;
        bottom = std::min(bottom, m_nRows - 1);
        if (top < bottom)
        {
            m_nTop = top;
            m_nBottom = bottom;
            MoveToOrigin(0, 0);
        }
        break;
    }
    case 's': SaveCursor(); break;
    case 'u': RestoreCursor(); break;
    default: break;
    }
}

void CTermScreen::OscDispatch(const std::u32string& str)
{
    // Splits at the first semicolon, so a title may contain more of them. Only commands 0 and 2
    // are handled; others are ignored.
    size_t semi = str.find(U';');
    if (semi == std::u32string::npos)
        return;
    std::u32string num = str.substr(0, semi);
    if (num == U"0" || num == U"2")
    {
        m_strTitle.clear();
        // Controls have no place in a title.
        for (size_t i = semi + 1; i < str.size(); ++i)
            if (str[i] >= 0x20 && (str[i] < 0x7F || str[i] > 0x9F))
                m_strTitle.push_back(str[i]);
        if (onTitle)
            onTitle();
    }
}

std::u32string CTermScreen::LineText(const TERM_LINE& line) const
{
    std::u32string s;
    for (const TERM_CELL& c : line.cells)
    {
        if (c.attr & TA_WIDE_TAIL)
            continue;
        s.push_back(c.ch == 0 ? U' ' : c.ch);
        if (c.marks != 0)
            s += Marks(c);
    }
    size_t n = s.find_last_not_of(U' ');
    s.resize(n == std::u32string::npos ? 0 : n + 1);
    return s;
}

std::u32string CTermScreen::ScreenText() const
{
    std::u32string s;
    size_t nEnd = 0;   // the length up to the last row with text
    for (int y = 0; y < m_nRows; ++y)
    {
        if (y > 0)
            s += U"\r\n";
        std::u32string row = LineText(Row(y));
        s += row;
        if (!row.empty())
            nEnd = s.size();
    }
    // Cuts the empty rows at the end along with their line breaks; empty rows above the last text
    // stay.
    s.resize(nEnd);
    return s;
}

// Copies from col0 on line0 up to but not including col1 on line1. An end past the last line is
// moved to the end of that line, and a start past it gives an empty string.
std::u32string CTermScreen::CopyText(size_t line0, int col0, size_t line1, int col1) const
{
    std::u32string s;
    size_t total = TotalLines();
    if (line0 >= total)
        return s;
    if (line1 >= total)
    {
        line1 = total - 1;
        col1 = m_nCols;
    }
    for (size_t i = line0; i <= line1; ++i)
    {
        TERM_LINE line = LineAt(i);
        int from = i == line0 ? col0 : 0;
        int to = i == line1 ? col1 : static_cast<int>(line.cells.size());
        std::u32string part;
        for (int x = std::max(0, from); x < to && x < static_cast<int>(line.cells.size()); ++x)
        {
            const TERM_CELL& c = line.cells[static_cast<size_t>(x)];
            if (c.attr & TA_WIDE_TAIL)
                continue;
            part.push_back(c.ch == 0 ? U' ' : c.ch);
            if (c.marks != 0)
                part += Marks(c);
        }
        bool bLast = i == line1;
        // A wrapped row keeps its trailing spaces and gets no line break, so a long line that
        // filled two rows comes out as one. The last row is trimmed even if it wraps.
        if (!line.bWrapped || bLast)
        {
            size_t n = part.find_last_not_of(U' ');
            part.resize(n == std::u32string::npos ? 0 : n + 1);
        }
        s += part;
        if (!bLast && !line.bWrapped)
            s += U"\r\n";
    }
    return s;
}
