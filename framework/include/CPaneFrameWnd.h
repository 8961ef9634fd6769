// CPaneFrameWnd: the resizable tool window a floating CDockablePane lives in, owned by the dock
// site frame so that it stays above it and goes with it. One pane per tool window. The pane
// creates it when it floats and destroys it when it docks; it deletes itself when its window
// goes.
#pragma once

#include "CWnd.h"

class CDockablePane;

class FW_API CPaneFrameWnd : public CWnd
{
public:
    explicit CPaneFrameWnd(CDockablePane* pPane) : m_pPane(pPane) {}
    CDockablePane* GetPane() const { return m_pPane; }

    static const DWORD STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    static const DWORD EX_STYLE = WS_EX_TOOLWINDOW;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    afx_msg void OnClose();
    void PostNcDestroy() override;

    CDockablePane* m_pPane;   // cleared when the pane lets go of this window
    friend class CDockablePane;
    DECLARE_MESSAGE_MAP()
};
