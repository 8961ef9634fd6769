// The console text window's edits and input: the one place the text changes, the
// selection, the clipboard and undo, caret keys, the mouse and the context menu.
#include "ConsoleTextWindow.h"

#include <cwctype>

namespace
{
const UINT_PTR DRAG_TIMER_ID = 1;   // scrolls while a drag selection is held outside
const UINT DRAG_TIMER_MS = 50;

enum MenuCommand { CMD_UNDO = 1, CMD_CUT, CMD_COPY, CMD_PASTE, CMD_DELETE, CMD_SELECT_ALL };
}

// ---- Edits ---------------------------------------------------------------------------

void CConsoleText::Replace(size_t nStart, size_t nEnd, const wchar_t* pText, size_t nCount, bool bCanUndo,
                           bool bHonorLimit, bool bNotify)
{
    CConsoleTextModel::CEdit edit = m_model.Plan(nStart, nEnd, nCount, bHonorLimit);
    if (edit.Empty() && !edit.bOverLimit)
        return;
    if (edit.bOverLimit)
    {
        // Over the limit, the parent is told, and only what fits goes in. It may change the
        // text while it hears of it: the edit is planned again on the text as it is now.
        Notify(EN_MAXTEXT);
        edit = m_model.Plan(nStart, nEnd, nCount, bHonorLimit);
    }
    if (edit.Empty())
    {
        // Refused by the limit: nothing changes, yet the parent hears of the attempt.
        if (bHonorLimit && bNotify && nCount != 0)
            Notify(EN_CHANGE);
        return;
    }
    size_t nRow = m_model.Apply(edit, pText, bCanUndo, FormatWidth(), m_metrics);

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

void CConsoleText::ReplaceSelection(const wchar_t* pText, size_t nCount, bool bCanUndo, bool bHonorLimit)
{
    size_t nStart = SelMin();
    size_t nLengthBefore = Text().size();
    size_t nRemoved = SelMax() - SelMin();
    Replace(nStart, SelMax(), pText, nCount, bCanUndo, bHonorLimit);
    size_t nInserted = Text().size() + nRemoved - nLengthBefore;
    m_nAnchor = m_nCaret = std::min(nStart + nInserted, Text().size());
    ScrollCaret();
    UpdateCaret();
}

void CConsoleText::SetSelection(size_t nAnchor, size_t nCaret)
{
    nAnchor = std::min(nAnchor, Text().size());
    nCaret = std::min(nCaret, Text().size());
    if (nAnchor == m_nAnchor && nCaret == m_nCaret)
        return;
    size_t nOldMin = SelMin(), nOldMax = SelMax();
    m_nAnchor = nAnchor;
    m_nCaret = nCaret;
    if (nOldMin != nOldMax || nAnchor != nCaret)
    {
        // Repaint the rows whose highlight changed.
        const int nLineHeight = m_metrics.LineHeight();
        size_t nFrom = std::min(nOldMin, SelMin());
        size_t nRowFrom = RowOf(nFrom);
        size_t nRowTo = RowOf(std::max(nOldMax, SelMax()));
        if (nRowTo + 1 >= m_nTopRow && nRowFrom < m_nTopRow + static_cast<size_t>(VisibleRows()) + 1)
        {
            RECT rc;
            GetClientRect(m_hWnd, &rc);
            int nTop = m_rcFormat.top + (static_cast<int>(nRowFrom) - static_cast<int>(m_nTopRow)) * nLineHeight;
            int nBottom = m_rcFormat.top + (static_cast<int>(nRowTo) - static_cast<int>(m_nTopRow) + 1) * nLineHeight;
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
            Text().copy(p, n, SelMin());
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
    std::wstring strRestore = m_model.UndoText();
    size_t nAt = std::min(m_model.UndoAt(), Text().size());
    SetSelection(nAt, std::min(nAt + m_model.UndoCount(), Text().size()));
    m_model.EmptyUndo();
    ReplaceSelection(strRestore.data(), strRestore.size(), true, true);
    SetSelection(m_model.UndoAt(), std::min(m_model.UndoAt() + m_model.UndoCount(), Text().size()));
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

// ---- Caret keys ----------------------------------------------------------------------

void CConsoleText::MoveCaret(size_t nTo, bool bExtend)
{
    SetSelection(bExtend ? m_nAnchor : nTo, nTo);
    ScrollCaret();
}

void CConsoleText::KeyDown(UINT vk)
{
    const bool bShift = GetKeyState(VK_SHIFT) < 0;
    const bool bControl = GetKeyState(VK_CONTROL) < 0;
    size_t nRow = RowOf(m_nCaret);
    switch (vk)
    {
    case VK_LEFT:
        MoveCaret(bControl ? m_model.WordLeft(m_nCaret) : m_model.Backward(m_nCaret), bShift);
        break;
    case VK_RIGHT:
        MoveCaret(bControl ? m_model.WordRight(m_nCaret) : m_model.Forward(m_nCaret), bShift);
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
        MoveCaret(bControl ? Text().size() : RowEnd(nRow), bShift);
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
            SetSelection(m_nCaret, m_model.Backward(m_nCaret));
            Clear();
        }
        else if (bControl)
        {
            SetSelection(m_nCaret, RowEnd(nRow));
            Clear();
        }
        else
        {
            SetSelection(m_nCaret, m_model.Forward(m_nCaret));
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
            SetSelection(0, Text().size());
            ScrollCaret();
        }
        break;
    default:
        break;
    }
}

void CConsoleText::TypeChar(wchar_t c)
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
            KeyDown(VK_DOWN);
        }
        return;
    }
    if (c == 8)
    {
        if (SelMin() == SelMax())
            SetSelection(m_nCaret, m_model.Backward(m_nCaret));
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

void CConsoleText::ButtonDown(int x, int y, bool bExtend)
{
    SetFocus(m_hWnd);
    SetCapture(m_hWnd);
    m_bTracking = true;
    size_t nChar = CharAt(x, y);
    SetSelection(bExtend ? m_nAnchor : nChar, nChar);
    ScrollCaret();
    SetTimer(m_hWnd, DRAG_TIMER_ID, DRAG_TIMER_MS, nullptr);
}

void CConsoleText::DragTo(int x, int y)
{
    SetSelection(m_nAnchor, CharAt(x, y));
    ScrollCaret();
}

void CConsoleText::EndTracking(bool bRelease)
{
    m_bTracking = false;
    KillTimer(m_hWnd, DRAG_TIMER_ID);
    if (bRelease)
        ReleaseCapture();
}

void CConsoleText::SelectWordAt(int x, int y)
{
    // The word under the pointer, or the run of spaces.
    const std::wstring& text = Text();
    size_t nChar = CharAt(x, y);
    size_t nRow = RowOf(nChar);
    size_t nStart = nChar, nEnd = nChar;
    size_t nRowStart = RowStart(nRow), nRowEnd = RowEnd(nRow);
    if (nChar < nRowEnd)
    {
        bool bSpace = iswspace(text[nChar]) != 0;
        while (nStart > nRowStart && (iswspace(text[nStart - 1]) != 0) == bSpace)
            --nStart;
        while (nEnd < nRowEnd && (iswspace(text[nEnd]) != 0) == bSpace)
            ++nEnd;
    }
    SetSelection(nStart, nEnd);
    ScrollCaret();
}

void CConsoleText::ShowContextMenu(LPARAM lParam)
{
    if (GetFocus() != m_hWnd)
        SetFocus(m_hWnd);
    POINT pt = { static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) };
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
    bool bAll = SelMin() == 0 && SelMax() == Text().size();
    auto flags = [](bool bOn) { return static_cast<UINT>(MF_STRING | (bOn ? MF_ENABLED : MF_GRAYED)); };
    AppendMenuW(hMenu, flags(m_model.CanUndo() && !bReadOnly), CMD_UNDO, L"&Undo");
    AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(hMenu, flags(bSelection && !bReadOnly), CMD_CUT, L"Cu&t");
    AppendMenuW(hMenu, flags(bSelection), CMD_COPY, L"&Copy");
    AppendMenuW(hMenu, flags(bPaste && !bReadOnly), CMD_PASTE, L"&Paste");
    AppendMenuW(hMenu, flags(bSelection && !bReadOnly), CMD_DELETE, L"&Delete");
    AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(hMenu, flags(!Text().empty() && !bAll), CMD_SELECT_ALL, L"Select &All");
    int nCommand = TrackPopupMenu(hMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, pt.x, pt.y, 0,
                                  m_hWnd, nullptr);
    DestroyMenu(hMenu);
    switch (nCommand)
    {
    case CMD_UNDO: Undo(); break;
    case CMD_CUT: Cut(); break;
    case CMD_COPY: Copy(); break;
    case CMD_PASTE: Paste(); break;
    case CMD_DELETE: Clear(); break;
    case CMD_SELECT_ALL: SetSelection(0, Text().size()); break;
    default: break;
    }
}
