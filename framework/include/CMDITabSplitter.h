// CMDITabSplitter: the bar between two MDI tab groups; dragging it moves the share of the
// area between the group before it and the one after. The frame owns it.
#pragma once

#include "CWnd.h"

class CMDIFrameWndEx;

class FW_API CMDITabSplitter : public CWnd
{
public:
    BOOL Create(CMDIFrameWndEx* pFrame, int iAfterGroup);
    void SetVertical(BOOL bVertical) { m_bVertical = bVertical; }   // a vertical bar moves left and right
    static int GetWidth() { return 4; }

protected:
    afx_msg void OnPaint();
    afx_msg LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);

private:
    CMDIFrameWndEx* m_pFrame = nullptr;
    int m_iAfterGroup = 0;
    BOOL m_bVertical = TRUE;
    BOOL m_bTracking = FALSE;
    CPoint m_ptLast;          // screen coordinates: the bar moves under the mouse

    DECLARE_MESSAGE_MAP()
};
