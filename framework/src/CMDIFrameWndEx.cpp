#include "FwInternal.h"
#include <algorithm>

IMPLEMENT_DYNAMIC(CMDIFrameWndEx, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWndEx, CMDIFrameWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_CONTEXTMENU()
    ON_MESSAGE(WM_ERASEBKGND, &CMDIFrameWndEx::OnEraseBkgnd)
    ON_REGISTERED_MESSAGE(AFX_WM_CREATETOOLBAR, &CMDIFrameWndEx::OnToolbarCreateNew)
END_MESSAGE_MAP()

namespace {

const UINT ID_MDI_TABBAR = 0xE8F0;

std::vector<HWND> ChildHandles(const std::vector<CMDIChildWnd*>& children)
{
    std::vector<HWND> handles;
    handles.reserve(children.size());
    for (CMDIChildWnd* pChild : children)
        handles.push_back(pChild->m_hWnd);
    return handles;
}

// The child behind hWnd if it is still a live child of ours; a pointer kept across a call that runs
// child handlers may already be deleted, the handle can be checked.
CMDIChildWnd* FindChild(const std::vector<CMDIChildWnd*>& children, HWND hWnd)
{
    if (!hWnd || !::IsWindow(hWnd))
        return nullptr;
    for (CMDIChildWnd* pChild : children)
        if (pChild->m_hWnd == hWnd)
            return pChild;
    return nullptr;
}

// Menu texts show '&' as a mnemonic; a document title is shown as it is.
CString EscapeMenuText(const CString& s)
{
    CString out;
    for (int i = 0; i < s.GetLength(); ++i) {
        out += s[i];
        if (s[i] == L'&')
            out += L'&';
    }
    return out;
}

void FillRect(HDC hdc, const CRect& rc, COLORREF clr)
{
    CMFCVisualManager::FillSolid(hdc, rc, clr);
}

} // namespace

// CMDITabInfo

CMDITabInfo::CMDITabInfo()
    : m_style(3), m_bActiveTabCloseButton(FALSE), m_bTabIcons(FALSE), m_bAutoColor(FALSE),
      m_bDocumentMenu(FALSE), m_bTabCloseButton(TRUE), m_bEnableTabSwap(TRUE), m_bFlatFrame(TRUE),
      m_bTabCustomTooltips(FALSE), m_nTabBorderSize(1), m_tabLocation(1)
{
}

// CMDITabBar

CMDITabBar::~CMDITabBar()
{
    if (m_hFontBold)
        ::DeleteObject(m_hFontBold);
}

BOOL CMDITabBar::Create(CMDIFrameWndEx* pFrame, UINT nID)
{
    m_pFrame = pFrame;
    LPCWSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
    return CreateEx(0, lpszClass, L"MDI Tabs", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, pFrame->m_hWnd,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)));
}

HFONT CMDITabBar::GetTabFont(BOOL bBold) const
{
    HFONT hFont = CMFCVisualManager::GetUiFont();
    if (!bBold)
        return hFont;
    if (!m_hFontBold) {
        LOGFONTW lf = {};
        ::GetObjectW(hFont, sizeof(lf), &lf);
        lf.lfWeight = FW_BOLD;
        m_hFontBold = ::CreateFontIndirectW(&lf);
    }
    return m_hFontBold ? m_hFontBold : hFont;
}

int CMDITabBar::GetBarHeight() const
{
    return CMFCVisualManager::GetUiFontHeight() + 10;
}

int CMDITabBar::GetTabCount() const
{
    return m_pFrame ? static_cast<int>(m_pFrame->GetMDIChildren().size()) : 0;
}

CMDIChildWnd* CMDITabBar::GetTabFrame(int iTab) const
{
    if (!m_pFrame || iTab < 0 || iTab >= GetTabCount())
        return nullptr;
    return m_pFrame->GetMDIChildren()[static_cast<size_t>(iTab)];
}

CString CMDITabBar::GetTabText(int iTab) const
{
    CString s;
    if (CMDIChildWnd* p = GetTabFrame(iTab))
        p->GetWindowText(s);
    return s;
}

int CMDITabBar::GetActiveTab() const
{
    CMDIChildWnd* pActive = m_pFrame ? m_pFrame->MDIGetActive() : nullptr;
    if (!pActive)
        return -1;
    const std::vector<CMDIChildWnd*>& children = m_pFrame->GetMDIChildren();
    auto it = std::find(children.begin(), children.end(), pActive);
    return it == children.end() ? -1 : static_cast<int>(it - children.begin());
}

