// The MDI frame's menus: the document menu and the tab-group menu of the tab strips, and the
// pane context menu.
#include "CMDIFrameWndExImpl.h"

using mdiframe::ChildHandles;
using mdiframe::EscapeMenuText;
using mdiframe::FindChild;

// Items are numbered from FIRST_DOCUMENT_CMD in group order, then tab order, with one counter
// running across the groups. With groups of 2 and 3 children the second group's first item is
// FIRST_DOCUMENT_CMD + 2. ShowDocumentMenu turns a command back into a child by that position, so
// both must walk m_lstGroups the same way. The caller owns the menu and destroys it.
HMENU CMDIFrameWndEx::CreateDocumentMenu() const
{
    HMENU hMenu = ::CreatePopupMenu();
    CMDIChildWnd* pActive = MDIGetActive();
    UINT i = 0;
    for (size_t g = 0; g < m_lstGroups.size(); ++g) {
        // The test on i keeps a separator from opening the menu when the groups before this one
        // had no children.
        if (g > 0 && i > 0)
            ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
        for (CMDIChildWnd* pChild : m_lstGroups[g].lstChildren) {
            CString s;
            pChild->GetWindowText(s);
            ::AppendMenuW(hMenu, MF_STRING | (pChild == pActive ? MF_CHECKED : 0), FIRST_DOCUMENT_CMD + i++,
                          EscapeMenuText(s));
        }
    }
    // An id of 0 leaves the dialog's item out. With no children it appears only if
    // m_bShowWindowsDlgAlways is set, and then without a separator, as nothing stands above it.
    if (m_uiWindowsDlgMenuId && (m_bShowWindowsDlgAlways || !m_lstChildren.empty())) {
        if (!m_lstChildren.empty())
            ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(hMenu, MF_STRING, m_uiWindowsDlgMenuId, m_strWindowsDlgMenuText);
    }
    return hMenu;
}

