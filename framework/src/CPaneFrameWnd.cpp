#include "Framework.h"
#include "CPaneFrameWnd.h"
#include "PaneMsgMap.h"

BEGIN_MESSAGE_MAP(CPaneFrameWnd, CWnd)
    ON_WM_SIZE()
    ON_WM_MOVE()
    ON_WM_NCLBUTTONDOWN()
    ON_WM_NCLBUTTONDBLCLK()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {

BOOL Holds(CPaneFrameWnd* pMini, CDockablePane* pPane)
{
    return pPane && pPane->GetSafeHwnd() && ::GetParent(pPane->GetSafeHwnd()) == pMini->GetSafeHwnd();
}

} // namespace

void CPaneFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    Default();
    if (Holds(this, m_pPane))
        ::SetWindowPos(m_pPane->GetSafeHwnd(), nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_pPane && nType == SIZE_RESTORED) {
        CRect rc;
        GetWindowRect(rc);
        m_pPane->SetFloatingRect(rc);
    }
}

void CPaneFrameWnd::OnMove(int, int)
{
    Default();
    if (m_pPane && !::IsIconic(m_hWnd)) {
        CRect rc;
        GetWindowRect(rc);
        m_pPane->SetFloatingRect(rc);
    }
}

void CPaneFrameWnd::OnNcLButtonDown(UINT nHitTest, CPoint point)
{
    // Our own drag instead of the system's move loop: it shows the docking markers, and it
    // returns to the message loop between moves, so nothing else stops.
    if (nHitTest == HTCAPTION && Holds(this, m_pPane)) {
        m_pPane->BeginCaptionDrag(point);
        return;
    }
    Default();
}

void CPaneFrameWnd::OnNcLButtonDblClk(UINT nHitTest, CPoint)
{
    if (nHitTest == HTCAPTION && m_pPane) {
        // Posted to the pane: docking back destroys this window.
        m_pPane->PostMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        return;
    }
    Default();
}

void CPaneFrameWnd::OnClose()
{
    if (m_pPane)
        m_pPane->SendMessage(WM_CLOSE);
}

void CPaneFrameWnd::PostNcDestroy()
{
    if (m_pPane && m_pPane->m_pMiniFrame == this) {
        m_pPane->m_pMiniFrame = nullptr;
        m_pPane->m_bFloating = FALSE;
    }
    delete this;
}
