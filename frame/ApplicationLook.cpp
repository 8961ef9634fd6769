// The nine looks: which visual manager, style and docking mode each command selects.
#include "CMainFrame.h"
#include "resource.h"

namespace {

typedef CMFCVisualManagerOffice2007 C2007;

const int KEEP_STYLE = -1;

struct LookRow
{
    UINT nId;
    CRuntimeClass* pManager;
    int nStyle;            // the Office 2007 style set before the manager, or KEEP_STYLE
    BOOL bXPTabs;          // sets the XP tab theme, which then stays for the run
    BOOL bSmartDocking;
};

// Any other id: the Office 2007 manager in whatever style it has, with smart docking.
LookRow FindLook(UINT id)
{
    const LookRow rows[] = {
        { ID_VIEW_APPLOOK_WIN_2000, RUNTIME_CLASS(CMFCVisualManager), KEEP_STYLE, FALSE, FALSE },
        { ID_VIEW_APPLOOK_OFF_XP, RUNTIME_CLASS(CMFCVisualManagerOfficeXP), KEEP_STYLE, FALSE, FALSE },
        { ID_VIEW_APPLOOK_WIN_XP, RUNTIME_CLASS(CMFCVisualManagerWindows), KEEP_STYLE, TRUE, FALSE },
        { ID_VIEW_APPLOOK_OFF_2003, RUNTIME_CLASS(CMFCVisualManagerOffice2003), KEEP_STYLE, FALSE, TRUE },
        { ID_VIEW_APPLOOK_VS_2005, RUNTIME_CLASS(CMFCVisualManagerVS2005), KEEP_STYLE, FALSE, TRUE },
        { ID_VIEW_APPLOOK_OFF_2007_BLUE, RUNTIME_CLASS(C2007), C2007::Office2007_LunaBlue, FALSE, TRUE },
        { ID_VIEW_APPLOOK_OFF_2007_BLACK, RUNTIME_CLASS(C2007), C2007::Office2007_ObsidianBlack, FALSE, TRUE },
        { ID_VIEW_APPLOOK_OFF_2007_SILVER, RUNTIME_CLASS(C2007), C2007::Office2007_Silver, FALSE, TRUE },
        { ID_VIEW_APPLOOK_OFF_2007_AQUA, RUNTIME_CLASS(C2007), C2007::Office2007_Aqua, FALSE, TRUE },
    };
    for (const LookRow& row : rows)
        if (row.nId == id)
            return row;
    return { id, RUNTIME_CLASS(C2007), KEEP_STYLE, FALSE, TRUE };
}

} // namespace

void CMainFrame::OnApplicationLook(UINT id)
{
    m_host.BeginWait();
    m_nApplicationLook = id;

    LookRow look = FindLook(id);
    if (look.nStyle != KEEP_STYLE)
        C2007::SetStyle(static_cast<C2007::Style>(look.nStyle));
    if (look.bXPTabs)
        CMFCVisualManagerWindows::m_b3DTabsXPTheme = TRUE;
    CMFCVisualManager::SetDefaultManager(look.pManager);
    if (look.bSmartDocking)
        CDockingManager::SetDockingMode(DT_SMART);

    RedrawWindow(nullptr, nullptr, RDW_ALLCHILDREN | RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME | RDW_ERASE);
    m_host.SetApplicationLook(m_nApplicationLook);
    m_host.EndWait();
}

void CMainFrame::OnUpdateApplicationLook(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(m_nApplicationLook == pCmdUI->m_nID);
}
