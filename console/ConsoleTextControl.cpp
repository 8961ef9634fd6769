#include "ConsoleTextControl.h"
#include "AfxHandles.h"

#include <windowsx.h>
#include <usp10.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
const UINT DEFAULT_LIMIT = 30000;          // a new multi-line edit control's limit
const UINT_PTR DRAG_TIMER_ID = 1;          // scrolls while a drag selection is held outside
const UINT DRAG_TIMER_MS = 50;
const int TAB_CHARS = 8;                   // tab stops every eight average characters

enum MenuCommand { CMD_UNDO = 1, CMD_CUT, CMD_COPY, CMD_PASTE, CMD_DELETE, CMD_SELECT_ALL };

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

// Characters the font has no glyph for, and characters outside the basic plane, are shaped
// as an edit control shapes them: with a fallback font where the system has one. The shaping
// library is loaded the first time such a character is met.
struct CShaper
{
    typedef HRESULT(WINAPI* PFN_ANALYSE)(HDC, const void*, int, int, int, DWORD, int, SCRIPT_CONTROL*, SCRIPT_STATE*,
                                          const int*, SCRIPT_TABDEF*, const BYTE*, SCRIPT_STRING_ANALYSIS*);
    typedef HRESULT(WINAPI* PFN_OUT)(SCRIPT_STRING_ANALYSIS, int, int, UINT, const RECT*, int, int, BOOL);
    typedef const SIZE*(WINAPI* PFN_SIZE)(SCRIPT_STRING_ANALYSIS);
    typedef HRESULT(WINAPI* PFN_FREE)(SCRIPT_STRING_ANALYSIS*);
    PFN_ANALYSE pfnAnalyse = nullptr;
    PFN_OUT pfnOut = nullptr;
    PFN_SIZE pfnSize = nullptr;
    PFN_FREE pfnFree = nullptr;

    static CShaper& Get()
    {
        static CShaper s_shaper;
        return s_shaper;
    }

    CShaper()
    {
        HMODULE hModule = LoadLibraryW(L"usp10.dll");
        if (hModule == nullptr)
            return;
        pfnAnalyse = reinterpret_cast<PFN_ANALYSE>(reinterpret_cast<void*>(GetProcAddress(hModule, "ScriptStringAnalyse")));
        pfnOut = reinterpret_cast<PFN_OUT>(reinterpret_cast<void*>(GetProcAddress(hModule, "ScriptStringOut")));
        pfnSize = reinterpret_cast<PFN_SIZE>(reinterpret_cast<void*>(GetProcAddress(hModule, "ScriptString_pSize")));
        pfnFree = reinterpret_cast<PFN_FREE>(reinterpret_cast<void*>(GetProcAddress(hModule, "ScriptStringFree")));
        if (!pfnAnalyse || !pfnOut || !pfnSize || !pfnFree)
            pfnAnalyse = nullptr;
    }

    SCRIPT_STRING_ANALYSIS Analyse(HDC hdc, const wchar_t* p, int n) const
    {
        SCRIPT_STRING_ANALYSIS ssa = nullptr;
        if (pfnAnalyse == nullptr ||
            FAILED(pfnAnalyse(hdc, p, n, n * 3 / 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK | SSA_LINK, 0, nullptr, nullptr,
                              nullptr, nullptr, nullptr, &ssa)))
            return nullptr;
        return ssa;
    }

    int Width(HDC hdc, const wchar_t* p, int n) const
    {
        if (SCRIPT_STRING_ANALYSIS ssa = Analyse(hdc, p, n))
        {
            const SIZE* pSize = pfnSize(ssa);
            int cx = pSize != nullptr ? pSize->cx : 0;
            pfnFree(&ssa);
            return cx;
        }
        SIZE size = {};
        GetTextExtentPoint32W(hdc, p, n, &size);
        return size.cx;
    }

    void Draw(HDC hdc, const wchar_t* p, int n, int x, int y, const RECT& rcClip) const
    {
        if (SCRIPT_STRING_ANALYSIS ssa = Analyse(hdc, p, n))
        {
            pfnOut(ssa, x, y, ETO_CLIPPED, &rcClip, 0, 0, FALSE);
            pfnFree(&ssa);
            return;
        }
        ExtTextOutW(hdc, x, y, ETO_CLIPPED, &rcClip, p, static_cast<UINT>(n), nullptr);
    }
};

// The widths of one 256-character page of the font; a shaped character's width is measured
// when it is first met (-1 until then).
struct CWidthPage
{
    int nWidth[256];
    bool bShaped[256];
};

// A screen DC of the window with a font selected, for measuring; all is put back at the end.
class CMeasureDC
{
public:
    CMeasureDC(HWND hWnd, HFONT hFont)
        : m_hWnd(hWnd), m_hdc(GetDC(hWnd)), m_select(m_hdc, hFont ? hFont : GetStockObject(SYSTEM_FONT)) {}
    ~CMeasureDC() { ReleaseDC(m_hWnd, m_hdc); }
    CMeasureDC(const CMeasureDC&) = delete;
    CMeasureDC& operator=(const CMeasureDC&) = delete;
    operator HDC() const { return m_hdc; }

private:
    HWND m_hWnd;
    HDC m_hdc;
    CScopedSelect m_select;
};

// One control's state. The text is one buffer; m_rows holds the offset where each row of the
// wrapped text starts. A row ends where the next one starts, less the CR LF of a hard break.
class CConsoleText
{
public:
    explicit CConsoleText(HWND hWnd) : m_hWnd(hWnd) {}

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

private:
    // The text and its rows.
    size_t RowCount() const { return m_rows.size(); }
    size_t RowStart(size_t r) const { return m_rows[r]; }
    size_t RowEnd(size_t r) const;               // excludes a hard break
    size_t RowOf(size_t nChar) const;
    // A line break is CR LF, or as an edit control also takes it, CR CR LF or a lone LF.
    size_t BreakAt(size_t i) const;
    size_t BreakBefore(size_t i) const;
    bool HardBreakAt(size_t i) const { return BreakAt(i) != 0; }
    void WrapFrom(size_t nRow);
    bool NextRowStart(size_t nStart, size_t& nNext);

    // Character widths of the current font, measured once per 256-character page.
    int CharWidth(wchar_t c);
    int PairWidth(wchar_t hi, wchar_t lo);
    CWidthPage& Page(wchar_t c);
    bool IsShaped(size_t i);
    int Advance(size_t i, int x, size_t& nUnits);   // width of the character at i when it starts at x
    void MeasureFont();

    // Edits. Replace is the one place the text changes.
    void Replace(size_t nStart, size_t nEnd, const wchar_t* pText, size_t nCount, bool bCanUndo, bool bHonorLimit,
                 bool bNotify = true);
    void ReplaceSelection(const wchar_t* pText, size_t nCount, bool bCanUndo, bool bHonorLimit);
    void KeepUndo(size_t nStart, size_t nEnd, size_t nCount, bool bCanUndo);
    void EmptyUndo();
    bool CanUndo() const { return m_nUndoCount != 0 || !m_strUndo.empty(); }
    void SetSelection(size_t nAnchor, size_t nCaret);
    void SetSel(WPARAM wStart, LPARAM lEnd);
    size_t SelMin() const { return std::min(m_nAnchor, m_nCaret); }
    size_t SelMax() const { return std::max(m_nAnchor, m_nCaret); }
    bool ReadOnly() const { return (GetWindowLongW(m_hWnd, GWL_STYLE) & ES_READONLY) != 0; }
    void Copy();
    void Cut();
    void Paste();
    void Clear();
    bool Undo();
    void Notify(WORD wCode);

