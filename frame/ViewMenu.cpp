// CMainFrame's view menu: the "ViewList" popup rebuilt from the application's view list, and
// the view commands.
#include "CMainFrame.h"
#include "CDOLKApp.h"
#include "ViewTemplates.h"

BOOL CMainFrame::OnShowPopupMenu(CMFCPopupMenu* pMenuPopup)
{
    CMDIFrameWndEx::OnShowPopupMenu(pMenuPopup);
    return RebuildViewListPopup(pMenuPopup, theApp.m_lstViewTitles, theApp.m_lstViewTemplates.GetCount());
}

void CMainFrame::OnViewCommand(UINT nID)
{
    ActivateViewCommand(theApp.m_lstViewTemplates, nID);
}
