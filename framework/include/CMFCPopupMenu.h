// A popup menu of the menu bar, held as a list of menu buttons until it is shown. The frame
// may rewrite the list in OnShowPopupMenu; showing builds a Win32 menu from it.
#pragma once

#include "CMFCToolBar.h"
#include "CMFCToolBarMenuButton.h"

// The item list of a popup menu; never created as a window.
class FW_API CMFCPopupMenuBar : public CMFCToolBar
{
    DECLARE_DYNAMIC(CMFCPopupMenuBar)
public:
    CMFCPopupMenuBar();
    ~CMFCPopupMenuBar() override;
};

class FW_API CMFCPopupMenu : public CWnd
{
    DECLARE_DYNAMIC(CMFCPopupMenu)
public:
    CMFCPopupMenu();
    ~CMFCPopupMenu() override;

    CMFCPopupMenuBar* GetMenuBar() { return &m_wndMenuBar; }
    const CMFCPopupMenuBar* GetMenuBar() const { return &m_wndMenuBar; }

    void RemoveAllItems();
    // Inserts a copy of button before iInsertAt, at the end when iInsertAt is -1 or equals the
    // count; returns the new item's index, or -1 when iInsertAt is outside that range.
    int InsertItem(const CMFCToolBarMenuButton& button, int iInsertAt = -1);
    int InsertSeparator(int iInsertAt = -1);
    int GetMenuItemCount() const { return m_wndMenuBar.GetCount(); }
    CMFCToolBarMenuButton* GetMenuItem(int iIndex) const;

    // The menu-bar button (title) this popup opens from, or NULL.
    CMFCToolBarMenuButton* GetParentButton() const { return m_pParentBtn; }
    void SetParentButton(CMFCToolBarMenuButton* pBtn) { m_pParentBtn = pBtn; }

    // A new Win32 popup menu with the items (separators for id 0); the caller destroys it.
    // pUpdateTarget, when set, answers the command-update of every item (enable, check).
    HMENU CreateMenu(CCmdTarget* pUpdateTarget = nullptr) const;

private:
    CMFCPopupMenuBar m_wndMenuBar;
    CMFCToolBarMenuButton* m_pParentBtn = nullptr;
};
