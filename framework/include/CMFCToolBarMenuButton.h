// A button that carries a menu: a menu-bar title with its popup's items, or one item of a
// popup menu. The items of hMenu are copied at construction, so the button does not depend
// on the menu handle afterwards.
#pragma once

#include "CMFCToolBarButton.h"
#include <vector>
#include <memory>

class FW_API CMFCToolBarMenuButton : public CMFCToolBarButton
{
    DECLARE_DYNCREATE(CMFCToolBarMenuButton)
public:
    CMFCToolBarMenuButton();
    // hMenu NULL makes a plain command item; otherwise the button is a submenu holding a copy
    // of hMenu's items. uiID 0 with no text and no menu is a separator.
    CMFCToolBarMenuButton(UINT uiID, HMENU hMenu, int iImage, LPCWSTR lpszText = nullptr,
                          BOOL bUserButton = FALSE);
    CMFCToolBarMenuButton(const CMFCToolBarMenuButton& src);
    ~CMFCToolBarMenuButton() override;

    CMFCToolBarButton* Clone() const override;
    void CopyFrom(const CMFCToolBarButton& src) override;

    // The submenu's items, in menu order; empty for a command item.
    int GetCommandCount() const { return static_cast<int>(m_lstCommands.size()); }
    const CMFCToolBarMenuButton* GetCommand(int i) const;
    BOOL HasSubMenu() const { return m_bPopup; }

    // Copies the items of hMenu (recursively, submenus included) in place of the current ones.
    void CreateFromMenu(HMENU hMenu);
    // A new popup HMENU built from the items; the caller destroys it.
    HMENU CreateMenu() const;

private:
    BOOL m_bPopup = FALSE;
    std::vector<std::unique_ptr<CMFCToolBarMenuButton>> m_lstCommands;
};
