/*
 * Makes a window class that answers edit-control messages over text laid out in wrapped rows. The
 * window procedure keeps one object per window and passes it each message, which a table maps to a
 * handler. Handlers change the text model, the selection or the top row, then invalidate what is
 * out of date; drawing waits for the next paint. Screen positions are worked out from the format
 * rectangle, the top row and the font's metrics, so a change of size, font or margins has to go
 * through Layout before a position is asked for.
 */
#include "ConsoleTextControl.h"
#include "ConsoleTextWindow.h"

#include <windowsx.h>

#include <climits>
#include <new>

namespace
{
const UINT_PTR DRAG_TIMER_ID = 1;   // scrolls while a drag selection is held outside
}

// ---- The message map -----------------------------------------------------------------

const CConsoleText::CMessageEntry CConsoleText::MESSAGE_MAP[] = {
    { WM_CREATE, &CConsoleText::OnCreate },
    { WM_SIZE, &CConsoleText::OnSize },
    { WM_ERASEBKGND, &CConsoleText::OnEraseBkgnd },
    { WM_PAINT, &CConsoleText::OnPaint },
    { WM_PRINTCLIENT, &CConsoleText::OnPrintClient },
    { WM_SETFONT, &CConsoleText::OnSetFont },
    { WM_GETFONT, &CConsoleText::OnGetFont },
    { WM_GETDLGCODE, &CConsoleText::OnGetDlgCode },
    { WM_SETFOCUS, &CConsoleText::OnSetFocus },
    { WM_KILLFOCUS, &CConsoleText::OnKillFocus },
    { WM_ENABLE, &CConsoleText::OnRestyled },
    { WM_STYLECHANGED, &CConsoleText::OnRestyled },

    { WM_GETTEXTLENGTH, &CConsoleText::OnGetTextLength },
    { WM_GETTEXT, &CConsoleText::OnGetText },
    { WM_SETTEXT, &CConsoleText::OnSetText },
    { EM_GETSEL, &CConsoleText::OnGetSel },
    { EM_SETSEL, &CConsoleText::OnSetSel },
    { EM_REPLACESEL, &CConsoleText::OnReplaceSel },
    { EM_SCROLLCARET, &CConsoleText::OnScrollCaret },
    { EM_LIMITTEXT, &CConsoleText::OnLimitText },
    { EM_GETLIMITTEXT, &CConsoleText::OnGetLimitText },
    { WM_CLEAR, &CConsoleText::OnEditCommand<&CConsoleText::Clear> },
    { WM_CUT, &CConsoleText::OnEditCommand<&CConsoleText::Cut> },
    { WM_COPY, &CConsoleText::OnEditCommand<&CConsoleText::Copy> },
    { WM_PASTE, &CConsoleText::OnEditCommand<&CConsoleText::Paste> },
    { WM_UNDO, &CConsoleText::OnUndo },
    { EM_UNDO, &CConsoleText::OnUndo },
    { EM_CANUNDO, &CConsoleText::OnCanUndo },
    { EM_EMPTYUNDOBUFFER, &CConsoleText::OnEmptyUndoBuffer },
    { EM_GETMODIFY, &CConsoleText::OnGetModify },
    { EM_SETMODIFY, &CConsoleText::OnSetModify },
    { EM_SETREADONLY, &CConsoleText::OnSetReadOnly },

    { EM_GETLINECOUNT, &CConsoleText::OnGetLineCount },
    { EM_GETFIRSTVISIBLELINE, &CConsoleText::OnGetFirstVisibleLine },
    { EM_LINEINDEX, &CConsoleText::OnLineIndex },
    { EM_LINEFROMCHAR, &CConsoleText::OnLineFromChar },
    { EM_LINELENGTH, &CConsoleText::OnLineLength },
    { EM_GETLINE, &CConsoleText::OnGetLine },
    { EM_LINESCROLL, &CConsoleText::OnLineScroll },
    { EM_SCROLL, &CConsoleText::OnScroll },
    { EM_POSFROMCHAR, &CConsoleText::OnPosFromChar },
    { EM_CHARFROMPOS, &CConsoleText::OnCharFromPos },
    { EM_GETRECT, &CConsoleText::OnGetRect },
    { EM_SETMARGINS, &CConsoleText::OnSetMargins },
    { EM_GETMARGINS, &CConsoleText::OnGetMargins },

    { WM_KEYDOWN, &CConsoleText::OnKeyDown },
    { WM_CHAR, &CConsoleText::OnChar },
    { WM_LBUTTONDOWN, &CConsoleText::OnLButtonDown },
    { WM_LBUTTONDBLCLK, &CConsoleText::OnLButtonDblClk },
    { WM_MOUSEMOVE, &CConsoleText::OnMouseMove },
    { WM_LBUTTONUP, &CConsoleText::OnLButtonUp },
    { WM_CAPTURECHANGED, &CConsoleText::OnCaptureChanged },
    { WM_TIMER, &CConsoleText::OnTimer },
    { WM_CONTEXTMENU, &CConsoleText::OnContextMenu },
    { WM_VSCROLL, &CConsoleText::OnVScroll },
    { WM_MOUSEWHEEL, &CConsoleText::OnMouseWheel },
};

