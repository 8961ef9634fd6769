// This test executable carries the product's resources: template 100 and VERSIONINFO 2.14.3.0.
#include "CAboutDlg.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

using namespace dolktest;

TEST(AboutVersion, FormatsMajorDotMinor)
{
    // The high word, a dot, the low word: 0x0002000E splits into 2 and 0x000E = 14, giving 2.14.
    struct { DWORD dwFileVersionMS; LPCWSTR pszExpected; } cases[] = {
        { 0x0002000E, L"2.14" },
        { 0x00030000, L"3.0" },
        { 0x0001FFFF, L"1.65535" },        // unsigned, not -1
        { 0xFFFF0001, L"65535.1" },
        { 0x00000000, L"0.0" },
        { 0x000A0007, L"10.7" },           // no leading zeros
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.pszExpected, FormatAppVersion(c.dwFileVersionMS).GetString()) << std::hex << c.dwFileVersionMS;
}

TEST(AboutVersion, ReadsRunningExecutable)
{
    EXPECT_STREQ(L"2.14", GetAppVersionString().GetString());

    // The probe has no version resource at all.
    CTempDir dir(L"dolk-about");
    std::wstring out = dir.File(L"out.txt");
    CTestProcess probe;
    ASSERT_TRUE(probe.Start(L"AppCoreProbe.exe", L"version", nullptr, out.c_str()));
    EXPECT_EQ(0u, probe.Wait(30000));
    // The probe's brackets make an empty version visible; substr drops the line end after them.
    EXPECT_EQ("[]", ReadWholeFile(out).substr(0, 2));
}

// Runs check(dialog) from a timer inside the box's modal loop, then the close action.
std::function<void(HWND)> g_onDialog;

// Fires every 50 ms from the modal loop until the box is up. The process check skips a box of the
// same title in another process, and the timer is killed before g_onDialog so that the check runs
// once.
void CALLBACK InspectAboutBox(HWND, UINT, UINT_PTR nIDEvent, DWORD)
{
    HWND hDlg = FindWindowW(L"#32770", L"About DOLK");
    DWORD pid = 0;
    if (!hDlg || (GetWindowThreadProcessId(hDlg, &pid), pid != GetCurrentProcessId()))
        return;
    KillTimer(nullptr, nIDEvent);
    g_onDialog(hDlg);
}

// Both timers are set before DoModal, which blocks while its loop dispatches them. The guard's -2
// is neither IDOK nor IDCANCEL, so the caller's comparison fails.
INT_PTR RunAboutBox(const std::function<void(HWND)>& onDialog)
{
    g_onDialog = onDialog;
    UINT_PTR nTimer = SetTimer(nullptr, 0, 50, InspectAboutBox);
    // A guard: close whatever is open after 20 s, so a failing test cannot hang.
    UINT_PTR nGuard = SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR, DWORD) {
        if (HWND h = FindWindowW(L"#32770", L"About DOLK"))
            EndDialog(h, -2);
    });
    CAboutDlg dlg;
    INT_PTR nResult = dlg.DoModal();
    KillTimer(nullptr, nTimer);
    KillTimer(nullptr, nGuard);
    return nResult;
}

TEST(AboutBox, ShowsVersionLineAndFocusesOk)
{
    // Stays null if the callback never ran, when the expectations inside it would be skipped
    // unnoticed.
    HWND hSeen = nullptr;
    INT_PTR nResult = RunAboutBox([&](HWND hDlg) {
        hSeen = hDlg;
        wchar_t szText[64] = {};
        GetDlgItemTextW(hDlg, 1000, szText, 64);
        EXPECT_STREQ(L"Dolk V2.14", szText);
        EXPECT_EQ(GetDlgItem(hDlg, IDOK), GetFocus());
        PostMessageW(GetDlgItem(hDlg, IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_NE(nullptr, hSeen);
    EXPECT_EQ(IDOK, nResult);
}

TEST(AboutBox, ClosesWithEnterEscapeAndCloseBox)
{
    // Keys are posted to the focused control because the modal loop turns queued Enter and Esc
    // messages into IDOK and IDCANCEL; sent ones would bypass it.
    struct { const char* what; std::function<void(HWND)> close; INT_PTR nExpected; } cases[] = {
        { "Enter",  [](HWND h) { PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 0); (void)h; }, IDOK },
        { "Esc",    [](HWND h) { PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0); (void)h; }, IDCANCEL },
        { "close",  [](HWND h) { PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.nExpected, RunAboutBox(c.close)) << c.what;
}

} // namespace
