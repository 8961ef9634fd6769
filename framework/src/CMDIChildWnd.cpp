/*
 * Runs a document's frame as a child of the MDI client and reports each change of its state to the
 * owning CMDIFrameWnd. LoadFrame sets m_pMDIFrame before the window exists, because OnCreate uses
 * it to enter the child in the frame's list; OnDestroy takes it out again. The window stays hidden
 * until ActivateFrame sizes, shows and activates it. Activation, maximizing and destruction go
 * through messages to the client, which keeps its own record of the active child.
 */
#include "FwInternal.h"

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_MDIACTIVATE, &CMDIChildWnd::OnMDIActivate)
END_MESSAGE_MAP()

CMDIChildWnd::CMDIChildWnd() = default;
CMDIChildWnd::~CMDIChildWnd() = default;

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    if (m_hWnd)
        return FALSE;
    // Without a parent the main window is used. Either way it must be a CMDIFrameWnd whose client
    // already exists, as the client becomes the real parent window.
    CWnd* pParent = pParentWnd ? pParentWnd : AfxGetMainWnd();
    if (!pParent || !pParent->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
        return FALSE;
    CMDIFrameWnd* pMDIFrame = static_cast<CMDIFrameWnd*>(pParent);
    if (!pMDIFrame->m_hWndMDIClient)
        return FALSE;
    // Must be set before CreateFrameWindow: OnCreate runs inside that call and would otherwise
    // leave the child unregistered.
    m_pMDIFrame = pMDIFrame;
    m_nIDHelp = nIDResource;

    HINSTANCE hRes = AfxGetResourceHandle();
    HICON hIcon = ::LoadIconW(hRes, MAKEINTRESOURCEW(nIDResource));
    m_dwFrameStyle = dwDefaultStyle & (FWS_ADDTOTITLE | FWS_PREFIXTITLE);
    // Hidden until ActivateFrame: the view must have had its initial update first.
    DWORD dwStyle = (dwDefaultStyle | WS_CHILD) & ~WS_VISIBLE;
    RECT rc = { CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT };
    if (pMDIFrame->AreMDITabs()) {
        // Tabbed children fill the client and have no caption: the tab strip stands in for it.
        dwStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | m_dwFrameStyle;
        ::GetClientRect(pMDIFrame->m_hWndMDIClient, &rc);
    }
    LPCWSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), hIcon);
    // CW_USEDEFAULT has to be passed on as it is: subtracting left from right would give 0, a
    // child without width. In tabbed mode a client of 800 by 600 gives exactly 800 and 600.
    int cx = rc.right == CW_USEDEFAULT ? CW_USEDEFAULT : rc.right - rc.left;
    int cy = rc.bottom == CW_USEDEFAULT ? CW_USEDEFAULT : rc.bottom - rc.top;
    if (!CreateFrameWindow(WS_EX_MDICHILD, lpszClass, dwStyle, rc.left, rc.top, cx, cy, pMDIFrame->m_hWndMDIClient,
                           pContext))
        return FALSE;
    if (hIcon)
        SetIcon(hIcon, FALSE);
    return TRUE;
}

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // Set again here, so that creation by another way than LoadFrame also yields a child window.
    cs.style |= WS_CHILD;
    return CFrameWnd::PreCreateWindow(cs);
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    // Listed before the view exists, so that a view asking for its frame's tab finds it.
    if (m_pMDIFrame) {
        // If the view can't be created afterwards, the window is destroyed and OnDestroy undoes
        // this entry; m_bRegistered records that there is one to undo.
        m_pMDIFrame->OnMDIChildCreated(this);
        m_bRegistered = TRUE;
    }
    return CFrameWnd::OnCreate(lpcs);
}

void CMDIChildWnd::OnDestroy()
{
    if (m_bRegistered && m_pMDIFrame) {
        // Cleared before the call, so the frame is told only once even if its handler leads back
        // here.
        m_bRegistered = FALSE;
        m_pMDIFrame->OnMDIChildDestroyed(this);
    }
    Default();
}

LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The MDI default procedure is required for children; the plain DefWindowProcW would break
    // maximizing, activation and the system menu's MDI keys.
    return ::DefMDIChildProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CMDIChildWnd::OnMDIActivate(WPARAM, LPARAM lParam)
{
    LRESULT lResult = Default();
    // Both the child losing activation and the one gaining it get this message, with the gaining
    // window in lParam. Only the latter acts, so the frame is updated once per switch.
    if (reinterpret_cast<HWND>(lParam) == m_hWnd && m_pMDIFrame) {
        // Focus moves only while the MDI frame is the active window; a switch made in the
        // background must not pull it away from another window.
        if (m_pViewActive && m_pViewActive->m_hWnd && ::GetActiveWindow() == m_pMDIFrame->m_hWnd)
            ::SetFocus(m_pViewActive->m_hWnd);
        m_pMDIFrame->OnMDIChildStateChanged();
    }
    return lResult;
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    if (!m_pMDIFrame)
        return;
    if (nCmdShow == -1) {
        BOOL bMaximized = FALSE;
        CMDIChildWnd* pActive = m_pMDIFrame->MDIGetActive(&bMaximized);
        if (m_pMDIFrame->AreMDITabs())
            nCmdShow = SW_SHOW;
        else if (!IsWindowVisible())
            nCmdShow = (pActive && bMaximized) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        else if (IsIconic())
            nCmdShow = SW_RESTORE;
        else
            nCmdShow = SW_SHOW;
    }
    if (m_pMDIFrame->AreMDITabs() && m_pMDIFrame->m_hWndMDIClient) {
        // Placed before it is shown, since the tabbed area may have changed size while the child
        // was hidden.
        CRect rc = m_pMDIFrame->GetMDIChildRect(this);
        ::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(nCmdShow);
    // Hiding or minimizing must not make this child the active one.
    if (nCmdShow != SW_HIDE && nCmdShow != SW_MINIMIZE && nCmdShow != SW_SHOWMINIMIZED)
        m_pMDIFrame->MDIActivate(this);
    m_pMDIFrame->OnMDIChildStateChanged();
}

BOOL CMDIChildWnd::DestroyWindow()
{
    // The handles are copied first because destroying the window normally deletes this object
    // through PostNcDestroy. Nothing after that may read a member, and the result too is taken
    // from the saved handle.
    HWND hWnd = m_hWnd;
    if (!hWnd)
        return FALSE;
    HWND hFrame = m_pMDIFrame ? m_pMDIFrame->m_hWnd : nullptr;
    HWND hClient = m_pMDIFrame ? m_pMDIFrame->m_hWndMDIClient : nullptr;
    if (hClient && ::IsWindow(hClient) && ::GetParent(hWnd) == hClient)
        // The client activates the next child before it destroys this one.
        ::SendMessageW(hClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hWnd), 0);
    else
        CFrameWnd::DestroyWindow();
    // This object may be gone now; the frame is found again by its handle.
    CWnd* pFrame = hFrame ? CWnd::FromHandlePermanent(hFrame) : nullptr;
    if (pFrame && pFrame->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
        static_cast<CMDIFrameWnd*>(pFrame)->OnMDIChildStateChanged();
    return !::IsWindow(hWnd);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!m_hWnd)
        return;
    CDocument* pDoc = GetActiveDocument();
    // The child shows the document title alone, "a.txt" rather than "Editor - a.txt"; joining the
    // two is left to the outer frame.
    CString strText = (bAddToTitle && (m_dwFrameStyle & FWS_ADDTOTITLE) && pDoc) ? pDoc->GetTitle() : m_strTitle;
    CString strOld;
    GetWindowText(strOld);
    if (strOld != strText)
        SetWindowText(strText);
    // Told even when the text is unchanged, as the outer title also depends on which document is
    // active.
    if (m_pMDIFrame)
        m_pMDIFrame->OnMDIChildStateChanged();
}

void CMDIChildWnd::MDIActivate()
{
    if (m_pMDIFrame)
        m_pMDIFrame->MDIActivate(this);
}

void CMDIChildWnd::MDIDestroy()
{
    // The object may be deleted when this returns, so callers must drop their pointer.
    DestroyWindow();
}

void CMDIChildWnd::MDIMaximize()
{
    if (m_pMDIFrame)
        ::SendMessageW(m_pMDIFrame->m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIRestore()
{
    if (m_pMDIFrame)
        ::SendMessageW(m_pMDIFrame->m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