// The first table entry with the message's number wins, and a message without an entry gets the
// system's default handling. A handler's result goes back to the sender unchanged, so each must
// return what the message's contract promises.
LRESULT CConsoleText::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    for (const CMessageEntry& entry : MESSAGE_MAP)
        if (entry.nMessage == message)
            return (this->*entry.pfn)(wParam, lParam);
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// ---- Window ----------------------------------------------------------------------------

LRESULT CConsoleText::OnCreate(WPARAM, LPARAM lParam)
{
    const CREATESTRUCTW* pcs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // Must come before Layout, which takes the margins set here and divides by the font's line
    // height.
    MeasureFont(nullptr);
    Layout();
    // A window name can be a resource ordinal instead of a pointer, and measuring that as a string
    // would read an invalid address.
    if (pcs->lpszName != nullptr && !IS_INTRESOURCE(pcs->lpszName) && pcs->lpszName[0] != L'\0')
        Replace(0, 0, pcs->lpszName, wcslen(pcs->lpszName), false, false);
    m_model.SetModified(false);
    return 0;
}

LRESULT CConsoleText::OnSize(WPARAM, LPARAM)
{
    Layout();
    return 0;
}

LRESULT CConsoleText::OnEraseBkgnd(WPARAM, LPARAM)
{
    // Tells the system the background is done, so nothing is cleared before a paint and the text
    // does not flicker. Paint therefore has to fill the background itself.
    return 1;
}

