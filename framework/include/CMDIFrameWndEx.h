// CMDITabInfo: how the MDI tab strips look and what they offer.
// CMDIFrameWndEx: the extended MDI main frame: a docking manager for its bars and panes, tabbed
// MDI in groups (each a tab strip over its share of the MDI client, side by side or one above
// the other with a splitter between), the pane context menu and the window-management dialog.
// Its layout, pane state and tab groups are restored from the application's settings.
#pragma once

#include "CMDIFrameWnd.h"
#include "CDockingManager.h"
#include "CMDITabBar.h"
#include "CMDITabSplitter.h"
#include "CMFCTabCtrl.h"
#include <memory>
#include <vector>

class CBasePane;
class CMFCToolBar;

// The defaults are the framework's own.
class FW_API CMDITabInfo
{
public:
    CMDITabInfo();

    int m_style;                       // a CMFCTabCtrl::Style
    BOOL m_bActiveTabCloseButton;      // close button on the active tab (else at the right end)
    BOOL m_bTabIcons;
    BOOL m_bAutoColor;
    BOOL m_bDocumentMenu;              // button at the right end listing every document
    BOOL m_bTabCloseButton;            // a close button at all
    BOOL m_bEnableTabSwap;
    BOOL m_bFlatFrame;
    BOOL m_bTabCustomTooltips;
    int m_nTabBorderSize;
    int m_tabLocation;                 // a CMFCTabCtrl::Location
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
    // The strip of the first tab group.
    CMDITabBar& GetMDITabBar() { return m_wndTabBar; }
    void UpdateMDITabbedBarsIcons();
    void OnMDIChildCreated(CMDIChildWnd* pChild) override;
    void OnMDIChildDestroyed(CMDIChildWnd* pChild) override;
    void OnMDIChildStateChanged() override;
    CRect GetMDIChildRect(const CMDIChildWnd* pChild) const override;

    // Tab groups: at least one while tabbed; a group that loses its last tab goes. With more
    // than one they lie side by side (vertical groups) or one above the other (horizontal).
    int GetMDITabGroupCount() const { return static_cast<int>(m_lstGroups.size()); }
    CMDITabBar* GetMDITabGroupBar(int iGroup);
    const std::vector<CMDIChildWnd*>& GetMDITabGroupChildren(int iGroup) const;
    CMDIChildWnd* GetMDITabGroupActive(int iGroup) const;
    int FindMDITabGroup(const CMDIChildWnd* pChild) const;          // -1 when in none
    BOOL IsMDITabGroupsVertical() const { return m_bVerticalGroups; }
    // Every child, group by group, each group in tab order.
    std::vector<CMDIChildWnd*> GetChildrenInGroupOrder() const;
    // Rectangle of a group (strip and documents) in the frame's client coordinates.
    CRect GetMDITabGroupRect(int iGroup) const;

    // A new group needs a second tab in the child's group, and keeps the groups' direction.
    BOOL CanCreateMDITabGroup(const CMDIChildWnd* pChild, BOOL bVertical) const;
    BOOL CanMoveToMDITabGroup(const CMDIChildWnd* pChild, BOOL bNext) const;
    // Put the child in a new group after its own, or in the next, previous or given group, and
    // make it the active child; FALSE (and nothing changes) when the Can... test says no.
    BOOL MDITabNewGroup(CMDIChildWnd* pChild, BOOL bVertical);
    BOOL MDITabMoveToNextGroup(CMDIChildWnd* pChild, BOOL bNext);
    BOOL MDITabMoveToGroup(CMDIChildWnd* pChild, int iGroup);
    // The group whose strip lies under a screen point, or -1.
    int MDITabGroupStripFromPoint(CPoint ptScreen) const;
    // Moves the splitter after group iGroup by dx (or dy) pixels; each group keeps a minimum.
    void MoveMDITabGroupSplitter(int iGroup, int nDelta);
    // The menu of a tab dragged out of its strip or right-clicked: the four group commands,
    // those that do not apply greyed, and "Cancel" after a drag.
    HMENU CreateMDITabGroupMenu(const CMDIChildWnd* pChild, BOOL bAfterDrag) const;
    void ShowMDITabGroupMenu(CMDIChildWnd* pChild, CPoint ptScreen, BOOL bAfterDrag);
    static const UINT ID_MDI_NEW_HORZ_TAB_GROUP = 0x7D00;
    static const UINT ID_MDI_NEW_VERT_TAB_GROUP = 0x7D01;
    static const UINT ID_MDI_MOVE_TO_NEXT_GROUP = 0x7D02;
    static const UINT ID_MDI_MOVE_TO_PREV_GROUP = 0x7D03;
    static const UINT ID_MDI_TAB_GROUP_CANCEL = 0x7D04;

