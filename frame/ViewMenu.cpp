// CMainFrame's view menu: the "ViewList" popup rebuilt from the application's view list, and
// the view commands.
#include "CMainFrame.h"
#include "ViewTemplates.h"

BOOL CMainFrame::OnShowPopupMenu(CMFCPopupMenu* pMenuPopup)
{
    CMDIFrameWndEx::OnShowPopupMenu(pMenuPopup);
    // While the views are still being made, the menu lists those whose titles are in.
    const int nTitles = static_cast<int>(m_host.GetViewTitles().GetCount());
    const int nTemplates = static_cast<int>(m_host.GetViewTemplates().GetCount());
    return RebuildViewListPopup(pMenuPopup, m_host.GetViewTitles(), nTitles < nTemplates ? nTitles : nTemplates);
}

void CMainFrame::OnViewCommand(UINT nID)
{
    ActivateViewCommand(m_host.GetViewTemplates(), nID);
}

void CMainFrame::OpenViewsLater()
{
    PostMessage(WM_OPEN_NEXT_VIEW);
}

LRESULT CMainFrame::OnOpenNextView(WPARAM, LPARAM)
{
    // Posted again rather than looped: what came in meanwhile (the console's records, a
    // script's sent messages) goes between two views.
    if (m_host.OpenNextView())
        PostMessage(WM_OPEN_NEXT_VIEW);
    return 0;
}
