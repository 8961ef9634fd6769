// A tab control whose pages are its child windows: it shows the active page and lays it out
// next to a custom-drawn tab strip. The pages belong to whoever created them.
#pragma once

#include "CWnd.h"
#include <vector>

// Sent to the tab control's parent when its close button is clicked: wParam the active tab,
// lParam the tab control's window. A nonzero result means the parent dealt with it; otherwise
// the control hides the page and removes its tab.
extern FW_API const UINT AFX_WM_TABCTRL_CLOSE;

class FW_API CMFCTabCtrl : public CWnd
{
    DECLARE_DYNAMIC(CMFCTabCtrl)
public:
    enum Style
    {
        STYLE_3D = 0,
        STYLE_FLAT = 1,
        STYLE_FLAT_SHARED_HORZ_SCROLL = 2,
        STYLE_3D_SCROLLED = 3,
        STYLE_3D_ONENOTE = 4,
        STYLE_3D_VS2005 = 5,
        STYLE_3D_ROUNDED = 6,
        STYLE_3D_ROUNDED_SCROLL = 7
    };
    enum Location { LOCATION_BOTTOM = 0, LOCATION_TOP = 1 };

    CMFCTabCtrl();
    ~CMFCTabCtrl() override;

    BOOL Create(Style style, const RECT& rect, CWnd* pParentWnd, UINT nID,
                Location location = LOCATION_BOTTOM, BOOL bCloseBtn = FALSE);

    // Adds pTabWnd as the last page, making it a child of the tab control; the first page
    // becomes active.
    void AddTab(CWnd* pTabWnd, LPCWSTR lpszTabLabel, UINT uiImageId = (UINT)-1, BOOL bDetachable = TRUE);
    BOOL RemoveTab(int iTab);
    void RemoveAllTabs();

    int GetTabsNum() const { return static_cast<int>(m_lstTabs.size()); }
    int GetActiveTab() const { return m_iActiveTab; }
    virtual BOOL SetActiveTab(int iTab);
    CWnd* GetTabWnd(int iTab) const;
    CWnd* GetActiveWnd() const { return GetTabWnd(m_iActiveTab); }
    BOOL GetTabLabel(int iTab, CString& strLabel) const;
    CString GetTabLabel(int iTab) const;
    BOOL SetTabLabel(int iTab, const CString& strLabel);
    int GetTabFromPoint(CPoint pt) const;

    Style GetTabStyle() const { return m_style; }
    Location GetLocation() const { return m_location; }
    BOOL HasCloseButton() const { return m_bCloseBtn; }
    // At the strip's far end, when the control was created with it and has a tab; else empty.
    CRect GetCloseButtonRect() const;
    void CloseActiveTab();

    // The strip's height and the rectangles of the page area and of the strip (client coordinates).
    static int GetTabsHeight();
    CRect GetPageRect() const;
    CRect GetTabsRect() const;
    void RecalcLayout();

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg LRESULT OnCaptureChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetItemCount(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetCurSel(WPARAM wParam, LPARAM lParam);
    void Paint(HDC hdc);
    CRect GetTabRect(HDC hdc, int iTab) const;

    struct TabInfo
    {
        CWnd* pWnd;
        CString strLabel;
        UINT uiImageId;
        BOOL bDetachable;
    };
    std::vector<TabInfo> m_lstTabs;
    int m_iActiveTab = -1;
    Style m_style = STYLE_FLAT;
    Location m_location = LOCATION_BOTTOM;
    BOOL m_bCloseBtn = FALSE;
    BOOL m_bClosePressed = FALSE;

    DECLARE_MESSAGE_MAP()
};