CMDITabBar::Layout CMDITabBar::CalcLayout() const
{
    Layout layout;
    if (!m_hWnd || !m_pFrame)
        return layout;
    const CMDITabInfo& info = m_pFrame->GetMDITabInfo();
    CRect rc;
    GetClientRect(&rc);
    const int nButton = rc.Height() - 6 > 8 ? rc.Height() - 6 : 8;
    const BOOL bTop = info.m_tabLocation != 0;
    const int nTabTop = bTop ? rc.top + 3 : rc.top;
    const int nTabBottom = bTop ? rc.bottom : rc.bottom - 3;
    int xRight = rc.right - 2;
    if (info.m_bTabCloseButton && !info.m_bActiveTabCloseButton) {
        layout.rcClose = CRect(xRight - nButton, (rc.top + rc.bottom - nButton) / 2, xRight,
                               (rc.top + rc.bottom + nButton) / 2);
        xRight = layout.rcClose.left - 2;
    }
    if (info.m_bDocumentMenu) {
        layout.rcDocMenu = CRect(xRight - nButton, (rc.top + rc.bottom - nButton) / 2, xRight,
                                 (rc.top + rc.bottom + nButton) / 2);
        xRight = layout.rcDocMenu.left - 2;
    }

    const int nCount = GetTabCount();
    const int iActive = GetActiveTab();
    const int nCloseOnTab = (info.m_bActiveTabCloseButton && info.m_bTabCloseButton) ? 16 : 0;
    std::vector<int> widths;
    int nTotal = 0;
    HDC hdc = ::GetDC(m_hWnd);
    HGDIOBJ hOld = ::SelectObject(hdc, GetTabFont(TRUE));
    for (int i = 0; i < nCount; ++i) {
        CString s = GetTabText(i);
        SIZE sz = {};
        ::GetTextExtentPoint32W(hdc, s, s.GetLength(), &sz);
        int w = sz.cx + 20 + (i == iActive ? nCloseOnTab : 0);
        widths.push_back(w);
        nTotal += w;
    }
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(m_hWnd, hdc);

    const int xLeft = rc.left + 4;
    const int nAvail = xRight - xLeft;
    if (nTotal > nAvail && nCount > 0) {
        // Too many to fit: every tab gets a share, at least enough for a few letters.
        int nShare = nAvail / nCount;
        for (int& w : widths)
            w = std::max(24, std::min(w, nShare));
    }
    int x = xLeft;
    for (int i = 0; i < nCount; ++i) {
        layout.rcTabs.push_back(CRect(x, nTabTop, x + widths[static_cast<size_t>(i)], nTabBottom));
        x += widths[static_cast<size_t>(i)] + 1;
    }
    if (nCloseOnTab && iActive >= 0 && iActive < nCount) {
        const CRect& rt = layout.rcTabs[static_cast<size_t>(iActive)];
        int cy = (rt.top + rt.bottom) / 2;
        layout.rcClose = CRect(rt.right - 18, cy - 7, rt.right - 4, cy + 7);
    }
    return layout;
}

CRect CMDITabBar::GetTabRect(int iTab) const
{
    Layout layout = CalcLayout();
    if (iTab < 0 || iTab >= static_cast<int>(layout.rcTabs.size()))
        return CRect();
    return layout.rcTabs[static_cast<size_t>(iTab)];
}

CRect CMDITabBar::GetCloseButtonRect() const
{
    return CalcLayout().rcClose;
}

CRect CMDITabBar::GetDocumentMenuButtonRect() const
{
    return CalcLayout().rcDocMenu;
}

CMDITabBar::HitPart CMDITabBar::HitTest(CPoint pt, int* piTab) const
{
    Layout layout = CalcLayout();
    if (piTab)
        *piTab = -1;
    // The close button may lie on the active tab: test it first.
    if (!layout.rcClose.IsRectEmpty() && layout.rcClose.PtInRect(pt))
        return HIT_CLOSE;
    if (!layout.rcDocMenu.IsRectEmpty() && layout.rcDocMenu.PtInRect(pt))
        return HIT_DOCMENU;
    for (size_t i = 0; i < layout.rcTabs.size(); ++i) {
        if (layout.rcTabs[i].PtInRect(pt)) {
            if (piTab)
                *piTab = static_cast<int>(i);
            return HIT_TAB;
        }
    }
    return HIT_NOTHING;
}

