#include "Framework.h"

IMPLEMENT_DYNAMIC(CMFCTabCtrl, CWnd)

namespace {

const int TAB_PAD = 10;   // either side of a label

} // namespace

CMFCTabCtrl::CMFCTabCtrl() = default;
CMFCTabCtrl::~CMFCTabCtrl() = default;

BOOL CMFCTabCtrl::Create(Style style, const RECT& rect, CWnd* pParentWnd, UINT nID, Location location,
                         BOOL bCloseBtn)
{
    if (!pParentWnd || !pParentWnd->GetSafeHwnd())
        return FALSE;
    m_style = style;
    m_location = location;
    m_bCloseBtn = bCloseBtn;
    LPCWSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW), nullptr);
    return CWnd::CreateEx(0, lpszClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                          rect, pParentWnd, nID);
}

int CMFCTabCtrl::GetTabsHeight()
{
    return CMFCVisualManager::GetUiFontHeight() + 8;
}

CRect CMFCTabCtrl::GetTabsRect() const
{
    CRect rc;
    if (m_hWnd)
        GetClientRect(rc);
    int h = GetTabsHeight();
    if (h > rc.Height())
        h = rc.Height();
    if (m_location == LOCATION_BOTTOM)
        rc.top = rc.bottom - h;
    else
        rc.bottom = rc.top + h;
    return rc;
}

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
    if (!pTabWnd || !pTabWnd->GetSafeHwnd() || !m_hWnd)
        return;
    if (::GetParent(pTabWnd->GetSafeHwnd()) != m_hWnd)
        ::SetParent(pTabWnd->GetSafeHwnd(), m_hWnd);
    m_lstTabs.push_back(TabInfo{ pTabWnd, CString(lpszTabLabel), uiImageId, bDetachable });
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
    if (m_iActiveTab >= GetTabsNum())
        m_iActiveTab = GetTabsNum() - 1;
    RecalcLayout();
    return TRUE;
}

void CMFCTabCtrl::RemoveAllTabs()
{
    // Emptied first: hiding a page runs its handlers, which must find the strip already empty.
    std::vector<TabInfo> tabs;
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
            if (m_location == LOCATION_BOTTOM)
                rc.bottom -= 2;
            else
                rc.top += 2;
            return rc;
        }
        x += w;
    }
    return CRect();
}

int CMFCTabCtrl::GetTabFromPoint(CPoint pt) const
{
    if (!m_hWnd)
        return -1;
    HDC hdc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(hdc, CMFCVisualManager::GetUiFont());
    int iFound = -1;
    for (int i = 0; i < GetTabsNum() && iFound < 0; ++i)
        if (GetTabRect(hdc, i).PtInRect(pt))
            iFound = i;
    ::SelectObject(hdc, old);
    ::ReleaseDC(m_hWnd, hdc);
    return iFound;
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

    HGDIOBJ oldFont = ::SelectObject(hdc, CMFCVisualManager::GetUiFont());
    ::SetBkMode(hdc, TRANSPARENT);
    HPEN hPen = ::CreatePen(PS_SOLID, 1, pVM->GetBorderColor());
    HGDIOBJ oldPen = ::SelectObject(hdc, hPen);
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
        int yFar = m_location == LOCATION_BOTTOM ? rc.bottom : rc.top;
        int yNear = m_location == LOCATION_BOTTOM ? rc.top : rc.bottom - 1;
        // Flat tabs are boxes; the 3D styles slant their outer edge.
        int nSlant = (m_style == STYLE_FLAT || m_style == STYLE_FLAT_SHARED_HORZ_SCROLL) ? 0 : 3;
        POINT pts[4] = { { rc.left, yNear }, { rc.left + nSlant, yFar }, { rc.right - nSlant, yFar }, { rc.right, yNear } };
        ::Polyline(hdc, pts, 4);
        ::SetTextColor(hdc, pVM->GetTabTextColor(bActive));
        const CString& str = m_lstTabs[static_cast<size_t>(i)].strLabel;
        ::DrawTextW(hdc, str, str.GetLength(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ::SelectObject(hdc, oldPen);
    ::DeleteObject(hPen);
    ::SelectObject(hdc, oldFont);
}

LRESULT CMFCTabCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        CWnd::WindowProc(message, wParam, lParam);
        RecalcLayout();
        return 0;
    case WM_ERASEBKGND: {
        // Only where no page covers: the page paints itself.
        CRect rc;
        GetClientRect(rc);
        if (GetActiveWnd() == nullptr)
            CMFCVisualManager::FillSolid(reinterpret_cast<HDC>(wParam), rc,
                                         CMFCVisualManager::GetInstance()->GetPaneBackColor());
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(m_hWnd, &ps);
        Paint(hdc);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        int i = GetTabFromPoint(CPoint(lParam));
        if (i >= 0 && i != m_iActiveTab)
            SetActiveTab(i);
        return 0;
    }
    case TCM_GETITEMCOUNT:
        return GetTabsNum();
    case TCM_GETCURSEL:
        return m_iActiveTab;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
