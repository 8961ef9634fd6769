/*
 * Hosts document windows in an MDICLIENT window and makes the active child the source of the
 * frame's title, document and commands. OnCreateClient builds the client in place of a view, and
 * RecalcLayout gives it the room left by the docked panes. Children enter and leave m_lstChildren
 * through their own create and destroy handlers. MDIGetActive checks the client's answer against
 * that list, and most other lookups here build on it.
 */
#include "FwInternal.h"
#include <algorithm>

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CMDIClientWnd, CWnd)
    ON_MESSAGE(WM_ERASEBKGND, &CMDIClientWnd::OnEraseBkgnd)
END_MESSAGE_MAP()

LRESULT CMDIClientWnd::OnEraseBkgnd(WPARAM wParam, LPARAM)
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    CMFCVisualManager::FillSolid(reinterpret_cast<HDC>(wParam), rc,
                                 CMFCVisualManager::GetInstance()->GetFrameBackColor());
    // A nonzero result tells Windows that the background is done, so the class brush doesn't paint
    // over it.
    return 1;
}

CMDIFrameWnd::CMDIFrameWnd() = default;
CMDIFrameWnd::~CMDIFrameWnd() = default;

int CMDIFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    return CFrameWnd::OnCreate(lpcs);
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext*)
{
    // The create context is dropped on purpose of layout: views live in the children, and the
    // frame itself gets only the client.
    return CreateClient(lpcs, nullptr);
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, HMENU hWindowMenu)
{
    // A derived class may have made the client already; a second call succeeds and changes
    // nothing.
    if (m_hWndMDIClient)
        return TRUE;
    CLIENTCREATESTRUCT ccs = {};
    ccs.hWindowMenu = hWindowMenu;
    // Windows numbers the children upwards from this id as they are created, so the range above it
    // must stay free of other commands.
    ccs.idFirstChild = AFX_IDM_FIRST_MDICHILD;
    // MDIS_ALLCHILDSTYLES: otherwise the client forces a caption and sizing border on every
    // child, and tabbed children must have neither.
    RECT rc;
    GetClientRect(&rc);
    HWND hClient = ::CreateWindowExW(0, L"MDICLIENT", nullptr,
        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | MDIS_ALLCHILDSTYLES,
        0, 0, rc.right, rc.bottom, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)),
        AfxGetInstanceHandle() ? AfxGetInstanceHandle() : ::GetModuleHandleW(nullptr), &ccs);
    if (!hClient)
        return FALSE;
    m_hWndMDIClient = hClient;
    // Subclassing routes the client's messages through CMDIClientWnd, whose erase handler paints
    // the background.
    m_wndMDIClient.SubclassWindow(hClient);
    return TRUE;
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // On WM_SIZE this default procedure stretches the client over the whole frame. OnSize calls it
    // before RecalcLayout, which then cuts the client back to the room beside the panes; the other
    // order would leave it covering them.
    return ::DefFrameProcW(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    // MDI keys such as Ctrl+F4 and Ctrl+F6 are taken before the base class sees the message, and
    // only while a client exists.
    if (m_hWndMDIClient && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
        ::TranslateMDISysAccel(m_hWndMDIClient, pMsg))
        return TRUE;
    return CFrameWnd::PreTranslateMessage(pMsg);
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const
{
    BOOL bMax = FALSE;
    CMDIChildWnd* pChild = nullptr;
    if (m_hWndMDIClient) {
        HWND hActive = reinterpret_cast<HWND>(
            ::SendMessageW(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&bMax)));
        CWnd* pWnd = CWnd::FromHandlePermanent(hActive);
        // A child already past its WM_DESTROY is no longer one of ours, whatever the client says.
        if (pWnd && std::find(m_lstChildren.begin(), m_lstChildren.end(), pWnd) != m_lstChildren.end())
            pChild = static_cast<CMDIChildWnd*>(pWnd);
    }
    // The maximized flag counts only with a valid child: if the client names one that is being
    // destroyed, the caller gets null and FALSE.
    if (pbMaximized)
        *pbMaximized = pChild ? bMax : FALSE;
    return pChild;
}

void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate)
{
    if (m_hWndMDIClient && pWndActivate && pWndActivate->m_hWnd)
        ::SendMessageW(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(pWndActivate->m_hWnd), 0);
}

void CMDIFrameWnd::MDINext()
{
    ::SendMessageW(m_hWndMDIClient, WM_MDINEXT, 0, 0);
}

// A nonzero lParam asks for the previous child, zero for the next; the zero wParam means counted
// from the active one.
void CMDIFrameWnd::MDIPrev()
{
    ::SendMessageW(m_hWndMDIClient, WM_MDINEXT, 0, 1);
}

void CMDIFrameWnd::MDICascade()
{
    ::SendMessageW(m_hWndMDIClient, WM_MDICASCADE, 0, 0);
}

void CMDIFrameWnd::MDITile(int nType)
{
    ::SendMessageW(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(nType), 0);
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* pChild = MDIGetActive();
    // Never null: with no child open the frame itself is the answer.
    return pChild ? static_cast<CFrameWnd*>(pChild) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument()
{
    CMDIChildWnd* pChild = MDIGetActive();
    return pChild ? pChild->GetActiveDocument() : CFrameWnd::GetActiveDocument();
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // The base asks the virtual GetActiveDocument, so the title names the active child's document.
    CFrameWnd::OnUpdateFrameTitle(bAddToTitle);
}

CRect CMDIFrameWnd::GetMDIChildRect(const CMDIChildWnd*) const
{
    // Each child gets the whole client, whichever is asked for. The rectangle is in the client's
    // own coordinates, as positioning a child needs, and stays empty without a client.
    CRect rc;
    if (m_hWndMDIClient)
        ::GetClientRect(m_hWndMDIClient, &rc);
    return rc;
}

void CMDIFrameWnd::LayoutClientArea(const CRect& rcClient)
{
    if (m_hWndMDIClient)
        ::SetWindowPos(m_hWndMDIClient, nullptr, rcClient.left, rcClient.top, rcClient.Width(),
                       rcClient.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMDIFrameWnd::RecalcLayout(BOOL)
{
    CRect rc;
    if (!LayoutDockedPanes(rc))
        return;
    // Panes wider than the frame can push the edges past each other: left 300 and right 250 become
    // 300 and 300, a width of 0 instead of -50.
    if (rc.right < rc.left)
        rc.right = rc.left;
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    LayoutClientArea(rc);
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The active child and its view come first, then this frame's map, then the application. The
    // child finds this frame as its parent and stops short of the application, so that is asked
    // only once.
    if (CMDIChildWnd* pChild = MDIGetActive()) {
        if (pChild->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMDIFrameWnd::OnMDIChildCreated(CMDIChildWnd* pChild)
{
    // A child reported twice is still listed once.
    if (std::find(m_lstChildren.begin(), m_lstChildren.end(), pChild) == m_lstChildren.end())
        m_lstChildren.push_back(pChild);
}

void CMDIFrameWnd::OnMDIChildDestroyed(CMDIChildWnd* pChild)
{
    // Runs while the child handles WM_DESTROY; from here on MDIGetActive ignores it, even if the
    // client still calls it active. A child that isn't listed changes nothing.
    m_lstChildren.erase(std::remove(m_lstChildren.begin(), m_lstChildren.end(), pChild), m_lstChildren.end());
}

void CMDIFrameWnd::OnMDIChildStateChanged()
{
    OnUpdateFrameTitle(TRUE);
}
