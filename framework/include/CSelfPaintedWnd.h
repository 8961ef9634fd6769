// CSelfPaintedWnd: the base of the framework's small windows that paint every pixel of their
// client area themselves (the docking markers and preview, an auto-hidden pane's tab, the MDI
// tab strips and the splitters between their groups). Whoever creates one owns it.
#pragma once

#include "CWnd.h"

class FW_API CSelfPaintedWnd : public CWnd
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