    // Positions on screen.
    int VisibleRows() const;
    size_t MaxTopRow() const;                    // the view never starts below the last page
    int FormatWidth() const;
    int XOf(size_t nRow, size_t nChar);
    POINT PosOf(size_t nChar);
    size_t CharAt(int x, int y);
    size_t CharAtX(size_t nRow, int x);
    void ScrollTo(size_t nTopRow);
    void ScrollCaret();
    void UpdateScrollBar();
    void SetScrollBar();
    void UpdateCaret();
    void InvalidateFrom(size_t nRow);
    // Fits the rows to the client area; they are wrapped anew when its width changed or when
    // bRewrap says the font or the margins did.
    void Layout(bool bRewrap = false);

    // Caret keys.
    size_t Forward(size_t i) const;
    size_t Backward(size_t i) const;
    size_t WordLeft(size_t i);
    size_t WordRight(size_t i);
    void MoveCaret(size_t nTo, bool bExtend);
    void OnKeyDown(UINT vk);
    void OnChar(wchar_t c);

    // Mouse and menu.
    void OnButtonDown(LPARAM lParam, WPARAM wParam);
    void OnMouseMove(LPARAM lParam);
    void OnDoubleClick(LPARAM lParam);
    void OnContextMenu(LPARAM lParam);
    int Scroll(UINT nCode, bool bTrack);

    void Paint(HDC hdc, const RECT& rcPaint);
    void PaintRow(HDC hdc, size_t nRow, int y, size_t nSelMin, size_t nSelMax, COLORREF crText, COLORREF crBack);

    HWND m_hWnd;
    std::wstring m_text;
    std::vector<size_t> m_rows{ 0 };
    size_t m_nAnchor = 0;
    size_t m_nCaret = 0;
    UINT m_nLimit = DEFAULT_LIMIT;
    size_t m_nTopRow = 0;
    bool m_bModified = false;
    bool m_bFocus = false;
    bool m_bTracking = false;
    bool m_bScrollBarStale = false;
    int m_nWheel = 0;

    // What WM_UNDO takes back, as an edit control keeps it: the m_nUndoCount characters at
    // m_nUndoAt were inserted, and m_strUndo was deleted there. Insertions that follow each
    // other, and deletions that meet, grow the one step.
    size_t m_nUndoAt = 0;
    size_t m_nUndoCount = 0;
    std::wstring m_strUndo;

    HFONT m_hFont = nullptr;
    int m_nLineHeight = 16;
    int m_nTabWidth = 64;
    int m_nMarginLeft = 1;
    int m_nMarginRight = 1;
    RECT m_rcFormat = {};
    std::array<std::unique_ptr<CWidthPage>, 256> m_widths;
    std::unordered_map<unsigned, int> m_pairWidths;
};

// ---- The text and its rows --------------------------------------------------------------

size_t CConsoleText::BreakAt(size_t i) const
{
    size_t n = m_text.size();
    if (i < n && m_text[i] == L'\n')
        return 1;
    if (i + 1 < n && m_text[i] == L'\r')
    {
        if (m_text[i + 1] == L'\n')
            return 2;
        if (i + 2 < n && m_text[i + 1] == L'\r' && m_text[i + 2] == L'\n')
            return 3;
    }
    return 0;
}

size_t CConsoleText::BreakBefore(size_t i) const
{
    if (i >= 3 && BreakAt(i - 3) == 3)
        return 3;
    if (i >= 2 && BreakAt(i - 2) == 2)
        return 2;
    if (i >= 1 && m_text[i - 1] == L'\n')
        return 1;
    return 0;
}

size_t CConsoleText::RowEnd(size_t r) const
{
    if (r + 1 >= m_rows.size())
        return m_text.size();
    // A row that the next one does not start right after a break ends where it wrapped.
    size_t nEnd = m_rows[r + 1];
    return nEnd - BreakBefore(nEnd);
}

size_t CConsoleText::RowOf(size_t nChar) const
{
    // The last row that starts at or before the character: a position where a soft wrap
    // falls belongs to the row it starts.
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), nChar);
    return static_cast<size_t>(it - m_rows.begin()) - 1;
}

int CConsoleText::Advance(size_t i, int x, size_t& nUnits)
{
    wchar_t c = m_text[i];
    nUnits = 1;
    if (c == L'\t')
        return m_nTabWidth - x % m_nTabWidth;
    if (IS_HIGH_SURROGATE(c) && i + 1 < m_text.size() && IS_LOW_SURROGATE(m_text[i + 1]))
    {
        nUnits = 2;
        return PairWidth(c, m_text[i + 1]);
    }
    return CharWidth(c);
}

bool CConsoleText::NextRowStart(size_t nStart, size_t& nNext)
{
    // Greedy, as an edit control wraps: a row takes characters while they fit, then breaks
    // after its last space, or inside a word that is longer than the row. Spaces may hang
    // past the edge; a row always takes at least one character.
    const int nWidth = FormatWidth();
    const bool bWrap = nWidth > 0;
    int x = 0;
    size_t nBreak = std::wstring::npos;
    for (size_t i = nStart; i < m_text.size();)
    {
        if (size_t nBreak = BreakAt(i))
        {
            nNext = i + nBreak;
            return true;
        }
        size_t nUnits;
        int w = Advance(i, x, nUnits);
        if (bWrap && x + w > nWidth && i > nStart && !IsSpace(m_text[i]))
        {
            nNext = nBreak != std::wstring::npos ? nBreak : i;
            return true;
        }
        x += w;
        i += nUnits;
        if (IsSpace(m_text[i - 1]))
            nBreak = i;
    }
    return false;
}

void CConsoleText::WrapFrom(size_t nRow)
{
    m_rows.resize(nRow + 1);
    size_t nNext = 0;
    while (NextRowStart(m_rows.back(), nNext))
        m_rows.push_back(nNext);
}

// ---- Font ----------------------------------------------------------------------------

void CConsoleText::MeasureFont()
{
    for (auto& page : m_widths)
        page.reset();
    m_pairWidths.clear();
    TEXTMETRICW tm = {};
    GetTextMetricsW(CMeasureDC(m_hWnd, m_hFont), &tm);
    m_nLineHeight = std::max<int>(1, tm.tmHeight);
    m_nTabWidth = std::max<int>(1, TAB_CHARS * std::max<int>(1, tm.tmAveCharWidth));
    int nMargin = std::max<int>(1, tm.tmAveCharWidth / 4);
    m_nMarginLeft = nMargin;
    m_nMarginRight = nMargin;
}

CWidthPage& CConsoleText::Page(wchar_t c)
{
    std::unique_ptr<CWidthPage>& page = m_widths[c >> 8];
    if (!page)
    {
        page.reset(new CWidthPage());
        CMeasureDC hdc(m_hWnd, m_hFont);
        UINT nFirst = static_cast<UINT>(c & 0xFF00);
        if (!GetCharWidth32W(hdc, nFirst, nFirst + 255, page->nWidth))
        {
            SIZE size = {};
            GetTextExtentPoint32W(hdc, L"x", 1, &size);
            std::fill(std::begin(page->nWidth), std::end(page->nWidth), size.cx);
        }
        wchar_t chars[256];
        WORD glyphs[256];
        for (UINT k = 0; k < 256; ++k)
            chars[k] = static_cast<wchar_t>(nFirst + k);
        bool bGlyphs = GetGlyphIndicesW(hdc, chars, 256, glyphs, GGI_MARK_NONEXISTING_GLYPHS) == 256;
        for (UINT k = 0; k < 256; ++k)
        {
            // Control characters and lone surrogates are drawn as the font draws them.
            bool bShaped = bGlyphs && glyphs[k] == 0xFFFF && chars[k] >= 0x20 &&
                           !IS_HIGH_SURROGATE(chars[k]) && !IS_LOW_SURROGATE(chars[k]);
            page->bShaped[k] = bShaped;
            if (bShaped)
                page->nWidth[k] = -1;
        }
    }
    return *page;
}

