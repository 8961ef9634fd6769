// Stored layouts that someone else wrote: the real dolk.exe started over a Workspace key with
// bad rectangles comes up where it can be seen and grabbed, in its default placement; a good
// one is still restored as stored. The key is the application's, so the test leaves it empty.
#include "DolkProcess.h"

#include <gtest/gtest.h>
#include <climits>

namespace
{
const wchar_t WORKSPACE_KEY[] = L"Software\\Local AppWizard-Generated Applications\\DOLK\\Workspace";
const wchar_t PANE_KEY[] = L"Software\\Local AppWizard-Generated Applications\\DOLK\\Workspace\\Pane-149";

// The placement's layout as the frame keeps it: a version (1), the flags, the show command
// and the normal rectangle; the float rectangle's: a version (1) and the rectangle.
struct STORED_PLACEMENT { DWORD dwVersion, dwFlags, dwShowCmd; RECT rc; };
struct STORED_FLOAT { DWORD dwVersion; RECT rc; };

struct WorkspaceCleaner
{
    WorkspaceCleaner() { RegDeleteTreeW(HKEY_CURRENT_USER, WORKSPACE_KEY); }
    ~WorkspaceCleaner() { RegDeleteTreeW(HKEY_CURRENT_USER, WORKSPACE_KEY); }
};

void Store(const wchar_t* pszKey, const wchar_t* pszValue, DWORD dwType, const void* pData, DWORD cb)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, pszKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(hKey, pszValue, 0, dwType, static_cast<const BYTE*>(pData), cb));
    RegCloseKey(hKey);
}

RECT WindowRect(HWND hWnd)
{
    RECT rc = {};
    GetWindowRect(hWnd, &rc);
    return rc;
}

// Seen and grabbable: at least the size given, its top edge and most of it on the desktop's
// work area.
::testing::AssertionResult OnScreen(const RECT& rc, int cxMin, int cyMin)
{
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT on = {};
    IntersectRect(&on, &rc, &work);
    bool bOk = rc.right - rc.left >= cxMin && rc.bottom - rc.top >= cyMin && rc.top >= work.top &&
               on.right - on.left >= (rc.right - rc.left) / 2 && on.bottom - on.top >= (rc.bottom - rc.top) / 2;
    if (bOk)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << rc.left << "," << rc.top << " " << rc.right - rc.left << "x" << rc.bottom - rc.top
                                         << " against the work area " << work.right - work.left << "x" << work.bottom - work.top;
}
}

TEST(DolkLayout, BadStoredPlacementsGiveTheDefaultPlacementAndAGoodOneIsKept)
{
    WorkspaceCleaner cleaner;
    struct CASE { const char* name; RECT rc; bool bKept; } cases[] = {
        { "extreme values", { INT_MIN, INT_MIN, INT_MAX, INT_MAX }, false },
        { "far off the top left", { -32768, -32768, -31968, -32168 }, false },
        { "too small", { 100, 100, 140, 110 }, false },
        { "inverted", { 900, 700, 100, 100 }, false },
        { "good", { 120, 90, 920, 690 }, true },
    };
    for (const CASE& c : cases)
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, WORKSPACE_KEY);
        STORED_PLACEMENT stored = { 1, 0, SW_SHOWNORMAL, c.rc };
        Store(WORKSPACE_KEY, L"WindowPlacement", REG_BINARY, &stored, sizeof(stored));
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start()) << c.name;
        ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(dolk.MainWindow()) != FALSE; }, 10000)) << c.name;
        RECT rc = WindowRect(dolk.MainWindow());
        EXPECT_TRUE(OnScreen(rc, 320, 200)) << c.name;
        if (c.bKept)
            EXPECT_TRUE(EqualRect(&rc, &c.rc)) << c.name << ": " << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
        EXPECT_TRUE(dolk.Close()) << c.name;
    }
}

TEST(DolkLayout, BadStoredFloatRectanglesGiveAFloatingPaneThatCanBeSeen)
{
    WorkspaceCleaner cleaner;
    struct CASE { const char* name; RECT rc; } cases[] = {
        { "extreme values", { INT_MIN, INT_MIN, INT_MAX, INT_MAX } },
        { "three pixels high", { 200, 200, 304, 203 } },
        { "far off the bottom right", { 40000, 40000, 40400, 40300 } },
    };
    for (const CASE& c : cases)
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, WORKSPACE_KEY);
        STORED_FLOAT stored = { 1, c.rc };
        Store(PANE_KEY, L"FloatRect", REG_BINARY, &stored, sizeof(stored));
        DWORD dwOne = 1;
        Store(PANE_KEY, L"Floating", REG_DWORD, &dwOne, sizeof(dwOne));
        Store(PANE_KEY, L"Visible", REG_DWORD, &dwOne, sizeof(dwOne));
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start()) << c.name;
        HWND hMini = GetAncestor(dolk.Console(), GA_ROOT);
        ASSERT_NE(dolk.MainWindow(), hMini) << c.name << ": the pane floats";
        EXPECT_TRUE(OnScreen(WindowRect(hMini), 80, 60)) << c.name;
        EXPECT_TRUE(dolk.Close()) << c.name;
    }
}
