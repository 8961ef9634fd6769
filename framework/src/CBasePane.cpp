/*
 * Keeps the docking state that panes share: the permitted sides, the style bits that hold the
 * current side, and the docked extent. The extent is either a fixed size or a share of the room
 * available, worked out again at each DockedExtentOf call. Showing or hiding a pane leads back to
 * the dock site frame, which lays itself out again.
 */
#include "Framework.h"

IMPLEMENT_DYNAMIC(CBasePane, CWnd)

CBasePane::CBasePane() = default;

void CBasePane::EnableDocking(DWORD dwDockStyle)
{
    m_dwEnabledAlignment = dwDockStyle & CBRS_ALIGN_ANY;
}

DWORD CBasePane::GetCurrentAlignment() const
{
    return m_dwPaneStyle & CBRS_ALIGN_ANY;
}

DWORD CBasePane::FirstSide(DWORD dwAlign)
{
    // The order decides when several bits are set: CBRS_ALIGN_ANY yields top.
    static const DWORD order[] = { CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT };
    for (DWORD d : order)
        if (dwAlign & d)
            return d;
    return 0;
}

BOOL CBasePane::IsHorizontalSide(DWORD dwAlign)
{
    DWORD dwSide = FirstSide(dwAlign);
    // No side at all (0) also counts as horizontal.
    return dwSide != CBRS_ALIGN_LEFT && dwSide != CBRS_ALIGN_RIGHT;
}

void CBasePane::SetPaneStyle(DWORD dwNewStyle)
{
    m_dwPaneStyle = dwNewStyle;
}

int CBasePane::CalcDockedExtent(BOOL) const
{
    return m_nDockedExtent;
}

BOOL CBasePane::SetDockedShare(int nPermille)
{
    // 0 turns the share off; 1000 is refused, as it would take all the room.
    if (nPermille < 0 || nPermille >= 1000)
        return FALSE;
    m_nDockedShare = nPermille;
    return TRUE;
}

int CBasePane::DockedExtentOf(int nAvail, BOOL bHorz)
{
    if (m_nDockedShare <= 0 || nAvail <= 0)
        return CalcDockedExtent(bHorz);
    // Multiplied in 64 bits, then rounded down: 333 permille of 500 gives 166. Storing it lets
    // CalcDockedExtent report the same size afterwards.
    m_nDockedExtent = static_cast<int>(static_cast<long long>(nAvail) * m_nDockedShare / 1000);
    return m_nDockedExtent;
}

BOOL CBasePane::IsVisible() const
{
    // The style bit, not IsWindowVisible: the frame lays its panes out before it is shown.
    return m_hWnd && (GetStyle() & WS_VISIBLE) != 0;
}

void CBasePane::ShowPane(BOOL bShow, BOOL bDelay, BOOL)
{
    if (!m_hWnd)
        return;
    ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (!bDelay)
        RecalcDockSiteLayout();
}

CFrameWnd* CBasePane::FindFrameOf(CWnd* pWnd)
{
    // Starts at pWnd itself, so a frame finds itself; for a popup, GetParent gives the owner.
    for (HWND h = pWnd ? pWnd->GetSafeHwnd() : nullptr; h; h = ::GetParent(h)) {
        CWnd* p = CWnd::FromHandlePermanent(h);
        if (p && p->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(p);
    }
    return nullptr;
}

CFrameWnd* CBasePane::GetDockSiteFrameWnd() const
{
    return m_pDockSite;
}

CDockingManager* CBasePane::GetDockingManager() const
{
    return m_pDockSite ? m_pDockSite->GetDockingManager() : nullptr;
}

void CBasePane::RecalcDockSiteLayout() const
{
    if (m_pDockSite && m_pDockSite->GetSafeHwnd())
        m_pDockSite->RecalcLayout();
}
