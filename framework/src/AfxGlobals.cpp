/*
 * Holds one state for the module and one for each thread, and runs the program's start sequence on
 * them. AfxWinMain fills in the module state and the application object before InitInstance, and
 * the lookups for application, thread, main window and resources read what it stored. The
 * application object has to be registered in the module state before AfxWinMain runs; otherwise
 * the start ends with -1.
 */
#include "FwInternal.h"
#include <ole2.h>
#include <shellapi.h>

namespace {

AFX_MODULE_STATE g_moduleState;
DWORD g_dwTlsIndex = TlsAlloc();
bool g_bOleInitialized = false;

} // namespace

AFX_THREAD_STATE* AfxGetThreadState()
{
    auto* pState = static_cast<AFX_THREAD_STATE*>(TlsGetValue(g_dwTlsIndex));
    // An unset slot reads as null, so the state is made at a thread's first request, whoever
    // started that thread.
    if (!pState) {
        pState = new AFX_THREAD_STATE;
        TlsSetValue(g_dwTlsIndex, pState);
    }
    return pState;
}

static void FreeThreadState()
{
    // Reads the slot directly, because AfxGetThreadState would create a state only to delete it.
    auto* pState = static_cast<AFX_THREAD_STATE*>(TlsGetValue(g_dwTlsIndex));
    if (!pState)
        return;
    // Runs while the slot is still set: a request for the thread state after it is cleared would
    // allocate a new one.
    AfxDeleteTempMap();
    if (pState->hHookCbt)
        UnhookWindowsHookEx(pState->hHookCbt);
    TlsSetValue(g_dwTlsIndex, nullptr);
    delete pState;
}

HMODULE AfxGetFrameworkModule()
{
    HMODULE hModule = nullptr;
    // The function's own address identifies the module that contains it, executable or DLL, and
    // the unchanged reference count means no FreeLibrary is due.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&AfxGetFrameworkModule), &hModule);
    return hModule;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_THREAD_DETACH)
        FreeThreadState();
    return TRUE;
}

AFX_MODULE_STATE* AfxGetModuleState() { return &g_moduleState; }
CWinApp* AfxGetApp() { return g_moduleState.m_pCurrentWinApp; }

CWinThread* AfxGetThread()
{
    if (CWinThread* p = AfxGetThreadState()->pThread)
        return p;
    CWinApp* pApp = AfxGetApp();
    // A thread without its own object gets the application only if its id is the recorded one;
    // others get null.
    if (pApp && pApp->m_nThreadID == GetCurrentThreadId())
        return pApp;
    return nullptr;
}

CWnd* AfxGetMainWnd()
{
    if (CWinThread* p = AfxGetThread())
        return p->GetMainWnd();
    CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->GetMainWnd() : nullptr;
}

HINSTANCE AfxGetInstanceHandle() { return g_moduleState.m_hCurrentInstanceHandle; }

HINSTANCE AfxGetResourceHandle()
{
    // Before AfxWinMain has run (tests, static initialisation) the executable is the answer.
    if (g_moduleState.m_hCurrentResourceHandle)
        return g_moduleState.m_hCurrentResourceHandle;
    if (g_moduleState.m_hCurrentInstanceHandle)
        return g_moduleState.m_hCurrentInstanceHandle;
    return GetModuleHandleW(nullptr);
}

void AfxSetResourceHandle(HINSTANCE hInstResource) { g_moduleState.m_hCurrentResourceHandle = hInstResource; }
LPCWSTR AfxGetAppName() { return g_moduleState.m_lpszCurrentAppName; }

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT)
{
    HWND hOwner = nullptr;
    if (CWnd* pMain = AfxGetMainWnd())
        if (pMain->m_hWnd && ::IsWindow(pMain->m_hWnd))
            hOwner = GetLastActivePopup(pMain->m_hWnd);
    return MessageBoxW(hOwner, lpszText ? lpszText : L"", AfxGetAppName(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString s;
    s.LoadString(nIDPrompt);
    return AfxMessageBox(s, nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}

BOOL AfxOleInit()
{
    if (g_bOleInitialized)
        return TRUE;
    HRESULT hr = OleInitialize(nullptr);
    if (FAILED(hr))
        return FALSE;
    g_bOleInitialized = true;   // S_FALSE (already initialised) also needs its OleUninitialize
    return TRUE;
}

void AfxOleTermIfInitialized()
{
    // The flag pairs each successful OleInitialize with one OleUninitialize, so a second call does
    // nothing.
    if (g_bOleInitialized) {
        g_bOleInitialized = false;
        OleUninitialize();
    }
}

void AfxEnableControlContainer(void*)
{
}

static LPWSTR DupString(LPCWSTR psz)
{
    return psz ? _wcsdup(psz) : nullptr;
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int nCmdShow)
{
    g_moduleState.m_hCurrentInstanceHandle = hInstance;
    g_moduleState.m_hCurrentResourceHandle = hInstance;
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return -1;

    pApp->m_hInstance = hInstance;
    pApp->m_lpCmdLine = lpCmdLine;
    pApp->m_nCmdShow = nCmdShow;
    pApp->m_nThreadID = GetCurrentThreadId();
    AfxGetThreadState()->pThread = pApp;

    WCHAR szPath[MAX_PATH] = {};
    GetModuleFileNameW(hInstance, szPath, MAX_PATH);
    CString strExe(szPath);
    int iSlash = strExe.ReverseFind(L'\\');
    // Without a backslash iSlash is -1 and Mid(0) keeps everything. For C:\Tools\Edit.exe this
    // leaves Edit.exe, whose dot at 4 truncates it to Edit.
    strExe = strExe.Mid(iSlash + 1);
    int iDot = strExe.ReverseFind(L'.');
    if (iDot > 0)
        strExe.Truncate(iDot);
    if (!pApp->m_pszExeName)
        pApp->m_pszExeName = DupString(strExe);
    if (!pApp->m_pszAppName) {
        CString strTitle;
        if (strTitle.LoadString(hInstance, AFX_IDS_APP_TITLE) && !strTitle.IsEmpty())
            pApp->m_pszAppName = DupString(strTitle);
        else
            pApp->m_pszAppName = DupString(strExe);
    }
    g_moduleState.m_lpszCurrentAppName = pApp->m_pszAppName;

    int nReturnCode;
    if (!pApp->InitInstance()) {
        // Run is skipped after a failed InitInstance, so a window already made is destroyed and
        // ExitInstance called here.
        if (pApp->m_pMainWnd)
            pApp->m_pMainWnd->DestroyWindow();
        nReturnCode = pApp->ExitInstance();
    } else {
        nReturnCode = pApp->Run();
    }
    return nReturnCode;
}
