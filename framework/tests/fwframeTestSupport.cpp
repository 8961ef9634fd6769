#include "fwframeTestUtil.h"

static CFwFrameTestApp g_testApp;
CFwFrameTestApp& TestApp() { return g_testApp; }

BEGIN_MESSAGE_MAP(CFwFrameTestApp, CWinAppEx)
    ON_COMMAND(ID_T_VIEW_FRAME_APP, &CFwFrameTestApp::OnAppCommand)
    ON_COMMAND(ID_T_CHILD_APP, &CFwFrameTestApp::OnAppCommand)
    ON_COMMAND(ID_T_APP_ONLY, &CFwFrameTestApp::OnAppCommand)
END_MESSAGE_MAP()

int CTestDoc::s_nAlive = 0;
BOOL CTestDoc::s_bFailNew = FALSE;
std::vector<std::wstring> CTestDoc::s_lstCommands;
std::wstring CTestView::s_strRetitle;
BOOL CTestMainFrame::s_bFailCreate = FALSE;

IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
    ON_COMMAND(ID_T_DOC_MAIN, &CTestDoc::OnCommand)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
    ON_COMMAND(ID_T_VIEW_FRAME_APP, &CTestView::OnCommand)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(CTestChildFrame, CMDIChildWndEx)
BEGIN_MESSAGE_MAP(CTestChildFrame, CMDIChildWndEx)
    ON_COMMAND(ID_T_VIEW_FRAME_APP, &CTestChildFrame::OnCommand)
    ON_COMMAND(ID_T_CHILD_APP, &CTestChildFrame::OnCommand)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CTestMainFrame, CMDIFrameWndEx)
    ON_WM_CREATE()
    ON_COMMAND(ID_T_VIEW_FRAME_APP, &CTestMainFrame::OnCommand)
    ON_COMMAND(ID_T_DOC_MAIN, &CTestMainFrame::OnCommand)
END_MESSAGE_MAP()

int CTestMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    // The base class runs first, so a forced failure comes after its part of the creation has
    // succeeded. Returning -1 from WM_CREATE makes Windows destroy the window and the create call
    // fail.
    if (CMDIFrameWndEx::OnCreate(lpcs) == -1 || s_bFailCreate)
        return -1;
    CMDITabInfo info;
    info.m_style = 5;
    info.m_bActiveTabCloseButton = TRUE;
    info.m_bTabIcons = FALSE;
    info.m_bAutoColor = FALSE;
    info.m_bDocumentMenu = TRUE;
    EnableMDITabbedGroups(TRUE, info);
    if (!m_wndMenuBar.Create(this, AFX_DEFAULT_TOOLBAR_STYLE, AFX_IDW_MENUBAR))
        return -1;
    m_wndMenuBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockPane(&m_wndMenuBar);
    if (!m_wndPane.Create(L"Output", this, CRect(0, 0, 100, 100), TRUE, 149,
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_BOTTOM | CBRS_FLOAT_MULTI,
                          AFX_CBRS_REGULAR_TABS, AFX_DEFAULT_DOCKING_PANE_STYLE, nullptr))
        return -1;
    m_wndPane.EnableDocking(CBRS_ALIGN_ANY);
    DockPane(&m_wndPane);
    EnableWindowsDialog(ID_WINDOW_MANAGER, L"&Windows...", TRUE, FALSE);
    EnablePaneContextMenu(TRUE, 126, L"About", FALSE);
    return 0;
}

// A thread timer's callback receives no user pointer, so the current watcher is found here. Only
// one watcher can be live at a time: a second would replace the first.
static CModalWatcher* g_pWatcher = nullptr;

CModalWatcher::CModalWatcher(std::function<bool()> fn) : m_fn(std::move(fn))
{
    g_pWatcher = this;
    // With no window the requested id 0 is ignored and the system returns a new one, which
    // KillTimer needs later.
    m_nTimer = SetTimer(nullptr, 0, 30, &CModalWatcher::TimerProc);
}

CModalWatcher::~CModalWatcher()
{
    if (m_nTimer)
        KillTimer(nullptr, m_nTimer);
    g_pWatcher = nullptr;
}

