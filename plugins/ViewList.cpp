// The view list's members of the application and the main frame.
#include "CDOLKApp.h"
#include "CMainFrame.h"
#include "ViewTemplates.h"

BOOL CDOLKApp::CollectViewTitles()
{
    return CollectTemplateTitles(m_lstViewTemplates, m_lstViewTitles, m_nStartViewId);
}

// The application object is reached through the framework rather than by name, so that a
// test executable can host this frame with an application of its own.
static CDOLKApp* GetDOLKApp()
{
    return static_cast<CDOLKApp*>(AfxGetApp());
}

BOOL CMainFrame::OnShowPopupMenu(CMFCPopupMenu* pMenuPopup)
{
    CMDIFrameWndEx::OnShowPopupMenu(pMenuPopup);
    CDOLKApp* pApp = GetDOLKApp();
    if (pApp == nullptr)
        return TRUE;
    return RebuildViewListPopup(pMenuPopup, pApp->m_lstViewTitles, pApp->m_lstViewTemplates.GetCount());
}

void CMainFrame::OnViewCommand(UINT nID)
{
    CDOLKApp* pApp = GetDOLKApp();
    if (pApp != nullptr)
        ActivateViewCommand(pApp->m_lstViewTemplates, nID);
}
