/*
 * Holds a popup's items as toolbar buttons, so that they can be edited freely, and turns them into
 * a native menu when it is to be shown. While the menu is built, each command is offered to the
 * update target, whose handlers decide whether it is enabled, checked or a radio item.
 */
#include "Framework.h"

IMPLEMENT_DYNAMIC(CMFCPopupMenuBar, CMFCToolBar)
IMPLEMENT_DYNAMIC(CMFCPopupMenu, CWnd)

CMFCPopupMenuBar::CMFCPopupMenuBar() = default;
CMFCPopupMenuBar::~CMFCPopupMenuBar() = default;

CMFCPopupMenu::CMFCPopupMenu() = default;
CMFCPopupMenu::~CMFCPopupMenu() = default;

void CMFCPopupMenu::RemoveAllItems()
{
    m_wndMenuBar.RemoveAllButtons();
}

int CMFCPopupMenu::InsertItem(const CMFCToolBarMenuButton& button, int iInsertAt)
{
    return m_wndMenuBar.InsertButton(button, iInsertAt);
}

int CMFCPopupMenu::InsertSeparator(int iInsertAt)
{
    return InsertItem(CMFCToolBarMenuButton(0, nullptr, -1, nullptr), iInsertAt);
}

// Null when the index has no button or the button is not a menu button.
CMFCToolBarMenuButton* CMFCPopupMenu::GetMenuItem(int iIndex) const
{
    CMFCToolBarButton* p = m_wndMenuBar.GetButton(iIndex);
    return p && p->IsKindOf(RUNTIME_CLASS(CMFCToolBarMenuButton)) ? static_cast<CMFCToolBarMenuButton*>(p) : nullptr;
}

// The caller owns the returned menu and must destroy it. A null target skips the update handlers.
HMENU CMFCPopupMenu::CreateMenu(CCmdTarget* pUpdateTarget) const
{
    HMENU hMenu = CreatePopupMenu();
    if (!hMenu)
        return nullptr;
    // Each button adds one item, separators included, so the button index is also the menu
    // position used below.
    for (int i = 0; i < m_wndMenuBar.GetCount(); ++i) {
        const CMFCToolBarButton* p = m_wndMenuBar.GetButton(i);
        if (p->IsSeparator()) {
            AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const CMFCToolBarMenuButton* pMenuBtn = p->IsKindOf(RUNTIME_CLASS(CMFCToolBarMenuButton))
            ? static_cast<const CMFCToolBarMenuButton*>(p) : nullptr;
        if (pMenuBtn && pMenuBtn->HasSubMenu()) {
            // The submenu now belongs to this menu and is destroyed along with it.
            AppendMenuW(hMenu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(pMenuBtn->CreateMenu()), p->m_strText);
            continue;
        }
        UINT uFlags = MF_STRING;
        BOOL bEnabled = !(p->m_nStyle & TBBS_DISABLED);
        BOOL bChecked = (p->m_nStyle & TBBS_CHECKED) != 0;
        BOOL bRadio = FALSE;
        if (pUpdateTarget && p->m_nID) {
            // Only what an update handler says changes the item: commands without one stay
            // enabled, as the view list's items beyond the handled range must.
            CCmdUI ui;
            ui.m_nID = p->m_nID;
            ui.m_nIndex = static_cast<UINT>(i);
            ui.m_bEnabled = bEnabled;
            ui.m_nCheck = bChecked ? 1 : 0;
            if (ui.DoUpdate(pUpdateTarget, FALSE)) {
                bEnabled = ui.m_bEnabled;
                // A radio mark counts as checked, since the bullet only shows on a checked item.
                bChecked = ui.m_nCheck != 0 || ui.m_bRadio;
                bRadio = ui.m_bRadio;
            }
        }
        if (!bEnabled)
            uFlags |= MF_GRAYED;
        if (bChecked)
            uFlags |= MF_CHECKED;
        AppendMenuW(hMenu, uFlags, p->m_nID, p->m_strText);
        // The bullet style is set afterwards, by position, because it is an item type and not a
        // state.
        if (bRadio) {
            MENUITEMINFOW mii = { sizeof(mii) };
            mii.fMask = MIIM_FTYPE;
            mii.fType = MFT_STRING | MFT_RADIOCHECK;
            SetMenuItemInfoW(hMenu, static_cast<UINT>(i), TRUE, &mii);
        }
    }
    return hMenu;
}