void CMDITabBar::OnPaintStrip(HDC hdc)
{
    CMFCVisualManager* pManager = CMFCVisualManager::GetInstance();
    const CMDITabInfo& info = m_pFrame->GetMDITabInfo();
    CRect rc;
    GetClientRect(&rc);
    FillRect(hdc, rc, pManager->GetTabBackColor());

    const BOOL bTop = info.m_tabLocation != 0;
    Layout layout = CalcLayout();
    const int iActive = GetActiveTab();
    HPEN hBorder = ::CreatePen(PS_SOLID, 1, pManager->GetBorderColor());
    HGDIOBJ hOldPen = ::SelectObject(hdc, hBorder);
    // The line that joins the tabs to the documents below (or above) them.
    int yEdge = bTop ? rc.bottom - 1 : rc.top;
    ::MoveToEx(hdc, rc.left, yEdge, nullptr);
    ::LineTo(hdc, rc.right, yEdge);
    ::SetBkMode(hdc, TRANSPARENT);

    for (int i = 0; i < static_cast<int>(layout.rcTabs.size()); ++i) {
        const CRect& rt = layout.rcTabs[static_cast<size_t>(i)];
        const BOOL bActive = i == iActive;
        HBRUSH hBrush = ::CreateSolidBrush(pManager->GetTabColor(bActive));
        HGDIOBJ hOldBrush = ::SelectObject(hdc, hBrush);
        // The three-dimensional VS2005 look slants the leading edge; the others are boxes.
        const int nSlant = info.m_style == 5 ? std::min(6, rt.Width() / 4) : 0;
        POINT pts[4];
        if (bTop) {
            pts[0] = { rt.left, rt.bottom };
            pts[1] = { rt.left + nSlant, rt.top };
            pts[2] = { rt.right, rt.top };
            pts[3] = { rt.right, rt.bottom };
        } else {
            pts[0] = { rt.left, rt.top };
            pts[1] = { rt.left + nSlant, rt.bottom - 1 };
            pts[2] = { rt.right, rt.bottom - 1 };
            pts[3] = { rt.right, rt.top };
        }
        ::Polygon(hdc, pts, 4);
        ::SelectObject(hdc, hOldBrush);
        ::DeleteObject(hBrush);
        if (bActive) {
            // The active tab opens into its document: no line between them.
            HPEN hFill = ::CreatePen(PS_SOLID, 1, pManager->GetTabColor(TRUE));
            HGDIOBJ hPrev = ::SelectObject(hdc, hFill);
            ::MoveToEx(hdc, rt.left + 1, yEdge, nullptr);
            ::LineTo(hdc, rt.right, yEdge);
            ::SelectObject(hdc, hPrev);
            ::DeleteObject(hFill);
        }
        CRect rcText(rt.left + nSlant + 6, rt.top, rt.right - 4, rt.bottom);
        if (bActive && !layout.rcClose.IsRectEmpty() && layout.rcClose.left >= rt.left && layout.rcClose.right <= rt.right)
            rcText.right = layout.rcClose.left - 2;
        HGDIOBJ hOldFont = ::SelectObject(hdc, GetTabFont(bActive));
        ::SetTextColor(hdc, pManager->GetTabTextColor(bActive));
        CString s = GetTabText(i);
        ::DrawTextW(hdc, s, s.GetLength(), &rcText, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
        ::SelectObject(hdc, hOldFont);
    }

    HPEN hGlyph = ::CreatePen(PS_SOLID, 1, pManager->GetTabTextColor(FALSE));
    ::SelectObject(hdc, hGlyph);
    if (!layout.rcClose.IsRectEmpty()) {
        CRect r = layout.rcClose;
        r.DeflateRect(3, 3);
        ::MoveToEx(hdc, r.left, r.top, nullptr);
        ::LineTo(hdc, r.right, r.bottom);
        ::MoveToEx(hdc, r.right - 1, r.top, nullptr);
        ::LineTo(hdc, r.left - 1, r.bottom);
    }
    if (!layout.rcDocMenu.IsRectEmpty()) {
        const CRect& r = layout.rcDocMenu;
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        POINT tri[3] = { { cx - 4, cy - 2 }, { cx + 4, cy - 2 }, { cx, cy + 2 } };
        HBRUSH hBrush = ::CreateSolidBrush(pManager->GetTabTextColor(FALSE));
        HGDIOBJ hOldBrush = ::SelectObject(hdc, hBrush);
        ::Polygon(hdc, tri, 3);
        ::SelectObject(hdc, hOldBrush);
        ::DeleteObject(hBrush);
    }
    ::SelectObject(hdc, hOldPen);
    ::DeleteObject(hGlyph);
    ::DeleteObject(hBorder);
}

void CMDITabBar::OnClick(CPoint pt)
{
    int iTab = -1;
    switch (HitTest(pt, &iTab)) {
    case HIT_TAB:
        if (CMDIChildWnd* pChild = GetTabFrame(iTab))
            pChild->ActivateFrame(-1);
        break;
    case HIT_CLOSE:
        if (CMDIChildWnd* pChild = m_pFrame->MDIGetActive())
            pChild->SendMessage(WM_CLOSE);
        break;
    case HIT_DOCMENU: {
        CRect r = GetDocumentMenuButtonRect();
        POINT ptMenu = { r.right, r.bottom };
        ClientToScreen(&ptMenu);
        m_pFrame->ShowDocumentMenu(CPoint(ptMenu));
        break;
    }
    default:
        break;
    }
}

LRESULT CMDITabBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(m_hWnd, &ps);
        // Painted off screen first: the strip repaints on every activation.
        CRect rc;
        GetClientRect(&rc);
        HDC hdcMem = ::CreateCompatibleDC(hdc);
        HBITMAP hbm = ::CreateCompatibleBitmap(hdc, std::max(1, rc.Width()), std::max(1, rc.Height()));
        HGDIOBJ hOldBmp = ::SelectObject(hdcMem, hbm);
        if (m_pFrame)
            OnPaintStrip(hdcMem);
        ::BitBlt(hdc, 0, 0, rc.Width(), rc.Height(), hdcMem, 0, 0, SRCCOPY);
        ::SelectObject(hdcMem, hOldBmp);
        ::DeleteObject(hbm);
        ::DeleteDC(hdcMem);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (m_pFrame)
            OnClick(CPoint(lParam));
        return 0;
    case WM_MBUTTONUP: {
        int iTab = -1;
        if (m_pFrame && HitTest(CPoint(lParam), &iTab) == HIT_TAB)
            if (CMDIChildWnd* pChild = GetTabFrame(iTab))
                pChild->SendMessage(WM_CLOSE);
        return 0;
    }
    case TCM_GETITEMCOUNT:
        return GetTabCount();
    case TCM_GETCURSEL:
        return GetActiveTab();
    case TCM_SETCURSEL: {
        int iOld = GetActiveTab();
        if (CMDIChildWnd* pChild = GetTabFrame(static_cast<int>(wParam)))
            pChild->ActivateFrame(-1);
        return iOld;
    }
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// CMDIFrameWndEx

CMDIFrameWndEx::CMDIFrameWndEx() = default;
CMDIFrameWndEx::~CMDIFrameWndEx() = default;

BOOL CMDIFrameWndEx::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    CWinApp* pApp = AfxGetApp();
    CWinAppEx* pAppEx = (pApp && pApp->IsKindOf(RUNTIME_CLASS(CWinAppEx))) ? static_cast<CWinAppEx*>(pApp) : nullptr;
    if (pAppEx)
        pAppEx->PreLoadState();
    if (!CMDIFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext))
        return FALSE;
    if (pAppEx)
        pAppEx->LoadState(this);
    return TRUE;
}

