#include "Framework.h"

IMPLEMENT_DYNAMIC(CDockablePane, CPane)

BEGIN_MESSAGE_MAP(CDockablePane, CPane)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_WM_PAINT()
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

// Timer ids chosen away from the small numbers a derived pane would pick for its own timers.
const UINT_PTR TIMER_FOCUS = 0xD0C1;
const UINT FOCUS_POLL_MS = 150;
const int MIN_EXTENT = 40;
// The pin's hit code: a caption button that the default handling knows nothing about.
const LRESULT HT_PIN = HTMINBUTTON;

void DrawLine(HDC hdc, int x1, int y1, int x2, int y2)
{
    ::MoveToEx(hdc, x1, y1, nullptr);
    ::LineTo(hdc, x2, y2);
}

} // namespace

// The tool window a floating pane lives in. Deletes itself when its window goes.
class CPaneFrameWnd : public CWnd
{
public:
    explicit CPaneFrameWnd(CDockablePane* pPane) : m_pPane(pPane) {}
    CDockablePane* m_pPane;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_SIZE:
            if (m_pPane && m_pPane->GetSafeHwnd() && ::GetParent(m_pPane->GetSafeHwnd()) == m_hWnd)
                ::SetWindowPos(m_pPane->GetSafeHwnd(), nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam),
                               SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        case WM_NCLBUTTONDBLCLK:
            if (wParam == HTCAPTION && m_pPane) {
                // Posted to the pane: docking back destroys this window.
                m_pPane->PostMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
                return 0;
            }
            break;
        case WM_CLOSE:
            if (m_pPane)
                m_pPane->SendMessage(WM_CLOSE);
            return 0;
        default:
            break;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

    void PostNcDestroy() override
    {
        if (m_pPane && m_pPane->m_pMiniFrame == this) {
            m_pPane->m_pMiniFrame = nullptr;
            m_pPane->m_bFloating = FALSE;
        }
        delete this;
    }
};

