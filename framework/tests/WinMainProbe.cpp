// A whole application on the framework's entry point. The command line says how start-up
// ends; the exit code and a report file tell AfxWinMainTest what the framework did.
#include "FwCoreHeaders.h"
#include <cstdio>

namespace {

class CProbeApp : public CWinApp
{
public:
    FILE* m_pReport = nullptr;
    void Report(LPCWSTR lpszLine)
    {
        if (m_pReport) {
            fwprintf(m_pReport, L"%ls\n", lpszLine);
            fflush(m_pReport);
        }
    }

    BOOL InitInstance() override
    {
        CString strCmd(m_lpCmdLine);
        int iSpace = strCmd.Find(L' ');
        CString strMode = iSpace < 0 ? strCmd : strCmd.Left(iSpace);
        CString strReport = iSpace < 0 ? CString() : strCmd.Mid(iSpace + 1);
        if (!strReport.IsEmpty())
            m_pReport = _wfopen(strReport, L"w");
        CString line;
        line.Format(L"app=%s exe=%s show=%d same=%d", m_pszAppName, m_pszExeName, m_nCmdShow,
                    AfxGetApp() == this && AfxGetInstanceHandle() == m_hInstance ? 1 : 0);
        Report(line);

        m_pMainWnd = &m_wndMain;
        if (!m_wndMain.CreateEx(0, nullptr, L"probe main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr))
            return FALSE;
        if (strMode == L"fail")
            return FALSE;
        m_wndMain.PostMessage(WM_CLOSE);   // the default WM_CLOSE destroys it, which ends the loop
        return TRUE;
    }
    int ExitInstance() override
    {
        CString line;
        line.Format(L"exit main=%d", m_wndMain.m_hWnd ? 1 : 0);
        Report(line);
        if (m_pReport)
            fclose(m_pReport);
        CWinApp::ExitInstance();
        return 40;
    }

    CWnd m_wndMain;
};

CProbeApp theApp;

} // namespace