LRESULT CConsoleText::OnPaint(WPARAM, LPARAM)
{
    // Does the scroll bar work that UpdateScrollBar put off. It comes before BeginPaint so that
    // whatever it invalidates joins this same paint.
    SetScrollBar();
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(m_hWnd, &ps);
    if (hdc != nullptr)
        Paint(hdc, ps.rcPaint);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CConsoleText::OnPrintClient(WPARAM wParam, LPARAM)
{
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    Paint(reinterpret_cast<HDC>(wParam), rc);
    return 0;
}

LRESULT CConsoleText::OnSetFont(WPARAM wParam, LPARAM lParam)
{
    MeasureFont(reinterpret_cast<HFONT>(wParam));
    Layout(true);   // the margins and every row change with the font
    if (LOWORD(lParam))
        InvalidateRect(m_hWnd, nullptr, FALSE);
    // A caret's height is fixed when it is created, so a new line height needs a new caret, which
    // starts hidden. Without the focus this is skipped: the caret is shared by the thread's
    // windows and may be another's.
    if (m_bFocus)
    {
        DestroyCaret();
        CreateCaret(m_hWnd, nullptr, 1, m_metrics.LineHeight());
        ShowCaret(m_hWnd);
        UpdateCaret();
    }
    return 0;
}

LRESULT CConsoleText::OnGetFont(WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>(m_metrics.Font());
}

LRESULT CConsoleText::OnGetDlgCode(WPARAM, LPARAM)
{
    return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
}

LRESULT CConsoleText::OnSetFocus(WPARAM, LPARAM)
{
    // Set before UpdateCaret, which does nothing while this is false.
    m_bFocus = true;
    CreateCaret(m_hWnd, nullptr, 1, m_metrics.LineHeight());
    UpdateCaret();
    ShowCaret(m_hWnd);
    if (SelMin() != SelMax())
        InvalidateRect(m_hWnd, nullptr, FALSE);
    Notify(EN_SETFOCUS);
    return 0;
}

LRESULT CConsoleText::OnKillFocus(WPARAM, LPARAM)
{
    m_bFocus = false;
    DestroyCaret();
    if (SelMin() != SelMax())
        InvalidateRect(m_hWnd, nullptr, FALSE);
    Notify(EN_KILLFOCUS);
    return 0;
}

LRESULT CConsoleText::OnRestyled(WPARAM, LPARAM)
{
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

// ---- Text, selection and undo ------------------------------------------------------------

LRESULT CConsoleText::OnGetTextLength(WPARAM, LPARAM)
{
    return static_cast<LRESULT>(Text().size());
}

LRESULT CConsoleText::OnGetText(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0 || lParam == 0)
        return 0;
    // The caller's count includes the closing zero: a count of 10 copies at most 9 characters. The
    // returned length leaves the zero out.
    size_t n = std::min(Text().size(), static_cast<size_t>(wParam) - 1);
    wchar_t* p = reinterpret_cast<wchar_t*>(lParam);
    Text().copy(p, n);
    p[n] = L'\0';
    return static_cast<LRESULT>(n);
}

LRESULT CConsoleText::OnSetText(WPARAM, LPARAM lParam)
{
    const wchar_t* p = reinterpret_cast<const wchar_t*>(lParam);
    size_t n = p != nullptr ? wcslen(p) : 0;
    // A multi-line edit control tells its parent nothing of a new text.
    Replace(0, Text().size(), p != nullptr ? p : L"", n, false, false, false);
    m_nAnchor = m_nCaret = 0;
    m_nTopRow = 0;
    m_model.SetModified(false);
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateScrollBar();
    UpdateCaret();
    return TRUE;
}

LRESULT CConsoleText::OnGetSel(WPARAM wParam, LPARAM lParam)
{
    if (wParam != 0)
        *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelMin());
    if (lParam != 0)
        *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelMax());
    // Each half carries just the low 16 bits of a position, so for text longer than 65535
    // characters a caller has to read the ends through the two pointers.
    return MAKELONG(SelMin(), SelMax());
}

LRESULT CConsoleText::OnSetSel(WPARAM wParam, LPARAM lParam)
{
    SetSel(wParam, lParam);
    return 1;
}

LRESULT CConsoleText::OnReplaceSel(WPARAM wParam, LPARAM lParam)
{
    const wchar_t* p = reinterpret_cast<const wchar_t*>(lParam);
    if (p != nullptr)
        ReplaceSelection(p, wcslen(p), wParam != 0, true);
    return 0;
}

LRESULT CConsoleText::OnScrollCaret(WPARAM, LPARAM)
{
    ScrollCaret();
    return 1;
}

LRESULT CConsoleText::OnLimitText(WPARAM wParam, LPARAM)
{
    // Zero asks for the largest limit, which here is the greatest UINT value.
    m_model.SetLimit(wParam != 0 ? static_cast<UINT>(wParam) : ~0u);
    return 0;
}

LRESULT CConsoleText::OnGetLimitText(WPARAM, LPARAM)
{
    return static_cast<LRESULT>(m_model.Limit());
}

LRESULT CConsoleText::OnUndo(WPARAM, LPARAM)
{
    return Undo() ? TRUE : FALSE;
}

LRESULT CConsoleText::OnCanUndo(WPARAM, LPARAM)
{
    return m_model.CanUndo() ? TRUE : FALSE;
}

LRESULT CConsoleText::OnEmptyUndoBuffer(WPARAM, LPARAM)
{
    m_model.EmptyUndo();
    return 0;
}