void CALLBACK CModalWatcher::TimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    CModalWatcher* p = g_pWatcher;
    // A WM_TIMER already queued can still be dispatched after KillTimer, hence the check for a
    // finished or destroyed watcher.
    if (!p || !p->m_nTimer)
        return;
    ++p->m_nCalls;
    // The watcher must outlive this call, since its members are used afterwards.
    if (p->m_fn()) {
        KillTimer(nullptr, p->m_nTimer);
        p->m_nTimer = 0;
    }
}

struct FindThreadWindowData { LPCWSTR lpszClass; HWND hFound; };

static BOOL CALLBACK FindThreadWindowProc(HWND hWnd, LPARAM lParam)
{
    FindThreadWindowData* p = reinterpret_cast<FindThreadWindowData*>(lParam);
    WCHAR sz[64] = L"";
    GetClassNameW(hWnd, sz, 64);
    if (IsWindowVisible(hWnd) && lstrcmpiW(sz, p->lpszClass) == 0) {
        p->hFound = hWnd;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

HWND FindThreadWindow(LPCWSTR lpszClass)
{
    FindThreadWindowData data = { lpszClass, nullptr };
    EnumThreadWindows(GetCurrentThreadId(), &FindThreadWindowProc, reinterpret_cast<LPARAM>(&data));
    return data.hFound;
}

HWND FindWindowsDialog(std::vector<std::wstring>* pListed)
{
    HWND hDlg = FindThreadWindow(L"#32770");
    if (!hDlg || TextOf(hDlg) != L"Windows")
        return nullptr;
    HWND hList = GetDlgItem(hDlg, 100);
    int n = static_cast<int>(SendMessageW(hList, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        WCHAR sz[64] = L"";
        SendMessageW(hList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(sz));
        pListed->push_back(sz);
    }
    return hDlg;
}

void FrameFixture::SetUp()
{
    CTestDoc::s_lstCommands.clear();
    CTestView::s_strRetitle.clear();
    m_pFrame = new CTestMainFrame;
    ASSERT_TRUE(m_pFrame->LoadFrame(1, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    // Kept apart from m_pFrame so that TearDown can ask whether the window still exists without
    // touching the object.
    m_hFrame = m_pFrame->m_hWnd;
    m_pFrame->SetWindowPos(nullptr, 20, 20, 800, 600, SWP_NOZORDER);
    m_pFrame->ShowWindow(SW_SHOW);
    m_pFrame->UpdateWindow();
    // Child frames find their MDI frame through the main window when a template makes them.
    TestApp().m_pMainWnd = nullptr;
    m_pTemplate = new CMultiDocTemplate(1, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestChildFrame),
                                        RUNTIME_CLASS(CTestView));
}

void FrameFixture::TearDown()
{
    // A failed ASSERT in SetUp still leads here, with m_pTemplate null. Documents close before
    // their template is deleted.
    if (m_pTemplate)
        m_pTemplate->CloseAllDocuments(FALSE);
    delete m_pTemplate;
    if (IsWindow(m_hFrame))
        m_pFrame->DestroyWindow();
    PumpFor(0);
    // The count is not reset between tests, so one leaked document also fails the tests after it.
    EXPECT_EQ(0, CTestDoc::s_nAlive);
}

CDocument* FrameFixture::OpenNew()
{
    // The template creates child frames inside the application's main window.
    TestApp().m_pMainWnd = m_pFrame;
    CDocument* pDoc = m_pTemplate->OpenDocumentFile(nullptr, TRUE);
    TestApp().m_pMainWnd = nullptr;
    return pDoc;
}

CMDIChildWnd* FrameFixture::FrameOf(CDocument* pDoc)
{
    // Looks at the first view only. pDoc must not be null.
    POSITION pos = pDoc->GetFirstViewPosition();
    CView* pView = pDoc->GetNextView(pos);
    if (!pView)
        return nullptr;
    CFrameWnd* pFrame = pView->GetParentFrame();
    return pFrame && pFrame->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? static_cast<CMDIChildWnd*>(pFrame) : nullptr;
}
