/*
 * Creates a frame window from a single resource id, fills it with a view, and keeps its title,
 * layout, command routing and closing tied to the active view and its document. LoadFrame leads
 * through CreateFrameWindow to WM_CREATE, where OnCreate makes the view and then lays it out
 * around the docked panes. The create context is held in m_pCreateContext only for the length of
 * that call. Later work goes through m_pViewActive, so InitialUpdateFrame should run once the
 * document is ready, to choose the view, update it and show the frame. After creation has
 * succeeded the frame deletes itself when its window goes.
 */
#include "FwInternal.h"
#include <vector>

const UINT AFX_WM_CREATETOOLBAR = ::RegisterWindowMessageW(L"DolkFw.CreateToolbar");

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_CLOSE()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

// Walking up parents: a top-level window's GetParent is its owner, which is no frame of ours.
CFrameWnd* CWnd::GetParentFrame() const
{
    if (!m_hWnd)
        return nullptr;
    HWND hWnd = m_hWnd;
    // The style is tested before each step up, so the climb ends at the first window that isn't a
    // child. From a view in an MDI child this returns that child; from the child it passes over
    // the MDI client, which is no CFrameWnd, and returns the outer frame.
    while ((GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_CHILD) && (hWnd = ::GetParent(hWnd)) != nullptr) {
        CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
        if (pWnd && pWnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(pWnd);
    }
    return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const
{
    if (!m_hWnd)
        return nullptr;
    // GetParentFrame starts above the window it is called on, so a frame has to count itself here;
    // otherwise a top-level frame would get null.
    CFrameWnd* pFrame = IsKindOf(RUNTIME_CLASS(CFrameWnd))
        ? static_cast<CFrameWnd*>(const_cast<CWnd*>(this)) : GetParentFrame();
    while (pFrame) {
        CFrameWnd* pUp = pFrame->GetParentFrame();
        if (!pUp)
            break;
        pFrame = pUp;
    }
    return pFrame;
}

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // Only a menu that LoadFrame loaded is destroyed; one that was already in m_hMenuDefault
    // belongs to whoever put it there.
    if (m_bOwnMenu && m_hMenuDefault)
        ::DestroyMenu(m_hMenuDefault);
    m_hMenuDefault = nullptr;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    // One object, one window: a second call fails without touching the title or menu of the first.
    // After a failed creation the caller still holds the object, as PostNcDestroy leaves it alone
    // during that time.
    if (m_hWnd)
        return FALSE;
    m_nIDHelp = nIDResource;
    HINSTANCE hRes = AfxGetResourceHandle();
    if (!m_hMenuDefault) {
        m_hMenuDefault = ::LoadMenuW(hRes, MAKEINTRESOURCEW(nIDResource));
        m_bOwnMenu = m_hMenuDefault != nullptr;
    }
    HICON hIcon = ::LoadIconW(hRes, MAKEINTRESOURCEW(nIDResource));
    CString strFull;
    if (strFull.LoadString(nIDResource) && !strFull.IsEmpty()) {
        // Only the part before the first newline is the frame's title: "Editor\nText" gives
        // "Editor". A string that starts with a newline gives an empty title, which the
        // application name replaces further down.
        int iNewLine = strFull.Find(L'\n');
        m_strTitle = iNewLine < 0 ? strFull : strFull.Left(iNewLine);
    }
    m_dwFrameStyle = dwDefaultStyle & (FWS_ADDTOTITLE | FWS_PREFIXTITLE);

    LPCWSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), hIcon);
    HWND hParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    if (!CreateFrameWindow(0, lpszClass, dwDefaultStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           hParent, pContext))
        return FALSE;
    if (hIcon)
        SetIcon(hIcon, TRUE);
    if (m_strTitle.IsEmpty() && AfxGetAppName())
        m_strTitle = AfxGetAppName();
    OnUpdateFrameTitle(TRUE);
    return TRUE;
}

