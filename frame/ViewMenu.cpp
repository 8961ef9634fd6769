// CMainFrame's view menu: the "ViewList" popup rebuilt from the application's view list, and
// the view commands.
#include "CMainFrame.h"
#include "ViewTemplates.h"

BOOL CMainFrame::OnShowPopupMenu(CMFCPopupMenu* pMenuPopup)
{
    CMDIFrameWndEx::OnShowPopupMenu(pMenuPopup);
    return RebuildViewListPopup(pMenuPopup, m_host.GetViewTitles(), m_host.GetViewTemplates().GetCount());
}

void CMainFrame::OnViewCommand(UINT nID)
{
    ActivateViewCommand(m_host.GetViewTemplates(), nID);
}