int CConsoleText::CharWidth(wchar_t c)
{
    CWidthPage& page = Page(c);
    int& nWidth = page.nWidth[c & 0xFF];
    if (nWidth < 0)
        nWidth = CShaper::Get().Width(CMeasureDC(m_hWnd, m_hFont), &c, 1);
    return nWidth;
}

bool CConsoleText::IsShaped(size_t i)
{
    wchar_t c = m_text[i];
    if (IS_HIGH_SURROGATE(c) && i + 1 < m_text.size() && IS_LOW_SURROGATE(m_text[i + 1]))
        return true;
    return Page(c).bShaped[c & 0xFF];
}

int CConsoleText::PairWidth(wchar_t hi, wchar_t lo)
{
    unsigned nKey = (static_cast<unsigned>(hi) << 16) | lo;
    auto it = m_pairWidths.find(nKey);
    if (it != m_pairWidths.end())
        return it->second;
    wchar_t pair[2] = { hi, lo };
    int nWidth = CShaper::Get().Width(CMeasureDC(m_hWnd, m_hFont), pair, 2);
    m_pairWidths[nKey] = nWidth;
    return nWidth;
}

// ---- Edits ---------------------------------------------------------------------------

void CConsoleText::Replace(size_t nStart, size_t nEnd, const wchar_t* pText, size_t nCount, bool bCanUndo,
                           bool bHonorLimit, bool bNotify)
{
    nEnd = std::min(nEnd, m_text.size());
    nStart = std::min(nStart, nEnd);
    const size_t nRequested = nCount;
    if (nStart == nEnd && nCount == 0)
        return;
    if (bHonorLimit)
    {
        // Over the limit (which may have been set below what the text holds), the parent is
        // told, and only what fits goes in.
        size_t nKept = m_text.size() - (nEnd - nStart);
        if (nKept + nCount > m_nLimit)
        {
            nCount = m_nLimit > nKept ? std::min<size_t>(nCount, m_nLimit - nKept) : 0;
            Notify(EN_MAXTEXT);
        }
    }
    if (nStart == nEnd && nCount == 0)
    {
        // Refused by the limit: nothing changes, yet the parent hears of the attempt.
        if (bHonorLimit && bNotify && nRequested != 0)
            Notify(EN_CHANGE);
        return;
    }
    KeepUndo(nStart, nEnd, nCount, bCanUndo);

    // Rows before the one ahead of the edit keep their starts: shortening a row's first word
    // can pull it up into the row before, and nothing reaches further back.
    size_t nRow = RowOf(nStart);
    if (nRow > 0)
        --nRow;
    m_text.replace(nStart, nEnd - nStart, pText, nCount);
    WrapFrom(nRow);
    m_bModified = true;

    size_t nTopBefore = m_nTopRow;
    m_nTopRow = std::min(m_nTopRow, MaxTopRow());
    if (m_nTopRow != nTopBefore || nRow < m_nTopRow)
        InvalidateRect(m_hWnd, nullptr, FALSE);
    else
        InvalidateFrom(nRow);
    UpdateScrollBar();
    if (bNotify)
        Notify(EN_CHANGE);
}

void CConsoleText::KeepUndo(size_t nStart, size_t nEnd, size_t nCount, bool bCanUndo)
{
    if (!bCanUndo)
    {
        EmptyUndo();
        return;
    }
    if (nEnd != nStart)
    {
        std::wstring strRemoved(m_text, nStart, nEnd - nStart);
        if (m_nUndoCount == 0 && !m_strUndo.empty() && nStart == m_nUndoAt)
        {
            m_strUndo += strRemoved;                 // Delete, again and again
        }
        else if (m_nUndoCount == 0 && !m_strUndo.empty() && nEnd == m_nUndoAt)
        {
            m_strUndo.insert(0, strRemoved);         // Backspace, again and again
            m_nUndoAt = nStart;
        }
        else
        {
            m_strUndo.swap(strRemoved);
            m_nUndoAt = nStart;
        }
        m_nUndoCount = 0;
    }
    if (nCount != 0)
    {
        if (nStart == m_nUndoAt || (m_nUndoCount != 0 && nStart == m_nUndoAt + m_nUndoCount))
        {
            m_nUndoCount += nCount;                  // typing on, or replacing what was deleted
        }
        else
        {
            m_nUndoAt = nStart;
            m_nUndoCount = nCount;
            m_strUndo.clear();
        }
    }
}

void CConsoleText::EmptyUndo()
{
    // The position stays: an undo with nothing to take back still selects there.
    m_nUndoCount = 0;
    m_strUndo.clear();
}

void CConsoleText::ReplaceSelection(const wchar_t* pText, size_t nCount, bool bCanUndo, bool bHonorLimit)
{
    size_t nStart = SelMin();
    size_t nLengthBefore = m_text.size();
    size_t nRemoved = SelMax() - SelMin();
    Replace(nStart, SelMax(), pText, nCount, bCanUndo, bHonorLimit);
    size_t nInserted = m_text.size() + nRemoved - nLengthBefore;
    m_nAnchor = m_nCaret = nStart + nInserted;
    ScrollCaret();
    UpdateCaret();
}

void CConsoleText::SetSelection(size_t nAnchor, size_t nCaret)
{
    nAnchor = std::min(nAnchor, m_text.size());
    nCaret = std::min(nCaret, m_text.size());
    if (nAnchor == m_nAnchor && nCaret == m_nCaret)
        return;
    size_t nOldMin = SelMin(), nOldMax = SelMax();
    m_nAnchor = nAnchor;
    m_nCaret = nCaret;
    if (nOldMin != nOldMax || nAnchor != nCaret)
    {
        // Repaint the rows whose highlight changed.
        size_t nFrom = std::min(nOldMin, SelMin());
        size_t nRowFrom = RowOf(nFrom);
        size_t nRowTo = RowOf(std::max(nOldMax, SelMax()));
        if (nRowTo + 1 >= m_nTopRow && nRowFrom < m_nTopRow + static_cast<size_t>(VisibleRows()) + 1)
        {
            RECT rc;
            GetClientRect(m_hWnd, &rc);
            int nTop = m_rcFormat.top + (static_cast<int>(nRowFrom) - static_cast<int>(m_nTopRow)) * m_nLineHeight;
            int nBottom = m_rcFormat.top + (static_cast<int>(nRowTo) - static_cast<int>(m_nTopRow) + 1) * m_nLineHeight;
            rc.top = std::max<int>(rc.top, nTop);
            rc.bottom = std::min<int>(rc.bottom, nBottom);
            if (rc.top < rc.bottom)
                InvalidateRect(m_hWnd, &rc, FALSE);
        }
    }
    UpdateCaret();
}