// The small tab an auto-hidden pane leaves on its edge; a click slides the pane out or in.
class CAutoHideTab : public CWnd
{
public:
    explicit CAutoHideTab(CDockablePane* pPane) : m_pPane(pPane) {}
    CDockablePane* m_pPane;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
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
            HGDIOBJ old = ::SelectObject(hdc, CMFCVisualManager::GetUiFont());
            ::SetBkMode(hdc, TRANSPARENT);
            ::SetTextColor(hdc, pVM->GetTabTextColor(bOut));
            ::DrawTextW(hdc, szText, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            ::SelectObject(hdc, old);
            ::EndPaint(m_hWnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
            if (m_pPane)
                m_pPane->Slide(!m_pPane->IsSlidOut());
            Invalidate();
            return 0;
        default:
            break;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

CDockablePane::CDockablePane() = default;

CDockablePane::~CDockablePane()
{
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
    BOOL bHorz = (dwStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0 || !(dwStyle & CBRS_ALIGN_ANY);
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
    // A pane not docked yet draws itself as if along the bottom.
    DWORD dwSide = FirstSide(GetCurrentAlignment());
    return dwSide != 0 ? dwSide : CBRS_ALIGN_BOTTOM;
}

CRect CDockablePane::GetSplitterRect() const
{
    CRect rc;
    if (!m_hWnd || m_bFloating || !(m_dwControlBarStyle & AFX_CBRS_RESIZE))
        return CRect();
    GetWindowRect(rc);
    rc.OffsetRect(-rc.left, -rc.top);
    // The splitter faces the frame's client: a pane along the bottom has it on its top.
    switch (GetDockEdge()) {
    case CBRS_ALIGN_BOTTOM: rc.bottom = rc.top + SPLITTER_SIZE; break;
    case CBRS_ALIGN_TOP: rc.top = rc.bottom - SPLITTER_SIZE; break;
    case CBRS_ALIGN_LEFT: rc.left = rc.right - SPLITTER_SIZE; break;
    default: rc.right = rc.left + SPLITTER_SIZE; break;
    }
    return rc;
}

CRect CDockablePane::GetCaptionRect() const
{
    if (!m_hWnd || m_bFloating)
        return CRect();
    CRect rc;
    GetWindowRect(rc);
    rc.OffsetRect(-rc.left, -rc.top);
    CRect rcSplit = GetSplitterRect();
    if (!rcSplit.IsRectEmpty()) {
        switch (GetDockEdge()) {
        case CBRS_ALIGN_BOTTOM: rc.top = rcSplit.bottom; break;
        case CBRS_ALIGN_TOP: rc.bottom = rcSplit.top; break;
        case CBRS_ALIGN_LEFT: rc.right = rcSplit.left; break;
        default: rc.left = rcSplit.right; break;
        }
    }
    rc.bottom = rc.top + GetCaptionHeight();
    return rc;
}

CRect CDockablePane::GetCloseButtonRect() const
{
    CRect rcCap = GetCaptionRect();
    if (rcCap.IsRectEmpty() || !(m_dwControlBarStyle & AFX_CBRS_CLOSE))
        return CRect();
    int n = rcCap.Height() - 4;
    return CRect(rcCap.right - 2 - n, rcCap.top + 2, rcCap.right - 2, rcCap.top + 2 + n);
}

CRect CDockablePane::GetPinButtonRect() const
{
    CRect rcCap = GetCaptionRect();
    if (rcCap.IsRectEmpty() || !(m_dwControlBarStyle & AFX_CBRS_AUTOHIDE))
        return CRect();
    int n = rcCap.Height() - 4;
    CRect rcClose = GetCloseButtonRect();
    int right = rcClose.IsRectEmpty() ? rcCap.right - 2 : rcClose.left - 1;
    return CRect(right - n, rcCap.top + 2, right, rcCap.top + 2 + n);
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
    HGDIOBJ oldFont = ::SelectObject(hdc, CMFCVisualManager::GetUiFont());
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, clrText);
    ::DrawTextW(hdc, szText, -1, &rcText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(hdc, oldFont);

    HPEN hPen = ::CreatePen(PS_SOLID, 1, clrText);
    HGDIOBJ oldPen = ::SelectObject(hdc, hPen);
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
        ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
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
    ::SelectObject(hdc, oldPen);
    ::DeleteObject(hPen);
}

void CDockablePane::StartSplitterDrag(CPoint ptScreen)
{
    CRect rc;
    GetWindowRect(rc);
    DWORD dwEdge = GetDockEdge();
    m_nDragStartExtent = (dwEdge == CBRS_ALIGN_TOP || dwEdge == CBRS_ALIGN_BOTTOM) ? rc.Height() : rc.Width();
    m_ptDragStart = ptScreen;
    m_bDragging = TRUE;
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
        return (m_pMiniFrame->GetStyle() & WS_VISIBLE) != 0;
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
    if (m_bFloating && m_pMiniFrame && m_pMiniFrame->GetSafeHwnd()) {
        ShowWindow(SW_SHOWNOACTIVATE);
        m_pMiniFrame->ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    } else {
        ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
    if (!bDelay)
        RecalcDockSiteLayout();
    if (bShow && bActivate)
        FocusContent();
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
    } else {
        GetWindowRect(rc);
        rc.OffsetRect(24, -24);
    }
    const DWORD dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    const DWORD dwExStyle = WS_EX_TOOLWINDOW;
    if (!pScreenRect)
        ::AdjustWindowRectEx(rc, dwStyle, FALSE, dwExStyle);
    CPaneFrameWnd* pMini = new CPaneFrameWnd(this);
    CString strCaption;
    GetWindowText(strCaption);
    LPCWSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // Owned by the frame, so it stays above it and goes when the frame goes.
    if (!pMini->CreateEx(dwExStyle, lpszClass, strCaption, dwStyle, rc.left, rc.top, rc.Width(), rc.Height(),
                         m_pDockSite->GetSafeHwnd(), nullptr)) {
        delete pMini;
        return FALSE;
    }
    m_pMiniFrame = pMini;
    m_bFloating = TRUE;
    ::SetParent(m_hWnd, pMini->GetSafeHwnd());
    CRect rcClient;
    pMini->GetClientRect(rcClient);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, rcClient.Width(), rcClient.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    pMini->ShowWindow(SW_SHOWNOACTIVATE);
    RecalcDockSiteLayout();
    return TRUE;
}

BOOL CDockablePane::DockToFrame()
{
    if (!m_hWnd || !m_pDockSite || !m_bFloating)
        return FALSE;
    CPaneFrameWnd* pMini = m_pMiniFrame;
    m_pMiniFrame = nullptr;
    m_bFloating = FALSE;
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
    } else {
        m_bAutoHide = FALSE;
        m_bSlidOut = FALSE;
        if (m_pAutoHideTab && m_pAutoHideTab->GetSafeHwnd())
            m_pAutoHideTab->DestroyWindow();
        delete m_pAutoHideTab;
        m_pAutoHideTab = nullptr;
        ShowWindow(SW_SHOWNOACTIVATE);
    }
    RedrawCaption();
    RecalcDockSiteLayout();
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
    CRect rcArea = m_rcSlideArea;
    DWORD dwEdge = GetDockEdge();
    BOOL bHorz = dwEdge == CBRS_ALIGN_TOP || dwEdge == CBRS_ALIGN_BOTTOM;
    int nAvail = bHorz ? rcArea.Height() : rcArea.Width();
    int nExtent = m_nDockedExtent < nAvail ? m_nDockedExtent : nAvail;
    CRect rc = rcArea;
    switch (dwEdge) {
    case CBRS_ALIGN_BOTTOM: rc.top = rc.bottom - nExtent; break;
    case CBRS_ALIGN_TOP: rc.bottom = rc.top + nExtent; break;
    case CBRS_ALIGN_LEFT: rc.right = rc.left + nExtent; break;
    default: rc.left = rc.right - nExtent; break;
    }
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

LRESULT CDockablePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCALCSIZE: {
        // The caption and splitter are ours: the client is what lies inside them, so a
        // derived pane's WM_SIZE sees only its content area.
        RECT* prc = reinterpret_cast<RECT*>(lParam);   // rgrc[0] either way
        if (!m_bFloating) {
            int nSplit = (m_dwControlBarStyle & AFX_CBRS_RESIZE) ? SPLITTER_SIZE : 0;
            switch (GetDockEdge()) {
            case CBRS_ALIGN_BOTTOM: prc->top += nSplit; break;
            case CBRS_ALIGN_TOP: prc->bottom -= nSplit; break;
            case CBRS_ALIGN_LEFT: prc->right -= nSplit; break;
            default: prc->left += nSplit; break;
            }
            prc->top += GetCaptionHeight();
        }
        if (prc->bottom < prc->top)
            prc->bottom = prc->top;
        if (prc->right < prc->left)
            prc->right = prc->left;
        return 0;
    }
    case WM_NCPAINT: {
        HDC hdc = ::GetWindowDC(m_hWnd);
        if (hdc) {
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
        return 0;
    }
    case WM_NCACTIVATE:
        return TRUE;
    case WM_NCHITTEST: {
        CRect rcWin;
        GetWindowRect(rcWin);
        CPoint pt(lParam);
        pt.x -= rcWin.left;
        pt.y -= rcWin.top;
        switch (HitTestNc(pt)) {
        case HIT_CLOSE: return HTCLOSE;
        case HIT_PIN: return HT_PIN;
        case HIT_CAPTION: return HTCAPTION;
        case HIT_SPLITTER:
            switch (GetDockEdge()) {
            case CBRS_ALIGN_BOTTOM: return HTTOP;
            case CBRS_ALIGN_TOP: return HTBOTTOM;
            case CBRS_ALIGN_LEFT: return HTRIGHT;
            default: return HTLEFT;
            }
        default:
            break;
        }
        break;
    }
    case WM_NCLBUTTONDOWN:
        // Never to the default handling: it would move or size the child window itself.
        switch (wParam) {
        case HTCLOSE:
            SendMessage(WM_CLOSE);
            return 0;
        case HT_PIN:
            SetAutoHideMode(!m_bAutoHide);
            return 0;
        case HTCAPTION:
            FocusContent();
            return 0;
        case HTTOP:
        case HTBOTTOM:
        case HTLEFT:
        case HTRIGHT:
            StartSplitterDrag(CPoint(lParam));
            return 0;
        default:
            return 0;
        }
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION && (m_dwControlBarStyle & AFX_CBRS_FLOAT) && !m_bAutoHide)
            FloatPane();
        return 0;
    case WM_NCRBUTTONUP:
        // The frame shows the pane context menu; lParam is already in screen coordinates.
        if (CFrameWnd* pFrame = GetDockSiteFrameWnd())
            ::SendMessageW(pFrame->m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), lParam);
        return 0;
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONDOWN:
        return 0;
    case WM_SYSCOMMAND:
        // The tool window's caption double-click asks for this: dock back.
        if ((wParam & 0xFFF0) == SC_RESTORE && m_bFloating) {
            DockToFrame();
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (m_bDragging) {
            CPoint pt;
            ::GetCursorPos(&pt);
            int dx = pt.x - m_ptDragStart.x, dy = pt.y - m_ptDragStart.y;
            int nExtent = m_nDragStartExtent;
            switch (GetDockEdge()) {
            case CBRS_ALIGN_BOTTOM: nExtent -= dy; break;
            case CBRS_ALIGN_TOP: nExtent += dy; break;
            case CBRS_ALIGN_LEFT: nExtent += dx; break;
            default: nExtent -= dx; break;
            }
            SetDockedExtent(nExtent < MIN_EXTENT ? MIN_EXTENT : nExtent);
            if (m_bSlidOut)
                Slide(TRUE);
            else
                RecalcDockSiteLayout();
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (m_bDragging) {
            ReleaseCapture();   // WM_CAPTURECHANGED ends the drag
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        if (m_bDragging) {
            m_bDragging = FALSE;
            // Keep what the layout really gave, so that the next drag starts from it.
            CRect rc;
            GetWindowRect(rc);
            DWORD dwEdge = GetDockEdge();
            SetDockedExtent((dwEdge == CBRS_ALIGN_TOP || dwEdge == CBRS_ALIGN_BOTTOM) ? rc.Height() : rc.Width());
        }
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT: {
        LRESULT r = CPane::WindowProc(message, wParam, lParam);
        RedrawCaption();
        return r;
    }
    default:
        break;
    }
    return CPane::WindowProc(message, wParam, lParam);
}
