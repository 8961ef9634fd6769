/*
 * Implements a tabbed container: a strip of labels along the top or bottom edge and one visible
 * page filling the rest. The tab list and the active index are the shared state; changes to either
 * lead to a new layout or a repaint, and layout shows the active page while hiding the others.
 * Painting and hit testing compute tab rectangles with the same routine, so clicks match what is
 * drawn. Pages are not owned: removing a tab hides its window but does not destroy it. Closing
 * through the button asks the parent first.
 */
#include "Framework.h"
#include "AfxHandles.h"

// Sent to the parent with the tab index in wParam and the strip's handle in lParam. A nonzero
// answer means the parent dealt with the close and the tab stays.
const UINT AFX_WM_TABCTRL_CLOSE = ::RegisterWindowMessageW(L"DolkFw.TabCtrlClose");

IMPLEMENT_DYNAMIC(CMFCTabCtrl, CWnd)

BEGIN_MESSAGE_MAP(CMFCTabCtrl, CWnd)
    ON_WM_SIZE()
    ON_MESSAGE(WM_ERASEBKGND, &CMFCTabCtrl::OnEraseBkgnd)
    ON_WM_PAINT()
    ON_MESSAGE(WM_PRINTCLIENT, &CMFCTabCtrl::OnPrintClient)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_MESSAGE(WM_CAPTURECHANGED, &CMFCTabCtrl::OnCaptureChanged)
    ON_MESSAGE(TCM_GETITEMCOUNT, &CMFCTabCtrl::OnGetItemCount)
    ON_MESSAGE(TCM_GETCURSEL, &CMFCTabCtrl::OnGetCurSel)
END_MESSAGE_MAP()

namespace {

const int TAB_PAD = 10;          // either side of a label
const int CLOSE_SIZE = 14;       // the close button at the strip's far end
const int CLOSE_MARGIN = 3;

} // namespace

CMFCTabCtrl::CMFCTabCtrl() = default;
CMFCTabCtrl::~CMFCTabCtrl() = default;

BOOL CMFCTabCtrl::Create(Style style, const RECT& rect, CWnd* pParentWnd, UINT nID, Location location,
                         BOOL bCloseBtn)
{
    if (!pParentWnd || !pParentWnd->GetSafeHwnd())
        return FALSE;
    // Set before the window exists, because creation already sends messages whose handlers read
    // them.
    m_style = style;
    m_location = location;
    m_bCloseBtn = bCloseBtn;
    LPCWSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW), nullptr);
    return CWnd::CreateEx(0, lpszClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                          rect, pParentWnd, nID);
}

int CMFCTabCtrl::GetTabsHeight()
{
    // Leaves 8 pixels around the text: a font height of 15 gives a strip of 23.
    return CMFCVisualManager::GetUiFontHeight() + 8;
}

CRect CMFCTabCtrl::GetTabsRect() const
{
    CRect rc;
    if (m_hWnd)
        GetClientRect(rc);
    int h = GetTabsHeight();
    // In a very low window the strip takes all the height and the page area becomes empty, never
    // negative.
    if (h > rc.Height())
        h = rc.Height();
    if (m_location == LOCATION_BOTTOM)
        rc.top = rc.bottom - h;
    else
        rc.bottom = rc.top + h;
    return rc;
}

// The complement of the strip: a client height of 200 with a 23 pixel strip at the bottom gives
// the page 0 to 177.
CRect CMFCTabCtrl::GetPageRect() const
{
    CRect rc;
    if (m_hWnd)
        GetClientRect(rc);
    CRect rcTabs = GetTabsRect();
    if (m_location == LOCATION_BOTTOM)
        rc.bottom = rcTabs.top;
    else
        rc.top = rcTabs.bottom;
    return rc;
}

