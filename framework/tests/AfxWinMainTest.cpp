#include "FwCoreHeaders.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs fw_winmain_probe.exe (beside this test) and returns its exit code and report.
DWORD RunProbe(LPCWSTR lpszMode, std::string* pReport)
{
    WCHAR szExe[MAX_PATH];
    GetModuleFileNameW(nullptr, szExe, MAX_PATH);
    *wcsrchr(szExe, L'\\') = 0;
    std::wstring dir = szExe;
    std::wstring exe = dir + L"\\fw_winmain_probe.exe";
    WCHAR szTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, szTemp);
    std::wstring report = std::wstring(szTemp) + L"fw_winmain_probe_" + lpszMode + L".txt";
    DeleteFileW(report.c_str());
    std::wstring cmd = L"\"" + exe + L"\" " + lpszMode + L" " + report;
    STARTUPINFOW si = { sizeof(si) };
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWMINNOACTIVE;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0xFFFFFFFF;
    DWORD dwExit = 0xFFFFFFFE;
    if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &dwExit);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::ifstream in(report.c_str());
    std::stringstream ss;
    ss << in.rdbuf();
    *pReport = ss.str();
    DeleteFileW(report.c_str());
    return dwExit;
}

} // namespace

TEST(AfxWinMain, RunsTheLoopOrDestroysTheMainWindowAndExits)
{
    struct Case { LPCWSTR mode; const char* exitLine; };
    const Case cases[] = {
        { L"run", "exit main=0" },    // the loop ran; closing the window ended it
        { L"fail", "exit main=0" },   // FALSE: the framework destroyed the main window first
    };
    for (const Case& c : cases) {
        std::string report;
        EXPECT_EQ(40u, RunProbe(c.mode, &report)) << report;
        // The title comes from string 57344; the show command is what the process got.
        EXPECT_NE(std::string::npos, report.find("app=FwProbeTitle exe=fw_winmain_probe show=7 same=1")) << report;
        EXPECT_NE(std::string::npos, report.find(c.exitLine)) << report;
    }
}
