// The extended MDI frame itself: creation, docking, the layout of the tab strip and the client,
// and the children's life. The strip, the menus and the windows dialog have files of their own.
#include "CMDIFrameWndExImpl.h"
#include <algorithm>

using mdiframe::ChildHandles;
using mdiframe::FindChild;

IMPLEMENT_DYNAMIC(CMDIFrameWndEx, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWndEx, CMDIFrameWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_CONTEXTMENU()
    ON_MESSAGE(WM_ERASEBKGND, &CMDIFrameWndEx::OnEraseBkgnd)
    ON_REGISTERED_MESSAGE(AFX_WM_CREATETOOLBAR, &CMDIFrameWndEx::OnToolbarCreateNew)
    ON_REGISTERED_MESSAGE(mdiframe::WM_RESTORE_TAB_FRONTS, &CMDIFrameWndEx::OnRestoreTabFronts)
END_MESSAGE_MAP()

namespace {

const UINT ID_MDI_TABBAR = 0xE8F0;

} // namespace

namespace mdiframe {

const UINT WM_RESTORE_TAB_FRONTS = ::RegisterWindowMessageW(L"DolkFw.RestoreTabFronts");

std::vector<HWND> ChildHandles(const std::vector<CMDIChildWnd*>& children)
{
    std::vector<HWND> handles;
    handles.reserve(children.size());
    for (CMDIChildWnd* pChild : children)
        handles.push_back(pChild->m_hWnd);
    return handles;
}

CMDIChildWnd* FindChild(const std::vector<CMDIChildWnd*>& children, HWND hWnd)
{
    if (!hWnd || !::IsWindow(hWnd))
        return nullptr;
    for (CMDIChildWnd* pChild : children)
        if (pChild->m_hWnd == hWnd)
            return pChild;
    return nullptr;
}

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

} // namespace mdiframe

// CMDITabInfo

CMDITabInfo::CMDITabInfo()
    : m_style(CMFCTabCtrl::STYLE_3D_SCROLLED), m_bActiveTabCloseButton(FALSE), m_bTabIcons(FALSE),
      m_bAutoColor(FALSE), m_bDocumentMenu(FALSE), m_bTabCloseButton(TRUE), m_bEnableTabSwap(TRUE),
      m_bFlatFrame(TRUE), m_bTabCustomTooltips(FALSE), m_nTabBorderSize(1),
      m_tabLocation(CMFCTabCtrl::LOCATION_TOP)
{
}

// CMDIFrameWndEx

CMDIFrameWndEx::CMDIFrameWndEx()
{
    m_lstGroups.emplace_back();
}

CMDIFrameWndEx::~CMDIFrameWndEx() = default;

BOOL CMDIFrameWndEx::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    CWinApp* pApp = AfxGetApp();
    CWinAppEx* pAppEx = (pApp && pApp->IsKindOf(RUNTIME_CLASS(CWinAppEx))) ? static_cast<CWinAppEx*>(pApp) : nullptr;
    if (pAppEx)
        pAppEx->PreLoadState();
    if (!CMDIFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext))
        return FALSE;
    if (pAppEx) {
        pAppEx->LoadState(this);
        LoadMDITabGroups();
    }
    return TRUE;
}

int CMDIFrameWndEx::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CMDIFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    m_dockManager.Create(this);
    if (!m_wndTabBar.Create(this, ID_MDI_TABBAR, 0))
        return -1;
    return 0;
}

void CMDIFrameWndEx::OnClose()
{
    // Before the base closes the documents, which takes the children out of their groups.
    if (m_bTabbedMDI)
        SaveMDITabGroups();
    CFrameWnd::OnClose();
}

