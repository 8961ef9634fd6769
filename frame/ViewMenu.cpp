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
    // The framework posted its own restore of the fronts when it loaded the groups; it comes
    // before the first view and finds none to apply.
    m_lstHeldFronts.swap(m_lstRestoreFronts);
    PostMessage(WM_OPEN_NEXT_VIEW);
}

LRESULT CMainFrame::OnOpenNextView(WPARAM, LPARAM)
{
    if (m_bViewsMade)
        return 0;
    m_bViewsMade = TRUE;
    // All views in this one message: posted steps would wait behind the fills that each new
    // view queues, and the last view would come a few hundred milliseconds late. Between two
    // views the messages other threads and processes send (a script asking for the window's
    // text, a request of the control channel) are served; posted ones wait for the end.
    // Should one of those end the frame all the same, this object outlives its own dispatch,
    // its window does not, and no view is made into a frame that is gone.
    MSG msg;
    m_bMakingViews = TRUE;
    while (::IsWindow(m_hWnd) && m_host.OpenNextView())
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    m_bMakingViews = FALSE;
    if (!::IsWindow(m_hWnd))
        return 0;
    if (m_bCloseWhenMade)
        PostMessage(WM_CLOSE);
    if (!m_lstHeldFronts.empty())
    {
        m_lstRestoreFronts.swap(m_lstHeldFronts);
        m_lstHeldFronts.clear();
        OnRestoreTabFronts(0, 0);
    }
    // The views' fills keep the queue busy, and paint waits for an empty queue: the tabs
    // and the view in front are drawn now.
    UpdateWindow();
    return 0;
}

void CMainFrame::OnClose()
{
    if (m_bMakingViews)
    {
        m_bCloseWhenMade = TRUE;
        return;
    }
    CMDIFrameWndEx::OnClose();
}
