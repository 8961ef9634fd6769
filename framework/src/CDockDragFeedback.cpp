/*
 * Shows where a dragged pane would land, in one of two styles: arrow markers with a translucent
 * preview, or a hollow outline. Create picks the style; then each cursor position goes to Track,
 * which asks PaneLayout for a side, drops it if that side is not allowed, and stores the result
 * for GetDropSide before moving the shown window. Points and rectangles are in screen coordinates,
 * since the feedback windows are popups. The object owns these windows and removes them in its
 * destructor, so its lifetime is that of the feedback on screen.
 */
#include "Framework.h"
#include "CDockDragFeedback.h"
#include "AfxHandles.h"
#include "CSelfPaintedWnd.h"
#include "PaneMsgMap.h"

namespace {

const DWORD c_sides[] = { CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT };
// The preview lets the frame show through: a third of it covers.
const BYTE PREVIEW_ALPHA = 96;
// Feedback windows never take the activation or the mouse from the drag.
const DWORD FEEDBACK_EX_STYLE = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT;

// One marker: a square in the look's pane colour with an arrow towards its side, in the
// active caption colour; the one under the cursor takes the active tab colour.
class CDockMarkerWnd : public CSelfPaintedWnd
{
public:
    CDockMarkerWnd(DWORD dwSide, BOOL bOuter) : m_dwSide(dwSide), m_bOuter(bOuter) {}
    DWORD m_dwSide;
    // Together with m_dwSide this identifies a marker, as one side can have both an outer and an
    // inner one.
    BOOL m_bOuter;
    BOOL m_bHot = FALSE;

    // Track calls this for every marker on each move, so an unchanged state must not repaint.
    // UpdateWindow paints at once instead of waiting for the message queue to run dry during the
    // drag.
    void SetHot(BOOL bHot)
    {
        if (bHot != m_bHot) {
            m_bHot = bHot;
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
            ::UpdateWindow(m_hWnd);
        }
    }

protected:
    void Draw(HDC hdc, CRect rc) override
    {
        CMFCVisualManager* pVM = CMFCVisualManager::GetInstance();
        FillFramed(hdc, rc, m_bHot ? pVM->GetTabColor(TRUE) : pVM->GetPaneBackColor());
        COLORREF clrArrow = pVM->GetCaptionColor(TRUE);
        CUniqueGdiObject<HBRUSH> brush(::CreateSolidBrush(clrArrow));
        CUniqueGdiObject<HPEN> pen(::CreatePen(PS_SOLID, 1, clrArrow));
        // Declared after the brush and pen, so these go first on leaving the scope: GDI objects
        // must be out of the device context before they are deleted.
        CScopedSelect selBrush(hdc, brush.Get());
        CScopedSelect selPen(hdc, pen.Get());
        // The arrow scales with the marker. For a 32 by 32 square the centre is (16, 16) and d is
        // 10, so the top arrow has its tip at (16, 6) and its base from (6, 21) to (26, 21).
        int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2, d = rc.Width() / 3;
        POINT pts[3];
        switch (m_dwSide) {
        case CBRS_ALIGN_TOP: pts[0] = { cx, cy - d }; pts[1] = { cx - d, cy + d / 2 }; pts[2] = { cx + d, cy + d / 2 }; break;
        case CBRS_ALIGN_BOTTOM: pts[0] = { cx, cy + d }; pts[1] = { cx - d, cy - d / 2 }; pts[2] = { cx + d, cy - d / 2 }; break;
        case CBRS_ALIGN_LEFT: pts[0] = { cx - d, cy }; pts[1] = { cx + d / 2, cy - d }; pts[2] = { cx + d / 2, cy + d }; break;
        default: pts[0] = { cx + d, cy }; pts[1] = { cx - d / 2, cy - d }; pts[2] = { cx - d / 2, cy + d }; break;
        }
        ::Polygon(hdc, pts, 3);
    }
};

// The preview (translucent, the active caption colour) or the classic outline (a hollow
// frame in the border colour, cut out with a window region).
class CShownAreaWnd : public CSelfPaintedWnd
{
public:
    explicit CShownAreaWnd(BOOL bOutline) : m_bOutline(bOutline) {}
    BOOL m_bOutline;

protected:
    // Fills the whole rectangle in both styles; the translucency comes from the layered window's
    // alpha and the hole from the region set in CDockingOutline::Track.
    void Draw(HDC hdc, CRect rc) override
    {
        CMFCVisualManager* pVM = CMFCVisualManager::GetInstance();
        CMFCVisualManager::FillSolid(hdc, rc, m_bOutline ? pVM->GetBorderColor() : pVM->GetCaptionColor(TRUE));
    }
};

LPCWSTR FeedbackClass()
{
    return AfxRegisterWndClass(0, LoadCursorW(nullptr, IDC_ARROW), nullptr);
}

BOOL CreateFeedbackWnd(CWnd* pWnd, CWnd* pOwner, DWORD dwExStyle, const CRect& rc)
{
    // Owned, not child: markers stand above the tool window being dragged as well.
    return pWnd->CreateEx(FEEDBACK_EX_STYLE | dwExStyle, FeedbackClass(), L"", WS_POPUP, rc.left, rc.top,
                          rc.Width(), rc.Height(), pOwner ? pOwner->GetSafeHwnd() : nullptr, nullptr);
}

// Takes the pointer by reference to clear the caller's slot. The handle test covers windows whose
// creation failed. Since the object is deleted here, a window class used with it must not delete
// itself on destruction.
void DestroyOwned(CWnd*& p)
{
    if (p) {
        if (p->GetSafeHwnd())
            p->DestroyWindow();
        delete p;
        p = nullptr;
    }
}

} // namespace

