// CDockablePane's mouse drags: the splitter resizes the docked pane; the caption tears it off
// into its tool window and docks it again where the feedback says.
#include "Framework.h"
#include "CDockDragFeedback.h"
#include "CPaneFrameWnd.h"

namespace {

const CSize MAX_FIRST_FLOAT(400, 300);

CRect ClientToScreenRect(HWND hWnd, CRect rc)
{
    ::MapWindowPoints(hWnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

} // namespace

void CDockablePane::StartSplitterDrag(CPoint ptScreen)
{
    CRect rc;
    GetWindowRect(rc);
    m_nDragStartExtent = IsHorizontalSide(GetDockEdge()) ? rc.Height() : rc.Width();
    m_ptDragStart = ptScreen;
    m_nDrag = DRAG_SPLITTER;
    SetCapture(m_hWnd);
}

void CDockablePane::OnMouseMove(UINT, CPoint)
{
    // The cursor, not the message's point: under the capture the client origin moves as the
    // pane changes parents, and the cursor is what the user sees.
    CPoint pt;
    ::GetCursorPos(&pt);
    switch (m_nDrag) {
    case DRAG_SPLITTER: {
        int nExtent = PaneLayout::DraggedExtent(m_nDragStartExtent, GetDockEdge(),
                                                CPoint(pt.x - m_ptDragStart.x, pt.y - m_ptDragStart.y));
        SetDockedExtent(nExtent < MIN_DOCKED_EXTENT ? MIN_DOCKED_EXTENT : nExtent);
        if (m_bSlidOut)
            Slide(TRUE);
        else
            RecalcDockSiteLayout();
        break;
    }
    case DRAG_PRESS:
    case DRAG_MOVE:
        MoveCaptionDrag(pt);
        break;
    default:
        Default();
        break;
    }
}

void CDockablePane::OnLButtonUp(UINT, CPoint)
{
    switch (m_nDrag) {
    case DRAG_SPLITTER:
        ReleaseCapture();   // WM_CAPTURECHANGED ends the drag
        break;
    case DRAG_PRESS:
    case DRAG_MOVE:
        EndCaptionDrag(TRUE);
        break;
    default:
        Default();
        break;
    }
}

void CDockablePane::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (nChar == VK_ESCAPE && IsDragging()) {
        EndCaptionDrag(FALSE);
        return;
    }
    Default();
}

void CDockablePane::OnCaptureChanged(CWnd* pWnd)
{
    if (m_nDrag == DRAG_SPLITTER) {
        m_nDrag = DRAG_NONE;
        // Keep what the layout really gave, so that the next drag starts from it.
        CRect rc;
        GetWindowRect(rc);
        SetDockedExtent(IsHorizontalSide(GetDockEdge()) ? rc.Height() : rc.Width());
    } else if (IsDragging() && !m_bEndingDrag && (!pWnd || pWnd->GetSafeHwnd() != m_hWnd)) {
        // Another window took the mouse (a menu, a dialog, an Alt+Tab): the drag is off.
        EndCaptionDrag(FALSE);
    }
    Default();
}

void CDockablePane::BeginCaptionDrag(CPoint ptScreen)
{
    if (!m_hWnd || !m_pDockSite || IsDragging() || (m_bAutoHide && !m_bSlidOut) || !(m_dwControlBarStyle & AFX_CBRS_FLOAT))
        return;
    m_bDragFromFloating = m_bFloating;
    m_bDragFromAutoHide = m_bAutoHide;
    m_rcDragFrom = GetFloatingRect();
    m_ptDragStart = ptScreen;
    m_nDrag = DRAG_PRESS;
    SetCapture(m_hWnd);
    // Esc reaches the window with the focus, so the pane holds it for the drag.
    ::SetFocus(m_hWnd);
}

CRect CDockablePane::FloatingRectAt(CPoint ptScreen) const
{
    CRect rc = m_rcFloat;
    if (rc.IsRectEmpty()) {
        // The first float: the docked size, but a pane that spanned the frame would hide
        // the markers and most of the frame as a tool window.
        GetWindowRect(rc);
        if (rc.Width() > MAX_FIRST_FLOAT.cx)
            rc.right = rc.left + MAX_FIRST_FLOAT.cx;
        if (rc.Height() > MAX_FIRST_FLOAT.cy)
            rc.bottom = rc.top + MAX_FIRST_FLOAT.cy;
        ::AdjustWindowRectEx(rc, CPaneFrameWnd::STYLE, FALSE, CPaneFrameWnd::EX_STYLE);
    }
    // The system would not let a tool window be smaller than this: the outline must not promise it.
    int cxMin = ::GetSystemMetrics(SM_CXMINTRACK), cyMin = ::GetSystemMetrics(SM_CYMINTRACK);
    if (rc.Width() < cxMin)
        rc.right = rc.left + cxMin;
    if (rc.Height() < cyMin)
        rc.bottom = rc.top + cyMin;
    rc.OffsetRect(ptScreen.x - m_ptGrab.x - rc.left, ptScreen.y - m_ptGrab.y - rc.top);
    return rc;
}

void CDockablePane::MoveCaptionDrag(CPoint ptScreen)
{
    if (m_nDrag == DRAG_PRESS) {
        if (abs(ptScreen.x - m_ptDragStart.x) < ::GetSystemMetrics(SM_CXDRAG) &&
            abs(ptScreen.y - m_ptDragStart.y) < ::GetSystemMetrics(SM_CYDRAG))
            return;
        // Where the cursor holds the tool window: at the same place of the caption as it held
        // the pane, kept inside the tool window's caption when the docked pane was wider.
        CRect rcFrom;
        if (m_bFloating) {
            rcFrom = GetFloatingRect();
            m_ptGrab = CPoint(m_ptDragStart.x - rcFrom.left, m_ptDragStart.y - rcFrom.top);
        } else {
            GetWindowRect(rcFrom);
            CRect rcFloat = FloatingRectAt(CPoint(0, 0));
            int nCaption = ::GetSystemMetrics(SM_CYSMCAPTION);
            int gx = m_ptDragStart.x - rcFrom.left;
            m_ptGrab = CPoint(gx < rcFloat.Width() - 40 ? gx : rcFloat.Width() / 2, nCaption / 2 + 2);
        }
        m_nDrag = DRAG_MOVE;
        UINT nMode = CDockingManager::GetDockingMode();
        // The smart mode moves the window itself at once; the classic one moves an outline and
        // the window follows at the release.
        if ((nMode & DT_SMART) && !m_bFloating) {
            if (!FloatPane(FloatingRectAt(ptScreen))) {
                EndCaptionDrag(FALSE);
                return;
            }
            // The pane changed parents under the capture: take it and the focus again.
            m_bEndingDrag = TRUE;
            SetCapture(m_hWnd);
            ::SetFocus(m_hWnd);
            m_bEndingDrag = FALSE;
        }
        // Read after the tear-off: the markers stand over the frame as it is without the pane.
        CDockingManager* pManager = GetDockingManager();
        HWND hSite = m_pDockSite->GetSafeHwnd();
        CRect rcDock = pManager ? pManager->GetDockArea() : CRect();
        CRect rcView = pManager ? pManager->GetViewArea() : CRect();
        DWORD dwAllowed = GetEnabledAlignment() & (pManager && pManager->GetEnabledDocking()
                                                       ? pManager->GetEnabledDocking() : CBRS_ALIGN_ANY);
        m_pFeedback.reset(CDockDragFeedback::Create(nMode, m_pDockSite, ClientToScreenRect(hSite, rcDock),
                                                    ClientToScreenRect(hSite, rcView), dwAllowed, m_nDockedExtent));
    }
    CRect rcFloat = FloatingRectAt(ptScreen);
    if ((CDockingManager::GetDockingMode() & DT_SMART) && m_pMiniFrame && m_pMiniFrame->GetSafeHwnd())
        ::SetWindowPos(m_pMiniFrame->GetSafeHwnd(), nullptr, rcFloat.left, rcFloat.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_pFeedback)
        m_pFeedback->Track(ptScreen, rcFloat);
}

void CDockablePane::EndCaptionDrag(BOOL bCommit)
{
    if (!IsDragging())
        return;
    DragMode nWas = m_nDrag;
    m_nDrag = DRAG_NONE;
    BOOL bOuter = FALSE;
    DWORD dwSide = m_pFeedback ? m_pFeedback->GetDropSide(&bOuter) : 0;
    CRect rcShown = m_pFeedback ? m_pFeedback->GetShownRect() : CRect();
    m_pFeedback.reset();
    m_bEndingDrag = TRUE;
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
    m_bEndingDrag = FALSE;
    if (nWas == DRAG_MOVE) {
        if (!bCommit) {
            // Everything back as it was before the press.
            if (m_bDragFromFloating) {
                if (m_pMiniFrame && m_pMiniFrame->GetSafeHwnd())
                    ::SetWindowPos(m_pMiniFrame->GetSafeHwnd(), nullptr, m_rcDragFrom.left, m_rcDragFrom.top,
                                   m_rcDragFrom.Width(), m_rcDragFrom.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
            } else {
                DockToFrame();
                if (m_bDragFromAutoHide && !m_bAutoHide) {
                    // Taken off its auto-hide tab: back behind the tab, slid out as it was.
                    SetAutoHideMode(TRUE);
                    Slide(TRUE);
                }
            }
        } else if (dwSide) {
            DockToSide(dwSide, bOuter);
        } else if (!m_bFloating) {
            FloatPane(rcShown);
        } else if (!(CDockingManager::GetDockingMode() & DT_SMART) && !rcShown.IsRectEmpty()) {
            ::SetWindowPos(m_pMiniFrame->GetSafeHwnd(), nullptr, rcShown.left, rcShown.top, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    FocusContent();
}
