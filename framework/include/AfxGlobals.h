// Process-wide framework state and the free functions that reach it.
#pragma once

#include "FwDefs.h"

class CWinApp;
class CWinThread;
class CWnd;

// One module state for the process: the host and every plug-in share the framework DLL.
struct FW_API AFX_MODULE_STATE
{
    CWinApp* m_pCurrentWinApp = nullptr;
    HINSTANCE m_hCurrentInstanceHandle = nullptr;   // the executable
    HINSTANCE m_hCurrentResourceHandle = nullptr;   // where LoadString and friends look
    LPCWSTR m_lpszCurrentAppName = nullptr;
};

FW_API AFX_MODULE_STATE* AfxGetModuleState();
FW_API CWinApp* AfxGetApp();
FW_API CWinThread* AfxGetThread();                 // the calling thread's CWinThread, or the app on its thread
FW_API CWnd* AfxGetMainWnd();
FW_API HINSTANCE AfxGetInstanceHandle();
FW_API HINSTANCE AfxGetResourceHandle();
FW_API void AfxSetResourceHandle(HINSTANCE hInstResource);
FW_API LPCWSTR AfxGetAppName();

// Message boxes owned by the main window (or the active popup); return the button.
FW_API int AfxMessageBox(LPCWSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
FW_API int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);

FW_API BOOL AfxOleInit();                          // OleInitialize for this thread; undone at exit
FW_API void AfxEnableControlContainer(void* pCreator = nullptr);

// Exceptions stopped where no C++ exception may pass: a window procedure, the message loop's
// PreTranslateMessage and OnIdle. Each is written with OutputDebugStringW and handed to the
// notice set here (the host shows it to the user). The notice is called on the thread that
// caught it, still inside that dispatch, so it should only queue the text; it is not called
// again while it runs. Running out of memory cannot go on: it is raised as the fault
// STATUS_NO_MEMORY, which the process's unhandled-exception filter (the crash dump) sees.
typedef void (*AFX_EXCEPTION_NOTICE)(LPCWSTR lpszText);
FW_API void AfxSetExceptionNotice(AFX_EXCEPTION_NOTICE pfnNotice);   // nullptr: none
// Call only inside a catch block: reports the exception being handled. lpszWhere names the
// boundary, e.g. L"the window procedure (message 0x0111)".
FW_API void AfxReportCaughtException(LPCWSTR lpszWhere) noexcept;

// The framework's entry: initialises the application object and runs it.
FW_API int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