    // The groups are kept as the titles of their children: a later run places a child in the
    // group that held a child of its title, as soon as the child carries that title. Each
    // group's front tab is kept by its title too; a layout stored without it leaves the fronts
    // as the placing makes them.
    void SaveMDITabGroups();
    void LoadMDITabGroups();

    // The document menu: one item per child frame, group by group with a separator between
    // groups (the active one checked), then the window-management dialog's item if it is
    // enabled. Item i carries FIRST_DOCUMENT_CMD + i.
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
    // Posted by LoadMDITabGroups: once the start has made its children and brought one
    // forward, every other stored group shows the tab it was left with in front.
    afx_msg LRESULT OnRestoreTabFronts(WPARAM wParam, LPARAM lParam);

    CDockingManager m_dockManager;
    CMDITabBar m_wndTabBar;
    CMDITabInfo m_tabInfo;
    BOOL m_bTabbedMDI = FALSE;

    struct TabGroup
    {
        std::vector<CMDIChildWnd*> lstChildren;   // the tabs, in the order they joined
        CMDIChildWnd* pActive = nullptr;          // the tab shown; on top of its group-mates
        int nWeight = 1000;                       // share of the area against the other groups
        int nSavedIndex = 0;                      // the stored group it restores, -1 for none
        CRect rcGroup;                            // strip and documents, frame client coordinates
        CRect rcDocs;                             // the documents alone
        BOOL bLaidOut = FALSE;                    // the rectangles are set
    };
    std::vector<TabGroup> m_lstGroups;
    BOOL m_bVerticalGroups = TRUE;
    // The strips of groups after the first and the splitters, made on demand and hidden when not
    // needed: a strip or splitter may be in its own handler when its group goes.
    std::vector<std::unique_ptr<CMDITabBar>> m_lstExtraBars;
    std::vector<std::unique_ptr<CMDITabSplitter>> m_lstSplitters;

    struct RestoredGroup
    {
        std::vector<CString> lstTitles;           // not yet placed
        int nWeight = 1000;
    };
    std::vector<RestoredGroup> m_lstRestore;      // stored group i at index i; empty when all placed
    BOOL m_bRestoreVertical = TRUE;
    BOOL m_bPlacing = FALSE;
    // The title of each stored group's front tab, stored group i at index i ("" for none);
    // empty once applied or when the user arranges the groups first.
    std::vector<CString> m_lstRestoreFronts;

    void AddToGroup(CMDIChildWnd* pChild, int iGroup);
    // Takes the child out of its group; an emptied group goes unless it is the only one.
    void RemoveFromGroup(CMDIChildWnd* pChild);
    int InsertGroup(int iAt, int nWeight, int nSavedIndex);
    void LayoutGroups(const CRect& rcArea);
    void ShowGroupWindows();
    void PlaceRestoredChildren();

    BOOL m_bPaneContextMenu = FALSE;
    UINT m_uiCustomizeCmd = 0;
    CString m_strCustomizeLabel;
    BOOL m_bPaneMenuToolbarsOnly = TRUE;

    UINT m_uiWindowsDlgMenuId = 0;
    CString m_strWindowsDlgMenuText;
    BOOL m_bShowWindowsDlgAlways = FALSE;
    BOOL m_bShowWindowsDlgHelpButton = FALSE;

    DECLARE_MESSAGE_MAP()
};
