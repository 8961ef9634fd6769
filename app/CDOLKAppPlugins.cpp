// CDOLKApp's plug-ins and view list: the records and templates of the executable's folder,
// and the one document each template opens at start-up.
#include "CDOLKApp.h"
#include "CMainFrame.h"
#include "CPluginRecord.h"
#include "PluginGate.h"
#include "PluginSearch.h"
#include "ViewTemplates.h"

#include "CrashDump.h"

#include <shellapi.h>

namespace
{
HANDLE g_hProbeFault = nullptr;

// The starting DOLK waits on the trial with a time limit for the load; this tells it that
// the plug-in faulted, before the dump (seconds under Wine) is written.
LONG WINAPI ProbeFaultFilter(EXCEPTION_POINTERS* pExceptionInfo)
{
    if (g_hProbeFault != nullptr)
        SetEvent(g_hProbeFault);
    return WriteCrashDump(pExceptionInfo);
}
}

void CDOLKApp::RunProbeIfAsked()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr)
        return;
    if (argc == 4 && wcscmp(argv[1], PLUGIN_PROBE_SWITCH) == 0)
    {
        g_hProbeFault = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(wcstoull(argv[3], nullptr, 10)));
        SetUnhandledExceptionFilter(ProbeFaultFilter);
        DWORD dwExit = RunPluginProbe(argv[2]);
        // No DllMain of the plug-in runs again at detach: the verdict is in, whatever it does.
        TerminateProcess(GetCurrentProcess(), dwExit);
    }
    LocalFree(argv);
}

void CDOLKApp::ScreenPlugins()
{
    // Trials of new plug-ins (seconds at worst) are waited for here, before the window shows,
    // rather than in a window that would not answer meanwhile.
    wchar_t szExe[MAX_PATH * 2] = {};
    DWORD cchExe = GetModuleFileNameW(nullptr, szExe, ARRAYSIZE(szExe));
    HKEY hKey = GetSectionKey(L"Plug-in probes");
    CPluginGate gate(hKey, CString(szExe), CPluginGate::DEFAULT_TIMEOUT_MS);
    std::vector<CString> notes;
    m_lstScreenedPlugins = ScreenPluginsIn(GetExecutableFolder(), cchExe > 0 && cchExe < ARRAYSIZE(szExe) ? &gate : nullptr,
                                           &notes);
    if (hKey != nullptr)
        RegCloseKey(hKey);
    CMainFrame* pFrame = static_cast<CMainFrame*>(m_pMainWnd);
    for (const CString& strNote : notes)
        if (pFrame != nullptr)
            pFrame->m_wndOutput.m_wndConsole.HandOverW(strNote);
}

int CDOLKApp::LoadPlugins()
{
    LoadScreenedPlugins(m_lstScreenedPlugins, m_pPlugins, m_nPluginCount);
    m_lstScreenedPlugins.clear();
    MakeViewTemplates(*this, m_pPlugins, m_nPluginCount, m_lstViewTemplates);
    return m_nPluginCount;
}

BOOL CDOLKApp::OpenNextView()
{
    if (m_nNextView < 0)
    {
        LoadPlugins();
        m_nNextView = 0;
        return TRUE;
    }
    return OpenNextTemplateView(m_lstViewTemplates, m_nNextView, m_lstViewTitles, m_nStartViewId);
}
