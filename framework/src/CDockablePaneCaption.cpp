// CDockablePane's non-client parts: where the splitter, caption and buttons lie, how they are
// drawn, and what a click on them does.
#include "Framework.h"
#include "AfxHandles.h"
#include "CPaneFrameWnd.h"

namespace {

// The pin's hit code: a caption button that the default handling knows nothing about.
const UINT HT_PIN = HTMINBUTTON;
// Caption button slots from the right.
const int SLOT_CLOSE = 0;

// LineTo leaves out the end pixel, so (x2, y2) is exclusive: a line from x 3 to x 8 colours pixels
// 3 to 7. The button glyphs below count on this.
void DrawLine(HDC hdc, int x1, int y1, int x2, int y2)
{
    ::MoveToEx(hdc, x1, y1, nullptr);
    ::LineTo(hdc, x2, y2);
}

} // namespace

int CDockablePane::GetCaptionHeight()
{
    return CMFCVisualManager::GetUiFontHeight() + 7;
}

// An alignment that names no side counts as bottom, so layout, hit testing and splitter drags have
// an edge to work with.
DWORD CDockablePane::GetDockEdge() const
{
    DWORD dwSide = FirstSide(GetCurrentAlignment());
    return dwSide != 0 ? dwSide : CBRS_ALIGN_BOTTOM;
}

// Zero without the resize style, so the same PaneLayout calls serve panes with and without a
// splitter.
int CDockablePane::SplitterSize() const
{
    return (m_dwControlBarStyle & AFX_CBRS_RESIZE) ? SPLITTER_SIZE : 0;
}

// Gives the window rectangle moved to the origin: a pane at (300,200)-(500,600) yields
// (0,0)-(200,400). Drawing and hit testing both work in these coordinates. A floating pane or one
// without a window gets FALSE, which leaves its splitter, caption and button rectangles empty.
BOOL CDockablePane::GetDockedWindowRect(CRect& rc) const
{
    if (!m_hWnd || m_bFloating)
        return FALSE;
    GetWindowRect(rc);
    rc.OffsetRect(-rc.left, -rc.top);
    return TRUE;
}

CRect CDockablePane::GetSplitterRect() const
{
    CRect rc;
    return GetDockedWindowRect(rc) ? PaneLayout::SplitterRect(rc, GetDockEdge(), SplitterSize()) : CRect();
}

CRect CDockablePane::GetCaptionRect() const
{
    CRect rc;
    if (!GetDockedWindowRect(rc))
        return CRect();
    return PaneLayout::CaptionRect(rc, GetDockEdge(), SplitterSize(), GetCaptionHeight());
}

CRect CDockablePane::GetCloseButtonRect() const
{
    CRect rcCap = GetCaptionRect();
    // An empty rectangle stands for "no such button": PtInRect fails on it and the drawing code
    // skips it.
    if (rcCap.IsRectEmpty() || !(m_dwControlBarStyle & AFX_CBRS_CLOSE))
        return CRect();
    return PaneLayout::CaptionButtonRect(rcCap, SLOT_CLOSE);
}

CRect CDockablePane::GetPinButtonRect() const
{
    CRect rcCap = GetCaptionRect();
    if (rcCap.IsRectEmpty() || !(m_dwControlBarStyle & AFX_CBRS_AUTOHIDE))
        return CRect();
    // The pin sits next to the close button, or takes its slot when the pane cannot be closed.
    return PaneLayout::CaptionButtonRect(rcCap, (m_dwControlBarStyle & AFX_CBRS_CLOSE) ? SLOT_CLOSE + 1 : SLOT_CLOSE);
}

// Takes window coordinates, not screen ones. The buttons lie inside the caption, so they must be
// tested before it, or the caption would claim their clicks.
CDockablePane::HitArea CDockablePane::HitTestNc(CPoint pt) const
{
    if (GetCloseButtonRect().PtInRect(pt))
        return HIT_CLOSE;
    if (GetPinButtonRect().PtInRect(pt))
        return HIT_PIN;
    if (GetCaptionRect().PtInRect(pt))
        return HIT_CAPTION;
    if (GetSplitterRect().PtInRect(pt))
        return HIT_SPLITTER;
    return HIT_NONE;
}