int CMDIFrameWndEx::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CMDIFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    m_dockManager.Create(this);
    if (!m_wndTabBar.Create(this, ID_MDI_TABBAR))
        return -1;
    return 0;
}

void CMDIFrameWndEx::OnClose()
{
    CFrameWnd::OnClose();
}

LRESULT CMDIFrameWndEx::OnEraseBkgnd(WPARAM wParam, LPARAM)
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    FillRect(reinterpret_cast<HDC>(wParam), rc, CMFCVisualManager::GetInstance()->GetFrameBackColor());
    return 1;
}

BOOL CMDIFrameWndEx::EnableDocking(DWORD dwDockStyle)
{
    m_dockManager.EnableDocking(dwDockStyle & CBRS_ALIGN_ANY);
    return TRUE;
}

BOOL CMDIFrameWndEx::EnableAutoHidePanes(DWORD dwDockStyle)
{
    m_dockManager.EnableAutoHidePanes(dwDockStyle & CBRS_ALIGN_ANY);
    return TRUE;
}

void CMDIFrameWndEx::DockPane(CBasePane* pBar, UINT nDockBarID, LPCRECT lpRect)
{
    if (!pBar)
        return;
    m_dockManager.DockPane(pBar, nDockBarID, lpRect);
    RecalcLayout();
}

void CMDIFrameWndEx::RecalcLayout(BOOL bNotify)
{
    CMDIFrameWnd::RecalcLayout(bNotify);
}

