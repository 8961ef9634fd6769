/*
 * Keeps loaded menus by resource id, with names as a second way to an id, and shows their first
 * popup at a point. The manager owns the menu handles and destroys them in its destructor. The
 * tooltip manager's parameters are also stored here.
 */
#include "FwInternal.h"

IMPLEMENT_DYNCREATE(CMFCToolTipCtrl, CObject)

CContextMenuManager::~CContextMenuManager()
{
    for (auto& kv : m_menus)
        DestroyMenu(kv.second);
}

BOOL CContextMenuManager::AddMenu(LPCWSTR lpszName, UINT uiMenuResId)
{
    if (!lpszName)
        return FALSE;
    HMENU hMenu = LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(uiMenuResId));
    if (!hMenu)
        return FALSE;
    // GetMenuById hands out submenu 0, so a resource without one is refused before it is stored.
    if (!GetSubMenu(hMenu, 0)) {
        DestroyMenu(hMenu);
        return FALSE;
    }
    auto it = m_menus.find(uiMenuResId);
    if (it != m_menus.end()) {
        // Loading an id again destroys the old menu, and with it any popup handle obtained from
        // GetMenuById earlier.
        DestroyMenu(it->second);
        it->second = hMenu;
    } else {
        m_menus[uiMenuResId] = hMenu;
    }
    m_names[lpszName] = uiMenuResId;
    return TRUE;
}

UINT CContextMenuManager::GetMenuByName(LPCWSTR lpszName) const
{
    if (!lpszName)
        return 0;
    auto it = m_names.find(lpszName);
    return it == m_names.end() ? 0 : it->second;
}

HMENU CContextMenuManager::GetMenuById(UINT nMenuResId) const
{
    auto it = m_menus.find(nMenuResId);
    // The popup still belongs to the loaded menu, so callers must not destroy it.
    return it == m_menus.end() ? nullptr : GetSubMenu(it->second, 0);
}

UINT CContextMenuManager::ShowPopupMenu(UINT uiMenuResId, int x, int y, CWnd* pWndOwner, BOOL bRightAlign)
{
    HMENU hPopup = GetMenuById(uiMenuResId);
    if (!hPopup)
        return 0;
    HWND hOwner = pWndOwner ? pWndOwner->m_hWnd : nullptr;
    if (!hOwner && AfxGetMainWnd())
        hOwner = AfxGetMainWnd()->m_hWnd;
    if (!hOwner)
        return 0;
    if (x == -1 && y == -1) {   // from the keyboard: show it where the cursor is
        POINT pt;
        GetCursorPos(&pt);
        x = pt.x;
        y = pt.y;
    }
    UINT nFlags = TPM_RETURNCMD | TPM_RIGHTBUTTON | (bRightAlign ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    // TPM_RETURNCMD returns the chosen id instead of posting it. The command is then sent, so the
    // owner has processed it before this returns; 0 means nothing was chosen or the menu failed.
    UINT nCmd = static_cast<UINT>(TrackPopupMenu(hPopup, nFlags, x, y, 0, hOwner, nullptr));
    if (nCmd != 0)
        ::SendMessageW(hOwner, WM_COMMAND, MAKEWPARAM(nCmd, 0), 0);
    return nCmd;
}

// The defaults of the tooltip record; callers change single fields.
CMFCToolTipInfo::CMFCToolTipInfo()
    : m_bBoldLabel(FALSE), m_bDrawDescription(TRUE), m_bDrawIcon(TRUE), m_bRoundedCorners(FALSE),
      m_bDrawSeparator(TRUE), m_bBalloonTooltip(TRUE), m_bVislManagerTheme(FALSE), m_nMaxDescrWidth(200),
      m_nGradientAngle(-1), m_clrFill(static_cast<COLORREF>(-1)), m_clrFillGradient(static_cast<COLORREF>(-1)),
      m_clrText(static_cast<COLORREF>(-1)), m_clrBorder(static_cast<COLORREF>(-1))
{
}

void CTooltipManager::SetTooltipParams(UINT nTypes, CRuntimeClass* pRTC, CMFCToolTipInfo* pParams)
{
    m_nTypes = nTypes;
    m_pToolTipClass = pRTC;
    // The parameters are copied, and null restores the defaults.
    m_params = pParams ? *pParams : CMFCToolTipInfo();
}