BOOL CFrameWnd::CreateFrameWindow(DWORD dwExStyle, LPCWSTR lpszClass, DWORD dwStyle, int x, int y, int cx, int cy,
                                  HWND hParent, CCreateContext* pContext)
{
    m_pCreateContext = pContext;
    // If creation fails midway, say because OnCreate returned -1, Windows still sends
    // WM_NCDESTROY. This flag stops PostNcDestroy from deleting the object while this method is
    // still using its members.
    m_bInLoadFrame = TRUE;
    // A copy: PreCreateWindow may assign m_strTitle while CreateEx still holds the pointer.
    CString strInitialTitle = m_strTitle;
    BOOL bOk = CreateEx(dwExStyle, lpszClass, strInitialTitle, dwStyle, x, y, cx, cy, hParent, nullptr, pContext);
    m_bInLoadFrame = FALSE;
    m_pCreateContext = nullptr;
    return bOk;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // Collects the title bits here as well, for frames created without LoadFrame or whose style
    // was changed on the way. Bits are only added, never cleared.
    m_dwFrameStyle |= static_cast<DWORD>(cs.style) & (FWS_ADDTOTITLE | FWS_PREFIXTITLE);
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    // Returning -1 from WM_CREATE makes Windows destroy the window, so a client or view that can't
    // be made fails the whole LoadFrame.
    if (Default() == -1)
        return -1;
    if (!OnCreateClient(lpcs, m_pCreateContext))
        return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // A missing context or view class is no error: the frame is then created empty.
    if (pContext && pContext->m_pNewViewClass && !CreateView(pContext, AFX_IDW_PANE_FIRST))
        return FALSE;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    if (!pContext || !pContext->m_pNewViewClass)
        return nullptr;
    // Only views delete themselves with their window; anything else would leak or dangle.
    CView* pView = AfxCreateObjectOf<CView>(pContext->m_pNewViewClass);
    if (!pView)
        return nullptr;
    // Marks the time in which a failed Create tears the view's window down. The view is deleted
    // below in that case, so it must not have deleted itself already.
    pView->m_bInCreate = TRUE;
    CRect rc;
    GetClientRect(&rc);
    BOOL bOk = pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rc, this, nID, pContext);
    pView->m_bInCreate = FALSE;
    if (!bOk) {
        delete pView;
        return nullptr;
    }
    return pView;
}

void CFrameWnd::PostNcDestroy()
{
    // The object must therefore come from new, and nobody may touch it after its window has been
    // destroyed.
    if (!m_bInLoadFrame)
        delete this;
}

void CFrameWnd::LayoutView(const CRect& rcClient, HDWP hdwp)
{
    // The pane is found by its control id, not through m_pViewActive, so it is laid out even
    // before a view is active.
    HWND hView = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
    if (!hView)
        return;
    const UINT uFlags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (hdwp)
        ::DeferWindowPos(hdwp, hView, nullptr, rcClient.left, rcClient.top, rcClient.Width(), rcClient.Height(), uFlags);
    else
        ::SetWindowPos(hView, nullptr, rcClient.left, rcClient.top, rcClient.Width(), rcClient.Height(), uFlags);
}

BOOL CFrameWnd::LayoutDockedPanes(CRect& rcRest)
{
    if (!m_hWnd)
        return FALSE;
    // rcRest starts as the whole client area; the docking manager gets it by reference, and what
    // it leaves there is the room for the view.
    GetClientRect(&rcRest);
    if (CDockingManager* pManager = GetDockingManager())
        pManager->LayoutDockedPanes(rcRest);
    return TRUE;
}

void CFrameWnd::RecalcLayout(BOOL)
{
    CRect rc;
    if (LayoutDockedPanes(rc))
        LayoutView(rc);
}

