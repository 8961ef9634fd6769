// CSelfPaintedWnd: the base of the framework's small windows that paint every pixel of their
// client area themselves (the docking markers and preview, an auto-hidden pane's tab). Whoever
// creates one owns it; private to dolkfw.dll.
// PaintWholeClient: the WM_PAINT of such a window, also for the exported ones (the MDI tab
// strip, the splitter between tab groups) whose published base stays CWnd.
#pragma once

#include "Framework.h"

// Calls draw(hdc, rc) between BeginPaint and EndPaint, rc the whole client area.
template <class F>
void PaintWholeClient(HWND hWnd, F draw)
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(hWnd, &ps);
    CRect rc;
    ::GetClientRect(hWnd, &rc);
    draw(hdc, rc);
    ::EndPaint(hWnd, &ps);
}

class CSelfPaintedWnd : public CWnd
{
protected:
    // Paints rc, the whole client area, on hdc; called for every WM_PAINT.
    virtual void Draw(HDC hdc, CRect rc) = 0;
    // A one-pixel frame in the look's border colour around rc, filled with clrInside; rc comes
    // back as the inside.
    static void FillFramed(HDC hdc, CRect& rc, COLORREF clrInside);

    afx_msg void OnPaint();
    // Draw covers everything: an erase first would only flicker.
    afx_msg BOOL OnEraseBkgnd(HDC) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};
