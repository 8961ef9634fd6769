// Creation, showing, floating, docking and auto-hide; the caption and splitter are in
// CDockablePaneCaption.cpp, the mouse drags in CDockablePaneDrag.cpp.
#include "Framework.h"
#include "AfxHandles.h"
#include "CDockDragFeedback.h"
#include "CPaneFrameWnd.h"
#include "CSelfPaintedWnd.h"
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

} // namespace

// The small tab an auto-hidden pane leaves on its edge; a click slides the pane out or in.
class CAutoHideTab : public CSelfPaintedWnd
{
public:
    explicit CAutoHideTab(CDockablePane* pPane) : m_pPane(pPane) {}
    CDockablePane* m_pPane;

protected:
    void Draw(HDC hdc, CRect rc) override
    {
        CMFCVisualManager* pVM = CMFCVisualManager::GetInstance();
        BOOL bOut = m_pPane && m_pPane->IsSlidOut();
        FillFramed(hdc, rc, pVM->GetTabColor(bOut));
        WCHAR szText[128] = {};
        ::GetWindowTextW(m_hWnd, szText, 128);
        {
            CScopedSelect font(hdc, CMFCVisualManager::GetUiFont());
            ::SetBkMode(hdc, TRANSPARENT);
            ::SetTextColor(hdc, pVM->GetTabTextColor(bOut));
            ::DrawTextW(hdc, szText, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    afx_msg void OnLButtonDown(UINT, CPoint)
    {
        if (m_pPane)
            m_pPane->Slide(!m_pPane->IsSlidOut());
        Invalidate();
    }
    afx_msg LRESULT OnMouseActivate(WPARAM, LPARAM) { return MA_NOACTIVATE; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAutoHideTab, CSelfPaintedWnd)
    ON_WM_LBUTTONDOWN()
    ON_MESSAGE(WM_MOUSEACTIVATE, &CAutoHideTab::OnMouseActivate)
END_MESSAGE_MAP()

CDockablePane::CDockablePane() = default;

CDockablePane::~CDockablePane()
{
    m_pFeedback.reset();
    if (m_pMiniFrame) {
        // The pane's window lives inside the tool window: both go now.
        CPaneFrameWnd* pMini = m_pMiniFrame;
        m_pMiniFrame = nullptr;
        pMini->m_pPane = nullptr;
        if (pMini->GetSafeHwnd())
            pMini->DestroyWindow();
    }
    m_pAutoHideTab.reset();
}

BOOL CDockablePane::Create(LPCWSTR lpszCaption, CWnd* pParentWnd, const RECT& rect, BOOL bHasGripper, UINT nID,
                           DWORD dwStyle, DWORD dwTabbedStyle, DWORD dwControlBarStyle, CCreateContext*)
{
    m_bHasGripper = bHasGripper;
    m_dwTabbedStyle = dwTabbedStyle;
    BOOL bHorz = IsHorizontalSide(dwStyle & CBRS_ALIGN_ANY);
    int nInitial = bHorz ? rect.bottom - rect.top : rect.right - rect.left;
    if (nInitial > 0)
        m_nDockedExtent = nInitial < MIN_DOCKED_EXTENT ? MIN_DOCKED_EXTENT : nInitial;
    LPCWSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW), nullptr);
    return CPane::CreateEx(0, lpszClass, dwStyle, rect, pParentWnd, nID, dwControlBarStyle, lpszCaption);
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
    m_pFeedback.reset();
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
    // Bound to the pane only once created: the first WM_MOVE and WM_SIZE of a half-made window
    // must not overwrite the floating rectangle.
    CPaneFrameWnd* pMini = new CPaneFrameWnd(nullptr);
    CString strCaption;
    GetWindowText(strCaption);
    LPCWSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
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
    // Restored while the frame is still hidden, the tool window would stand alone on the
    // screen until the frame comes: it waits for the frame (see OnTimer).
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
            m_pAutoHideTab.reset(new CAutoHideTab(this));
        if (!m_pAutoHideTab->GetSafeHwnd()) {
            CString strCaption;
            GetWindowText(strCaption);
            LPCWSTR lpszClass = AfxRegisterWndClass(0, LoadCursorW(nullptr, IDC_ARROW), nullptr);
            if (!m_pAutoHideTab->CreateEx(0, lpszClass, strCaption, WS_CHILD | WS_CLIPSIBLINGS,
                                          CRect(0, 0, 0, 0), m_pDockSite, 0)) {
                m_pAutoHideTab.reset();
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
    m_pAutoHideTab.reset();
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