void CConsoleText::SetSel(WPARAM wStart, LPARAM lEnd)
{
    // A start of -1 drops the selection and leaves the caret; other values are taken as
    // unsigned and stop at the end of the text, so -1 as the end means the end.
    UINT nStart = static_cast<UINT>(wStart);
    UINT nEnd = static_cast<UINT>(lEnd);
    if (nStart == static_cast<UINT>(-1))
        SetSelection(m_nCaret, m_nCaret);
    else
        SetSelection(nStart, nEnd);
}

void CConsoleText::Copy()
{
    if (SelMin() == SelMax() || !OpenClipboard(m_hWnd))
        return;
    size_t n = SelMax() - SelMin();
    HGLOBAL hData = GlobalAlloc(GMEM_MOVEABLE, (n + 1) * sizeof(wchar_t));
    if (hData != nullptr)
    {
        wchar_t* p = static_cast<wchar_t*>(GlobalLock(hData));
        if (p != nullptr)
        {
            m_text.copy(p, n, SelMin());
            p[n] = L'\0';
            GlobalUnlock(hData);
            EmptyClipboard();
            if (SetClipboardData(CF_UNICODETEXT, hData) == nullptr)
                GlobalFree(hData);
        }
        else
        {
            GlobalFree(hData);
        }
    }
    CloseClipboard();
}

void CConsoleText::Clear()
{
    if (ReadOnly() || SelMin() == SelMax())
        return;
    ReplaceSelection(L"", 0, true, true);
}

void CConsoleText::Cut()
{
    // Read-only text can still be copied.
    Copy();
    Clear();
}

void CConsoleText::Paste()
{
    if (ReadOnly() || !OpenClipboard(m_hWnd))
        return;
    std::wstring strText;
    HANDLE hData = GetClipboardData(CF_UNICODETEXT);
    if (hData != nullptr)
    {
        const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(hData));
        if (p != nullptr)
        {
            // The clipboard's own size bounds the read, whether or not the text is ended.
            size_t nMax = GlobalSize(hData) / sizeof(wchar_t);
            strText.assign(p, std::find(p, p + nMax, L'\0'));
            GlobalUnlock(hData);
        }
    }
    CloseClipboard();
    if (!strText.empty())
        ReplaceSelection(strText.data(), strText.size(), true, true);
}

bool CConsoleText::Undo()
{
    if (ReadOnly())
        return false;
    // What was deleted goes back in place of what was inserted, and becomes the step the next
    // undo takes back: undo twice is redo. The restored text is selected.
    std::wstring strRestore = m_strUndo;
    size_t nAt = std::min(m_nUndoAt, m_text.size());
    SetSelection(nAt, std::min(nAt + m_nUndoCount, m_text.size()));
    EmptyUndo();
    ReplaceSelection(strRestore.data(), strRestore.size(), true, true);
    SetSelection(m_nUndoAt, std::min(m_nUndoAt + m_nUndoCount, m_text.size()));
    Notify(EN_CHANGE);
    ScrollCaret();
    return true;
}

void CConsoleText::Notify(WORD wCode)
{
    HWND hParent = GetParent(m_hWnd);
    if (hParent != nullptr)
        SendMessageW(hParent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_hWnd), wCode), reinterpret_cast<LPARAM>(m_hWnd));
}

// ---- Positions on screen -------------------------------------------------------------

int CConsoleText::VisibleRows() const
{
    int nHeight = m_rcFormat.bottom - m_rcFormat.top;
    return std::max(1, nHeight / m_nLineHeight);
}

size_t CConsoleText::MaxTopRow() const
{
    size_t nVisible = static_cast<size_t>(VisibleRows());
    return RowCount() > nVisible ? RowCount() - nVisible : 0;
}

int CConsoleText::FormatWidth() const
{
    return m_rcFormat.right - m_rcFormat.left;
}

int CConsoleText::XOf(size_t nRow, size_t nChar)
{
    int x = 0;
    size_t nEnd = std::min(nChar, RowEnd(nRow));
    for (size_t i = RowStart(nRow); i < nEnd;)
    {
        size_t nUnits;
        x += Advance(i, x, nUnits);
        i += nUnits;
    }
    return x;
}

POINT CConsoleText::PosOf(size_t nChar)
{
    size_t nRow = RowOf(std::min(nChar, m_text.size()));
    POINT pt;
    pt.x = m_rcFormat.left + XOf(nRow, nChar);
    pt.y = m_rcFormat.top + (static_cast<int>(nRow) - static_cast<int>(m_nTopRow)) * m_nLineHeight;
    return pt;
}

size_t CConsoleText::CharAtX(size_t nRow, int x)
{
    // The boundary nearest to x, within the row.
    int nLeft = 0;
    size_t nEnd = RowEnd(nRow);
    for (size_t i = RowStart(nRow); i < nEnd;)
    {
        size_t nUnits;
        int w = Advance(i, nLeft, nUnits);
        if (2 * x < 2 * nLeft + w)
            return i;
        nLeft += w;
        i += nUnits;
    }
    return nEnd;
}

size_t CConsoleText::CharAt(int x, int y)
{
    int nRowOffset = y - m_rcFormat.top;
    long long nRow = static_cast<long long>(m_nTopRow) +
        (nRowOffset >= 0 ? nRowOffset / m_nLineHeight : -((m_nLineHeight - 1 - nRowOffset) / m_nLineHeight));
    nRow = std::max<long long>(0, std::min<long long>(nRow, static_cast<long long>(RowCount()) - 1));
    return CharAtX(static_cast<size_t>(nRow), x - m_rcFormat.left);
}

void CConsoleText::ScrollTo(size_t nTopRow)
{
    nTopRow = std::min(nTopRow, MaxTopRow());
    if (nTopRow == m_nTopRow)
        return;
    m_nTopRow = nTopRow;
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateScrollBar();
    UpdateCaret();
    Notify(EN_VSCROLL);
}

void CConsoleText::ScrollCaret()
{
    size_t nRow = RowOf(m_nCaret);
    size_t nVisible = static_cast<size_t>(VisibleRows());
    size_t nTop = m_nTopRow;
    if (nRow < nTop)
        nTop = nRow;
    else if (nRow >= nTop + nVisible)
        nTop = nRow + 1 - nVisible;
    if (nTop != m_nTopRow)
    {
        m_nTopRow = nTop;
        InvalidateRect(m_hWnd, nullptr, FALSE);
        UpdateScrollBar();
    }
    UpdateCaret();
}

void CConsoleText::UpdateScrollBar()
{
    // Setting the scroll bar redraws it at once, which costs more than an append: it is set
    // when the rows are next painted, and a pixel is invalidated so that a paint comes.
    if ((GetWindowLongW(m_hWnd, GWL_STYLE) & WS_VSCROLL) == 0 || m_bScrollBarStale)
        return;
    m_bScrollBarStale = true;
    RECT rc = { 0, 0, 1, 1 };
    InvalidateRect(m_hWnd, &rc, FALSE);
}

void CConsoleText::SetScrollBar()
{
    if (!m_bScrollBarStale)
        return;
    m_bScrollBarStale = false;
    SCROLLINFO si = { sizeof(si) };
    si.fMask = SIF_PAGE | SIF_POS | SIF_RANGE | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = static_cast<int>(std::min<size_t>(RowCount(), INT_MAX) - 1);
    si.nPage = static_cast<UINT>(VisibleRows());
    si.nPos = static_cast<int>(std::min<size_t>(m_nTopRow, INT_MAX));
    SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
}

