#include "Framework.h"
#include "AfxHandles.h"
#include "CDockDragFeedback.h"
#include "CPaneFrameWnd.h"
#include "PaneMsgMap.h"

IMPLEMENT_DYNAMIC(CDockablePane, CPane)

BEGIN_MESSAGE_MAP(CDockablePane, CPane)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_NCCALCSIZE()
    ON_WM_NCPAINT()
    ON_WM_NCACTIVATE()
    ON_WM_NCHITTEST()
    ON_WM_NCLBUTTONDOWN()
    ON_WM_NCLBUTTONDBLCLK()
    ON_WM_NCRBUTTONUP()
    AFX_ON_NCMOUSE_(WM_NCLBUTTONUP, OnNcButtonIgnored)
    AFX_ON_NCMOUSE_(WM_NCRBUTTONDOWN, OnNcButtonIgnored)
    ON_WM_SYSCOMMAND()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_KEYDOWN()
    ON_WM_CAPTURECHANGED()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_SETTEXT, &CDockablePane::OnSetText)
END_MESSAGE_MAP()

namespace {

// Timer ids chosen away from the small numbers a derived pane would pick for its own timers.
const UINT_PTR TIMER_FOCUS = 0xD0C1;
const UINT FOCUS_POLL_MS = 150;
const int MIN_EXTENT = 40;
const CSize MAX_FIRST_FLOAT(400, 300);
// The pin's hit code: a caption button that the default handling knows nothing about.
const UINT HT_PIN = HTMINBUTTON;
// Caption button slots from the right.
const int SLOT_CLOSE = 0;

void DrawLine(HDC hdc, int x1, int y1, int x2, int y2)
{
    ::MoveToEx(hdc, x1, y1, nullptr);
    ::LineTo(hdc, x2, y2);
}

CRect ScreenToClientRect(HWND hWnd, CRect rc)
{
    ::MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

CRect ClientToScreenRect(HWND hWnd, CRect rc)
{
    ::MapWindowPoints(hWnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

} // namespace

// The small tab an auto-hidden pane leaves on its edge; a click slides the pane out or in.
class CAutoHideTab : public CWnd
{
public:
    explicit CAutoHideTab(CDockablePane* pPane) : m_pPane(pPane) {}
    CDockablePane* m_pPane;

protected:
    afx_msg void OnPaint()
    {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(m_hWnd, &ps);
        CMFCVisualManager* pVM = CMFCVisualManager::GetInstance();
        CRect rc;
        GetClientRect(rc);
        BOOL bOut = m_pPane && m_pPane->IsSlidOut();
        CMFCVisualManager::FillSolid(hdc, rc, pVM->GetBorderColor());
        rc.DeflateRect(1, 1);
        CMFCVisualManager::FillSolid(hdc, rc, pVM->GetTabColor(bOut));
        WCHAR szText[128] = {};
        ::GetWindowTextW(m_hWnd, szText, 128);
        {
            CScopedSelect font(hdc, CMFCVisualManager::GetUiFont());
            ::SetBkMode(hdc, TRANSPARENT);
            ::SetTextColor(hdc, pVM->GetTabTextColor(bOut));
            ::DrawTextW(hdc, szText, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        ::EndPaint(m_hWnd, &ps);
    }
    afx_msg void OnLButtonDown(UINT, CPoint)
    {
        if (m_pPane)
            m_pPane->Slide(!m_pPane->IsSlidOut());
        Invalidate();
    }
    afx_msg BOOL OnEraseBkgnd(HDC) { return TRUE; }
    afx_msg LRESULT OnMouseActivate(WPARAM, LPARAM) { return MA_NOACTIVATE; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAutoHideTab, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_MOUSEACTIVATE, &CAutoHideTab::OnMouseActivate)
END_MESSAGE_MAP()

CDockablePane::CDockablePane() = default;

CDockablePane::~CDockablePane()
{
    delete m_pFeedback;
    m_pFeedback = nullptr;
    if (m_pMiniFrame) {
        // The pane's window lives inside the tool window: both go now.
        CPaneFrameWnd* pMini = m_pMiniFrame;
        m_pMiniFrame = nullptr;
        pMini->m_pPane = nullptr;
        if (pMini->GetSafeHwnd())
            pMini->DestroyWindow();
    }
    delete m_pAutoHideTab;
    m_pAutoHideTab = nullptr;
}

BOOL CDockablePane::Create(LPCWSTR lpszCaption, CWnd* pParentWnd, const RECT& rect, BOOL bHasGripper, UINT nID,
                           DWORD dwStyle, DWORD dwTabbedStyle, DWORD dwControlBarStyle, CCreateContext*)
{
    m_bHasGripper = bHasGripper;
    m_dwTabbedStyle = dwTabbedStyle;
    BOOL bHorz = IsHorizontalSide(dwStyle & CBRS_ALIGN_ANY);
    int nInitial = bHorz ? rect.bottom - rect.top : rect.right - rect.left;
    if (nInitial > 0)
        m_nDockedExtent = nInitial < MIN_EXTENT ? MIN_EXTENT : nInitial;
    LPCWSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW), nullptr);
    return CPane::CreateEx(0, lpszClass, dwStyle, rect, pParentWnd, nID, dwControlBarStyle, lpszCaption);
}

int CDockablePane::GetCaptionHeight()
{
    return CMFCVisualManager::GetUiFontHeight() + 7;
}

DWORD CDockablePane::GetDockEdge() const
{
    DWORD dwSide = FirstSide(GetCurrentAlignment());
    return dwSide != 0 ? dwSide : CBRS_ALIGN_BOTTOM;
}

int CDockablePane::SplitterSize() const
{
    return (m_dwControlBarStyle & AFX_CBRS_RESIZE) ? SPLITTER_SIZE : 0;
}

CRect CDockablePane::GetSplitterRect() const
{
    if (!m_hWnd || m_bFloating)
        return CRect();
    CRect rc;
    GetWindowRect(rc);
    rc.OffsetRect(-rc.left, -rc.top);
    return PaneLayout::SplitterRect(rc, GetDockEdge(), SplitterSize());
}

CRect CDockablePane::GetCaptionRect() const
{
    if (!m_hWnd || m_bFloating)
        return CRect();
    CRect rc;
    GetWindowRect(rc);
    rc.OffsetRect(-rc.left, -rc.top);
    return PaneLayout::CaptionRect(rc, GetDockEdge(), SplitterSize(), GetCaptionHeight());
}

CRect CDockablePane::GetCloseButtonRect() const
{
    CRect rcCap = GetCaptionRect();
    if (rcCap.IsRectEmpty() || !(m_dwControlBarStyle & AFX_CBRS_CLOSE))
        return CRect();
    return PaneLayout::CaptionButtonRect(rcCap, SLOT_CLOSE);
}

CRect CDockablePane::GetPinButtonRect() const
{
    CRect rcCap = GetCaptionRect();
    if (rcCap.IsRectEmpty() || !(m_dwControlBarStyle & AFX_CBRS_AUTOHIDE))
        return CRect();
    return PaneLayout::CaptionButtonRect(rcCap, (m_dwControlBarStyle & AFX_CBRS_CLOSE) ? SLOT_CLOSE + 1 : SLOT_CLOSE);
}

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

BOOL CDockablePane::IsFocusInside() const
{
    HWND hFocus = ::GetFocus();
    return hFocus && (hFocus == m_hWnd || ::IsChild(m_hWnd, hFocus));
}

void CDockablePane::FocusContent()
{
    // The deepest first visible child takes the keys: the pane's own window has no use for them.
    HWND hTarget = m_hWnd;
    for (HWND h = ::GetWindow(hTarget, GW_CHILD); h; h = ::GetWindow(hTarget, GW_CHILD)) {
        while (h && !::IsWindowVisible(h))
            h = ::GetWindow(h, GW_HWNDNEXT);
        if (!h)
            break;
        hTarget = h;
    }
    ::SetFocus(hTarget);
}

void CDockablePane::RedrawCaption()
{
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
        for (int x = rcCap.left + 3; x < rcCap.left + 9; x += 3)
            for (int y = rcCap.top + 4; y < rcCap.bottom - 4; y += 3)
                CMFCVisualManager::FillSolid(hdc, CRect(x, y, x + 2, y + 2), clrText);
        rcText.left = rcCap.left + 12;
    }
    CRect rcPin = GetPinButtonRect();
    CRect rcClose = GetCloseButtonRect();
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
    CUniqueGdiObject<HPEN> pen(::CreatePen(PS_SOLID, 1, clrText));
    CScopedSelect selPen(hdc, pen.Get());
    CScopedSelect selBrush(hdc, ::GetStockObject(NULL_BRUSH));
    if (!rcClose.IsRectEmpty()) {
        CRect r = rcClose;
        r.DeflateRect(4, 4);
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

void CDockablePane::StartSplitterDrag(CPoint ptScreen)
{
    CRect rc;
    GetWindowRect(rc);
    m_nDragStartExtent = IsHorizontalSide(GetDockEdge()) ? rc.Height() : rc.Width();
    m_ptDragStart = ptScreen;
    m_nDrag = DRAG_SPLITTER;
    SetCapture(m_hWnd);
}

int CDockablePane::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    SetTimer(TIMER_FOCUS, FOCUS_POLL_MS);
    return 0;
}

void CDockablePane::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
}

void CDockablePane::OnDestroy()
{
    KillTimer(TIMER_FOCUS);
    delete m_pFeedback;
    m_pFeedback = nullptr;
    if (m_pAutoHideTab && m_pAutoHideTab->GetSafeHwnd())
        m_pAutoHideTab->DestroyWindow();
    CWnd::OnDestroy();
}

void CDockablePane::OnClose()
{
    // Closing only hides: the pane and what it holds live as long as its frame.
    ShowPane(FALSE, FALSE, FALSE);
}

void CDockablePane::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    CRect rc;
    GetClientRect(rc);
    CMFCVisualManager::FillSolid(hdc, rc, CMFCVisualManager::GetInstance()->GetPaneBackColor());
    ::EndPaint(m_hWnd, &ps);
}

void CDockablePane::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_FOCUS) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    if (m_bShowWithSite && m_pMiniFrame && m_pMiniFrame->GetSafeHwnd() && m_pDockSite &&
        ::IsWindowVisible(m_pDockSite->GetSafeHwnd())) {
        m_bShowWithSite = FALSE;
        m_pMiniFrame->ShowWindow(SW_SHOWNOACTIVATE);
    }
    KeepMiniFrameAboveSite();
    // The children take the focus without telling the pane, so the pane looks for itself.
    BOOL bInside = IsFocusInside();
    if (m_bSlidOut && !bInside && ::GetCapture() != m_hWnd)
        Slide(FALSE);
    if (bInside != m_bCaptionActive) {
        m_bCaptionActive = bInside;
        RedrawCaption();
    }
}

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
    rcClient.OffsetRect(-rcWin.left, -rcWin.top);
    ::ExcludeClipRect(hdc, rcClient.left, rcClient.top, rcClient.right, rcClient.bottom);
    DrawCaption(hdc);
    ::ReleaseDC(m_hWnd, hdc);
}

