// Shared pieces of the frame and document tests: a test application, a document, a view and
// a tabbed main frame shaped like the application's, and a watcher for modal windows.
#pragma once

#include "Framework.h"
#include "DolkTestSupport.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

using dolktest::PumpFor;

inline std::wstring TextOf(HWND hWnd)
{
    WCHAR sz[256] = L"";
    GetWindowTextW(hWnd, sz, 256);
    return sz;
}

// The application object of the test executable; counts the state hooks.
class CFwFrameTestApp : public CWinAppEx
{
public:
    CFwFrameTestApp() { m_pszAppName = _wcsdup(L"DolkFwFrameTests"); }
    int m_nPreLoadState = 0;
    int m_nSaveState = 0;
    std::vector<std::wstring> m_lstCommands;   // what reached the application
    void PreLoadState() override { ++m_nPreLoadState; }
    BOOL SaveState(CFrameWnd* pFrame) override { ++m_nSaveState; return CWinAppEx::SaveState(pFrame); }
    void OnAppCommand() { m_lstCommands.push_back(L"app"); }
    DECLARE_MESSAGE_MAP()
};
CFwFrameTestApp& TestApp();

// Command ids for routing: each names the levels that handle it.
const UINT ID_T_VIEW_FRAME_APP = 41001;   // view, child frame, main frame and app
const UINT ID_T_DOC_MAIN = 41002;         // document and main frame
const UINT ID_T_CHILD_APP = 41003;        // child frame and app
const UINT ID_T_APP_ONLY = 41004;         // app only
const UINT ID_T_NOBODY = 41005;

class CTestDoc : public CDocument
{
    DECLARE_DYNCREATE(CTestDoc)
public:
    CTestDoc() { ++s_nAlive; }
    ~CTestDoc() override { --s_nAlive; }
    BOOL OnNewDocument() override { return s_bFailNew ? FALSE : CDocument::OnNewDocument(); }
    void OnCommand() { s_lstCommands.push_back(L"doc"); }
    static int s_nAlive;
    static BOOL s_bFailNew;
    static std::vector<std::wstring> s_lstCommands;   // shared by every level's handler
    DECLARE_MESSAGE_MAP()
};

class CTestView : public CView
{
    DECLARE_DYNCREATE(CTestView)
public:
    void OnDraw(HDC) override {}
    void OnInitialUpdate() override
    {
        ++m_nInitialUpdates;
        if (!s_strRetitle.empty())
            GetDocument()->SetTitle(s_strRetitle.c_str());
        CView::OnInitialUpdate();
    }
    void OnCommand() { CTestDoc::s_lstCommands.push_back(L"view"); }
    int m_nInitialUpdates = 0;
    static std::wstring s_strRetitle;          // a title the view gives its document
    DECLARE_MESSAGE_MAP()
};

class CTestChildFrame : public CMDIChildWndEx
{
    DECLARE_DYNCREATE(CTestChildFrame)
public:
    void OnCommand() { CTestDoc::s_lstCommands.push_back(L"child"); }
    DECLARE_MESSAGE_MAP()
};

// A main frame made as the application's: titled "Dolk", tabbed groups with the close button
// on the active tab and the document menu, a bottom docking pane, the pane context menu and
// the windows dialog.
class CTestMainFrame : public CMDIFrameWndEx
{
public:
    CDockablePane m_wndPane;
    CMFCMenuBar m_wndMenuBar;
    static BOOL s_bFailCreate;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        if (!CMDIFrameWndEx::PreCreateWindow(cs))
            return FALSE;
        m_strTitle = L"Dolk";
        return TRUE;
    }
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    void OnCommand() { CTestDoc::s_lstCommands.push_back(L"main"); }
    CRect ClientRectOf(HWND hWnd) const
    {
        CRect rc;
        ::GetWindowRect(hWnd, &rc);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }
    DECLARE_MESSAGE_MAP()
};

// Calls fn on this thread every few milliseconds while a modal loop runs (message boxes,
// dialogs and menus dispatch thread timers), until fn returns true.
class CModalWatcher
{
public:
    explicit CModalWatcher(std::function<bool()> fn);
    ~CModalWatcher();
    int m_nCalls = 0;
private:
    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD);
    std::function<bool()> m_fn;
    UINT_PTR m_nTimer = 0;
};

// The first visible window of class lpszClass on this thread, or NULL.
HWND FindThreadWindow(LPCWSTR lpszClass);

// The "Windows" dialog once it is up on this thread, its list's entries added to *pListed;
// NULL while it is not.
HWND FindWindowsDialog(std::vector<std::wstring>* pListed);

// A test frame with a template of test documents; everything closed again at the end.
class FrameFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    CDocument* OpenNew();
    CMDIChildWnd* FrameOf(CDocument* pDoc);

    CTestMainFrame* m_pFrame = nullptr;
    HWND m_hFrame = nullptr;
    CMultiDocTemplate* m_pTemplate = nullptr;
};
