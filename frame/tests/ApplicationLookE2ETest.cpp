// The look commands in the real dolk.exe: each paints the menu bar in its own look, and a value
// outside the nine keeps the Office 2007 style that was last set.
#include "DolkProcess.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The colour at the top of the menu bar, read from the screen, where the bar's top row shows
// the look's first menu-bar colour.
COLORREF MenuBarTop(HWND hMain)
{
    // The framework's menu-bar id, 0xE806.
    HWND hBar = nullptr;
    EnumChildWindows(hMain, [](HWND h, LPARAM lp) -> BOOL {
        if (GetDlgCtrlID(h) != 0xE806)
            return TRUE;
        *reinterpret_cast<HWND*>(lp) = h;
        return FALSE;
    }, reinterpret_cast<LPARAM>(&hBar));
    RECT rc = {};
    if (hBar == nullptr || !GetWindowRect(hBar, &rc))
        return CLR_INVALID;
    HDC hdc = GetDC(nullptr);
    COLORREF clr = GetPixel(hdc, rc.right - 3, rc.top + 1);
    ReleaseDC(nullptr, hdc);
    return clr;
}

TEST(ApplicationLookE2E, EachCommandPaintsItsLook)
{
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    HWND hMain = dolk.MainWindow();
    SetForegroundWindow(hMain);
    // The menu bar's top colour of each look, as its palette gives it.
    const struct { UINT nId; COLORREF clrBar; } cases[] = {
        { 210, RGB(212, 208, 200) },   // Windows 2000
        { 211, RGB(219, 216, 209) },   // Office XP
        { 212, RGB(236, 233, 216) },   // Windows XP
        { 213, RGB(196, 218, 250) },   // Office 2003
        { 214, RGB(243, 242, 231) },   // Visual Studio 2005
        { 215, RGB(227, 239, 255) },   // Office 2007 blue (style 0)
        { 216, RGB(80, 80, 80) },      // black (style 1)
        { 217, RGB(238, 240, 244) },   // silver (style 3)
        { 218, RGB(226, 236, 245) },   // aqua (style 2)
        { 999, RGB(226, 236, 245) },   // Office 2007, still aqua
    };
    for (const auto& c : cases) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(hMain, WM_COMMAND, c.nId, 0, SMTO_ABORTIFHUNG, 10000, &result);
        EXPECT_TRUE(dolktest::WaitUntil([&] { return MenuBarTop(hMain) == c.clrBar; }, 3000))
            << c.nId << ": " << std::hex << MenuBarTop(hMain);
    }
    EXPECT_TRUE(dolk.Close());
}

} // namespace
