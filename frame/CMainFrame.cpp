#include "CMainFrame.h"
#include "CAboutDlg.h"
#include "TimeStamp.h"
#include "ConsoleFont.h"
#include "resource.h"

#include <dbt.h>

IMPLEMENT_DYNAMIC(CMainFrame, CMDIFrameWndEx)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWndEx)
    ON_WM_CREATE()
    ON_COMMAND(ID_WINDOW_MANAGER, &CMainFrame::OnWindowManager)
    ON_COMMAND(ID_ABOUT_CONTEXT, &CMainFrame::OnAppAbout)
    ON_REGISTERED_MESSAGE(AFX_WM_CREATETOOLBAR, &CMainFrame::OnToolbarCreateNew)
    ON_COMMAND_RANGE(ID_VIEW_APPLOOK_WIN_2000, ID_VIEW_APPLOOK_OFF_2007_AQUA, &CMainFrame::OnApplicationLook)
    ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_APPLOOK_WIN_2000, ID_VIEW_APPLOOK_OFF_2007_AQUA, &CMainFrame::OnUpdateApplicationLook)
    ON_COMMAND(ID_HELP_ABOUT, &CMainFrame::OnAppAbout)
    ON_COMMAND_RANGE(ID_VIEWLIST_FIRST, ID_VIEWLIST_LAST, &CMainFrame::OnViewCommand)
    ON_COMMAND(ID_VIEWLIST_EXIT, &CMainFrame::OnExit)
    ON_MESSAGE(WM_DEVICECHANGE, &CMainFrame::OnDeviceChange)
    ON_COMMAND(ConsoleFont::APPLY_COMMAND, &CMainFrame::OnConsoleFontChanged)
    ON_MESSAGE(CMainFrame::WM_OPEN_NEXT_VIEW, &CMainFrame::OnOpenNextView)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CMainFrame::CMainFrame(CFrameHost& host)
    : m_host(host)
{
    m_nApplicationLook = m_host.GetApplicationLook(ID_VIEW_APPLOOK_VS_2005);
}

// The timer was set without a window, so destroying the frame does not end it: it must be killed
// by the id SetTimer returned. If OnCreate failed early the id is still 0 and the call has nothing
// to kill.
CMainFrame::~CMainFrame()
{
    ::KillTimer(nullptr, m_nTimeStampTimer);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CMDIFrameWndEx::PreCreateWindow(cs))
        return FALSE;
    m_strTitle = L"Dolk";
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CMDIFrameWndEx::OnCreate(lpCreateStruct) == -1)
        return -1;

    OnApplicationLook(m_nApplicationLook);

    CMDITabInfo mdiTabParams;
    mdiTabParams.m_style = CMFCTabCtrl::STYLE_3D_VS2005;
    mdiTabParams.m_bActiveTabCloseButton = TRUE;
    mdiTabParams.m_bTabIcons = FALSE;
    mdiTabParams.m_bAutoColor = FALSE;
    mdiTabParams.m_bDocumentMenu = TRUE;
    EnableMDITabbedGroups(TRUE, mdiTabParams);

    if (!m_wndMenuBar.Create(this, AFX_DEFAULT_TOOLBAR_STYLE, AFX_IDW_MENUBAR))
        return -1;
    m_wndMenuBar.SetPaneStyle(m_wndMenuBar.GetPaneStyle() | CBRS_SIZE_DYNAMIC | CBRS_TOOLTIPS | CBRS_FLYBY);

    m_wndMenuBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockPane(&m_wndMenuBar);

    CDockingManager::SetDockingMode(DT_SMART);
    EnableAutoHidePanes(CBRS_ALIGN_ANY);

    if (!CreateOutputPane())
        return -1;
    m_wndOutput.EnableDocking(CBRS_ALIGN_ANY);
    // The console is what a user watches: a third of the frame at the first start, following
    // the frame until the user sizes it. A stored layout, loaded after this, wins.
    m_wndOutput.SetDockedShare(OUTPUT_PANE_SHARE);
    DockPane(&m_wndOutput);

    EnableWindowsDialog(ID_WINDOW_MANAGER, IDS_WINDOWS_MANAGER, TRUE, FALSE);
    EnablePaneContextMenu(TRUE, ID_ABOUT_CONTEXT, L"About", FALSE);
    // Lines are printed from the message loop of this thread, so never during a handler.
    m_nTimeStampTimer = ::SetTimer(nullptr, 0, 300000, &TimeStampTimerProc);
    return 0;
}

BOOL CMainFrame::CreateOutputPane()
{
    CString strOutputWnd;
    strOutputWnd.LoadString(IDS_OUTPUT_WND);
    if (!m_wndOutput.Create(strOutputWnd, this, CRect(0, 0, 100, 100), TRUE, 149,
                            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_BOTTOM | CBRS_FLOAT_MULTI,
                            AFX_CBRS_REGULAR_TABS, AFX_DEFAULT_DOCKING_PANE_STYLE, nullptr))
        return FALSE;
    HICON hIcon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(),
        MAKEINTRESOURCEW(m_host.UsesHighColorIcons() ? IDI_OUTPUT_WND_HC : IDI_OUTPUT_WND), IMAGE_ICON,
        ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    m_wndOutput.SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hIcon));
    UpdateMDITabbedBarsIcons();
    return TRUE;
}

BOOL CMainFrame::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    if (!CMDIFrameWndEx::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext))
        return FALSE;
    CString strCustomize;
    strCustomize.LoadString(IDS_TOOLBAR_CUSTOMIZE);
    // Indexes without a user toolbar give null. Toolbars the user adds later get the same button
    // in OnToolbarCreateNew.
    for (int i = 0; i < 20; ++i)
    {
        CMFCToolBar* pUserToolbar = GetUserToolBarByIndex(i);
        if (pUserToolbar != nullptr)
            pUserToolbar->EnableCustomizeButton(TRUE, ID_ABOUT_CONTEXT, strCustomize, TRUE);
    }
    return TRUE;
}

LRESULT CMainFrame::OnToolbarCreateNew(WPARAM wp, LPARAM lp)
{
    // The base returns the new toolbar's pointer as an LRESULT, or 0 when none was made; the
    // caller still needs that value.
    LRESULT lres = CMDIFrameWndEx::OnToolbarCreateNew(wp, lp);
    if (lres == 0)
        return 0;
    CString strCustomize;
    strCustomize.LoadString(IDS_TOOLBAR_CUSTOMIZE);
    reinterpret_cast<CMFCToolBar*>(lres)->EnableCustomizeButton(TRUE, ID_ABOUT_CONTEXT, strCustomize, TRUE);
    return lres;
}

void CMainFrame::OnWindowManager()
{
    ShowWindowsDialog();
}

void CMainFrame::OnAppAbout()
{
    ShowAboutBox();
}

LRESULT CMainFrame::OnDeviceChange(WPARAM wParam, LPARAM)
{
    // The system tells top-level windows only; the views (a port list) sit inside. Passed on
    // as "devices changed", which carries no pointer: a view reads the system again.
    if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE || wParam == DBT_DEVNODES_CHANGED)
        ::EnumChildWindows(m_hWnd, [](HWND hWnd, LPARAM) -> BOOL {
            ::SendMessageW(hWnd, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
            return TRUE;
        }, 0);
    return TRUE;
}

void CMainFrame::OnConsoleFontChanged()
{
    m_wndOutput.ApplyConsoleFont();
}

void CMainFrame::OnExit()
{
    // The frame's own close handling: saves the layout and ends the application.
    SendMessage(WM_CLOSE);
}