void CFrameWnd::OnSize(UINT nType, int, int)
{
    // The default first: MDI frames and children keep their own state in it.
    Default();
    // A minimized frame has no useful client area; laying out then would squeeze the panes and the
    // view to nothing.
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    // -1 means choose by the present state. A visible maximized frame gets SW_SHOW, which leaves
    // it maximized, where SW_SHOWNORMAL would shrink it.
    if (nCmdShow == -1) {
        if (!IsWindowVisible())
            nCmdShow = SW_SHOWNORMAL;
        else if (IsIconic())
            nCmdShow = SW_RESTORE;
        else
            nCmdShow = SW_SHOW;
    }
    ShowWindow(nCmdShow);
    if (nCmdShow != SW_HIDE && !(GetStyle() & WS_CHILD)) {
        BringWindowToTop();
        SetForegroundWindow();
    }
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCWSTR lpszDocName)
{
    CString strText;
    if (!lpszDocName || !*lpszDocName)
        strText = m_strTitle;
    else if (m_strTitle.IsEmpty())
        strText = lpszDocName;
    else if (m_dwFrameStyle & FWS_PREFIXTITLE)
        strText = CString(lpszDocName) + L" - " + m_strTitle;
    else
        strText = m_strTitle + L" - " + lpszDocName;
    CString strOld;
    GetWindowText(strOld);
    // The comparison spares the caption a needless repaint, as this runs on many state changes.
    if (strOld != strText)
        SetWindowText(strText);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!m_hWnd)
        return;
    CDocument* pDoc = GetActiveDocument();
    if (bAddToTitle && (m_dwFrameStyle & FWS_ADDTOTITLE) && pDoc)
        UpdateFrameTitleForDocument(pDoc->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

CView* CFrameWnd::GetActiveView() const
{
    return m_pViewActive;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* pViewOld = m_pViewActive;
    if (pViewNew == pViewOld)
        return;
    // Stored before the notifications, so a view that asks for the active view in OnActivateView
    // already sees the new one. The old view is told first, then the new.
    m_pViewActive = pViewNew;
    if (!bNotify)
        return;
    if (pViewOld)
        pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
    if (pViewNew)
        pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

CDocument* CFrameWnd::GetActiveDocument()
{
    CView* pView = GetActiveView();
    return pView ? pView->GetDocument() : nullptr;
}

static BOOL CALLBACK CollectDescendant(HWND hWnd, LPARAM lParam)
{
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    // Chosen without notification, because the views have no content yet; the activation call
    // follows below once the frame is shown.
    if (!GetActiveView()) {
        CWnd* pWnd = CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST));
        if (pWnd && pWnd->IsKindOf(RUNTIME_CLASS(CView)))
            SetActiveView(static_cast<CView*>(pWnd), FALSE);
    }
    // Collect first: a view's initial update may create or destroy child windows.
    std::vector<HWND> descendants;
    ::EnumChildWindows(m_hWnd, &CollectDescendant, reinterpret_cast<LPARAM>(&descendants));
    for (HWND h : descendants) {
        // A window destroyed by an earlier update no longer maps to an object and is skipped here.
        CWnd* pWnd = CWnd::FromHandlePermanent(h);
        if (pWnd && pWnd->IsKindOf(RUNTIME_CLASS(CView)))
            ::SendMessageW(h, WM_INITIALUPDATE, 0, 0);
    }
    if (bMakeVisible) {
        ActivateFrame(-1);
        if (CView* pView = GetActiveView())
            pView->OnActivateView(TRUE, pView, pView);
    }
    if (pDoc)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

BOOL CFrameWnd::OnShowPopupMenu(CMFCPopupMenu*)
{
    return TRUE;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // Commands go to the active view first, then to the frame's own map, and last to the
    // application; the first that handles one ends the search.
    if (CView* pView = GetActiveView()) {
        if (pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // A frame inside another frame leaves the application to the outer one, which routes
    // there after its own map.
    if (GetParentFrame())
        return FALSE;
    CWinApp* pApp = AfxGetApp();
    return pApp && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::OnSetFocus(CWnd*)
{
    Default();
    // The frame has nothing to type into, so it hands the focus on to its active view.
    if (m_pViewActive && m_pViewActive->m_hWnd)
        ::SetFocus(m_pViewActive->m_hWnd);
}

void CFrameWnd::OnClose()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd == this) {
        CDocManager* pManager = pApp->m_pDocManager;
        // Refusing to save any one document cancels the close before anything has been stored or
        // destroyed.
        if (pManager && !pManager->SaveAllModified())
            return;
        // State is saved while the window and its documents still exist, and only after the user
        // can no longer cancel.
        if (pApp->IsKindOf(RUNTIME_CLASS(CWinAppEx)))
            static_cast<CWinAppEx*>(pApp)->SaveState(this);
        // The documents go before the window, so that none outlives its frames.
        if (pManager)
            pManager->CloseAllDocuments(FALSE);
        // Destroying the main window ends the message loop (WM_QUIT at WM_NCDESTROY).
        DestroyWindow();
        return;
    }
    CDocument* pDoc = GetActiveDocument();
    if (pDoc) {
        if (!pDoc->CanCloseFrame(this))
            return;
        // The document's last frame: closing the document destroys this frame too.
        BOOL bOtherFrame = FALSE;
        // Any view that sits in another frame keeps the document open; then only this window is
        // destroyed, at the end of the method.
        for (POSITION pos = pDoc->GetFirstViewPosition(); pos;) {
            CView* pView = pDoc->GetNextView(pos);
            if (pView->GetParentFrame() != this)
                bOtherFrame = TRUE;
        }
        if (!bOtherFrame) {
            pDoc->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}