void CConsoleText::UpdateCaret()
{
    if (!m_bFocus)
        return;
    size_t nRow = RowOf(m_nCaret);
    if (nRow < m_nTopRow || nRow >= m_nTopRow + static_cast<size_t>(VisibleRows()) + 1)
    {
        SetCaretPos(-10000, -10000);
        return;
    }
    POINT pt = PosOf(m_nCaret);
    SetCaretPos(pt.x, pt.y);
}

void CConsoleText::InvalidateFrom(size_t nRow)
{
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    if (nRow > m_nTopRow)
    {
        long long nTop = m_rcFormat.top + static_cast<long long>(nRow - m_nTopRow) * m_nLineHeight;
        if (nTop >= rc.bottom)
            return;
        rc.top = static_cast<int>(nTop);
    }
    InvalidateRect(m_hWnd, &rc, FALSE);
}

void CConsoleText::Layout(bool bRewrap)
{
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    RECT rcNew = { rc.left + m_nMarginLeft, rc.top, std::max(rc.left + m_nMarginLeft, rc.right - m_nMarginRight), rc.bottom };
    bool bWidthChanged = rcNew.right - rcNew.left != FormatWidth();
    // A view that showed the last row goes on showing it at its new size (a pane floated,
    // docked or sized; a font changed): the newest line is what a console is watched for. One
    // the user scrolled up keeps its top row.
    bool bAtEnd = m_nTopRow >= MaxTopRow();
    m_rcFormat = rcNew;
    if (bWidthChanged || bRewrap)
        WrapFrom(0);
    m_nTopRow = bAtEnd ? MaxTopRow() : std::min(m_nTopRow, MaxTopRow());
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateScrollBar();
    UpdateCaret();
}

// ---- Caret keys ----------------------------------------------------------------------

size_t CConsoleText::Forward(size_t i) const
{
    // A line break, like a surrogate pair, is passed over whole.
    if (i >= m_text.size())
        return m_text.size();
    if (size_t nBreak = BreakAt(i))
        return i + nBreak;
    if (IS_HIGH_SURROGATE(m_text[i]) && i + 1 < m_text.size() && IS_LOW_SURROGATE(m_text[i + 1]))
        return i + 2;
    return i + 1;
}

size_t CConsoleText::Backward(size_t i) const
{
    if (i == 0)
        return 0;
    if (size_t nBreak = BreakBefore(i))
        return i - nBreak;
    if (i >= 2 && IS_LOW_SURROGATE(m_text[i - 1]) && IS_HIGH_SURROGATE(m_text[i - 2]))
        return i - 2;
    return i - 1;
}

size_t CConsoleText::WordLeft(size_t i)
{
    // Within the row, to the start of the word before i; from a row's start, to the end of
    // the row before.
    size_t nRow = RowOf(i);
    size_t nStart = RowStart(nRow);
    if (i == nStart)
        return nRow > 0 ? RowEnd(nRow - 1) : 0;
    i = std::min(i, RowEnd(nRow));
    while (i > nStart && iswspace(m_text[i - 1]))
        --i;
    while (i > nStart && !iswspace(m_text[i - 1]))
        --i;
    return i;
}

size_t CConsoleText::WordRight(size_t i)
{
    // Within the row, to the start of the next word or the row's end; from a row's end, to the
    // start of the next row.
    size_t nRow = RowOf(i);
    size_t nEnd = RowEnd(nRow);
    if (i >= nEnd)
        return nRow + 1 < RowCount() ? RowStart(nRow + 1) : m_text.size();
    while (i < nEnd && !iswspace(m_text[i]))
        ++i;
    while (i < nEnd && iswspace(m_text[i]))
        ++i;
    return i;
}

void CConsoleText::MoveCaret(size_t nTo, bool bExtend)
{
    SetSelection(bExtend ? m_nAnchor : nTo, nTo);
    ScrollCaret();
}

void CConsoleText::OnKeyDown(UINT vk)
{
    const bool bShift = GetKeyState(VK_SHIFT) < 0;
    const bool bControl = GetKeyState(VK_CONTROL) < 0;
    size_t nRow = RowOf(m_nCaret);
    switch (vk)
    {
    case VK_LEFT:
        MoveCaret(bControl ? WordLeft(m_nCaret) : Backward(m_nCaret), bShift);
        break;
    case VK_RIGHT:
        MoveCaret(bControl ? WordRight(m_nCaret) : Forward(m_nCaret), bShift);
        break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    {
        size_t nStep = (vk == VK_UP || vk == VK_DOWN) ? 1 : static_cast<size_t>(VisibleRows());
        bool bUp = vk == VK_UP || vk == VK_PRIOR;
        size_t nTarget = bUp ? (nRow >= nStep ? nRow - nStep : 0) : std::min(nRow + nStep, RowCount() - 1);
        int x = XOf(nRow, m_nCaret);
        if (vk == VK_PRIOR || vk == VK_NEXT)
        {
            size_t nTop = bUp ? (m_nTopRow >= nStep ? m_nTopRow - nStep : 0) : m_nTopRow + nStep;
            ScrollTo(nTop);
        }
        MoveCaret(CharAtX(nTarget, x), bShift);
        break;
    }
    case VK_HOME:
        MoveCaret(bControl ? 0 : RowStart(nRow), bShift);
        break;
    case VK_END:
        MoveCaret(bControl ? m_text.size() : RowEnd(nRow), bShift);
        break;
    case VK_DELETE:
        if (ReadOnly() || (bShift && bControl))
            break;
        if (SelMin() != SelMax())
        {
            if (bShift)
                Cut();
            else
                Clear();
        }
        else if (bShift)
        {
            SetSelection(m_nCaret, Backward(m_nCaret));
            Clear();
        }
        else if (bControl)
        {
            SetSelection(m_nCaret, RowEnd(nRow));
            Clear();
        }
        else
        {
            SetSelection(m_nCaret, Forward(m_nCaret));
            Clear();
        }
        break;
    case VK_INSERT:
        if (bControl && !bShift)
            Copy();
        else if (bShift && !bControl)
            Paste();
        break;
    case 'A':
        if (bControl && !bShift)
        {
            SetSelection(0, m_text.size());
            ScrollCaret();
        }
        break;
    default:
        break;
    }
}

void CConsoleText::OnChar(wchar_t c)
{
    // What a plain edit control does with typed characters; the console itself never passes
    // them on.
    switch (c)
    {
    case 3:
        Copy();
        return;
    case 22:
        Paste();
        return;
    case 24:
        Cut();
        return;
    case 26:
        Undo();
        return;
    default:
        break;
    }
    if (ReadOnly())
    {
        // Enter in read-only text goes to the start of the next row.
        if (c == L'\r')
        {
            MoveCaret(RowStart(RowOf(m_nCaret)), false);
            OnKeyDown(VK_DOWN);
        }
        return;
    }
    if (c == 8)
    {
        if (SelMin() == SelMax())
            SetSelection(m_nCaret, Backward(m_nCaret));
        Clear();
    }
    else if (c == L'\r')
    {
        ReplaceSelection(L"\r\n", 2, true, true);
    }
    else if (c == L'\t' || c >= L' ')
    {
        ReplaceSelection(&c, 1, true, true);
    }
}

// ---- Mouse and menu -------------------------------------------------------------------

