#include "Framework.h"
#include "AfxHandles.h"

namespace {

UINT g_nDockingMode = DT_STANDARD;
AFX_SMARTDOCK_THEME g_smartDockTheme = AFX_SDT_DEFAULT;

// The strip that holds the tabs of auto-hidden panes on one edge.
const int AUTOHIDE_STRIP = 22;

void PlaceWindow(HWND hWnd, const CRect& rc)
{
    SetWindowPos(hWnd, nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

BOOL CDockingManager::Create(CFrameWnd* pParentWnd)
{
    if (!pParentWnd)
        return FALSE;
    m_pParentWnd = pParentWnd;
    return TRUE;
}

BOOL CDockingManager::AddPane(CBasePane* pWnd)
{
    if (!pWnd)
        return FALSE;
    if (!m_lstPanes.Find(pWnd))
        m_lstPanes.AddTail(pWnd);
    return TRUE;
}

BOOL CDockingManager::DockPane(CBasePane* pWnd, UINT, LPCRECT)
{
    if (!pWnd || !pWnd->GetSafeHwnd())
        return FALSE;
    DWORD dwSide = pWnd->GetCurrentAlignment();
    // A pane whose style names several sides (or none) goes to the first side that both the
    // pane and the frame allow.
    if (dwSide != CBRS_ALIGN_TOP && dwSide != CBRS_ALIGN_BOTTOM && dwSide != CBRS_ALIGN_LEFT &&
        dwSide != CBRS_ALIGN_RIGHT) {
        DWORD dwAllowed = pWnd->GetEnabledAlignment() & (m_dwEnabledDockBars ? m_dwEnabledDockBars : CBRS_ALIGN_ANY);
        dwSide = CBasePane::FirstSide(dwSide & dwAllowed);
        if (!dwSide)
            dwSide = CBasePane::FirstSide(dwAllowed);
        if (!dwSide)
            dwSide = CBRS_ALIGN_TOP;
        pWnd->SetPaneStyle((pWnd->GetPaneStyle() & ~CBRS_ALIGN_ANY) | dwSide);
    }
    AddPane(pWnd);
    if (m_pParentWnd && m_pParentWnd->GetSafeHwnd())
        m_pParentWnd->RecalcLayout();
    return TRUE;
}

void CDockingManager::RemovePane(CBasePane* pWnd)
{
    if (POSITION pos = m_lstPanes.Find(pWnd))
        m_lstPanes.RemoveAt(pos);
}

void CDockingManager::MovePaneOrder(CBasePane* pWnd, BOOL bOutermost)
{
    POSITION pos = m_lstPanes.Find(pWnd);
    if (!pos)
        return;
    m_lstPanes.RemoveAt(pos);
    // Bars are laid out in a pass of their own, so the head of the list is outermost for panes.
    if (bOutermost)
        m_lstPanes.AddHead(pWnd);
    else
        m_lstPanes.AddTail(pWnd);
}

CBasePane* CDockingManager::FindPaneByID(UINT uiCtrlId) const
{
    for (POSITION pos = m_lstPanes.GetHeadPosition(); pos;) {
        CBasePane* p = m_lstPanes.GetNext(pos);
        if (p->GetSafeHwnd() && static_cast<UINT>(p->GetDlgCtrlID()) == uiCtrlId)
            return p;
    }
    return nullptr;
}

void CDockingManager::LayoutDockedPanes(CRect& rcClient, HDWP)
{
    // The panes are placed at once, not through the caller's HDWP: DeferWindowPos may hand back
    // a new handle, which the caller, holding the old one by value, could not end.
    // Bars first, at their natural size; then the resizable panes, each clamped so that the
    // client keeps some room; auto-hidden panes leave only their tab strip.
    for (int pass = 0; pass < 2; ++pass) {
        for (POSITION pos = m_lstPanes.GetHeadPosition(); pos;) {
            CBasePane* p = m_lstPanes.GetNext(pos);
            if (!p->GetSafeHwnd() || p->IsResizable() != (pass == 1))
                continue;
            if (p->IsFloating() || p->IsAutoHideMode() || !p->IsVisible())
                continue;
            DWORD dwSide = CBasePane::FirstSide(p->GetCurrentAlignment());
            if (!dwSide)
                dwSide = CBRS_ALIGN_TOP;
            BOOL bHorz = CBasePane::IsHorizontalSide(dwSide);
            int nAvail = bHorz ? rcClient.Height() : rcClient.Width();
            int nExtent = pass == 1 ? p->DockedExtentOf(nAvail, bHorz) : p->CalcDockedExtent(bHorz);
            // The pane's own extent is kept: when the frame grows again, the pane does too.
            nExtent = pass == 1 ? PaneLayout::DockedExtent(nExtent, nAvail, MIN_PANE_EXTENT, MIN_CLIENT_EXTENT)
                                : PaneLayout::DockedExtent(nExtent, nAvail, 0, 0);
            PlaceWindow(p->GetSafeHwnd(), PaneLayout::CutSide(rcClient, dwSide, nExtent));
        }
        if (pass == 0)
            m_rcDockArea = rcClient;
    }

    // Auto-hidden panes: one strip per edge that has any, their tabs side by side in it.
    static const DWORD sides[] = { CBRS_ALIGN_BOTTOM, CBRS_ALIGN_TOP, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT };
    for (DWORD dwSide : sides) {
        CRect rcStrip;
        int nOffset = 0;
        bool bHave = false;
        for (POSITION pos = m_lstPanes.GetHeadPosition(); pos;) {
            CBasePane* p = m_lstPanes.GetNext(pos);
            if (!p->GetSafeHwnd() || !p->IsAutoHideMode() || !p->IsKindOf(RUNTIME_CLASS(CDockablePane)))
                continue;
            CDockablePane* pPane = static_cast<CDockablePane*>(p);
            HWND hTab = pPane->GetAutoHideTabWnd();
            if (!hTab || CBasePane::FirstSide(p->GetCurrentAlignment()) != dwSide)
                continue;
            if (!bHave) {
                int nAvail = CBasePane::IsHorizontalSide(dwSide) ? rcClient.Height() : rcClient.Width();
                rcStrip = PaneLayout::CutSide(rcClient, dwSide, AUTOHIDE_STRIP < nAvail ? AUTOHIDE_STRIP : nAvail);
                bHave = true;
            }
            CRect rcText;
            WCHAR szText[128] = {};
            ::GetWindowTextW(hTab, szText, 128);
            SIZE sz = {};
            HDC hdc = ::GetDC(hTab);
            {
                CScopedSelect font(hdc, CMFCVisualManager::GetUiFont());
                ::GetTextExtentPoint32W(hdc, szText, lstrlenW(szText), &sz);
            }
            ::ReleaseDC(hTab, hdc);
            int nLen = sz.cx + 16;
            PlaceWindow(hTab, PaneLayout::AutoHideTabRect(rcStrip, dwSide, nOffset, nLen));
            nOffset += nLen + 2;
            ::ShowWindow(hTab, SW_SHOWNOACTIVATE);
        }
    }
    m_rcViewArea = rcClient;
    // A slid-out pane lies over what is left for the client, against its strip.
    for (POSITION pos = m_lstPanes.GetHeadPosition(); pos;) {
        CBasePane* p = m_lstPanes.GetNext(pos);
        if (!p->GetSafeHwnd() || !p->IsAutoHideMode() || !p->IsKindOf(RUNTIME_CLASS(CDockablePane)))
            continue;
        CDockablePane* pPane = static_cast<CDockablePane*>(p);
        pPane->SetSlideArea(rcClient);
        if (pPane->IsSlidOut())
            pPane->Slide(TRUE);
    }
}

void CDockingManager::SetDockingMode(UINT uiMode, AFX_SMARTDOCK_THEME theme)
{
    g_nDockingMode = uiMode;
    g_smartDockTheme = theme;
}

UINT CDockingManager::GetDockingMode()
{
    return g_nDockingMode;
}

AFX_SMARTDOCK_THEME CDockingManager::GetSmartDockingTheme()
{
    return g_smartDockTheme;
}
