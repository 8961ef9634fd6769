#include "FwCoreHeaders.h"
#include "DolkTestSupport.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// Runs fw_winmain_probe.exe (beside this test) and returns its exit code and report.
DWORD RunProbe(LPCWSTR lpszMode, std::string* pReport)
{
    dolktest::CTempDir dir(L"fw_winmain_probe");
    std::wstring report = dir.File(L"report.txt");
    dolktest::CTestProcess probe;
    dolktest::CTestProcess::Options options;
    options.nShow = SW_SHOWMINNOACTIVE;
    if (!probe.Start(L"fw_winmain_probe.exe", std::wstring(lpszMode) + L" " + report, options))
        return 0xFFFFFFFF;
    DWORD dwExit = probe.Wait(30000);
    *pReport = dolktest::ReadWholeFile(report);
    return dwExit == STILL_ACTIVE ? 0xFFFFFFFE : dwExit;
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
