// CConsoleText: one console text window (private to the control's sources). It owns the text
// model and the font's metrics and is the window around them: positions on screen, the
// scroll bar and caret, painting (ConsoleTextPaint.cpp), keys, mouse and clipboard
// (ConsoleTextInput.cpp), and the message map (ConsoleTextControl.cpp). The window procedure
// creates it at WM_NCCREATE and deletes it at WM_NCDESTROY.
#pragma once

#include "ConsoleTextMetrics.h"
#include "ConsoleTextModel.h"

#include <windows.h>

#include <algorithm>

class CConsoleText
{
public:
    explicit CConsoleText(HWND hWnd) : m_hWnd(hWnd), m_metrics(hWnd) {}

    // The message map, then the default procedure.
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    typedef LRESULT (CConsoleText::*PFN_HANDLER)(WPARAM, LPARAM);
    struct CMessageEntry
    {
        UINT nMessage;
        PFN_HANDLER pfn;
    };

private:
    static const CMessageEntry MESSAGE_MAP[];

    // The model's rows, for the window's positions.
    const std::wstring& Text() const { return m_model.Text(); }
    size_t RowCount() const { return m_model.RowCount(); }
    size_t RowStart(size_t r) const { return m_model.RowStart(r); }
    size_t RowEnd(size_t r) const { return m_model.RowEnd(r); }
    size_t RowOf(size_t nChar) const { return m_model.RowOf(nChar); }
    int Advance(size_t i, int x, size_t& nUnits) { return m_metrics.Advance(m_model.Text(), i, x, nUnits); }

    // Edits. Replace is the one place the text changes: it tells the parent, repaints and
    // moves the scroll bar.
    void Replace(size_t nStart, size_t nEnd, const wchar_t* pText, size_t nCount, bool bCanUndo, bool bHonorLimit,
                 bool bNotify = true);
    void ReplaceSelection(const wchar_t* pText, size_t nCount, bool bCanUndo, bool bHonorLimit);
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
    size_t MaxTopRow() const;   // the view never starts below the last page
    int FormatWidth() const { return m_rcFormat.right - m_rcFormat.left; }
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
    void MeasureFont(HFONT hFont);
    int Scroll(UINT nCode, bool bTrack);

    // Keys, mouse and menu.
    void MoveCaret(size_t nTo, bool bExtend);
    void KeyDown(UINT vk);
    void TypeChar(wchar_t c);
    void ButtonDown(int x, int y, bool bExtend);
    void DragTo(int x, int y);
    void SelectWordAt(int x, int y);
    void ShowContextMenu(LPARAM lParam);
    void EndTracking(bool bRelease);

    void Paint(HDC hdc, const RECT& rcPaint);
    void PaintRow(HDC hdc, size_t nRow, int y, size_t nSelMin, size_t nSelMax, COLORREF crText, COLORREF crBack);

    // Handlers of the message map, one per message.
    LRESULT OnCreate(WPARAM, LPARAM lParam);
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnEraseBkgnd(WPARAM, LPARAM);
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnPrintClient(WPARAM wParam, LPARAM);
    LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetFont(WPARAM, LPARAM);
    LRESULT OnGetDlgCode(WPARAM, LPARAM);
    LRESULT OnSetFocus(WPARAM, LPARAM);
    LRESULT OnKillFocus(WPARAM, LPARAM);
    LRESULT OnRestyled(WPARAM, LPARAM);
    LRESULT OnGetTextLength(WPARAM, LPARAM);
    LRESULT OnGetText(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetText(WPARAM, LPARAM lParam);
    LRESULT OnGetSel(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetSel(WPARAM wParam, LPARAM lParam);
    LRESULT OnReplaceSel(WPARAM wParam, LPARAM lParam);
    LRESULT OnScrollCaret(WPARAM, LPARAM);
    LRESULT OnLimitText(WPARAM wParam, LPARAM);
    LRESULT OnGetLimitText(WPARAM, LPARAM);
    // WM_CLEAR, WM_CUT, WM_COPY and WM_PASTE: the edit, and 0.
    template <void (CConsoleText::*pfnEdit)()>
    LRESULT OnEditCommand(WPARAM, LPARAM)
    {
        (this->*pfnEdit)();
        return 0;
    }
    LRESULT OnUndo(WPARAM, LPARAM);
    LRESULT OnCanUndo(WPARAM, LPARAM);
    LRESULT OnEmptyUndoBuffer(WPARAM, LPARAM);
    LRESULT OnGetModify(WPARAM, LPARAM);
    LRESULT OnSetModify(WPARAM wParam, LPARAM);
    LRESULT OnSetReadOnly(WPARAM wParam, LPARAM);
    LRESULT OnGetLineCount(WPARAM, LPARAM);
    LRESULT OnGetFirstVisibleLine(WPARAM, LPARAM);
    LRESULT OnLineIndex(WPARAM wParam, LPARAM);
    LRESULT OnLineFromChar(WPARAM wParam, LPARAM);
    LRESULT OnLineLength(WPARAM wParam, LPARAM);
    LRESULT OnGetLine(WPARAM wParam, LPARAM lParam);
    LRESULT OnLineScroll(WPARAM, LPARAM lParam);
    LRESULT OnScroll(WPARAM wParam, LPARAM);
    LRESULT OnPosFromChar(WPARAM wParam, LPARAM);
    LRESULT OnCharFromPos(WPARAM, LPARAM lParam);
    LRESULT OnGetRect(WPARAM, LPARAM lParam);
    LRESULT OnSetMargins(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetMargins(WPARAM, LPARAM);
    LRESULT OnKeyDown(WPARAM wParam, LPARAM);
    LRESULT OnChar(WPARAM wParam, LPARAM);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDblClk(WPARAM, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM, LPARAM);
    LRESULT OnCaptureChanged(WPARAM, LPARAM lParam);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    LRESULT OnContextMenu(WPARAM, LPARAM lParam);
    LRESULT OnVScroll(WPARAM wParam, LPARAM);
    LRESULT OnMouseWheel(WPARAM wParam, LPARAM);

    HWND m_hWnd;
    CConsoleTextModel m_model;
    CConsoleTextMetrics m_metrics;
    size_t m_nAnchor = 0;
    size_t m_nCaret = 0;
    size_t m_nTopRow = 0;
    bool m_bFocus = false;
    bool m_bTracking = false;
    bool m_bScrollBarStale = false;
    int m_nWheel = 0;
    int m_nMarginLeft = 1;
    int m_nMarginRight = 1;
    RECT m_rcFormat = {};
};