BOOL CDockablePane::OnNcActivate(BOOL)
{
    return TRUE;
}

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
        FocusContent();
        if ((m_dwControlBarStyle & AFX_CBRS_FLOAT) && !m_bAutoHide)
            BeginCaptionDrag(point);
        break;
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

void CDockablePane::OnSysCommand(UINT nID, LPARAM)
{
    // The tool window's caption double-click asks for this: dock back.
    if ((nID & 0xFFF0) == SC_RESTORE && m_bFloating) {
        DockToFrame();
        return;
    }
    Default();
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
        SetDockedExtent(nExtent < MIN_EXTENT ? MIN_EXTENT : nExtent);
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

BOOL CDockablePane::OnEraseBkgnd(HDC)
{
    return TRUE;
}

LRESULT CDockablePane::OnSetText(WPARAM, LPARAM)
{
    LRESULT r = Default();
    RedrawCaption();
    if (m_pMiniFrame && m_pMiniFrame->GetSafeHwnd()) {
        CString strCaption;
        GetWindowText(strCaption);
        m_pMiniFrame->SetWindowText(strCaption);
    }
    return r;
}

HWND CDockablePane::GetAutoHideTabWnd() const
{
    return m_pAutoHideTab ? m_pAutoHideTab->GetSafeHwnd() : nullptr;
}

BOOL CDockablePane::IsVisible() const
{
    if (m_bFloating && m_pMiniFrame && m_pMiniFrame->GetSafeHwnd())
        return m_bShowWithSite || (m_pMiniFrame->GetStyle() & WS_VISIBLE) != 0;
    if (m_bAutoHide)
        return GetAutoHideTabWnd() && (::GetWindowLongW(GetAutoHideTabWnd(), GWL_STYLE) & WS_VISIBLE) != 0;
    return CPane::IsVisible();
}

void CDockablePane::ShowPane(BOOL bShow, BOOL bDelay, BOOL bActivate)
{
    if (!m_hWnd)
        return;
    if (!bShow && m_bAutoHide)
        SetAutoHideMode(FALSE);   // a hidden pane comes back docked
    if (m_bAutoHide) {
        // Shown means its tab is: the pane itself only comes out when asked to.
        if (!bDelay)
            RecalcDockSiteLayout();
        if (bActivate)
            Slide(TRUE);
        return;
    }
    if (m_bFloating && m_pMiniFrame && m_pMiniFrame->GetSafeHwnd()) {
        ShowWindow(SW_SHOWNOACTIVATE);
        m_bShowWithSite = bShow && !::IsWindowVisible(m_pDockSite->GetSafeHwnd());
        if (!m_bShowWithSite)
            m_pMiniFrame->ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    } else {
        ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
    if (!bDelay)
        RecalcDockSiteLayout();
    if (bShow && bActivate)
        FocusContent();
}

void CDockablePane::KeepMiniFrameAboveSite()
{
    // Windows keeps an owned window above its owner; Wine does not when the owner is brought
    // to the top on its own (BringWindowToTop at start-up), so the tool window would vanish
    // behind the frame. It goes back directly above the frame, not above other programs.
    if (!m_bFloating || !m_pMiniFrame || !m_pDockSite)
        return;
    HWND hMini = m_pMiniFrame->GetSafeHwnd(), hSite = m_pDockSite->GetSafeHwnd();
    if (!hMini || !::IsWindowVisible(hMini) || !hSite)
        return;
    for (HWND h = ::GetWindow(hMini, GW_HWNDPREV); h; h = ::GetWindow(h, GW_HWNDPREV)) {
        if (h == hSite) {
            HWND hAbove = ::GetWindow(hSite, GW_HWNDPREV);
            ::SetWindowPos(hMini, hAbove ? hAbove : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            return;
        }
    }
}

CRect CDockablePane::GetFloatingRect() const
{
    if (m_pMiniFrame && m_pMiniFrame->GetSafeHwnd()) {
        CRect rc;
        m_pMiniFrame->GetWindowRect(rc);
        return rc;
    }
    return m_rcFloat;
}

BOOL CDockablePane::FloatPane(const RECT* pScreenRect)
{
    if (!m_hWnd || !m_pDockSite)
        return FALSE;
    if (m_bFloating)
        return TRUE;
    if (m_bAutoHide)
        SetAutoHideMode(FALSE);
    CRect rc;
    if (pScreenRect) {
        rc = *pScreenRect;
    } else if (!m_rcFloat.IsRectEmpty()) {
        rc = m_rcFloat;
    } else {
        GetWindowRect(rc);
        rc.OffsetRect(24, -24);
        ::AdjustWindowRectEx(rc, CPaneFrameWnd::STYLE, FALSE, CPaneFrameWnd::EX_STYLE);
    }
    CPaneFrameWnd* pMini = new CPaneFrameWnd(this);
    CString strCaption;
    GetWindowText(strCaption);
    LPCWSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // Created before the pane knows it: its first WM_MOVE and WM_SIZE must not overwrite the
    // floating rectangle with a half-made window's.
    pMini->m_pPane = nullptr;
    if (!pMini->CreateEx(CPaneFrameWnd::EX_STYLE, lpszClass, strCaption, CPaneFrameWnd::STYLE, rc.left, rc.top,
                         rc.Width(), rc.Height(), m_pDockSite->GetSafeHwnd(), nullptr)) {
        delete pMini;
        return FALSE;
    }
    pMini->m_pPane = this;
    m_pMiniFrame = pMini;
    m_bFloating = TRUE;
    m_rcFloat = rc;
    ::SetParent(m_hWnd, pMini->GetSafeHwnd());
    CRect rcClient;
    pMini->GetClientRect(rcClient);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, rcClient.Width(), rcClient.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    // Shown before its owner, Wine leaves the tool window below it: it waits for the frame.
    m_bShowWithSite = !::IsWindowVisible(m_pDockSite->GetSafeHwnd());
    if (!m_bShowWithSite)
        pMini->ShowWindow(SW_SHOWNOACTIVATE);
    RecalcDockSiteLayout();
    return TRUE;
}

BOOL CDockablePane::DockToFrame()
{
    if (!m_hWnd || !m_pDockSite || !m_bFloating)
        return FALSE;
    CPaneFrameWnd* pMini = m_pMiniFrame;
    if (pMini && pMini->GetSafeHwnd())
        pMini->GetWindowRect(m_rcFloat);
    m_pMiniFrame = nullptr;
    m_bFloating = FALSE;
    m_bShowWithSite = FALSE;
    ::SetParent(m_hWnd, m_pDockSite->GetSafeHwnd());
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    if (pMini) {
        pMini->m_pPane = nullptr;
        pMini->DestroyWindow();   // deletes itself
    }
    RecalcDockSiteLayout();
    return TRUE;
}

BOOL CDockablePane::DockToSide(DWORD dwSide, BOOL bOuter)
{
    dwSide = FirstSide(dwSide);
    if (!m_hWnd || !m_pDockSite || !dwSide)
        return FALSE;
    if (m_bAutoHide)
        SetAutoHideMode(FALSE);
    SetPaneStyle((GetPaneStyle() & ~CBRS_ALIGN_ANY) | dwSide);
    if (CDockingManager* pManager = GetDockingManager())
        pManager->MovePaneOrder(this, bOuter);
    if (m_bFloating)
        return DockToFrame();
    // The splitter moved to another edge: the non-client parts are measured again.
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
    RecalcDockSiteLayout();
    return TRUE;
}

void CDockablePane::SetAutoHideMode(BOOL bMode)
{
    if (!m_hWnd || !m_pDockSite || bMode == m_bAutoHide)
        return;
    if (bMode) {
        if (m_bFloating)
            DockToFrame();
        if (!m_pAutoHideTab)
            m_pAutoHideTab = new CAutoHideTab(this);
        if (!m_pAutoHideTab->GetSafeHwnd()) {
            CString strCaption;
            GetWindowText(strCaption);
            LPCWSTR lpszClass = AfxRegisterWndClass(0, LoadCursorW(nullptr, IDC_ARROW), nullptr);
            if (!m_pAutoHideTab->CreateEx(0, lpszClass, strCaption, WS_CHILD | WS_CLIPSIBLINGS,
                                          CRect(0, 0, 0, 0), m_pDockSite, 0)) {
                delete m_pAutoHideTab;
                m_pAutoHideTab = nullptr;
                return;
            }
        }
        m_bAutoHide = TRUE;
        m_bSlidOut = FALSE;
        ShowWindow(SW_HIDE);
        RedrawCaption();
        RecalcDockSiteLayout();
        return;
    }
    m_bAutoHide = FALSE;
    m_bSlidOut = FALSE;
    if (m_pAutoHideTab && m_pAutoHideTab->GetSafeHwnd())
        m_pAutoHideTab->DestroyWindow();
    delete m_pAutoHideTab;
    m_pAutoHideTab = nullptr;
    ShowWindow(SW_SHOWNOACTIVATE);
    RecalcDockSiteLayout();
    // The frame may erase without clipping its children (the main frame has no
    // WS_CLIPCHILDREN), and the tab and strip it just lost lie under the pane's content now:
    // its pending erase runs first, then the pane repaints with everything it holds.
    if (m_pDockSite->GetSafeHwnd())
        m_pDockSite->UpdateWindow();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CDockablePane::Slide(BOOL bOut)
{
    if (!m_hWnd || !m_bAutoHide)
        return;
    if (!bOut) {
        m_bSlidOut = FALSE;
        ShowWindow(SW_HIDE);
        if (m_pAutoHideTab && m_pAutoHideTab->GetSafeHwnd())
            m_pAutoHideTab->Invalidate();
        return;
    }
    CRect rc = PaneLayout::SlideOutRect(m_rcSlideArea, GetDockEdge(), m_nDockedExtent);
    BOOL bWasOut = m_bSlidOut;
    m_bSlidOut = TRUE;
    // Above the client and every other pane while it is out.
    ::SetWindowPos(m_hWnd, HWND_TOP, rc.left, rc.top, rc.Width(), rc.Height(), SWP_SHOWWINDOW);
    if (!bWasOut) {
        FocusContent();
        m_bCaptionActive = TRUE;
        RedrawCaption();
        if (m_pAutoHideTab && m_pAutoHideTab->GetSafeHwnd())
            m_pAutoHideTab->Invalidate();
    }
}

void CDockablePane::BeginCaptionDrag(CPoint ptScreen)
{
    if (!m_hWnd || !m_pDockSite || IsDragging() || m_bAutoHide || !(m_dwControlBarStyle & AFX_CBRS_FLOAT))
        return;
    m_bDragFromFloating = m_bFloating;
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
        m_pFeedback = CDockDragFeedback::Create(nMode, m_pDockSite, ClientToScreenRect(hSite, rcDock),
                                                ClientToScreenRect(hSite, rcView), dwAllowed, m_nDockedExtent);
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
    delete m_pFeedback;
    m_pFeedback = nullptr;
    m_bEndingDrag = TRUE;
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
    m_bEndingDrag = FALSE;
    if (nWas == DRAG_MOVE) {
        if (!bCommit) {
            // Everything back as it was before the press.
            if (!m_bDragFromFloating)
                DockToFrame();
            else if (m_pMiniFrame && m_pMiniFrame->GetSafeHwnd())
                ::SetWindowPos(m_pMiniFrame->GetSafeHwnd(), nullptr, m_rcDragFrom.left, m_rcDragFrom.top,
                               m_rcDragFrom.Width(), m_rcDragFrom.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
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