void CConsoleText::OnButtonDown(LPARAM lParam, WPARAM wParam)
{
    SetFocus(m_hWnd);
    SetCapture(m_hWnd);
    m_bTracking = true;
    size_t nChar = CharAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    bool bExtend = (wParam & MK_SHIFT) != 0;
    SetSelection(bExtend ? m_nAnchor : nChar, nChar);
    ScrollCaret();
    SetTimer(m_hWnd, DRAG_TIMER_ID, DRAG_TIMER_MS, nullptr);
}

void CConsoleText::OnMouseMove(LPARAM lParam)
{
    if (!m_bTracking)
        return;
    int y = GET_Y_LPARAM(lParam);
    size_t nChar = CharAt(GET_X_LPARAM(lParam), y);
    SetSelection(m_nAnchor, nChar);
    ScrollCaret();
}

void CConsoleText::OnDoubleClick(LPARAM lParam)
{
    // The word under the pointer, or the run of spaces.
    size_t nChar = CharAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    size_t nRow = RowOf(nChar);
    size_t nStart = nChar, nEnd = nChar;
    size_t nRowStart = RowStart(nRow), nRowEnd = RowEnd(nRow);
    if (nChar < nRowEnd)
    {
        bool bSpace = iswspace(m_text[nChar]) != 0;
        while (nStart > nRowStart && (iswspace(m_text[nStart - 1]) != 0) == bSpace)
            --nStart;
        while (nEnd < nRowEnd && (iswspace(m_text[nEnd]) != 0) == bSpace)
            ++nEnd;
    }
    SetSelection(nStart, nEnd);
    ScrollCaret();
}

void CConsoleText::OnContextMenu(LPARAM lParam)
{
    if (GetFocus() != m_hWnd)
        SetFocus(m_hWnd);
    POINT pt = { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
    if (lParam == -1)
    {
        // From the keyboard: beside the caret.
        pt = PosOf(m_nCaret);
        ClientToScreen(m_hWnd, &pt);
    }
    HMENU hMenu = CreatePopupMenu();
    if (hMenu == nullptr)
        return;
    bool bReadOnly = ReadOnly();
    bool bSelection = SelMin() != SelMax();
    bool bPaste = IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT);
    bool bAll = SelMin() == 0 && SelMax() == m_text.size();
    auto flags = [](bool bOn) { return static_cast<UINT>(MF_STRING | (bOn ? MF_ENABLED : MF_GRAYED)); };
    AppendMenuW(hMenu, flags(CanUndo() && !bReadOnly), CMD_UNDO, L"&Undo");
    AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(hMenu, flags(bSelection && !bReadOnly), CMD_CUT, L"Cu&t");
    AppendMenuW(hMenu, flags(bSelection), CMD_COPY, L"&Copy");
    AppendMenuW(hMenu, flags(bPaste && !bReadOnly), CMD_PASTE, L"&Paste");
    AppendMenuW(hMenu, flags(bSelection && !bReadOnly), CMD_DELETE, L"&Delete");
    AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(hMenu, flags(!m_text.empty() && !bAll), CMD_SELECT_ALL, L"Select &All");
    int nCommand = TrackPopupMenu(hMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                  pt.x, pt.y, 0, m_hWnd, nullptr);
    DestroyMenu(hMenu);
    switch (nCommand)
    {
    case CMD_UNDO: Undo(); break;
    case CMD_CUT: Cut(); break;
    case CMD_COPY: Copy(); break;
    case CMD_PASTE: Paste(); break;
    case CMD_DELETE: Clear(); break;
    case CMD_SELECT_ALL: SetSelection(0, m_text.size()); break;
    default: break;
    }
}