LRESULT CMDIFrameWndEx::OnEraseBkgnd(WPARAM wParam, LPARAM)
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    CMFCVisualManager::FillSolid(reinterpret_cast<HDC>(wParam), rc, CMFCVisualManager::GetInstance()->GetFrameBackColor());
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
    if (!m_bTabbedMDI || !m_wndTabBar.m_hWnd) {
        if (m_wndTabBar.m_hWnd)
            m_wndTabBar.ShowWindow(SW_HIDE);
        CMDIFrameWnd::LayoutClientArea(rcClient);
        return;
    }
    LayoutGroups(rcClient);
    // The client spans every group's documents; the strips and splitters of later groups lie
    // over it, above it in the z-order, where no child is ever placed.
    CRect rcDocs = rcClient;
    const int h = std::min(m_wndTabBar.GetBarHeight(), static_cast<int>(rcClient.Height()));
    if (m_tabInfo.m_tabLocation != CMFCTabCtrl::LOCATION_BOTTOM)
        rcDocs.top += h;
    else
        rcDocs.bottom -= h;
    CMDIFrameWnd::LayoutClientArea(rcDocs);
    ShowGroupWindows();
    if (!m_hWndMDIClient)
        return;
    // Each move runs the child's handlers at once, and they may open or close a child.
    for (HWND hChild : ChildHandles(m_lstChildren))
        if (CMDIChildWnd* pChild = FindChild(m_lstChildren, hChild)) {
            CRect rc = GetMDIChildRect(pChild);
            ::SetWindowPos(hChild, nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        }
    // Each group shows its active child over the others of the group.
    for (size_t i = 0; i < m_lstGroups.size(); ++i)
        if (CMDIChildWnd* pActive = m_lstGroups[i].pActive)
            if (FindChild(m_lstChildren, pActive->m_hWnd))
                ::SetWindowPos(pActive->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

CRect CMDIFrameWndEx::GetMDIChildRect(const CMDIChildWnd* pChild) const
{
    const int iGroup = FindMDITabGroup(pChild);
    if (!m_bTabbedMDI || iGroup < 0 || !m_hWndMDIClient || !m_lstGroups[static_cast<size_t>(iGroup)].bLaidOut)
        return CMDIFrameWnd::GetMDIChildRect(pChild);
    // Even when a small window leaves the group no room: the child must not spread over the others.
    CRect rc = m_lstGroups[static_cast<size_t>(iGroup)].rcDocs;
    ::MapWindowPoints(m_hWnd, m_hWndMDIClient, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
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
    for (int i = 0; i < GetMDITabGroupCount(); ++i)
        if (CMDITabBar* pBar = GetMDITabGroupBar(i))
            if (pBar->m_hWnd)
                pBar->Invalidate(FALSE);
}

void CMDIFrameWndEx::OnMDIChildCreated(CMDIChildWnd* pChild)
{
    CMDIFrameWnd::OnMDIChildCreated(pChild);
    // A new document joins the group the user works in; while stored groups are being restored,
    // the first group, from where it is placed by its title.
    int iGroup = m_lstRestore.empty() ? FindMDITabGroup(MDIGetActive()) : 0;
    AddToGroup(pChild, iGroup < 0 ? 0 : iGroup);
    UpdateMDITabbedBarsIcons();
}

void CMDIFrameWndEx::OnMDIChildDestroyed(CMDIChildWnd* pChild)
{
    CMDIFrameWnd::OnMDIChildDestroyed(pChild);
    const size_t nGroups = m_lstGroups.size();
    RemoveFromGroup(pChild);
    if (m_lstGroups.size() != nGroups)
        RecalcLayout();
    UpdateMDITabbedBarsIcons();
}

void CMDIFrameWndEx::OnMDIChildStateChanged()
{
    CMDIFrameWnd::OnMDIChildStateChanged();
    CMDIChildWnd* pActive = MDIGetActive();
    int iGroup = FindMDITabGroup(pActive);
    if (iGroup >= 0)
        m_lstGroups[static_cast<size_t>(iGroup)].pActive = pActive;
    PlaceRestoredChildren();
    UpdateMDITabbedBarsIcons();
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
    // The tab-group commands act on the active child; they may come from a menu or a key.
    if (mdiframe::IsTabGroupCommand(nID) && m_bTabbedMDI) {
        if (pHandlerInfo)
            return TRUE;
        CMDIChildWnd* pActive = MDIGetActive();
        if (static_cast<UINT>(nCode) == CN_UPDATE_COMMAND_UI) {
            if (pExtra)
                static_cast<CCmdUI*>(pExtra)->Enable(mdiframe::CanDoTabGroupCommand(*this, pActive, nID));
            return TRUE;
        }
        if (nCode == static_cast<int>(CN_COMMAND)) {
            mdiframe::DoTabGroupCommand(*this, pActive, nID);
            return TRUE;
        }
    }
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