LRESULT CConsoleText::OnGetModify(WPARAM, LPARAM)
{
    return m_model.Modified() ? TRUE : FALSE;
}

LRESULT CConsoleText::OnSetModify(WPARAM wParam, LPARAM)
{
    m_model.SetModified(wParam != 0);
    return 0;
}

LRESULT CConsoleText::OnSetReadOnly(WPARAM wParam, LPARAM)
{
    LONG style = GetWindowLongW(m_hWnd, GWL_STYLE);
    // The style bit is itself the read-only state, so the other style bits must be kept as they
    // are.
    SetWindowLongW(m_hWnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return TRUE;
}

// ---- Lines and positions -------------------------------------------------------------

LRESULT CConsoleText::OnGetLineCount(WPARAM, LPARAM)
{
    return static_cast<LRESULT>(RowCount());
}

LRESULT CConsoleText::OnGetFirstVisibleLine(WPARAM, LPARAM)
{
    return static_cast<LRESULT>(m_nTopRow);
}

LRESULT CConsoleText::OnLineIndex(WPARAM wParam, LPARAM)
{
    // Any negative line is the caret's.
    size_t nRow = static_cast<INT>(wParam) < 0 ? RowOf(m_nCaret) : static_cast<size_t>(wParam);
    return nRow < RowCount() ? static_cast<LRESULT>(RowStart(nRow)) : -1;
}

LRESULT CConsoleText::OnLineFromChar(WPARAM wParam, LPARAM)
{
    size_t nChar = static_cast<INT>(wParam) == -1 ? SelMin() : static_cast<size_t>(wParam);
    return static_cast<LRESULT>(RowOf(std::min(nChar, Text().size())));
}

LRESULT CConsoleText::OnLineLength(WPARAM wParam, LPARAM)
{
    if (static_cast<INT>(wParam) == -1)
    {
        // The characters of the selection's lines that are not selected.
        // Counted as an edit control counts: a caret between a CR and its LF gives -1.
        size_t nFirst = RowOf(m_nAnchor), nLast = RowOf(m_nCaret);
        // For a row from 100 to 120 with the anchor at 105 and the caret at 110, this gives 5 + 10
        // = 15. The terms are signed because the caret can lie past the row's end.
        long long n = static_cast<long long>(m_nAnchor - RowStart(nFirst)) + static_cast<long long>(RowEnd(nLast)) -
                      static_cast<long long>(m_nCaret);
        return static_cast<LRESULT>(n);
    }
    // Past the end: the last row.
    size_t nChar = std::min(static_cast<size_t>(wParam), Text().size());
    size_t nRow = RowOf(nChar);
    return static_cast<LRESULT>(RowEnd(nRow) - RowStart(nRow));
}

LRESULT CConsoleText::OnGetLine(WPARAM wParam, LPARAM lParam)
{
    size_t nRow = static_cast<size_t>(wParam);
    wchar_t* p = reinterpret_cast<wchar_t*>(lParam);
    if (p == nullptr || nRow >= RowCount())
        return 0;
    // The caller passes the buffer's size in its first WORD, so it has to be read before the copy
    // overwrites it.
    size_t nMax = *reinterpret_cast<WORD*>(p);
    size_t n = std::min(nMax, RowEnd(nRow) - RowStart(nRow));
    Text().copy(p, n, RowStart(nRow));
    // Ended where there is room, as the edit control does, though callers must not rely on it.
    if (n < nMax)
        p[n] = L'\0';
    return static_cast<LRESULT>(n);
}

LRESULT CConsoleText::OnLineScroll(WPARAM, LPARAM lParam)
{
    long long nTop = static_cast<long long>(m_nTopRow) + static_cast<int>(lParam);
    ScrollTo(static_cast<size_t>(std::max<long long>(0, nTop)));
    return TRUE;
}

LRESULT CConsoleText::OnScroll(WPARAM wParam, LPARAM)
{
    int nMoved = Scroll(static_cast<UINT>(wParam), false);
    // The low word is the signed number of rows moved, negative when the view went up.
    return MAKELONG(static_cast<WORD>(static_cast<short>(nMoved)), TRUE);
}

LRESULT CConsoleText::OnPosFromChar(WPARAM wParam, LPARAM)
{
    // A position equal to the length is accepted: it is the place after the last character. The
    // result's halves are signed, so a row above the view gives a negative y.
    if (wParam > Text().size())
        return -1;
    POINT pt = PosOf(static_cast<size_t>(wParam));
    return MAKELONG(static_cast<short>(pt.x), static_cast<short>(pt.y));
}

LRESULT CConsoleText::OnCharFromPos(WPARAM, LPARAM lParam)
{
    size_t nChar = CharAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // Both halves are cut to 16 bits: character 70000 comes back as 4464, and the caller must work
    // out the rest from the line.
    return MAKELONG(static_cast<WORD>(nChar), static_cast<WORD>(RowOf(nChar)));
}

LRESULT CConsoleText::OnGetRect(WPARAM, LPARAM lParam)
{
    if (lParam != 0)
        *reinterpret_cast<RECT*>(lParam) = m_rcFormat;
    return 0;
}

LRESULT CConsoleText::OnSetMargins(WPARAM wParam, LPARAM lParam)
{
    if (wParam & EC_LEFTMARGIN)
        m_nMarginLeft = LOWORD(lParam) == EC_USEFONTINFO ? m_nMarginLeft : LOWORD(lParam);
    if (wParam & EC_RIGHTMARGIN)
        m_nMarginRight = HIWORD(lParam) == EC_USEFONTINFO ? m_nMarginRight : HIWORD(lParam);
    Layout(true);
    return 0;
}

LRESULT CConsoleText::OnGetMargins(WPARAM, LPARAM)
{
    return MAKELONG(m_nMarginLeft, m_nMarginRight);
}

// ---- Keys, mouse and scrolling -------------------------------------------------------------

LRESULT CConsoleText::OnKeyDown(WPARAM wParam, LPARAM)
{
    KeyDown(static_cast<UINT>(wParam));
    return 0;
}

LRESULT CConsoleText::OnChar(WPARAM wParam, LPARAM)
{
    TypeChar(static_cast<wchar_t>(wParam));
    return 0;
}

LRESULT CConsoleText::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    ButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), (wParam & MK_SHIFT) != 0);
    return 0;
}

