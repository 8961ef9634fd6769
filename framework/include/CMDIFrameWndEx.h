// The extended MDI main frame: a docking manager for its bars and panes, tabbed MDI (a tab
// strip over the MDI client), the pane context menu and the window-management dialog.
// Its layout and pane state are restored from the application's settings when it loads.
#pragma once

#include "CMDIFrameWnd.h"
#include "CDockingManager.h"
#include <vector>

class CBasePane;
class CMFCToolBar;
class CMDIFrameWndEx;

// How the MDI tab strip looks and what it offers. The defaults are the framework's own.
class FW_API CMDITabInfo
{
public:
    CMDITabInfo();

    int m_style;                       // CMFCTabCtrl::Style
    BOOL m_bActiveTabCloseButton;      // close button on the active tab (else at the right end)
    BOOL m_bTabIcons;
    BOOL m_bAutoColor;
    BOOL m_bDocumentMenu;              // button at the right end listing every document
    BOOL m_bTabCloseButton;            // a close button at all
    BOOL m_bEnableTabSwap;
    BOOL m_bFlatFrame;
    BOOL m_bTabCustomTooltips;
    int m_nTabBorderSize;
    int m_tabLocation;                 // CMFCTabCtrl::Location: 0 bottom, 1 top
};

// The strip of tabs over the MDI client: one tab per child frame in creation order, the
// active child's tab highlighted. Owned by the frame. It answers TCM_GETITEMCOUNT,
// TCM_GETCURSEL and TCM_SETCURSEL like a tab control, for tools that inspect it.
class FW_API CMDITabBar : public CWnd
{
public:
    CMDITabBar() = default;
    ~CMDITabBar() override;

    BOOL Create(CMDIFrameWndEx* pFrame, UINT nID);
    int GetBarHeight() const;

    int GetTabCount() const;
    CMDIChildWnd* GetTabFrame(int iTab) const;
    CString GetTabText(int iTab) const;
    int GetActiveTab() const;                  // -1 when no child is active
    // Geometry in the strip's client coordinates, computed from its current size.
    CRect GetTabRect(int iTab) const;
    CRect GetCloseButtonRect() const;          // empty when there is no close button
    CRect GetDocumentMenuButtonRect() const;   // empty without the document menu

    enum HitPart { HIT_NOTHING, HIT_TAB, HIT_CLOSE, HIT_DOCMENU };
    HitPart HitTest(CPoint pt, int* piTab = nullptr) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Layout
    {
        std::vector<CRect> rcTabs;
        CRect rcClose;
        CRect rcDocMenu;
    };
    Layout CalcLayout() const;
    void OnPaintStrip(HDC hdc);
    void OnClick(CPoint pt);
    HFONT GetTabFont(BOOL bBold) const;

    CMDIFrameWndEx* m_pFrame = nullptr;
    mutable HFONT m_hFontBold = nullptr;
};

class FW_API CMDIFrameWndEx : public CMDIFrameWnd
{
    DECLARE_DYNAMIC(CMDIFrameWndEx)
public:
    CMDIFrameWndEx();
    ~CMDIFrameWndEx() override;

    // The application's PreLoadState, then the frame itself, then the saved layout
    // (CWinAppEx::LoadState).
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;

    // Docking.
    BOOL EnableDocking(DWORD dwDockStyle);
    BOOL EnableAutoHidePanes(DWORD dwDockStyle);
    void DockPane(CBasePane* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    CDockingManager* GetDockingManager() override { return &m_dockManager; }
    void RecalcLayout(BOOL bNotify = TRUE) override;

    // Tabbed MDI.
    void EnableMDITabbedGroups(BOOL bEnable, const CMDITabInfo& params);
    BOOL AreMDITabs() const override { return m_bTabbedMDI; }
    const CMDITabInfo& GetMDITabInfo() const { return m_tabInfo; }
    CMDITabBar& GetMDITabBar() { return m_wndTabBar; }
    void UpdateMDITabbedBarsIcons();
    void OnMDIChildCreated(CMDIChildWnd* pChild) override;
    void OnMDIChildDestroyed(CMDIChildWnd* pChild) override;
    void OnMDIChildStateChanged() override;
    // The document menu: one item per child frame (the active one checked), then the
    // window-management dialog's item if it is enabled. Item i carries FIRST_DOCUMENT_CMD + i.
    HMENU CreateDocumentMenu() const;
    void ShowDocumentMenu(CPoint ptScreen);
    static const UINT FIRST_DOCUMENT_CMD = 0x7E00;

    // The pane context menu: one checked item per pane (toggles it), then the customize item.
    void EnablePaneContextMenu(BOOL bEnable, UINT uiCustomizeCmd, const CString& strCustomizeLabel,
                               BOOL bToolbarsOnly = TRUE);
    // The menu and the panes its items stand for (item i carries FIRST_PANE_CMD + i); NULL
    // when the menu is not enabled.
    HMENU CreatePaneContextMenu(std::vector<CBasePane*>& rPanes) const;
    // Tracks the menu at a screen point and carries out the choice; FALSE when not enabled.
    BOOL ShowPaneContextMenu(CPoint ptScreen);
    static const UINT FIRST_PANE_CMD = 0x7F00;

    // The window-management dialog: lists the MDI windows with Activate, Close and OK.
    void EnableWindowsDialog(UINT uiMenuId, UINT uiMenuTextResId, BOOL bShowAllways = FALSE,
                             BOOL bShowHelpButton = FALSE);
    void EnableWindowsDialog(UINT uiMenuId, LPCWSTR lpszMenuText, BOOL bShowAllways = FALSE,
                             BOOL bShowHelpButton = FALSE);
    void ShowWindowsDialog();
    UINT GetWindowsDialogCommand() const { return m_uiWindowsDlgMenuId; }

    BOOL OnShowPopupMenu(CMFCPopupMenu* pMenuPopup) override;
    // There are no user-defined toolbars.
    CMFCToolBar* GetUserToolBarByIndex(int iIndex) const;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    // The frame's close handling (saves the layout; the main window ends the application).
    afx_msg void OnClose();

protected:
    void LayoutClientArea(const CRect& rcClient) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);
    // A new user-defined toolbar would be created here; none is (returns 0).
    afx_msg LRESULT OnToolbarCreateNew(WPARAM wParam, LPARAM lParam);

    CDockingManager m_dockManager;
    CMDITabBar m_wndTabBar;
    CMDITabInfo m_tabInfo;
    BOOL m_bTabbedMDI = FALSE;

    BOOL m_bPaneContextMenu = FALSE;
    UINT m_uiCustomizeCmd = 0;
    CString m_strCustomizeLabel;
    BOOL m_bPaneMenuToolbarsOnly = TRUE;

    UINT m_uiWindowsDlgMenuId = 0;
    CString m_strWindowsDlgMenuText;
    BOOL m_bShowWindowsDlgAlways = FALSE;
    BOOL m_bShowWindowsDlgHelpButton = FALSE;

    friend class CMDITabBar;
    DECLARE_MESSAGE_MAP()
};