void CMDIFrameWndEx::ShowDocumentMenu(CPoint ptScreen)
{
    // Taken before the menu is built, in the order its items have.
    std::vector<HWND> items;
    for (const TabGroup& group : m_lstGroups)
        for (HWND h : ChildHandles(group.lstChildren))
            items.push_back(h);
    HMENU hMenu = CreateDocumentMenu();
    // No children and no dialog item leave an empty menu; it is destroyed here, as the normal path
    // does after tracking.
    if (::GetMenuItemCount(hMenu) <= 0) {
        ::DestroyMenu(hMenu);
        return;
    }
    // The menu's modal loop dispatches messages, so a child may open or close while it is up: the items
    // stand for the children as they were when it was built.
    UINT nCmd = static_cast<UINT>(::TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_NONOTIFY,
                                                   ptScreen.x, ptScreen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(hMenu);
    // A dismissed menu returns 0 and matches neither branch. Otherwise the offset from
    // FIRST_DOCUMENT_CMD indexes the handles taken earlier, and FindChild drops a child that
    // closed in the meantime.
    if (nCmd >= FIRST_DOCUMENT_CMD && nCmd < FIRST_DOCUMENT_CMD + items.size()) {
        if (CMDIChildWnd* pChild = FindChild(m_lstChildren, items[nCmd - FIRST_DOCUMENT_CMD]))
            pChild->ActivateFrame(-1);
    } else if (nCmd && nCmd == m_uiWindowsDlgMenuId)
        ShowWindowsDialog();
}

// Commands that do not apply to pChild are greyed rather than left out, so the menu keeps the same
// shape. bAfterDrag adds Cancel, which lets a drop end with nothing moved. The caller destroys the
// menu.
HMENU CMDIFrameWndEx::CreateMDITabGroupMenu(const CMDIChildWnd* pChild, BOOL bAfterDrag) const
{
    struct Item { UINT nID; LPCWSTR lpszText; BOOL bEnabled; };
    const Item items[] = {
        { ID_MDI_NEW_HORZ_TAB_GROUP, L"New Horizontal Tab Group", CanCreateMDITabGroup(pChild, FALSE) },
        { ID_MDI_NEW_VERT_TAB_GROUP, L"New Vertical Tab Group", CanCreateMDITabGroup(pChild, TRUE) },
        { ID_MDI_MOVE_TO_NEXT_GROUP, L"Move to Next Tab Group", CanMoveToMDITabGroup(pChild, TRUE) },
        { ID_MDI_MOVE_TO_PREV_GROUP, L"Move to Previous Tab Group", CanMoveToMDITabGroup(pChild, FALSE) },
    };
    HMENU hMenu = ::CreatePopupMenu();
    for (const Item& item : items)
        ::AppendMenuW(hMenu, MF_STRING | (item.bEnabled ? 0 : MF_GRAYED), item.nID, item.lpszText);
    if (bAfterDrag) {
        ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(hMenu, MF_STRING, ID_MDI_TAB_GROUP_CANCEL, L"Cancel");
    }
    return hMenu;
}

// pChild must be in one of the tab groups, or nothing is shown. Only its handle is held while the
// menu is up, and the pointer is looked up again afterwards.
void CMDIFrameWndEx::ShowMDITabGroupMenu(CMDIChildWnd* pChild, CPoint ptScreen, BOOL bAfterDrag)
{
    if (!pChild || FindMDITabGroup(pChild) < 0)
        return;
    const HWND hChild = pChild->m_hWnd;
    HMENU hMenu = CreateMDITabGroupMenu(pChild, bAfterDrag);
    UINT nCmd = static_cast<UINT>(::TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                   ptScreen.x, ptScreen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(hMenu);
    // The child may have closed while the menu was up.
    pChild = FindChild(m_lstChildren, hChild);
    if (!pChild)
        return;
    switch (nCmd) {
    case ID_MDI_NEW_HORZ_TAB_GROUP:
        MDITabNewGroup(pChild, FALSE);
        break;
    case ID_MDI_NEW_VERT_TAB_GROUP:
        MDITabNewGroup(pChild, TRUE);
        break;
    case ID_MDI_MOVE_TO_NEXT_GROUP:
        MDITabMoveToNextGroup(pChild, TRUE);
        break;
    case ID_MDI_MOVE_TO_PREV_GROUP:
        MDITabMoveToNextGroup(pChild, FALSE);
        break;
    // Both Cancel and a dismissed menu (0) end here and change nothing.
    default:
        break;
    }
}

// Only stores the settings; CreatePaneContextMenu reads them each time the menu is built, so a
// change shows at the next opening.
void CMDIFrameWndEx::EnablePaneContextMenu(BOOL bEnable, UINT uiCustomizeCmd, const CString& strCustomizeLabel,
                                           BOOL bToolbarsOnly)
{
    m_bPaneContextMenu = bEnable;
    m_uiCustomizeCmd = uiCustomizeCmd;
    m_strCustomizeLabel = strCustomizeLabel;
    m_bPaneMenuToolbarsOnly = bToolbarsOnly;
}

// Fills rPanes in step with the items: the pane at index k has the command FIRST_PANE_CMD + k.
// Returns null, with rPanes empty, when the menu is disabled; otherwise the caller owns the menu,
// which may have no items.
HMENU CMDIFrameWndEx::CreatePaneContextMenu(std::vector<CBasePane*>& rPanes) const
{
    rPanes.clear();
    if (!m_bPaneContextMenu)
        return nullptr;
    HMENU hMenu = ::CreatePopupMenu();
    const CList<CBasePane*>& panes = m_dockManager.GetPanes();
    for (POSITION pos = panes.GetHeadPosition(); pos;) {
        CBasePane* pPane = panes.GetNext(pos);
        // The menu bar is always there: it is where the menu opens from, not an item of it.
        if (!pPane->GetSafeHwnd() || pPane->IsKindOf(RUNTIME_CLASS(CMFCMenuBar)))
            continue;
        if (m_bPaneMenuToolbarsOnly && !pPane->IsKindOf(RUNTIME_CLASS(CMFCToolBar)))
            continue;
        CString s;
        pPane->GetWindowText(s);
        if (s.IsEmpty())
            continue;
        ::AppendMenuW(hMenu, MF_STRING | (pPane->IsVisible() ? MF_CHECKED : 0),
                      FIRST_PANE_CMD + static_cast<UINT>(rPanes.size()), EscapeMenuText(s));
        // Pushed only after the item is added. Skipped panes take no number, so the command ids
        // stay contiguous and match the indices.
        rPanes.push_back(pPane);
    }
    // The customize item needs both a command id and a label.
    if (m_uiCustomizeCmd && !m_strCustomizeLabel.IsEmpty()) {
        if (!rPanes.empty())
            ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(hMenu, MF_STRING, m_uiCustomizeCmd, m_strCustomizeLabel);
    }
    return hMenu;
}

// Returns TRUE once a menu has been shown, even if the user dismissed it, and FALSE when there was
// nothing to show.
BOOL CMDIFrameWndEx::ShowPaneContextMenu(CPoint ptScreen)
{
    std::vector<CBasePane*> panes;
    HMENU hMenu = CreatePaneContextMenu(panes);
    if (!hMenu)
        return FALSE;
    if (::GetMenuItemCount(hMenu) <= 0) {
        ::DestroyMenu(hMenu);
        return FALSE;
    }
    UINT nCmd = static_cast<UINT>(::TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                   ptScreen.x, ptScreen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(hMenu);
    if (nCmd >= FIRST_PANE_CMD && nCmd < FIRST_PANE_CMD + panes.size()) {
        CBasePane* pPane = panes[nCmd - FIRST_PANE_CMD];
        BOOL bShow = !pPane->IsVisible();
        pPane->ShowPane(bShow, FALSE, bShow);
        // Showing or hiding a pane changes the room left for the others and for the documents, so
        // the frame is laid out again.
        RecalcLayout();
    } else if (nCmd && nCmd == m_uiCustomizeCmd) {
        // TPM_RETURNCMD hands the choice back instead of sending it, so the command is sent here
        // to reach the frame's usual handlers.
        SendMessage(WM_COMMAND, MAKEWPARAM(nCmd, 0), 0);
    }
    return TRUE;
}

void CMDIFrameWndEx::OnContextMenu(CWnd* pWnd, CPoint point)
{
    // The permanent map holds only windows with a lasting C++ object, so the class test below sees
    // the pane's real type and not a temporary wrapper.
    CWnd* pSource = pWnd ? CWnd::FromHandlePermanent(pWnd->m_hWnd) : nullptr;
    // The class test must come before the cast. The pane must also be among this frame's dock
    // manager's panes; a click from elsewhere gets the default handling.
    if (m_bPaneContextMenu && pSource && pSource->IsKindOf(RUNTIME_CLASS(CBasePane)) &&
        m_dockManager.GetPanes().Find(static_cast<CBasePane*>(pSource))) {
        if (point.x == -1 && point.y == -1) {
            // From the keyboard: open at the pane's corner.
            RECT rc;
            pSource->GetWindowRect(&rc);
            point = CPoint(rc.left, rc.top);
        }
        ShowPaneContextMenu(point);
        return;
    }
    Default();
}

