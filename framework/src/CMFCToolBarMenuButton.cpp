/*
 * Gives a toolbar button a tree of commands read from a Windows menu, and builds a popup menu from
 * that tree again. CreateFromMenu and the constructor call each other, going down one submenu
 * level per round. Each node owns its children through m_lstCommands.
 */
#include "Framework.h"

IMPLEMENT_DYNCREATE(CMFCToolBarMenuButton, CMFCToolBarButton)

CMFCToolBarMenuButton::CMFCToolBarMenuButton() = default;

CMFCToolBarMenuButton::CMFCToolBarMenuButton(UINT uiID, HMENU hMenu, int iImage, LPCWSTR lpszText,
                                             BOOL bUserButton)
    : CMFCToolBarButton(uiID, iImage, lpszText, bUserButton)
{
    // ID 0 alone does not make a separator, because popup entries carry it too; they take the
    // first branch.
    if (hMenu)
        CreateFromMenu(hMenu);
    else if (uiID == 0 && m_strText.IsEmpty())
        m_nStyle |= TBBS_SEPARATOR;
}

CMFCToolBarMenuButton::CMFCToolBarMenuButton(const CMFCToolBarMenuButton& src) : CMFCToolBarButton()
{
    CMFCToolBarMenuButton::CopyFrom(src);
}

CMFCToolBarMenuButton::~CMFCToolBarMenuButton() = default;

CMFCToolBarButton* CMFCToolBarMenuButton::Clone() const
{
    return new CMFCToolBarMenuButton(*this);
}

void CMFCToolBarMenuButton::CopyFrom(const CMFCToolBarButton& src)
{
    CMFCToolBarButton::CopyFrom(src);
    m_lstCommands.clear();
    m_bPopup = FALSE;
    // A plain button has no commands to give, so the result keeps just the base fields.
    if (!src.IsKindOf(RUNTIME_CLASS(CMFCToolBarMenuButton)))
        return;
    const CMFCToolBarMenuButton& m = static_cast<const CMFCToolBarMenuButton&>(src);
    if (&m == this)
        return;
    m_bPopup = m.m_bPopup;
    // The copy constructor comes back here for each child, so the copy is deep and shares no node
    // with its source.
    for (const auto& p : m.m_lstCommands)
        m_lstCommands.emplace_back(new CMFCToolBarMenuButton(*p));
}

const CMFCToolBarMenuButton* CMFCToolBarMenuButton::GetCommand(int i) const
{
    if (i < 0 || i >= GetCommandCount())
        return nullptr;
    return m_lstCommands[static_cast<size_t>(i)].get();
}

void CMFCToolBarMenuButton::CreateFromMenu(HMENU hMenu)
{
    m_lstCommands.clear();
    // Follows the handle and not the item count, so an empty menu is still a popup.
    m_bPopup = hMenu != nullptr;
    int n = hMenu ? GetMenuItemCount(hMenu) : 0;
    for (int i = 0; i < n; ++i) {
        WCHAR szText[256] = {};
        MENUITEMINFOW mii = {};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU | MIIM_STATE;
        mii.dwTypeData = szText;
        mii.cch = 255;
        if (!GetMenuItemInfoW(hMenu, static_cast<UINT>(i), TRUE, &mii))
            continue;
        std::unique_ptr<CMFCToolBarMenuButton> p;
        if (mii.fType & MFT_SEPARATOR) {
            p.reset(new CMFCToolBarMenuButton(0, nullptr, -1, nullptr));
        } else {
            // An entry with a submenu opens it instead of sending a command, so its own ID is
            // dropped. Passing hSubMenu makes the constructor read the next level.
            p.reset(new CMFCToolBarMenuButton(mii.hSubMenu ? 0 : mii.wID, mii.hSubMenu, -1, szText));
            if (mii.fState & MFS_DISABLED)
                p->m_nStyle |= TBBS_DISABLED;
            if (mii.fState & MFS_CHECKED)
                p->m_nStyle |= TBBS_CHECKED;
        }
        m_lstCommands.push_back(std::move(p));
    }
}

// The caller owns the returned menu. An appended submenu belongs to its parent, so destroying the
// top one frees those below it.
HMENU CMFCToolBarMenuButton::CreateMenu() const
{
    HMENU hMenu = CreatePopupMenu();
    if (!hMenu)
        return nullptr;
    for (const auto& p : m_lstCommands) {
        if (p->IsSeparator())
            AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
        else if (p->HasSubMenu())
            AppendMenuW(hMenu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(p->CreateMenu()), p->m_strText);
        else
            AppendMenuW(hMenu, MF_STRING | ((p->m_nStyle & TBBS_DISABLED) ? MF_GRAYED : 0) |
                        ((p->m_nStyle & TBBS_CHECKED) ? MF_CHECKED : 0), p->m_nID, p->m_strText);
    }
    return hMenu;
}
