#include "CDOLKApp.h"
#include "CMainFrame.h"
#include "CAboutDlg.h"
#include "CSingleInstanceChecker.h"
#include "CrashDump.h"
#include "CRecordService.h"
#include "CPluginRecord.h"
#include "resource.h"

namespace
{
// The framework stopped an exception at a window procedure or the message loop: the user
// reads it in the console. A hand-over only queues the text, as the notice must.
void ShowExceptionNotice(LPCWSTR lpszText)
{
    auto* pFrame = static_cast<CMainFrame*>(theApp.m_pMainWnd);
    if (pFrame != nullptr && ::IsWindow(pFrame->m_wndOutput.m_wndConsole.GetSafeHwnd()))
        pFrame->m_wndOutput.m_wndConsole.HandOverW(lpszText);
}
}

BEGIN_MESSAGE_MAP(CDOLKApp, CWinAppEx)
    ON_COMMAND(ID_APP_ABOUT, &CDOLKApp::OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
END_MESSAGE_MAP()

CDOLKApp::CDOLKApp()
    : CWinAppEx(TRUE)
{
    // Runs while statics are constructed, so a fault in InitInstance already leaves a dump.
    InstallCrashDumpWriter();
    m_bHighColorIcons = TRUE;
    m_nStartViewId = ID_VIEWLIST_FIRST;
}

CDOLKApp::~CDOLKApp()
{
    delete[] m_pPlugins;
    m_pPlugins = nullptr;
}

BOOL CDOLKApp::InitInstance()
{
    RunProbeIfAsked();
    if (!TakeStartOptions())
        return FALSE;
    CSingleInstanceChecker checker;
    if (checker.DeferToRunningInstance())
    {
        HandOverToStartingInstance();
        return FALSE;
    }

    INITCOMMONCONTROLSEX initCtrls = { sizeof(initCtrls), ICC_WIN95_CLASSES };
    InitCommonControlsEx(&initCtrls);
    CWinApp::InitInstance();

    // Before the serial service and the pipe server publish, so that the record log has
    // their first entries too.
    m_pRecords.reset(new (std::nothrow) CRecordService);
    if (m_pRecords != nullptr)
        m_pRecords->Start([this] {
            SMS_CONFIG config = {};
            return m_serialService.SMS_GetConfig(&config) ? std::wstring(config.szPortName) : std::wstring();
        });

    if (m_serialService.SMS_Init() == 0)
        return FALSE;

    if (!AfxOleInit())
    {
        AfxMessageBox(IDP_OLE_INIT_FAILED, MB_OK, IDP_OLE_INIT_FAILED);
        return FALSE;
    }
    AfxEnableControlContainer(nullptr);
    SetRegistryKey(L"Local AppWizard-Generated Applications");
    LoadStdProfileSettings(4);
    // After the registry key: the start's options are stored before the channel answers.
    BeginControl();

    InitContextMenuManager();
    InitKeyboardManager();
    InitTooltipManager();
    CMFCToolTipInfo ttParams;
    ttParams.m_bVislManagerTheme = TRUE;
    GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL, RUNTIME_CLASS(CMFCToolTipCtrl), &ttParams);

    CMainFrame* pMainFrame = new (std::nothrow) CMainFrame(*this);
    if (pMainFrame == nullptr)
        return FALSE;
    if (!pMainFrame->LoadFrame(IDR_MAINFRAME_MENU, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr))
    {
        delete pMainFrame;
        return FALSE;
    }
    m_pMainWnd = pMainFrame;
    AfxSetExceptionNotice(&ShowExceptionNotice);
    m_pLogService = pMainFrame->m_wndOutput.GetPipeService();
    if (m_pLogService)
        m_serialService.SMS_SetRecordSink(&CDOLKApp::OnDeviceRecord, this);
    pMainFrame->m_wndOutput.m_wndConsole.SetByteSink([this](BYTE b) {
        DWORD cbWritten = 0;
        // 100 ms at most for the write; 0xFFFFFFFF names the service's current port.
        m_serialService.SMS_Send(&b, 1, &cbWritten, 100, 0xFFFFFFFF);
    });

    CCommandLineInfo cmdInfo;
    // Only the framework's own flags act; a bare file name is not opened.
    cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
    ParseCommandLine(cmdInfo);

    if (checker.NamesTakenByAnother())
        pMainFrame->m_wndOutput.m_wndConsole.HandOverW(
            L"[DOLK] Another program holds DOLK's start-up names (" + CString(checker.GetClaimName()) + L", " +
            checker.GetMarkerName() + L"): DOLK started anyway.\n");
    ScreenPlugins();

    if (!ProcessShellCommand(cmdInfo))
        return FALSE;

    StartControl(pMainFrame);
    pMainFrame->ShowWindow(m_nCmdShow);
    pMainFrame->UpdateWindow();

    // Marks the window even when another program holds the marker's name.
    checker.PublishMainWindow();
    // The plug-ins and their views come next, from the message loop: the frame shows and
    // paints first, and answers a script between two views. A view reads the stream from
    // its oldest entry, so what came in before it was made is still shown.
    pMainFrame->OpenViewsLater();
    return TRUE;
}

int CDOLKApp::ExitInstance()
{
    AfxSetExceptionNotice(nullptr);
    StopControl();
    m_serialService.SMS_Deinit();
    if (m_pRecords != nullptr)
        m_pRecords->Stop();
    // The serial service's threads are gone: nobody calls the sink any more.
    m_serialService.SMS_SetRecordSink(nullptr, nullptr);
    m_pLogService.reset();
    return CWinAppEx::ExitInstance();
}

void CDOLKApp::PreLoadState()
{
    CString strName;
    strName.LoadString(IDS_EDIT_MENU);
    GetContextMenuManager()->AddMenu(strName, IDR_POPUP_EDIT);
}

BOOL CDOLKApp::OnDeviceRecord(void* pContext, const BYTE* pRecord, DWORD cbRecord)
{
    CDOLKApp* pApp = static_cast<CDOLKApp*>(pContext);
    return pApp->m_pLogService && pApp->m_pLogService->QueueOwnRecord(pRecord, cbRecord);
}

UINT CDOLKApp::GetApplicationLook(UINT nDefault)
{
    m_nApplicationLook = static_cast<UINT>(GetInt(L"ApplicationLook", static_cast<int>(nDefault)));
    return m_nApplicationLook;
}

void CDOLKApp::SetApplicationLook(UINT nId)
{
    m_nApplicationLook = nId;
    WriteInt(L"ApplicationLook", static_cast<int>(nId));
}

void CDOLKApp::OnAppAbout()
{
    ShowAboutBox();
}

// The one application object. The marker holder (InstanceMarker.cpp) is constructed before
// it and so destroyed after it.
CDOLKApp theApp;