void CMFCTabCtrl::RecalcLayout()
{
    if (!m_hWnd)
        return;
    CRect rcPage = GetPageRect();
    for (size_t i = 0; i < m_lstTabs.size(); ++i) {
        // A page whose window is gone is skipped, but its tab remains in the list.
        HWND hPage = m_lstTabs[i].pWnd ? m_lstTabs[i].pWnd->GetSafeHwnd() : nullptr;
        if (!hPage)
            continue;
        if (static_cast<int>(i) == m_iActiveTab) {
            ::SetWindowPos(hPage, nullptr, rcPage.left, rcPage.top, rcPage.Width(), rcPage.Height(),
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        } else {
            ::ShowWindow(hPage, SW_HIDE);
        }
    }
    Invalidate();
}

void CMFCTabCtrl::AddTab(CWnd* pTabWnd, LPCWSTR lpszTabLabel, UINT uiImageId, BOOL bDetachable)
{
    // The page and the strip must both have windows already; otherwise the call is ignored without
    // notice.
    if (!pTabWnd || !pTabWnd->GetSafeHwnd() || !m_hWnd)
        return;
    // Pages are positioned in the strip's client coordinates, which requires them to be its
    // children.
    if (::GetParent(pTabWnd->GetSafeHwnd()) != m_hWnd)
        ::SetParent(pTabWnd->GetSafeHwnd(), m_hWnd);
    m_lstTabs.push_back(TabInfo{ pTabWnd, CString(lpszTabLabel), uiImageId, bDetachable });
    // Only the first tab is activated automatically; later ones are added behind the current page.
    if (m_iActiveTab < 0)
        m_iActiveTab = 0;
    RecalcLayout();
}

BOOL CMFCTabCtrl::RemoveTab(int iTab)
{
    if (iTab < 0 || iTab >= GetTabsNum())
        return FALSE;
    // The page stays a child of the strip, so it would keep showing over the next active page.
    CWnd* pPage = m_lstTabs[static_cast<size_t>(iTab)].pWnd;
    if (pPage && pPage->GetSafeHwnd())
        ::ShowWindow(pPage->GetSafeHwnd(), SW_HIDE);
    m_lstTabs.erase(m_lstTabs.begin() + iTab);
    // The same page stays active; its index moves down with the pages after the removed one.
    if (iTab < m_iActiveTab)
        --m_iActiveTab;
    // Removing the active tab keeps the index, so the next page takes over. If it was the last of
    // three, index 2 drops to 1; removing the only tab gives -1.
    if (m_iActiveTab >= GetTabsNum())
        m_iActiveTab = GetTabsNum() - 1;
    RecalcLayout();
    return TRUE;
}

void CMFCTabCtrl::RemoveAllTabs()
{
    // Emptied first: hiding a page runs its handlers, which must find the strip already empty.
    std::vector<TabInfo> tabs;
    // Pages are hidden from the local copy, so a handler that changes the list cannot disturb the
    // loop.
    tabs.swap(m_lstTabs);
    m_iActiveTab = -1;
    for (const TabInfo& tab : tabs)
        if (HWND hPage = tab.pWnd ? tab.pWnd->GetSafeHwnd() : nullptr)
            ::ShowWindow(hPage, SW_HIDE);
    if (m_hWnd)
        Invalidate();
}

BOOL CMFCTabCtrl::SetActiveTab(int iTab)
{
    if (iTab < 0 || iTab >= GetTabsNum())
        return FALSE;
    m_iActiveTab = iTab;
    // Layout runs even if the tab was already active, which also restores the page's size and
    // visibility.
    RecalcLayout();
    return TRUE;
}

CWnd* CMFCTabCtrl::GetTabWnd(int iTab) const
{
    if (iTab < 0 || iTab >= GetTabsNum())
        return nullptr;
    return m_lstTabs[static_cast<size_t>(iTab)].pWnd;
}

BOOL CMFCTabCtrl::GetTabLabel(int iTab, CString& strLabel) const
{
    if (iTab < 0 || iTab >= GetTabsNum())
        return FALSE;
    strLabel = m_lstTabs[static_cast<size_t>(iTab)].strLabel;
    return TRUE;
}

// An invalid index gives an empty string; use the other form to tell that from an empty label.
CString CMFCTabCtrl::GetTabLabel(int iTab) const
{
    CString str;
    GetTabLabel(iTab, str);
    return str;
}

BOOL CMFCTabCtrl::SetTabLabel(int iTab, const CString& strLabel)
{
    if (iTab < 0 || iTab >= GetTabsNum())
        return FALSE;
    m_lstTabs[static_cast<size_t>(iTab)].strLabel = strLabel;
    Invalidate();
    return TRUE;
}

// Measures with the font selected in hdc, so the caller must select the UI font first. Widths add
// up from the left: labels of 40 and 60 pixels in a strip starting at 0 give tabs from 4 to 64 and
// from 64 to 144.
CRect CMFCTabCtrl::GetTabRect(HDC hdc, int iTab) const
{
    CRect rcTabs = GetTabsRect();
    int x = rcTabs.left + 4;
    for (int i = 0; i <= iTab && i < GetTabsNum(); ++i) {
        const CString& str = m_lstTabs[static_cast<size_t>(i)].strLabel;
        SIZE sz = {};
        ::GetTextExtentPoint32W(hdc, str, str.GetLength(), &sz);
        int w = sz.cx + 2 * TAB_PAD;
        if (i == iTab) {
            CRect rc = rcTabs;
            rc.left = x;
            rc.right = x + w;
            // The outer edge is set back 2 pixels, leaving some strip background visible beyond
            // the tabs.
            if (m_location == LOCATION_BOTTOM)
                rc.bottom -= 2;
            else
                rc.top += 2;
            return rc;
        }
        x += w;
    }
    // An index outside the list gives an empty rectangle, which no point can hit.
    return CRect();
}

int CMFCTabCtrl::GetTabFromPoint(CPoint pt) const
{
    if (!m_hWnd)
        return -1;
    HDC hdc = ::GetDC(m_hWnd);
    // The same font as in painting; another one would shift the clickable areas away from the
    // labels.
    HGDIOBJ old = ::SelectObject(hdc, CMFCVisualManager::GetUiFont());
    int iFound = -1;
    for (int i = 0; i < GetTabsNum() && iFound < 0; ++i)
        if (GetTabRect(hdc, i).PtInRect(pt))
            iFound = i;
    ::SelectObject(hdc, old);
    ::ReleaseDC(m_hWnd, hdc);
    return iFound;
}

// An empty rectangle means there is no button, and both drawing and clicking test for that.
CRect CMFCTabCtrl::GetCloseButtonRect() const
{
    if (!m_bCloseBtn || !m_hWnd || GetTabsNum() == 0)
        return CRect();
    CRect rcTabs = GetTabsRect();
    if (rcTabs.Height() < CLOSE_SIZE || rcTabs.Width() < CLOSE_SIZE + 2 * CLOSE_MARGIN)
        return CRect();
    const int cy = (rcTabs.top + rcTabs.bottom) / 2;
    // With a strip from 0 to 23 and a right edge at 200, the middle is 11 and the button spans 183
    // to 197 across and 4 to 18 down.
    return CRect(rcTabs.right - CLOSE_MARGIN - CLOSE_SIZE, cy - CLOSE_SIZE / 2, rcTabs.right - CLOSE_MARGIN,
                 cy - CLOSE_SIZE / 2 + CLOSE_SIZE);
}

void CMFCTabCtrl::CloseActiveTab()
{
    // Kept in a local, as the parent's handler may change the active tab while it decides.
    const int iTab = m_iActiveTab;
    if (iTab < 0)
        return;
    // The owner decides first: a pane may hide itself rather than lose its page.
    HWND hParent = ::GetParent(m_hWnd);
    if (hParent && ::SendMessageW(hParent, AFX_WM_TABCTRL_CLOSE, static_cast<WPARAM>(iTab),
                                  reinterpret_cast<LPARAM>(m_hWnd)))
        return;
    // The page is its creator's: it is hidden with its tab, not destroyed.
    RemoveTab(iTab);
}

void CMFCTabCtrl::Paint(HDC hdc)
{
    CMFCVisualManager* pVM = CMFCVisualManager::GetInstance();
    CRect rcTabs = GetTabsRect();
    CMFCVisualManager::FillSolid(hdc, rcTabs, pVM->GetTabBackColor());
    // The strip's edge against the page.
    CRect rcEdge = rcTabs;
    if (m_location == LOCATION_BOTTOM)
        rcEdge.bottom = rcEdge.top + 1;
    else
        rcEdge.top = rcEdge.bottom - 1;
    CMFCVisualManager::FillSolid(hdc, rcEdge, pVM->GetBorderColor());

    // Needed before the loop, since the tab rectangles are measured with it as well as the labels
    // drawn.
    CScopedSelect selFont(hdc, CMFCVisualManager::GetUiFont());
    ::SetBkMode(hdc, TRANSPARENT);
    {
        CUniqueGdiObject<HPEN> pen(::CreatePen(PS_SOLID, 1, pVM->GetBorderColor()));
        // Declared after the pen and therefore destroyed before it, so the selection ends while
        // the pen still exists.
        CScopedSelect selPen(hdc, pen.Get());
        for (int i = 0; i < GetTabsNum(); ++i) {
            BOOL bActive = i == m_iActiveTab;
            CRect rc = GetTabRect(hdc, i);
            if (bActive) {
                // The active tab joins the page: it covers the strip's edge.
                if (m_location == LOCATION_BOTTOM)
                    rc.top -= 1;
                else
                    rc.bottom += 1;
            }
            CMFCVisualManager::FillSolid(hdc, rc, pVM->GetTabColor(bActive));
            // The far side faces away from the page and the near side touches it, so the two swap
            // with the strip's location.
            int yFar = m_location == LOCATION_BOTTOM ? rc.bottom : rc.top;
            int yNear = m_location == LOCATION_BOTTOM ? rc.top : rc.bottom - 1;
            // Flat tabs are boxes; the 3D styles slant their outer edge.
            int nSlant = (m_style == STYLE_FLAT || m_style == STYLE_FLAT_SHARED_HORZ_SCROLL) ? 0 : 3;
            // The line stays open on the page side. An inactive top tab from 4 to 64 and 2 to 23
            // with slant 3 runs (4,22), (7,2), (61,2), (64,22).
            POINT pts[4] = { { rc.left, yNear }, { rc.left + nSlant, yFar }, { rc.right - nSlant, yFar }, { rc.right, yNear } };
            ::Polyline(hdc, pts, 4);
            ::SetTextColor(hdc, pVM->GetTabTextColor(bActive));
            const CString& str = m_lstTabs[static_cast<size_t>(i)].strLabel;
            ::DrawTextW(hdc, str, str.GetLength(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    // Drawn last, so it stays visible over tabs that reach the far end.
    CRect rcClose = GetCloseButtonRect();
    if (!rcClose.IsRectEmpty()) {
        // Drawn on the strip's background in the inactive text colour, which every look keeps
        // readable there.
        CUniqueGdiObject<HPEN> glyph(::CreatePen(PS_SOLID, 2, pVM->GetTabTextColor(FALSE)));
        CScopedSelect selGlyph(hdc, glyph.Get());
        // Shrinks the 14 pixel button to a 6 pixel cross, while the full button stays clickable.
        rcClose.DeflateRect(4, 4);
        ::MoveToEx(hdc, rcClose.left, rcClose.top, nullptr);
        ::LineTo(hdc, rcClose.right, rcClose.bottom);
        ::MoveToEx(hdc, rcClose.right, rcClose.top, nullptr);
        ::LineTo(hdc, rcClose.left, rcClose.bottom);
    }
}

void CMFCTabCtrl::OnSize(UINT, int, int)
{
    Default();
    RecalcLayout();
}

LRESULT CMFCTabCtrl::OnEraseBkgnd(WPARAM wParam, LPARAM)
{
    // Only where no page covers: the page paints itself.
    CRect rc;
    GetClientRect(rc);
    if (GetActiveWnd() == nullptr)
        CMFCVisualManager::FillSolid(reinterpret_cast<HDC>(wParam), rc,
                                     CMFCVisualManager::GetInstance()->GetPaneBackColor());
    return 1;
}

void CMFCTabCtrl::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    Paint(hdc);
    ::EndPaint(m_hWnd, &ps);
}

// Lets the strip be drawn into a device context supplied by the sender, with the same code as
// normal painting.
LRESULT CMFCTabCtrl::OnPrintClient(WPARAM wParam, LPARAM)
{
    if (wParam)
        Paint(reinterpret_cast<HDC>(wParam));
    return 0;
}

void CMFCTabCtrl::OnLButtonDown(UINT, CPoint point)
{
    // Tested before the tabs, so the button wins where a long row of tabs runs beneath it.
    CRect rcClose = GetCloseButtonRect();
    if (!rcClose.IsRectEmpty() && rcClose.PtInRect(point)) {
        // Closed on the release over the button, as a push button is.
        m_bClosePressed = TRUE;
        ::SetCapture(m_hWnd);
        return;
    }
    int i = GetTabFromPoint(point);
    if (i >= 0 && i != m_iActiveTab)
        SetActiveTab(i);
}

void CMFCTabCtrl::OnLButtonUp(UINT, CPoint point)
{
    // Read before the capture is released: the release sends WM_CAPTURECHANGED, whose handler
    // clears the flag.
    const BOOL bPressed = m_bClosePressed;
    m_bClosePressed = FALSE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    // Moving off the button before letting go cancels the close.
    if (bPressed && GetCloseButtonRect().PtInRect(point))
        CloseActiveTab();
}

LRESULT CMFCTabCtrl::OnCaptureChanged(WPARAM, LPARAM lParam)
{
    // Losing the capture to another window abandons the press, so a later release cannot close a
    // tab.
    if (reinterpret_cast<HWND>(lParam) != m_hWnd)
        m_bClosePressed = FALSE;
    return 0;
}

// This and the next handler answer the standard tab control messages, so callers can query the
// strip as they would a native one.
LRESULT CMFCTabCtrl::OnGetItemCount(WPARAM, LPARAM)
{
    return GetTabsNum();
}

LRESULT CMFCTabCtrl::OnGetCurSel(WPARAM, LPARAM)
{
    // With no tabs this is -1, the value a native tab control gives for no selection.
    return m_iActiveTab;
}