LRESULT CConsoleText::OnLButtonDblClk(WPARAM, LPARAM lParam)
{
    SelectWordAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return 0;
}

LRESULT CConsoleText::OnMouseMove(WPARAM, LPARAM lParam)
{
    if (m_bTracking)
        DragTo(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return 0;
}

LRESULT CConsoleText::OnLButtonUp(WPARAM, LPARAM)
{
    if (m_bTracking)
        EndTracking(true);
    return 0;
}

LRESULT CConsoleText::OnCaptureChanged(WPARAM, LPARAM lParam)
{
    // The message can also name this window, when it takes a capture it already holds; the drag
    // must go on then.
    if (m_bTracking && reinterpret_cast<HWND>(lParam) != m_hWnd)
        EndTracking(false);
    return 0;
}

LRESULT CConsoleText::OnTimer(WPARAM wParam, LPARAM lParam)
{
    if (wParam != DRAG_TIMER_ID || !m_bTracking)
        return DefWindowProcW(m_hWnd, WM_TIMER, wParam, lParam);
    // Held above or below the rows: keep selecting into the text out of view.
    POINT pt;
    // The pointer is asked for afresh because no mouse message comes while it is held still
    // outside the window.
    GetCursorPos(&pt);
    ScreenToClient(m_hWnd, &pt);
    if (pt.y < m_rcFormat.top && m_nTopRow > 0)
        ScrollTo(m_nTopRow - 1);
    else if (pt.y >= m_rcFormat.bottom)
        ScrollTo(m_nTopRow + 1);
    else
        return 0;
    // Runs after the scroll, so that CharAt counts from the new top row. The y is held inside the
    // rectangle, which makes the selection end on the edge row just brought into view.
    SetSelection(m_nAnchor, CharAt(pt.x, std::max<int>(m_rcFormat.top, std::min<int>(pt.y, m_rcFormat.bottom - 1))));
    UpdateCaret();
    return 0;
}

LRESULT CConsoleText::OnContextMenu(WPARAM, LPARAM lParam)
{
    ShowContextMenu(lParam);
    return 0;
}

LRESULT CConsoleText::OnVScroll(WPARAM wParam, LPARAM)
{
    Scroll(LOWORD(wParam), true);
    return 0;
}

LRESULT CConsoleText::OnMouseWheel(WPARAM wParam, LPARAM)
{
    UINT nLines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &nLines, 0);
    if (nLines == WHEEL_PAGESCROLL)
        nLines = static_cast<UINT>(VisibleRows());
    // Fine-grained wheels send less than a full notch at a time, so the remainder is carried over:
    // 50 and then 80 make 130, which is one step of 120 with 10 kept.
    m_nWheel += GET_WHEEL_DELTA_WPARAM(wParam);
    int nSteps = m_nWheel / WHEEL_DELTA;
    m_nWheel -= nSteps * WHEEL_DELTA;
    long long nTop = static_cast<long long>(m_nTopRow) - static_cast<long long>(nSteps) * nLines;
    ScrollTo(static_cast<size_t>(std::max<long long>(0, nTop)));
    return 0;
}