// The caller owns the returned object. Any mode without the DT_SMART bit gets the outline.
CDockDragFeedback* CDockDragFeedback::Create(UINT nDockingMode, CWnd* pOwner, const CRect& rcDockArea,
                                             const CRect& rcView, DWORD dwAllowed, int nExtent)
{
    if (nDockingMode & DT_SMART)
        return new CSmartDockingMarkers(pOwner, rcDockArea, rcView, dwAllowed, nExtent);
    return new CDockingOutline(pOwner, rcDockArea, rcView, dwAllowed, nExtent);
}

CDockDragFeedback::CDockDragFeedback(CWnd* pOwner, const CRect& rcDockArea, const CRect& rcView, DWORD dwAllowed,
                                     int nExtent)
    : m_pOwner(pOwner), m_rcDockArea(rcDockArea), m_rcView(rcView), m_dwAllowed(dwAllowed), m_nExtent(nExtent)
{
}

CDockDragFeedback::~CDockDragFeedback()
{
    for (CWnd*& p : m_pMarkers)
        DestroyOwned(p);
    DestroyOwned(m_pShown);
}

// A side of 0 means that a drop here would not dock; pbOuter may be null.
DWORD CDockDragFeedback::GetDropSide(BOOL* pbOuter) const
{
    if (pbOuter)
        *pbOuter = m_bDropOuter;
    return m_dwDropSide;
}

CRect CDockDragFeedback::GetShownRect() const
{
    return m_rcShown;
}

// Null for an index out of range, a side that is not allowed, or a marker whose window could not
// be created.
HWND CDockDragFeedback::GetMarkerWnd(int nIndex) const
{
    return nIndex >= 0 && nIndex < PaneLayout::MARKER_COUNT && m_pMarkers[nIndex] ? m_pMarkers[nIndex]->GetSafeHwnd()
                                                                                   : nullptr;
}

HWND CDockDragFeedback::GetShownWnd() const
{
    return m_pShown ? m_pShown->GetSafeHwnd() : nullptr;
}

