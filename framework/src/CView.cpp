/*
 * Connects a window to a document: the view joins the document while it is created, leaves it in
 * the destructor, and offers it the commands it does not handle itself. The document arrives in
 * the CCreateContext passed as creation parameter. The view also keeps its frame informed,
 * becoming the active view on a mouse click and withdrawing when its window is destroyed.
 */
#include "FwInternal.h"

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_MESSAGE(WM_INITIALUPDATE, &CView::OnInitialUpdateMessage)
    ON_MESSAGE(WM_MOUSEACTIVATE, &CView::OnMouseActivate)
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);   // may close and delete the document
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    return CWnd::PreCreateWindow(cs);
}

int CView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (Default() == -1)
        return -1;
    // Whoever creates the view must pass a CCreateContext or null as the creation parameter, since
    // the cast takes it for one.
    CCreateContext* pContext = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    if (pContext && pContext->m_pCurrentDoc)
        pContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    CFrameWnd* pFrame = GetParentFrame();
    // Withdrawn now because the object deletes itself after its window, and the frame would keep a
    // dangling pointer.
    if (pFrame && pFrame->GetActiveView() == this)
        pFrame->SetActiveView(nullptr, FALSE);
    Default();
}

void CView::PostNcDestroy()
{
    // A view must be allocated with new, as it deletes itself here, except while m_bInCreate is
    // set.
    if (!m_bInCreate)
        delete this;
}

void CView::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    OnDraw(hdc);
    ::EndPaint(m_hWnd, &ps);
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM)
{
    OnInitialUpdate();
    return 0;
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*)
{
    if (!bActivate || pActivateView != this || !m_hWnd)
        return;
    // Focus moves only when the view's top-level window is already the active one, so activating a
    // view elsewhere does not pull the focus there.
    CWnd* pTop = GetTopLevelParent();
    if (pTop && ::GetActiveWindow() == pTop->m_hWnd && ::GetFocus() != m_hWnd)
        ::SetFocus(m_hWnd);
}

LRESULT CView::OnMouseActivate(WPARAM, LPARAM)
{
    // The default handling answers first, and a no-activate answer leaves the active view
    // unchanged.
    LRESULT lResult = Default();
    if (lResult == MA_NOACTIVATE || lResult == MA_NOACTIVATEANDEAT)
        return lResult;
    CFrameWnd* pFrame = GetParentFrame();
    if (pFrame) {
        // A click in a background document brings its frame forward first.
        if (pFrame->IsKindOf(RUNTIME_CLASS(CMDIChildWnd))) {
            CMDIChildWnd* pChild = static_cast<CMDIChildWnd*>(pFrame);
            CMDIFrameWnd* pMDIFrame = pChild->GetMDIFrame();
            if (pMDIFrame && pMDIFrame->MDIGetActive() != pChild)
                pChild->MDIActivate();
        }
        pFrame->SetActiveView(this, TRUE);
    }
    return lResult;
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The view's own handlers take precedence over the document's.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