// ---- Positions on screen -------------------------------------------------------------

int CConsoleText::VisibleRows() const
{
    int nHeight = m_rcFormat.bottom - m_rcFormat.top;
    // Counts whole rows. The floor of one keeps page scrolling moving, and keeps the last row
    // reachable, when the window is shorter than a line.
    return std::max(1, nHeight / m_metrics.LineHeight());
}

size_t CConsoleText::MaxTopRow() const
{
    size_t nVisible = static_cast<size_t>(VisibleRows());
    return RowCount() > nVisible ? RowCount() - nVisible : 0;
}

int CConsoleText::XOf(size_t nRow, size_t nChar)
{
    int x = 0;
    size_t nEnd = std::min(nChar, RowEnd(nRow));
    for (size_t i = RowStart(nRow); i < nEnd;)
    {
        size_t nUnits;
        // Advance gets the x reached so far and reports in nUnits how many characters it covered.
        // That must be at least one, or the loop would not end.
        x += Advance(i, x, nUnits);
        i += nUnits;
    }
    return x;
}

POINT CConsoleText::PosOf(size_t nChar)
{
    size_t nRow = RowOf(std::min(nChar, Text().size()));
    POINT pt;
    pt.x = m_rcFormat.left + XOf(nRow, nChar);
    // Both rows are made signed before subtracting, since a row above the view must give a
    // negative offset and an unsigned difference would wrap.
    pt.y = m_rcFormat.top + (static_cast<int>(nRow) - static_cast<int>(m_nTopRow)) * m_metrics.LineHeight();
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
        // Compares doubled values so that half a width is not rounded. For a character 9 wide
        // starting at 10, the middle is 14.5: x = 14 gives the boundary before it, and x = 15
        // moves on.
        if (2 * x < 2 * nLeft + w)
            return i;
        nLeft += w;
        i += nUnits;
    }
    return nEnd;
}

size_t CConsoleText::CharAt(int x, int y)
{
    const int nLineHeight = m_metrics.LineHeight();
    int nRowOffset = y - m_rcFormat.top;
    // Rounds down on both sides of the top edge, where plain division would round towards zero.
    // With 16-pixel lines, an offset of -1 or -16 is one row up and -17 is two. The row is then
    // clamped to the text, so a point outside still finds a character.
    long long nRow = static_cast<long long>(m_nTopRow) +
                     (nRowOffset >= 0 ? nRowOffset / nLineHeight : -((nLineHeight - 1 - nRowOffset) / nLineHeight));
    nRow = std::max<long long>(0, std::min<long long>(nRow, static_cast<long long>(RowCount()) - 1));
    return CharAtX(static_cast<size_t>(nRow), x - m_rcFormat.left);
}

