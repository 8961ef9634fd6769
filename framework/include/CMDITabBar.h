// CMDITabBar: the strip of tabs over one tab group of the MDI client. The frame owns it; the
// group's children are the tabs, in the order they joined the group.
#pragma once

#include "AfxHandles.h"
#include "CWnd.h"
#include <vector>

class CMDIChildWnd;
class CMDIFrameWndEx;

// One tab per child frame of its group, the group's active child highlighted, the close
// button and the document menu button as the frame's CMDITabInfo asks. A tab dragged out of the
// strip, or a right click on a tab, offers the frame's tab-group menu; a tab dropped on another
// group's strip joins that group; Esc during the drag cancels it. It answers
// TCM_GETITEMCOUNT, TCM_GETCURSEL, TCM_SETCURSEL, TCM_GETITEMRECT and TCM_GETITEMW like a tab
// control, for tools that inspect it.
class FW_API CMDITabBar : public CWnd
{
public:
    CMDITabBar() = default;

    BOOL Create(CMDIFrameWndEx* pFrame, UINT nID, int iGroup);
    int GetBarHeight() const;
    int GetGroup() const { return m_iGroup; }

    int GetTabCount() const;
    CMDIChildWnd* GetTabFrame(int iTab) const;
    CString GetTabText(int iTab) const;
    int GetActiveTab() const;                  // -1 when the group has no child
    // Geometry in the strip's client coordinates, computed from its current size.
    CRect GetTabRect(int iTab) const;
    CRect GetCloseButtonRect() const;          // empty when there is no close button
    CRect GetDocumentMenuButtonRect() const;   // empty without the document menu

    enum HitPart { HIT_NOTHING, HIT_TAB, HIT_CLOSE, HIT_DOCMENU };
    HitPart HitTest(CPoint pt, int* piTab = nullptr) const;

protected:
    afx_msg void OnPaint();
    afx_msg LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg LRESULT OnMButtonUp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCaptureChanged(WPARAM wParam, LPARAM lParam);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg LRESULT OnGetItemCount(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetCurSel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetCurSel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetItemRect(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetItem(WPARAM wParam, LPARAM lParam);

private:
    struct Layout
    {
        std::vector<CRect> rcTabs;
        CRect rcClose;
        CRect rcDocMenu;
    };
    Layout CalcLayout() const;
    void PaintStrip(HDC hdc);
    void PaintTab(HDC hdc, const Layout& layout, int iTab, int yEdge);
    void PaintGlyphs(HDC hdc, const Layout& layout);
    HFONT GetTabFont(BOOL bBold) const;
    void EndDrag();
    void RestoreFocus();

    CMDIFrameWndEx* m_pFrame = nullptr;
    int m_iGroup = 0;
    mutable CUniqueGdiObject<HFONT> m_fontBold;   // made on first use

    // A press on a tab may become a drag; the tab's child is kept by handle, as the press runs
    // handlers that may close it.
    HWND m_hDragChild = nullptr;
    CPoint m_ptDown;
    BOOL m_bDragging = FALSE;
    BOOL m_bClosePressed = FALSE;
    HWND m_hFocusBefore = nullptr;   // where the focus was when the drag took it

    DECLARE_MESSAGE_MAP()
};
