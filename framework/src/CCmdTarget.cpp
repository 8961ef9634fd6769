/*
 * Finds handlers in chained message maps and calls them for commands, and lets CCmdUI use the same
 * route to set the state of a menu item or control. DoUpdate sends an update request through
 * OnCmdMsg; the handler answers by calling Enable, SetCheck and the like on the CCmdUI it gets. If
 * nobody answers, DoUpdate can ask whether the command itself has a handler.
 */
#include "FwInternal.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // This map ends every chain that reaches it: it has no base map, and the null handler marks
    // the end of its table.
    static const AFX_MSGMAP_ENTRY s_entries[] = { { 0, 0, 0, 0, nullptr, nullptr } };
    static const AFX_MSGMAP s_map = { nullptr, &s_entries[0] };
    return &s_map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT nCode, UINT nID) const
{
    // The walk goes from the object's own class to its bases, so a derived entry hides a base
    // entry for the same message.
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap;
         pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e && e->pfn; ++e) {
            if (message == WM_COMMAND) {
                // Command entries cover an inclusive id range: one from 100 to 109 takes 105 and
                // 109 but not 110.
                if (e->nMessage == WM_COMMAND && !e->pnRegMessage && e->nCode == nCode &&
                    nID >= e->nID && nID <= e->nLastID)
                    return e;
            } else if (e->pnRegMessage) {
                // A registered message gets its number at run time, so it is read through the
                // pointer; 0 means it has none.
                if (*e->pnRegMessage == message && message != 0)
                    return e;
            } else if (e->nMessage == message && e->nCode == nCode) {
                return e;
            }
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (!e)
        return FALSE;
    // A caller that passes handler info only asks whether a handler exists.
    if (pHandlerInfo)
        return TRUE;
    AFX_MSGCALL call = { WM_COMMAND, 0, 0, nID, pExtra, 0 };
    if (static_cast<UINT>(nCode) == CN_UPDATE_COMMAND_UI && pExtra) {
        CCmdUI* pCmdUI = static_cast<CCmdUI*>(pExtra);
        // Cleared first, so a handler settles the matter unless it sets the flag again; then FALSE
        // lets the caller try another target.
        pCmdUI->m_bContinueRouting = FALSE;
        e->pfn(this, call);
        return !pCmdUI->m_bContinueRouting;
    }
    e->pfn(this, call);
    return TRUE;
}

void CCmdTarget::BeginWaitCursor()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(1);
}

void CCmdTarget::EndWaitCursor()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(-1);
}

// CCmdUI

void CCmdUI::Enable(BOOL bOn)
{
    m_bEnabled = bOn;
    // Tells DoUpdate that the state was chosen, even if the handler then lets routing continue.
    m_bEnableChanged = TRUE;
    if (m_pMenu)
        ::EnableMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    else if (m_pOther && m_pOther->m_hWnd) {
        // Moving the focus off a control before disabling it keeps the keyboard usable.
        if (!bOn && ::GetFocus() == m_pOther->m_hWnd)
            ::SetFocus(::GetParent(m_pOther->m_hWnd));
        ::EnableWindow(m_pOther->m_hWnd, bOn);
    }
}

void CCmdUI::SetCheck(int nCheck)
{
    m_nCheck = nCheck;
    // A menu shows any nonzero value as checked, while a button receives the value itself, so 2
    // can show as indeterminate.
    if (m_pMenu)
        ::CheckMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    else if (m_pOther && m_pOther->m_hWnd)
        ::SendMessageW(m_pOther->m_hWnd, BM_SETCHECK, static_cast<WPARAM>(nCheck), 0);
}

void CCmdUI::SetRadio(BOOL bOn)
{
    m_bRadio = bOn;
    m_nCheck = bOn ? 1 : 0;
    if (m_pMenu) {
        // The radio group is this single item, so it gets the bullet and its neighbours keep their
        // marks.
        if (bOn)
            ::CheckMenuRadioItem(m_pMenu, m_nIndex, m_nIndex, m_nIndex, MF_BYPOSITION);
        else
            ::CheckMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | MF_UNCHECKED);
    } else if (m_pOther && m_pOther->m_hWnd) {
        ::SendMessageW(m_pOther->m_hWnd, BM_SETCHECK, bOn ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void CCmdUI::SetText(LPCWSTR lpszText)
{
    if (!lpszText)
        lpszText = L"";
    if (m_pMenu) {
        MENUITEMINFOW mii = { sizeof(mii) };
        mii.fMask = MIIM_STRING;
        mii.dwTypeData = const_cast<LPWSTR>(lpszText);
        ::SetMenuItemInfoW(m_pMenu, m_nIndex, TRUE, &mii);
    } else if (m_pOther && m_pOther->m_hWnd) {
        ::SetWindowTextW(m_pOther->m_hWnd, lpszText);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    // Id 0, as separators have, counts as handled and is left alone.
    if (!pTarget || m_nID == 0)
        return TRUE;
    m_bEnableChanged = FALSE;
    BOOL bHandled = pTarget->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
    if (!bHandled && bDisableIfNoHndler && !m_bEnableChanged) {
        // No update handler: the item is enabled exactly when some target takes the command.
        int nProbe = 0;
        // The non-null &nProbe keeps OnCmdMsg from running the command while it looks for a
        // handler.
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &nProbe));
    }
    return bHandled;
}
