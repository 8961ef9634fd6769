// A small application for the single-instance tests: "InstanceProbe.exe NAME [about] [REPORT]".
// As application NAME it runs the start-up's two checker steps around a window of its own:
// if another NAME instance runs (DeferToRunningInstance), it ends with exit code 2; else it
// shows "InstanceProbe NAME", publishes it and runs until the window is closed.
// "about" opens the About box once published. REPORT is a file that the application
// object's destructor fills with whether the marker was still open at that point.
#include "Framework.h"
#include "CAboutDlg.h"
#include "CSingleInstanceChecker.h"
#include "InstanceMarker.h"

#include <shellapi.h>
#include <string>
#include <vector>

namespace {

const UINT WM_PROBE_ABOUT = WM_APP + 1;

std::vector<std::wstring> Args()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args(argv + 1, argv + argc);
    LocalFree(argv);
    return args;
}

LRESULT CALLBACK ProbeWndProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PROBE_ABOUT:
        ShowAboutBox();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hWnd, msg, wp, lp);
}

class CProbeApp : public CWinApp
{
public:
    CProbeApp() : CWinApp(Args().empty() ? L"InstanceProbe" : Args()[0].c_str()) {}

    ~CProbeApp() override
    {
        // Runs among the executable's ordinary statics at exit, as the application's does.
        if (m_strReport.empty())
            return;
        CSingleInstanceChecker checker;
        bool bHeld = g_hInstanceMarker.Get() != nullptr;
        bool bVisible = checker.FindRunningInstance() != FALSE;
        std::string text = std::string(bHeld ? "held" : "closed") + (bVisible ? " visible" : " gone");
        HANDLE h = CreateFileW(m_strReport.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD cb = 0;
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &cb, nullptr);
        CloseHandle(h);
    }

    BOOL InitInstance() override
    {
        std::vector<std::wstring> args = Args();
        bool bAbout = false;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == L"about")
                bAbout = true;
            else
                m_strReport = args[i];
        }

        CSingleInstanceChecker checker;
        if (checker.DeferToRunningInstance()) {
            m_nExitCode = 2;
            return FALSE;
        }

        WNDCLASSW wc = {};
        wc.lpfnWndProc = ProbeWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = L"DolkInstanceProbe";
        RegisterClassW(&wc);
        std::wstring strTitle = L"InstanceProbe " + std::wstring(m_pszAppName);
        HWND hWnd = CreateWindowExW(0, wc.lpszClassName, strTitle.c_str(), WS_OVERLAPPEDWINDOW,
                                    100, 100, 320, 200, nullptr, nullptr, wc.hInstance, nullptr);
        if (!hWnd)
            return FALSE;
        m_wndMain.Attach(hWnd);
        m_pMainWnd = &m_wndMain;
        ShowWindow(hWnd, SW_SHOWNORMAL);
        UpdateWindow(hWnd);

        checker.PublishMainWindow();
        if (bAbout)
            PostMessageW(hWnd, WM_PROBE_ABOUT, 0, 0);
        return TRUE;
    }

    int ExitInstance() override
    {
        if (m_wndMain.GetSafeHwnd())
            m_wndMain.Detach();
        m_pMainWnd = nullptr;
        CWinApp::ExitInstance();
        return m_nExitCode;
    }

private:
    CWnd m_wndMain;
    std::wstring m_strReport;
    int m_nExitCode = 0;
};

CProbeApp theApp;

} // namespace
