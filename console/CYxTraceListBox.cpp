/*
 * Loads popup menu 313 anew for each request, shows it at the given point with the list box as its
 * owner, then destroys it.
 */
#include "CYxTraceListBox.h"

BEGIN_MESSAGE_MAP(CYxTraceListBox, CListBox)
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

void CYxTraceListBox::OnContextMenu(CWnd*, CPoint pos)
{
    HMENU hMenu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(313));
    if (hMenu == nullptr)
        return;
    HMENU hPopup = ::GetSubMenu(hMenu, 0);
    if (hPopup != nullptr)
        ::TrackPopupMenu(hPopup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, pos.x, pos.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(hMenu);
}