int CConsoleText::Scroll(UINT nCode, bool bTrack)
{
    SetScrollBar();
    size_t nBefore = m_nTopRow;
    size_t nPage = static_cast<size_t>(VisibleRows());
    switch (nCode)
    {
    case SB_LINEUP: ScrollTo(m_nTopRow > 0 ? m_nTopRow - 1 : 0); break;
    case SB_LINEDOWN: ScrollTo(m_nTopRow + 1); break;
    case SB_PAGEUP: ScrollTo(m_nTopRow > nPage ? m_nTopRow - nPage : 0); break;
    case SB_PAGEDOWN: ScrollTo(m_nTopRow + nPage); break;
    case SB_TOP: ScrollTo(0); break;
    case SB_BOTTOM: ScrollTo(RowCount()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        if (bTrack)
        {
            SCROLLINFO si = { sizeof(si) };
            si.fMask = SIF_TRACKPOS;
            if (GetScrollInfo(m_hWnd, SB_VERT, &si))
                ScrollTo(static_cast<size_t>(std::max(0, si.nTrackPos)));
        }
        break;
    default:
        break;
    }
    return static_cast<int>(m_nTopRow) - static_cast<int>(nBefore);
}

// ---- Painting ------------------------------------------------------------------------

void CConsoleText::PaintRow(HDC hdc, size_t nRow, int y, size_t nSelMin, size_t nSelMax, COLORREF crText,
                            COLORREF crBack)
{
    // Runs of text with their own advances, so the glyphs stand exactly where the caret and
    // the wrapping put them; tabs are gaps, shaped characters are drawn one by one, the
    // selection is a run of its own.
    size_t nEnd = RowEnd(nRow);
    int x = 0;
    std::wstring run;
    std::vector<int> dx;
    int nRunX = 0;
    bool bRunSelected = false;
    auto flush = [&]() {
        if (run.empty())
            return;
        RECT rc = { m_rcFormat.left + nRunX, y, m_rcFormat.left + x, y + m_nLineHeight };
        SetTextColor(hdc, bRunSelected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : crText);
        SetBkColor(hdc, bRunSelected ? GetSysColor(COLOR_HIGHLIGHT) : crBack);
        ExtTextOutW(hdc, rc.left, y, ETO_OPAQUE | ETO_CLIPPED, &rc, run.data(), static_cast<UINT>(run.size()), dx.data());
        run.clear();
        dx.clear();
    };
    for (size_t i = RowStart(nRow); i < nEnd;)
    {
        size_t nUnits;
        int w = Advance(i, x, nUnits);
        bool bSelected = i >= nSelMin && i < nSelMax;
        bool bAlone = m_text[i] == L'\t' || IsShaped(i);
        if (bSelected != bRunSelected || bAlone)
        {
            flush();
            nRunX = x;
            bRunSelected = bSelected;
        }
        if (bAlone)
        {
            RECT rc = { m_rcFormat.left + x, y, m_rcFormat.left + x + w, y + m_nLineHeight };
            if (bSelected)
            {
                SetBkColor(hdc, GetSysColor(COLOR_HIGHLIGHT));
                ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
            }
            if (m_text[i] != L'\t')
            {
                SetTextColor(hdc, bSelected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : crText);
                SetBkMode(hdc, TRANSPARENT);
                CShaper::Get().Draw(hdc, m_text.data() + i, static_cast<int>(nUnits), rc.left, y, rc);
                SetBkMode(hdc, OPAQUE);
            }
            x += w;
            nRunX = x;
            i += nUnits;
            continue;
        }
        run += m_text[i];
        dx.push_back(w);
        x += w;
        i += nUnits;
    }
    flush();
    // A selected line break shows as a narrow highlight after the row's text.
    if (nEnd < m_text.size() && nEnd >= nSelMin && nEnd < nSelMax && HardBreakAt(nEnd))
    {
        RECT rc = { m_rcFormat.left + x, y, m_rcFormat.left + x + std::max(2, m_nTabWidth / TAB_CHARS / 2), y + m_nLineHeight };
        SetBkColor(hdc, GetSysColor(COLOR_HIGHLIGHT));
        ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    }
}

void CConsoleText::Paint(HDC hdcTarget, const RECT& rcPaint)
{
    RECT rcClient;
    GetClientRect(m_hWnd, &rcClient);
    int cx = rcClient.right - rcClient.left, cy = rcClient.bottom - rcClient.top;
    if (cx <= 0 || cy <= 0)
        return;
    // Drawn off screen and put up at once: a flood repaints the rows in view many times a
    // second, and the user should see whole frames.
    HDC hdc = CreateCompatibleDC(hdcTarget);
    HBITMAP hBitmap = CreateCompatibleBitmap(hdcTarget, cx, cy);
    if (hdc == nullptr || hBitmap == nullptr)
    {
        if (hBitmap != nullptr)
            DeleteObject(hBitmap);
        if (hdc != nullptr)
            DeleteDC(hdc);
        hdc = hdcTarget;
        hBitmap = nullptr;
    }
    HGDIOBJ hOldBitmap = hBitmap != nullptr ? SelectObject(hdc, hBitmap) : nullptr;
    HGDIOBJ hOldFont = SelectObject(hdc, m_hFont ? m_hFont : GetStockObject(SYSTEM_FONT));

    // The parent chooses the colours, as it does for an edit control.
    bool bStatic = ReadOnly() || !IsWindowEnabled(m_hWnd);
    SetTextColor(hdc, GetSysColor(bStatic && !IsWindowEnabled(m_hWnd) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    SetBkColor(hdc, GetSysColor(bStatic ? COLOR_3DFACE : COLOR_WINDOW));
    HBRUSH hBrush = nullptr;
    HWND hParent = GetParent(m_hWnd);
    if (hParent != nullptr)
        hBrush = reinterpret_cast<HBRUSH>(SendMessageW(hParent, bStatic ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                       reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(m_hWnd)));
    if (hBrush == nullptr)
        hBrush = GetSysColorBrush(bStatic ? COLOR_3DFACE : COLOR_WINDOW);
    COLORREF crText = GetTextColor(hdc);
    COLORREF crBack = GetBkColor(hdc);
    FillRect(hdc, &rcClient, hBrush);
    SetBkMode(hdc, OPAQUE);

    bool bShowSelection = m_bFocus || (GetWindowLongW(m_hWnd, GWL_STYLE) & ES_NOHIDESEL) != 0;
    size_t nSelMin = bShowSelection ? SelMin() : 0, nSelMax = bShowSelection ? SelMax() : 0;
    size_t nLast = std::min(RowCount(), m_nTopRow + static_cast<size_t>(VisibleRows()) + 1);
    for (size_t r = m_nTopRow; r < nLast; ++r)
    {
        int y = m_rcFormat.top + static_cast<int>(r - m_nTopRow) * m_nLineHeight;
        if (y >= rcPaint.bottom)
            break;
        if (y + m_nLineHeight <= rcPaint.top)
            continue;
        PaintRow(hdc, r, y, nSelMin, nSelMax, crText, crBack);
    }

    SelectObject(hdc, hOldFont);
    if (hBitmap != nullptr)
    {
        BitBlt(hdcTarget, rcPaint.left, rcPaint.top, rcPaint.right - rcPaint.left, rcPaint.bottom - rcPaint.top, hdc,
               rcPaint.left, rcPaint.top, SRCCOPY);
        SelectObject(hdc, hOldBitmap);
        DeleteObject(hBitmap);
        DeleteDC(hdc);
    }
}

// ---- Messages ------------------------------------------------------------------------

LRESULT CConsoleText::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CREATE:
    {
        const CREATESTRUCTW* pcs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        MeasureFont();
        Layout();
        if (pcs->lpszName != nullptr && !IS_INTRESOURCE(pcs->lpszName) && pcs->lpszName[0] != L'\0')
            Replace(0, 0, pcs->lpszName, wcslen(pcs->lpszName), false, false);
        m_bModified = false;
        return 0;
    }
    case WM_SIZE:
        Layout();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    {
        SetScrollBar();
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(m_hWnd, &ps);
        if (hdc != nullptr)
            Paint(hdc, ps.rcPaint);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
    {
        RECT rc;
        GetClientRect(m_hWnd, &rc);
        Paint(reinterpret_cast<HDC>(wParam), rc);
        return 0;
    }
    case WM_SETFONT:
        m_hFont = reinterpret_cast<HFONT>(wParam);
        MeasureFont();
        Layout(true);    // the margins and every row change with the font
        if (LOWORD(lParam))
            InvalidateRect(m_hWnd, nullptr, FALSE);
        if (m_bFocus)
        {
            DestroyCaret();
            CreateCaret(m_hWnd, nullptr, 1, m_nLineHeight);
            ShowCaret(m_hWnd);
            UpdateCaret();
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_hFont);
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
    case WM_SETFOCUS:
        m_bFocus = true;
        CreateCaret(m_hWnd, nullptr, 1, m_nLineHeight);
        UpdateCaret();
        ShowCaret(m_hWnd);
        if (SelMin() != SelMax())
            InvalidateRect(m_hWnd, nullptr, FALSE);
        Notify(EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        m_bFocus = false;
        DestroyCaret();
        if (SelMin() != SelMax())
            InvalidateRect(m_hWnd, nullptr, FALSE);
        Notify(EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
    case WM_STYLECHANGED:
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return 0;

    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(m_text.size());
    case WM_GETTEXT:
    {
        if (wParam == 0 || lParam == 0)
            return 0;
        size_t n = std::min(m_text.size(), static_cast<size_t>(wParam) - 1);
        wchar_t* p = reinterpret_cast<wchar_t*>(lParam);
        m_text.copy(p, n);
        p[n] = L'\0';
        return static_cast<LRESULT>(n);
    }
    case WM_SETTEXT:
    {
        const wchar_t* p = reinterpret_cast<const wchar_t*>(lParam);
        size_t n = p != nullptr ? wcslen(p) : 0;
        // A multi-line edit control tells its parent nothing of a new text.
        Replace(0, m_text.size(), p != nullptr ? p : L"", n, false, false, false);
        m_nAnchor = m_nCaret = 0;
        m_nTopRow = 0;
        m_bModified = false;
        InvalidateRect(m_hWnd, nullptr, FALSE);
        UpdateScrollBar();
        UpdateCaret();
        return TRUE;
    }

    case EM_GETSEL:
    {
        if (wParam != 0)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelMin());
        if (lParam != 0)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelMax());
        return MAKELONG(SelMin(), SelMax());
    }
    case EM_SETSEL:
        SetSel(wParam, lParam);
        return 1;
    case EM_REPLACESEL:
    {
        const wchar_t* p = reinterpret_cast<const wchar_t*>(lParam);
        if (p == nullptr)
            return 0;
        ReplaceSelection(p, wcslen(p), wParam != 0, true);
        return 0;
    }
    case EM_SCROLLCARET:
        ScrollCaret();
        return 1;
    case EM_LIMITTEXT:
        m_nLimit = wParam != 0 ? static_cast<UINT>(wParam) : ~0u;
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(m_nLimit);
    case WM_CLEAR:
        Clear();
        return 0;
    case WM_CUT:
        Cut();
        return 0;
    case WM_COPY:
        Copy();
        return 0;
    case WM_PASTE:
        Paste();
        return 0;
    case WM_UNDO:
    case EM_UNDO:
        return Undo() ? TRUE : FALSE;
    case EM_CANUNDO:
        return CanUndo() ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
        EmptyUndo();
        return 0;
    case EM_GETMODIFY:
        return m_bModified ? TRUE : FALSE;
    case EM_SETMODIFY:
        m_bModified = wParam != 0;
        return 0;
    case EM_SETREADONLY:
    {
        LONG style = GetWindowLongW(m_hWnd, GWL_STYLE);
        SetWindowLongW(m_hWnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return TRUE;
    }

    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(RowCount());
    case EM_GETFIRSTVISIBLELINE:
        return static_cast<LRESULT>(m_nTopRow);
    case EM_LINEINDEX:
    {
        // Any negative line is the caret's.
        size_t nRow = static_cast<INT>(wParam) < 0 ? RowOf(m_nCaret) : static_cast<size_t>(wParam);
        return nRow < RowCount() ? static_cast<LRESULT>(RowStart(nRow)) : -1;
    }
    case EM_LINEFROMCHAR:
    {
        size_t nChar = static_cast<INT>(wParam) == -1 ? SelMin() : static_cast<size_t>(wParam);
        return static_cast<LRESULT>(RowOf(std::min(nChar, m_text.size())));
    }
    case EM_LINELENGTH:
    {
        if (static_cast<INT>(wParam) == -1)
        {
            // The characters of the selection's lines that are not selected.
            // Counted as an edit control counts: a caret between a CR and its LF gives -1.
            size_t nFirst = RowOf(m_nAnchor), nLast = RowOf(m_nCaret);
            long long n = static_cast<long long>(m_nAnchor - RowStart(nFirst)) +
                          static_cast<long long>(RowEnd(nLast)) - static_cast<long long>(m_nCaret);
            return static_cast<LRESULT>(n);
        }
        // Past the end: the last row.
        size_t nChar = std::min(static_cast<size_t>(wParam), m_text.size());
        size_t nRow = RowOf(nChar);
        return static_cast<LRESULT>(RowEnd(nRow) - RowStart(nRow));
    }
    case EM_GETLINE:
    {
        size_t nRow = static_cast<size_t>(wParam);
        wchar_t* p = reinterpret_cast<wchar_t*>(lParam);
        if (p == nullptr || nRow >= RowCount())
            return 0;
        size_t nMax = *reinterpret_cast<WORD*>(p);
        size_t n = std::min(nMax, RowEnd(nRow) - RowStart(nRow));
        m_text.copy(p, n, RowStart(nRow));
        // Ended where there is room, as the edit control does, though callers must not rely on it.
        if (n < nMax)
            p[n] = L'\0';
        return static_cast<LRESULT>(n);
    }
    case EM_LINESCROLL:
    {
        long long nTop = static_cast<long long>(m_nTopRow) + static_cast<int>(lParam);
        ScrollTo(static_cast<size_t>(std::max<long long>(0, nTop)));
        return TRUE;
    }
    case EM_SCROLL:
    {
        int nMoved = Scroll(static_cast<UINT>(wParam), false);
        return MAKELONG(static_cast<WORD>(static_cast<short>(nMoved)), TRUE);
    }
    case EM_POSFROMCHAR:
    {
        if (wParam > m_text.size())
            return -1;
        POINT pt = PosOf(static_cast<size_t>(wParam));
        return MAKELONG(static_cast<short>(pt.x), static_cast<short>(pt.y));
    }
    case EM_CHARFROMPOS:
    {
        size_t nChar = CharAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return MAKELONG(static_cast<WORD>(nChar), static_cast<WORD>(RowOf(nChar)));
    }
    case EM_GETRECT:
        if (lParam != 0)
            *reinterpret_cast<RECT*>(lParam) = m_rcFormat;
        return 0;
    case EM_SETMARGINS:
        if (wParam & EC_LEFTMARGIN)
            m_nMarginLeft = LOWORD(lParam) == EC_USEFONTINFO ? m_nMarginLeft : LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN)
            m_nMarginRight = HIWORD(lParam) == EC_USEFONTINFO ? m_nMarginRight : HIWORD(lParam);
        Layout(true);
        return 0;
    case EM_GETMARGINS:
        return MAKELONG(m_nMarginLeft, m_nMarginRight);

    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        OnChar(static_cast<wchar_t>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnButtonDown(lParam, wParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        OnDoubleClick(lParam);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(lParam);
        return 0;
    case WM_LBUTTONUP:
        if (m_bTracking)
        {
            m_bTracking = false;
            KillTimer(m_hWnd, DRAG_TIMER_ID);
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (m_bTracking && reinterpret_cast<HWND>(lParam) != m_hWnd)
        {
            m_bTracking = false;
            KillTimer(m_hWnd, DRAG_TIMER_ID);
        }
        return 0;
    case WM_TIMER:
        if (wParam == DRAG_TIMER_ID && m_bTracking)
        {
            // Held above or below the rows: keep selecting into the text out of view.
            POINT pt;
            GetCursorPos(&pt);
            ScreenToClient(m_hWnd, &pt);
            if (pt.y < m_rcFormat.top && m_nTopRow > 0)
                ScrollTo(m_nTopRow - 1);
            else if (pt.y >= m_rcFormat.bottom)
                ScrollTo(m_nTopRow + 1);
            else
                return 0;
            SetSelection(m_nAnchor, CharAt(pt.x, std::max<int>(m_rcFormat.top, std::min<int>(pt.y, m_rcFormat.bottom - 1))));
            UpdateCaret();
            return 0;
        }
        break;
    case WM_CONTEXTMENU:
        OnContextMenu(lParam);
        return 0;
    case WM_VSCROLL:
        Scroll(LOWORD(wParam), true);
        return 0;
    case WM_MOUSEWHEEL:
    {
        UINT nLines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &nLines, 0);
        if (nLines == WHEEL_PAGESCROLL)
            nLines = static_cast<UINT>(VisibleRows());
        m_nWheel += GET_WHEEL_DELTA_WPARAM(wParam);
        int nSteps = m_nWheel / WHEEL_DELTA;
        m_nWheel -= nSteps * WHEEL_DELTA;
        long long nTop = static_cast<long long>(m_nTopRow) - static_cast<long long>(nSteps) * nLines;
        ScrollTo(static_cast<size_t>(std::max<long long>(0, nTop)));
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK ConsoleTextProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CConsoleText* pText = reinterpret_cast<CConsoleText*>(GetWindowLongPtrW(hWnd, 0));
    if (message == WM_NCCREATE)
    {
        pText = new (std::nothrow) CConsoleText(hWnd);
        if (pText == nullptr)
            return FALSE;
        SetWindowLongPtrW(hWnd, 0, reinterpret_cast<LONG_PTR>(pText));
    }
    if (pText == nullptr)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    if (message == WM_NCDESTROY)
    {
        SetWindowLongPtrW(hWnd, 0, 0);
        delete pText;
        return DefWindowProcW(hWnd, message, wParam, lParam);
    }
    return pText->Handle(message, wParam, lParam);
}
}

BOOL RegisterConsoleTextClass(HINSTANCE hInstance)
{
    WNDCLASSW wc = {};
    if (GetClassInfoW(hInstance, CONSOLE_TEXT_CLASS, &wc))
        return TRUE;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ConsoleTextProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.lpszClassName = CONSOLE_TEXT_CLASS;
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