void CDockDragFeedback::Show(const CRect& rc)
{
    if (rc == m_rcShown)
        return;
    // Recorded before the window is looked up, so GetShownRect reports the target even if the
    // window could not be created.
    m_rcShown = rc;
    HWND hWnd = GetShownWnd();
    if (!hWnd)
        return;
    // An empty rectangle is the request to hide.
    if (rc.IsRectEmpty()) {
        ::ShowWindow(hWnd, SW_HIDE);
        return;
    }
    ::SetWindowPos(hWnd, HWND_TOPMOST, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // HWND_TOPMOST has just put the preview above the markers, so they have to be lifted again.
    RaiseMarkers();
}

void CDockDragFeedback::RaiseMarkers()
{
    // Above the preview, and above the tool window, which its activation may raise later
    // than the markers were made.
    for (CWnd* p : m_pMarkers)
        if (p && p->GetSafeHwnd())
            ::SetWindowPos(p->GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

CSmartDockingMarkers::CSmartDockingMarkers(CWnd* pOwner, const CRect& rcDockArea, const CRect& rcView,
                                           DWORD dwAllowed, int nExtent)
    : CDockDragFeedback(pOwner, rcDockArea, rcView, dwAllowed, nExtent)
{
    // The preview first, so the markers, created later, stand above it among the topmost.
    m_pShown = new CShownAreaWnd(FALSE);
    // Created hidden at a token size; Show gives it its real place. A layered window displays
    // nothing until its attributes are set.
    if (CreateFeedbackWnd(m_pShown, pOwner, WS_EX_LAYERED, CRect(0, 0, 1, 1)))
        ::SetLayeredWindowAttributes(m_pShown->GetSafeHwnd(), 0, PREVIEW_ALPHA, LWA_ALPHA);
    for (BOOL bOuter : { TRUE, FALSE })
        for (DWORD dwSide : c_sides) {
            if (!(dwAllowed & dwSide))
                continue;
            int i = PaneLayout::MarkerIndex(dwSide, bOuter);
            CDockMarkerWnd* pMarker = new CDockMarkerWnd(dwSide, bOuter);
            // Stored before the window is created, so the destructor frees the object even if
            // creation fails.
            m_pMarkers[i] = pMarker;
            if (CreateFeedbackWnd(pMarker, pOwner, 0, PaneLayout::MarkerRect(rcDockArea, rcView, dwSide, bOuter)))
                pMarker->ShowWindow(SW_SHOWNOACTIVATE);
        }
}

void CSmartDockingMarkers::Track(CPoint ptScreen, const CRect&)
{
    BOOL bOuter = FALSE;
    DWORD dwSide = PaneLayout::MarkerAt(m_rcDockArea, m_rcView, ptScreen, &bOuter);
    // MarkerAt works from geometry alone and can report a side that got no marker window, so the
    // allowed sides are checked here as well.
    if (!(dwSide & m_dwAllowed))
        dwSide = 0;
    m_dwDropSide = dwSide;
    m_bDropOuter = dwSide ? bOuter : FALSE;
    for (CWnd* p : m_pMarkers)
        if (p && p->GetSafeHwnd()) {
            // The cast holds because the constructor puts only CDockMarkerWnd objects into
            // m_pMarkers.
            CDockMarkerWnd* pMarker = static_cast<CDockMarkerWnd*>(p);
            // With no side under the cursor dwSide is 0, which matches no marker, so all of them
            // go cold.
            pMarker->SetHot(pMarker->m_dwSide == dwSide && pMarker->m_bOuter == m_bDropOuter);
        }
    Show(dwSide ? PaneLayout::DockPreviewRect(m_rcDockArea, m_rcView, dwSide, m_bDropOuter, m_nExtent) : CRect());
    // Show returns early when the rectangle is unchanged, so the markers are raised here on every
    // move too.
    RaiseMarkers();
}

CDockingOutline::CDockingOutline(CWnd* pOwner, const CRect& rcDockArea, const CRect& rcView, DWORD dwAllowed,
                                 int nExtent)
    : CDockDragFeedback(pOwner, rcDockArea, rcView, dwAllowed, nExtent)
{
    // Opaque and without markers: this style goes by the cursor's distance from the edges alone.
    m_pShown = new CShownAreaWnd(TRUE);
    CreateFeedbackWnd(m_pShown, pOwner, 0, CRect(0, 0, 1, 1));
}

void CDockingOutline::Track(CPoint ptScreen, const CRect& rcFloating)
{
    DWORD dwSide = PaneLayout::EdgeNear(m_rcDockArea, ptScreen, NEAR_EDGE);
    if (!(dwSide & m_dwAllowed))
        dwSide = 0;
    m_dwDropSide = dwSide;
    // The outline docks only at the edges of the dock area, so any side it finds is an outer one.
    m_bDropOuter = dwSide != 0;
    // Away from the edges the outline follows the rectangle the pane would float in.
    CRect rc = dwSide ? PaneLayout::DockPreviewRect(m_rcDockArea, m_rcView, dwSide, TRUE, m_nExtent) : rcFloating;
    // Must be taken before Show, which overwrites m_rcShown; afterwards the two would always be
    // equal and the region would never be rebuilt.
    BOOL bMoved = !(rc == m_rcShown);
    Show(rc);
    HWND hWnd = GetShownWnd();
    if (bMoved && hWnd && !rc.IsRectEmpty()) {
        // Only the rim shows: the window keeps a frame-shaped region (the system owns it after).
        HRGN hOuter = ::CreateRectRgn(0, 0, rc.Width(), rc.Height());
        // The region is relative to the window's own corner. With a 200 by 100 outline and a
        // THICKNESS of t, the part cut out runs from (t, t) to (200 - t, 100 - t). This inner
        // region is only an operand and is freed here.
        CUniqueGdiObject<HRGN> inner(::CreateRectRgn(THICKNESS, THICKNESS, rc.Width() - THICKNESS, rc.Height() - THICKNESS));
        ::CombineRgn(hOuter, hOuter, inner.Get(), RGN_DIFF);
        ::SetWindowRgn(hWnd, hOuter, TRUE);
    }
}