void CMDIFrameWndEx::LayoutClientArea(const CRect& rcClient)
{
    CRect rc = rcClient;
    if (m_bTabbedMDI && m_wndTabBar.m_hWnd) {
        int h = std::min(m_wndTabBar.GetBarHeight(), rc.Height());
        CRect rcBar = rc;
        if (m_tabInfo.m_tabLocation != 0) {
            rcBar.bottom = rc.top + h;
            rc.top = rcBar.bottom;
        } else {
            rcBar.top = rc.bottom - h;
            rc.bottom = rcBar.top;
        }
        ::SetWindowPos(m_wndTabBar.m_hWnd, nullptr, rcBar.left, rcBar.top, rcBar.Width(), rcBar.Height(),
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        m_wndTabBar.Invalidate(FALSE);
    } else if (m_wndTabBar.m_hWnd) {
        m_wndTabBar.ShowWindow(SW_HIDE);
    }
    CMDIFrameWnd::LayoutClientArea(rc);
    if (m_bTabbedMDI && m_hWndMDIClient) {
        RECT rcInner;
        ::GetClientRect(m_hWndMDIClient, &rcInner);
        // Each move runs the child's handlers at once, and they may open or close a child.
        for (HWND hChild : ChildHandles(m_lstChildren))
            if (FindChild(m_lstChildren, hChild))
                ::SetWindowPos(hChild, nullptr, 0, 0, rcInner.right, rcInner.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CMDIFrameWndEx::EnableMDITabbedGroups(BOOL bEnable, const CMDITabInfo& params)
{
    m_tabInfo = params;
    m_bTabbedMDI = bEnable;
    if (bEnable) {
        // Children made before the strip lose their caption now, as new ones are made without.
        // SWP_FRAMECHANGED runs the child's handlers at once, and they may open or close a child.
        for (HWND hChild : ChildHandles(m_lstChildren))
            if (CMDIChildWnd* pChild = FindChild(m_lstChildren, hChild))
                pChild->ModifyStyle(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                                    WS_CLIPSIBLINGS | WS_CLIPCHILDREN, SWP_FRAMECHANGED);
    }
    RecalcLayout();
}

void CMDIFrameWndEx::UpdateMDITabbedBarsIcons()
{
    if (m_wndTabBar.m_hWnd)
        m_wndTabBar.Invalidate(FALSE);
}

void CMDIFrameWndEx::OnMDIChildCreated(CMDIChildWnd* pChild)
{
    CMDIFrameWnd::OnMDIChildCreated(pChild);
    UpdateMDITabbedBarsIcons();
}

void CMDIFrameWndEx::OnMDIChildDestroyed(CMDIChildWnd* pChild)
{
    CMDIFrameWnd::OnMDIChildDestroyed(pChild);
    UpdateMDITabbedBarsIcons();
}

void CMDIFrameWndEx::OnMDIChildStateChanged()
{
    CMDIFrameWnd::OnMDIChildStateChanged();
    UpdateMDITabbedBarsIcons();
}

HMENU CMDIFrameWndEx::CreateDocumentMenu() const
{
    HMENU hMenu = ::CreatePopupMenu();
    CMDIChildWnd* pActive = MDIGetActive();
    UINT i = 0;
    for (CMDIChildWnd* pChild : m_lstChildren) {
        CString s;
        pChild->GetWindowText(s);
        ::AppendMenuW(hMenu, MF_STRING | (pChild == pActive ? MF_CHECKED : 0), FIRST_DOCUMENT_CMD + i++,
                      EscapeMenuText(s));
    }
    if (m_uiWindowsDlgMenuId && (m_bShowWindowsDlgAlways || !m_lstChildren.empty())) {
        if (!m_lstChildren.empty())
            ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(hMenu, MF_STRING, m_uiWindowsDlgMenuId, m_strWindowsDlgMenuText);
    }
    return hMenu;
}

void CMDIFrameWndEx::ShowDocumentMenu(CPoint ptScreen)
{
    HMENU hMenu = CreateDocumentMenu();
    if (::GetMenuItemCount(hMenu) <= 0) {
        ::DestroyMenu(hMenu);
        return;
    }
    // The menu's modal loop dispatches messages, so a child may open or close while it is up: the items
    // stand for the children as they were when it was built.
    const std::vector<HWND> items = ChildHandles(m_lstChildren);
    UINT nCmd = static_cast<UINT>(::TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_NONOTIFY,
                                                   ptScreen.x, ptScreen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(hMenu);
    if (nCmd >= FIRST_DOCUMENT_CMD && nCmd < FIRST_DOCUMENT_CMD + items.size()) {
        if (CMDIChildWnd* pChild = FindChild(m_lstChildren, items[nCmd - FIRST_DOCUMENT_CMD]))
            pChild->ActivateFrame(-1);
    } else if (nCmd && nCmd == m_uiWindowsDlgMenuId)
        ShowWindowsDialog();
}

void CMDIFrameWndEx::EnablePaneContextMenu(BOOL bEnable, UINT uiCustomizeCmd, const CString& strCustomizeLabel,
                                           BOOL bToolbarsOnly)
{
    m_bPaneContextMenu = bEnable;
    m_uiCustomizeCmd = uiCustomizeCmd;
    m_strCustomizeLabel = strCustomizeLabel;
    m_bPaneMenuToolbarsOnly = bToolbarsOnly;
}

HMENU CMDIFrameWndEx::CreatePaneContextMenu(std::vector<CBasePane*>& rPanes) const
{
    rPanes.clear();
    if (!m_bPaneContextMenu)
        return nullptr;
    HMENU hMenu = ::CreatePopupMenu();
    const CList<CBasePane*>& panes = m_dockManager.GetPanes();
    for (POSITION pos = panes.GetHeadPosition(); pos;) {
        CBasePane* pPane = panes.GetNext(pos);
        // The menu bar is always there: it is where the menu opens from, not an item of it.
        if (!pPane->GetSafeHwnd() || pPane->IsKindOf(RUNTIME_CLASS(CMFCMenuBar)))
            continue;
        if (m_bPaneMenuToolbarsOnly && !pPane->IsKindOf(RUNTIME_CLASS(CMFCToolBar)))
            continue;
        CString s;
        pPane->GetWindowText(s);
        if (s.IsEmpty())
            continue;
        ::AppendMenuW(hMenu, MF_STRING | (pPane->IsVisible() ? MF_CHECKED : 0),
                      FIRST_PANE_CMD + static_cast<UINT>(rPanes.size()), EscapeMenuText(s));
        rPanes.push_back(pPane);
    }
    if (m_uiCustomizeCmd && !m_strCustomizeLabel.IsEmpty()) {
        if (!rPanes.empty())
            ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(hMenu, MF_STRING, m_uiCustomizeCmd, m_strCustomizeLabel);
    }
    return hMenu;
}

BOOL CMDIFrameWndEx::ShowPaneContextMenu(CPoint ptScreen)
{
    std::vector<CBasePane*> panes;
    HMENU hMenu = CreatePaneContextMenu(panes);
    if (!hMenu)
        return FALSE;
    if (::GetMenuItemCount(hMenu) <= 0) {
        ::DestroyMenu(hMenu);
        return FALSE;
    }
    UINT nCmd = static_cast<UINT>(::TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                   ptScreen.x, ptScreen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(hMenu);
    if (nCmd >= FIRST_PANE_CMD && nCmd < FIRST_PANE_CMD + panes.size()) {
        CBasePane* pPane = panes[nCmd - FIRST_PANE_CMD];
        BOOL bShow = !pPane->IsVisible();
        pPane->ShowPane(bShow, FALSE, bShow);
        RecalcLayout();
    } else if (nCmd && nCmd == m_uiCustomizeCmd) {
        SendMessage(WM_COMMAND, MAKEWPARAM(nCmd, 0), 0);
    }
    return TRUE;
}

void CMDIFrameWndEx::OnContextMenu(CWnd* pWnd, CPoint point)
{
    CWnd* pSource = pWnd ? CWnd::FromHandlePermanent(pWnd->m_hWnd) : nullptr;
    if (m_bPaneContextMenu && pSource && pSource->IsKindOf(RUNTIME_CLASS(CBasePane)) &&
        m_dockManager.GetPanes().Find(static_cast<CBasePane*>(pSource))) {
        if (point.x == -1 && point.y == -1) {
            // From the keyboard: open at the pane's corner.
            RECT rc;
            pSource->GetWindowRect(&rc);
            point = CPoint(rc.left, rc.top);
        }
        ShowPaneContextMenu(point);
        return;
    }
    Default();
}

void CMDIFrameWndEx::EnableWindowsDialog(UINT uiMenuId, UINT uiMenuTextResId, BOOL bShowAllways, BOOL bShowHelpButton)
{
    CString s;
    if (!s.LoadString(uiMenuTextResId) || s.IsEmpty())
        s = L"&Windows...";
    EnableWindowsDialog(uiMenuId, s, bShowAllways, bShowHelpButton);
}

void CMDIFrameWndEx::EnableWindowsDialog(UINT uiMenuId, LPCWSTR lpszMenuText, BOOL bShowAllways, BOOL bShowHelpButton)
{
    m_uiWindowsDlgMenuId = uiMenuId;
    m_strWindowsDlgMenuText = lpszMenuText ? lpszMenuText : L"&Windows...";
    m_bShowWindowsDlgAlways = bShowAllways;
    m_bShowWindowsDlgHelpButton = bShowHelpButton;
}

BOOL CMDIFrameWndEx::OnShowPopupMenu(CMFCPopupMenu*)
{
    return TRUE;
}

CMFCToolBar* CMDIFrameWndEx::GetUserToolBarByIndex(int) const
{
    return nullptr;
}

LRESULT CMDIFrameWndEx::OnToolbarCreateNew(WPARAM, LPARAM)
{
    return 0;
}

BOOL CMDIFrameWndEx::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (CMDIFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // The window-management dialog's command works even where no map names it.
    if (nID && nID == m_uiWindowsDlgMenuId) {
        if (pHandlerInfo)
            return TRUE;
        if (static_cast<UINT>(nCode) == CN_UPDATE_COMMAND_UI) {
            if (pExtra)
                static_cast<CCmdUI*>(pExtra)->Enable(TRUE);
            return TRUE;
        }
        if (nCode == static_cast<int>(CN_COMMAND)) {
            ShowWindowsDialog();
            return TRUE;
        }
    }
    return FALSE;
}

// The window-management dialog, built from a template in memory.

namespace {

const int IDC_WINDOWS_LIST = 100;
const int IDC_WINDOWS_ACTIVATE = 101;
const int IDC_WINDOWS_CLOSE = 102;
const UINT ID_HELP_COMMAND = 0xE146;

struct WindowsDialogState
{
    CMDIFrameWndEx* pFrame;
    BOOL bHelpButton;
};

// DLGTEMPLATE and DLGITEMTEMPLATE records: WORD-aligned strings, DWORD-aligned items.
class CDialogTemplateBuilder
{
public:
    void Begin(DWORD dwStyle, short cx, short cy, LPCWSTR lpszCaption, WORD wPointSize, LPCWSTR lpszFont, WORD nItems)
    {
        DLGTEMPLATE t = {};
        t.style = dwStyle | DS_SETFONT;
        t.cdit = nItems;
        t.cx = cx;
        t.cy = cy;
        Append(&t, sizeof(t));
        AppendWord(0);              // no menu
        AppendWord(0);              // the default class
        AppendString(lpszCaption);
        AppendWord(wPointSize);
        AppendString(lpszFont);
    }
    void AddItem(DWORD dwStyle, short x, short y, short cx, short cy, WORD wId, WORD wClassAtom, LPCWSTR lpszText)
    {
        while (m_data.size() % 4)
            m_data.push_back(0);
        DLGITEMTEMPLATE it = {};
        it.style = dwStyle | WS_CHILD | WS_VISIBLE;
        it.x = x;
        it.y = y;
        it.cx = cx;
        it.cy = cy;
        it.id = wId;
        Append(&it, sizeof(it));
        AppendWord(0xFFFF);
        AppendWord(wClassAtom);
        AppendString(lpszText);
        AppendWord(0);              // no creation data
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_data.data()); }

private:
    void Append(const void* p, size_t cb)
    {
        const BYTE* b = static_cast<const BYTE*>(p);
        m_data.insert(m_data.end(), b, b + cb);
    }
    void AppendWord(WORD w) { Append(&w, sizeof(w)); }
    void AppendString(LPCWSTR s) { Append(s, (wcslen(s) + 1) * sizeof(WCHAR)); }
    std::vector<BYTE> m_data;
};

const WORD ATOM_BUTTON = 0x0080;
const WORD ATOM_LISTBOX = 0x0083;

void FillWindowsList(HWND hDlg, CMDIFrameWndEx* pFrame)
{
    HWND hList = ::GetDlgItem(hDlg, IDC_WINDOWS_LIST);
    ::SendMessageW(hList, LB_RESETCONTENT, 0, 0);
    CMDIChildWnd* pActive = pFrame->MDIGetActive();
    for (CMDIChildWnd* pChild : pFrame->GetMDIChildren()) {
        CString s;
        pChild->GetWindowText(s);
        LRESULT i = ::SendMessageW(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.GetString()));
        if (i < 0)
            continue;
        ::SendMessageW(hList, LB_SETITEMDATA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(pChild->m_hWnd));
        if (pChild == pActive)
            ::SendMessageW(hList, LB_SETSEL, TRUE, i);
    }
}

std::vector<HWND> SelectedWindows(HWND hDlg)
{
    HWND hList = ::GetDlgItem(hDlg, IDC_WINDOWS_LIST);
    std::vector<HWND> result;
    int n = static_cast<int>(::SendMessageW(hList, LB_GETSELCOUNT, 0, 0));
    if (n <= 0)
        return result;
    std::vector<int> items(static_cast<size_t>(n));
    n = static_cast<int>(::SendMessageW(hList, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(items.data())));
    for (int k = 0; k < n; ++k)
        result.push_back(reinterpret_cast<HWND>(::SendMessageW(hList, LB_GETITEMDATA, static_cast<WPARAM>(items[static_cast<size_t>(k)]), 0)));
    return result;
}

void UpdateWindowsButtons(HWND hDlg)
{
    size_t n = SelectedWindows(hDlg).size();
    ::EnableWindow(::GetDlgItem(hDlg, IDC_WINDOWS_ACTIVATE), n == 1);
    ::EnableWindow(::GetDlgItem(hDlg, IDC_WINDOWS_CLOSE), n >= 1);
}

CMDIChildWnd* ChildOf(CMDIFrameWndEx* pFrame, HWND hWnd)
{
    for (CMDIChildWnd* p : pFrame->GetMDIChildren())
        if (p->m_hWnd == hWnd)
            return p;
    return nullptr;
}

INT_PTR CALLBACK WindowsDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowsDialogState* pState = reinterpret_cast<WindowsDialogState*>(::GetWindowLongPtrW(hDlg, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        pState = reinterpret_cast<WindowsDialogState*>(lParam);
        ::SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
        FillWindowsList(hDlg, pState->pFrame);
        UpdateWindowsButtons(hDlg);
        {
            RECT rcFrame, rcDlg;
            ::GetWindowRect(pState->pFrame->m_hWnd, &rcFrame);
            ::GetWindowRect(hDlg, &rcDlg);
            int x = (rcFrame.left + rcFrame.right - (rcDlg.right - rcDlg.left)) / 2;
            int y = (rcFrame.top + rcFrame.bottom - (rcDlg.bottom - rcDlg.top)) / 2;
            ::SetWindowPos(hDlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return TRUE;
    case WM_COMMAND: {
        if (!pState)
            return FALSE;
        const int nId = LOWORD(wParam);
        const int nCode = HIWORD(wParam);
        if (nId == IDC_WINDOWS_LIST) {
            if (nCode == LBN_SELCHANGE)
                UpdateWindowsButtons(hDlg);
            else if (nCode == LBN_DBLCLK)
                ::SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDC_WINDOWS_ACTIVATE, BN_CLICKED), 0);
            return TRUE;
        }
        switch (nId) {
        case IDC_WINDOWS_ACTIVATE: {
            std::vector<HWND> sel = SelectedWindows(hDlg);
            if (sel.size() == 1)
                if (CMDIChildWnd* pChild = ChildOf(pState->pFrame, sel[0]))
                    pChild->ActivateFrame(-1);
            ::EndDialog(hDlg, IDOK);
            return TRUE;
        }
        case IDC_WINDOWS_CLOSE:
            // Each close may ask to save, and may be refused: the list shows what is left.
            for (HWND h : SelectedWindows(hDlg))
                if (ChildOf(pState->pFrame, h))
                    ::SendMessageW(h, WM_CLOSE, 0, 0);
            FillWindowsList(hDlg, pState->pFrame);
            UpdateWindowsButtons(hDlg);
            return TRUE;
        case IDHELP:
            ::PostMessageW(pState->pFrame->m_hWnd, WM_COMMAND, ID_HELP_COMMAND, 0);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            ::EndDialog(hDlg, nId);
            return TRUE;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

} // namespace

void CMDIFrameWndEx::ShowWindowsDialog()
{
    if (!m_hWnd)
        return;
    CDialogTemplateBuilder tb;
    const BOOL bHelp = m_bShowWindowsDlgHelpButton;
    tb.Begin(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 236, 130, L"Windows", 8, L"MS Shell Dlg",
             static_cast<WORD>(bHelp ? 5 : 4));
    tb.AddItem(LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
               7, 7, 160, 116, IDC_WINDOWS_LIST, ATOM_LISTBOX, L"");
    tb.AddItem(BS_DEFPUSHBUTTON | WS_TABSTOP, 174, 7, 55, 14, IDC_WINDOWS_ACTIVATE, ATOM_BUTTON, L"&Activate");
    tb.AddItem(BS_PUSHBUTTON | WS_TABSTOP, 174, 25, 55, 14, IDOK, ATOM_BUTTON, L"&OK");
    tb.AddItem(BS_PUSHBUTTON | WS_TABSTOP, 174, 43, 55, 14, IDC_WINDOWS_CLOSE, ATOM_BUTTON, L"&Close Window(s)");
    if (bHelp)
        tb.AddItem(BS_PUSHBUTTON | WS_TABSTOP, 174, 61, 55, 14, IDHELP, ATOM_BUTTON, L"&Help");
    WindowsDialogState state = { this, bHelp };
    ::DialogBoxIndirectParamW(AfxGetInstanceHandle() ? AfxGetInstanceHandle() : ::GetModuleHandleW(nullptr),
                              tb.Get(), m_hWnd, &WindowsDialogProc, reinterpret_cast<LPARAM>(&state));
}