void CDockablePane::RedrawCaption()
{
    // RDW_FRAME needs RDW_INVALIDATE to bring on WM_NCPAINT, which ends in DrawCaption.
    if (m_hWnd)
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

void CDockablePane::DrawCaption(HDC hdc)
{
    CMFCVisualManager* pVM = CMFCVisualManager::GetInstance();
    CRect rcSplit = GetSplitterRect();
    if (!rcSplit.IsRectEmpty())
        CMFCVisualManager::FillSolid(hdc, rcSplit, pVM->GetSplitterColor());
    CRect rcCap = GetCaptionRect();
    if (rcCap.IsRectEmpty())
        return;
    BOOL bActive = m_bCaptionActive;
    CMFCVisualManager::FillGradient(hdc, rcCap, pVM->GetCaptionColor(bActive), pVM->GetCaptionGradientColor(bActive), TRUE);
    COLORREF clrText = pVM->GetCaptionTextColor(bActive);
    CRect rcText = rcCap;
    rcText.left += 4;
    if (m_bHasGripper) {
        // Two columns of 2x2 dots, at left + 3 and left + 6. In a caption 22 pixels high the rows
        // start at 4, 7, 10, 13 and 16. The text then starts at left + 12, clear of the dots.
        for (int x = rcCap.left + 3; x < rcCap.left + 9; x += 3)
            for (int y = rcCap.top + 4; y < rcCap.bottom - 4; y += 3)
                CMFCVisualManager::FillSolid(hdc, CRect(x, y, x + 2, y + 2), clrText);
        rcText.left = rcCap.left + 12;
    }
    CRect rcPin = GetPinButtonRect();
    CRect rcClose = GetCloseButtonRect();
    // The text stops 2 pixels short of the leftmost button present, which is the pin if there is
    // one.
    rcText.right = !rcPin.IsRectEmpty() ? rcPin.left - 2 : !rcClose.IsRectEmpty() ? rcClose.left - 2 : rcCap.right - 2;

    WCHAR szText[256] = {};
    ::GetWindowTextW(m_hWnd, szText, 256);
    {
        CScopedSelect font(hdc, CMFCVisualManager::GetUiFont());
        ::SetBkMode(hdc, TRANSPARENT);
        ::SetTextColor(hdc, clrText);
        ::DrawTextW(hdc, szText, -1, &rcText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    DrawCaptionButtons(hdc, rcPin, rcClose, clrText);
}

void CDockablePane::DrawCaptionButtons(HDC hdc, const CRect& rcPin, const CRect& rcClose, COLORREF clrText)
{
    // Declared before selPen, so the pen outlives its selection: locals are destroyed in reverse
    // order.
    CUniqueGdiObject<HPEN> pen(::CreatePen(PS_SOLID, 1, clrText));
    CScopedSelect selPen(hdc, pen.Get());
    CScopedSelect selBrush(hdc, ::GetStockObject(NULL_BRUSH));
    if (!rcClose.IsRectEmpty()) {
        CRect r = rcClose;
        r.DeflateRect(4, 4);
        // Each diagonal is drawn twice, one pixel apart, for a thicker cross.
        for (int d = 0; d < 2; ++d) {
            DrawLine(hdc, r.left + d, r.top, r.right + d, r.bottom);
            DrawLine(hdc, r.right - 1 + d, r.top, r.left - 1 + d, r.bottom);
        }
    }
    if (!rcPin.IsRectEmpty()) {
        CRect r = rcPin;
        r.DeflateRect(4, 3);
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        if (!m_bAutoHide) {
            // Pinned: the pin stands upright.
            ::Rectangle(hdc, cx - 2, r.top, cx + 3, cy + 1);
            // The end being exclusive, cx - 4 to cx + 5 gives nine pixels centred on cx.
            DrawLine(hdc, cx - 4, cy + 1, cx + 5, cy + 1);
            DrawLine(hdc, cx, cy + 1, cx, r.bottom);
        } else {
            // Unpinned: the pin lies on its side.
            ::Rectangle(hdc, cx, cy - 2, r.right, cy + 3);
            DrawLine(hdc, cx, cy - 4, cx, cy + 5);
            DrawLine(hdc, r.left, cy, cx, cy);
        }
    }
}

// The docked sizes must be those GetSplitterRect and GetCaptionRect use, or the client would
// overlap the painted parts. A floating pane passes zeros, as it draws no caption of its own.
void CDockablePane::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* lpncsp)
{
    // The caption and splitter are ours: the client is what lies inside them, so a derived
    // pane's WM_SIZE sees only its content area. rgrc[0] is the window rectangle either way.
    RECT* prc = &lpncsp->rgrc[0];
    *prc = m_bFloating ? PaneLayout::ContentRect(*prc, GetDockEdge(), 0, 0)
                       : PaneLayout::ContentRect(*prc, GetDockEdge(), SplitterSize(), GetCaptionHeight());
}

void CDockablePane::OnNcPaint()
{
    HDC hdc = ::GetWindowDC(m_hWnd);
    if (!hdc)
        return;
    CRect rcClient;
    GetClientRect(rcClient);
    ClientToScreen(rcClient);
    CRect rcWin;
    GetWindowRect(rcWin);
    // From screen to window coordinates, where the DC from GetWindowDC has its origin. Excluding
    // the client keeps the caption painting off the content.
    rcClient.OffsetRect(-rcWin.left, -rcWin.top);
    ::ExcludeClipRect(hdc, rcClient.left, rcClient.top, rcClient.right, rcClient.bottom);
    DrawCaption(hdc);
    ::ReleaseDC(m_hWnd, hdc);
}

// The default handling would draw a system caption here, so it is not called. TRUE lets the
// activation change go ahead; the caption's colours follow m_bCaptionActive instead.
BOOL CDockablePane::OnNcActivate(BOOL)
{
    return TRUE;
}

// The code returned here comes back as nHitTest in the non-client mouse handlers, so each part's
// code needs a matching case in OnNcLButtonDown.
LRESULT CDockablePane::OnNcHitTest(CPoint point)
{
    CRect rcWin;
    GetWindowRect(rcWin);
    switch (HitTestNc(CPoint(point.x - rcWin.left, point.y - rcWin.top))) {
    case HIT_CLOSE: return HTCLOSE;
    case HIT_PIN: return HT_PIN;
    case HIT_CAPTION: return HTCAPTION;
    case HIT_SPLITTER: return PaneLayout::SplitterHitCode(GetDockEdge());
    default: return Default();
    }
}

void CDockablePane::OnNcLButtonDown(UINT nHitTest, CPoint point)
{
    // Never to the default handling: it would move or size the child window itself.
    switch (nHitTest) {
    case HTCLOSE:
        SendMessage(WM_CLOSE);
        break;
    case HT_PIN:
        SetAutoHideMode(!m_bAutoHide);
        break;
    case HTCAPTION:
        // Must come before BeginCaptionDrag, which moves the focus to the pane itself so that Esc
        // can cancel the drag. EndCaptionDrag gives the focus back to the content.
        FocusContent();
        // An auto-hidden pane's caption shows only while it is slid out; dragged, it floats.
        if ((m_dwControlBarStyle & AFX_CBRS_FLOAT) && (!m_bAutoHide || m_bSlidOut))
            BeginCaptionDrag(point);
        break;
    // The splitter's hit code varies with the dock edge, so four codes lead here;
    // StartSplitterDrag works out the direction from GetDockEdge again.
    case HTTOP:
    case HTBOTTOM:
    case HTLEFT:
    case HTRIGHT:
        StartSplitterDrag(point);
        break;
    default:
        break;
    }
}

// Unlike a drag, a double-click does not float an auto-hidden pane, even while it is slid out.
void CDockablePane::OnNcLButtonDblClk(UINT nHitTest, CPoint)
{
    if (nHitTest == HTCAPTION && (m_dwControlBarStyle & AFX_CBRS_FLOAT) && !m_bAutoHide)
        FloatPane();
}

void CDockablePane::OnNcRButtonUp(UINT, CPoint point)
{
    // The frame shows the pane context menu; the point is already in screen coordinates.
    if (CFrameWnd* pFrame = GetDockSiteFrameWnd())
        ::SendMessageW(pFrame->m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(point.x, point.y));
}

void CDockablePane::OnNcButtonIgnored(UINT, CPoint)
{
}

// The system uses the low four bits of nID itself, hence the mask: 0xF122 from a caption
// double-click still matches SC_RESTORE, 0xF120.
void CDockablePane::OnSysCommand(UINT nID, LPARAM)
{
    // The tool window's caption double-click asks for this: dock back.
    if ((nID & 0xFFF0) == SC_RESTORE && m_bFloating) {
        DockToFrame();
        return;
    }
    Default();
}

BOOL CDockablePane::OnEraseBkgnd(HDC)
{
    // Reports the background as erased without painting, so no brush fills the client before the
    // content is drawn.
    return TRUE;
}

LRESULT CDockablePane::OnSetText(WPARAM, LPARAM)
{
    // The default handling stores the new text, so it must run first: the caption repaint and the
    // copy to the tool window's title both read it back from the window.
    LRESULT r = Default();
    RedrawCaption();
    if (m_pMiniFrame && m_pMiniFrame->GetSafeHwnd()) {
        CString strCaption;
        GetWindowText(strCaption);
        m_pMiniFrame->SetWindowText(strCaption);
    }
    return r;
}