void CConsoleText::ScrollTo(size_t nTopRow)
{
    // Callers may pass a row past the end, as SB_BOTTOM does with RowCount(). When the clamped row
    // is the present one, nothing is redrawn and the parent is not notified.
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
    // Moves the view no further than needed. With top row 10 and 20 visible rows, a caret on row
    // 35 gives top row 16, which puts the caret on the last whole row.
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
    // Further changes before the next paint return early above, so many appends cost one scroll
    // bar update.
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
    // SIF_DISABLENOSCROLL greys the bar when all rows fit instead of removing it; removal would
    // widen the client area and wrap the text anew.
    si.fMask = SIF_PAGE | SIF_POS | SIF_RANGE | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // The range is inclusive, and the system stops the thumb a page short of its end. With 100
    // rows and 20 visible, nMax is 99 and the furthest position is 80, the same as MaxTopRow().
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
    // The extra row is the one partly shown at the bottom: a height of 100 with 16-pixel lines
    // holds 6 whole rows and 4 pixels of a seventh.
    if (nRow < m_nTopRow || nRow >= m_nTopRow + static_cast<size_t>(VisibleRows()) + 1)
    {
        // The caret is moved out of sight and not hidden, because hide calls add up and each would
        // need its own show call.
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
        // Rows above nRow keep their pixels. With top row 10 and 16-pixel lines, a change from row
        // 12 repaints from 32 pixels below the rectangle's top.
        long long nTop = m_rcFormat.top + static_cast<long long>(nRow - m_nTopRow) * m_metrics.LineHeight();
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
    // The right edge is kept from passing the left: a client width of 20 with margins of 15 gives
    // an empty rectangle, not a negative width.
    RECT rcNew = { rc.left + m_nMarginLeft, rc.top, std::max(rc.left + m_nMarginLeft, rc.right - m_nMarginRight),
                   rc.bottom };
    bool bWidthChanged = rcNew.right - rcNew.left != FormatWidth();
    // A view that showed the last row goes on showing it at its new size (a pane floated,
    // docked or sized; a font changed): the newest line is what a console is watched for. One
    // the user scrolled up keeps its top row.
    bool bAtEnd = m_nTopRow >= MaxTopRow();
    // Assigned after bAtEnd is taken, since MaxTopRow() reads this rectangle and the present rows.
    m_rcFormat = rcNew;
    if (bWidthChanged || bRewrap)
        m_model.WrapFrom(0, FormatWidth(), m_metrics);
    // Worked out again after wrapping, because the row count may have changed and the old top row
    // could lie past the end.
    m_nTopRow = bAtEnd ? MaxTopRow() : std::min(m_nTopRow, MaxTopRow());
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateScrollBar();
    UpdateCaret();
}

void CConsoleText::MeasureFont(HFONT hFont)
{
    m_metrics.SetFont(hFont);
    m_nMarginLeft = m_metrics.FontMargin();
    m_nMarginRight = m_metrics.FontMargin();
}

int CConsoleText::Scroll(UINT nCode, bool bTrack)
{
    // A pending scroll bar update is done first, so that a thumb position is read against the
    // present range.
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
            // The position is asked for because the scroll message carries just 16 bits of it, too
            // few for a row such as 70000.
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

// ---- The class ---------------------------------------------------------------------------

namespace
{
// The object lives from WM_NCCREATE to WM_NCDESTROY, with its pointer in the window's extra bytes.
// Messages that arrive before it exists, such as WM_GETMINMAXINFO, get default handling. If it
// cannot be allocated, returning FALSE makes the window's creation fail.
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
        // Cleared before the delete, so that a message handled later finds no object instead of a
        // dangling pointer.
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
    // Without this style the window would get no WM_LBUTTONDBLCLK, and a double click would not
    // select a word.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ConsoleTextProc;
    // Room for the object's pointer, which ConsoleTextProc keeps at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.lpszClassName = CONSOLE_TEXT_CLASS;
    // Another thread may register the class between the check above and this call; the class is
    // then there to use, so that counts as success.
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
