// The Output pane of the real dolk.exe dragged with the real cursor: it floats, docks on the
// left through the smart-docking markers, auto-hides there, and each of these survives a
// restart; auto-hidden and slid out, it is torn off by its caption as well. The layout is kept
// under the application's key, so the test leaves it as it found it.
#include "DolkProcess.h"
#include "E2EInput.h"

#include <gtest/gtest.h>

namespace
{
const wchar_t PANE_KEY[] = L"Software\\Local AppWizard-Generated Applications\\DOLK\\Workspace\\Pane-149";

RECT WindowRect(HWND hWnd)
{
    RECT rc = {};
    GetWindowRect(hWnd, &rc);
    return rc;
}

// The console sits in the tab control, which sits in the pane.
HWND OutputPane(const DolkProcess& dolk)
{
    return GetParent(GetParent(dolk.Console()));
}

// A point on the pane's caption, below its splitter and clear of its buttons.
POINT CaptionPoint(HWND hPane)
{
    RECT rc = WindowRect(hPane);
    for (int y = rc.top; y < rc.top + 40; ++y)
        if (SendMessageW(hPane, WM_NCHITTEST, 0, MAKELPARAM(rc.left + 60, y)) == HTCAPTION)
            return { rc.left + 60, y + 6 };
    return { rc.left + 60, rc.top + 14 };
}

// The auto-hide tab the main window shows for the pane: a visible child captioned "Output",
// other than the pane itself.
HWND AutoHideTab(HWND hMain, HWND hPane)
{
    struct Search { HWND hPane; HWND hFound; } search = { hPane, nullptr };
    EnumChildWindows(hMain, [](HWND hWnd, LPARAM lp) -> BOOL {
        Search* p = reinterpret_cast<Search*>(lp);
        if (hWnd != p->hPane && IsWindowVisible(hWnd) && WindowText(hWnd) == L"Output" &&
            GetParent(hWnd) == GetAncestor(hWnd, GA_ROOT))
        {
            p->hFound = hWnd;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&search));
    return search.hFound;
}

struct PaneKeyCleaner
{
    PaneKeyCleaner() { RegDeleteTreeW(HKEY_CURRENT_USER, PANE_KEY); }
    ~PaneKeyCleaner() { RegDeleteTreeW(HKEY_CURRENT_USER, PANE_KEY); }
};
}

TEST(DolkDocking, OutputPaneFloatsDocksLeftAutoHidesAndEachSurvivesARestart)
{
    PaneKeyCleaner cleaner;
    RECT rcFloat = {};
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        SetForegroundWindow(dolk.MainWindow());
        HWND hPane = OutputPane(dolk);
        ASSERT_EQ(dolk.MainWindow(), GetParent(hPane));
        POINT pt = CaptionPoint(hPane);
        Drag(pt, { pt.x + 150, pt.y - 250 });
        HWND hMini = GetParent(hPane);
        ASSERT_NE(dolk.MainWindow(), hMini) << "the drag tears the pane off";
        EXPECT_TRUE(GetWindowLongW(hMini, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
        EXPECT_EQ(dolk.MainWindow(), GetWindow(hMini, GW_OWNER));
        EXPECT_EQ(L"Output", WindowText(hMini));
        rcFloat = WindowRect(hMini);
        EXPECT_TRUE(SendLogRecord(3, 9, "floating\n")) << "the pipe server lives on while the pane moves";
        EXPECT_TRUE(WaitUntil([&] { return dolk.ConsoleText().find(L"floating") != std::wstring::npos; }, 5000));
        EXPECT_TRUE(dolk.Close());
    }
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        HWND hPane = OutputPane(dolk);
        HWND hMini = GetParent(hPane);
        ASSERT_NE(dolk.MainWindow(), hMini) << "floating again after the restart";
        RECT rc = WindowRect(hMini);
        EXPECT_TRUE(EqualRect(&rcFloat, &rc));

        // Dragged by the tool window's caption onto the left outer marker: it stands at the
        // middle of the main window's client edge, eight pixels in.
        RECT rcClient;
        GetClientRect(dolk.MainWindow(), &rcClient);
        MapWindowPoints(dolk.MainWindow(), nullptr, reinterpret_cast<POINT*>(&rcClient), 2);
        POINT ptGrab = { rc.left + 50, rc.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSMCAPTION) / 2 };
        POINT ptMarker = { rcClient.left + 8 + 16, rcClient.top + (rcClient.bottom - rcClient.top) / 2 };
        EXPECT_TRUE(WaitUntil([&] { return GetAncestor(WindowFromPoint(ptGrab), GA_ROOT) == hMini; }, 5000))
            << "shown, above the main window";
        Drag(ptGrab, ptMarker);
        ASSERT_EQ(dolk.MainWindow(), GetParent(hPane)) << "docked again";
        EXPECT_FALSE(IsWindow(hMini));
        RECT rcPane = WindowRect(hPane);
        EXPECT_EQ(rcClient.left, rcPane.left);
        EXPECT_LT(rcPane.right - rcPane.left, (rcClient.right - rcClient.left) / 2) << "a column on the left";
        EXPECT_GT(rcPane.bottom - rcPane.top, (rcClient.bottom - rcClient.top) / 2);

        // The pin auto-hides it on that side.
        PostMessageW(hPane, WM_NCLBUTTONDOWN, HTMINBUTTON, 0);
        EXPECT_TRUE(WaitUntil([&] { return AutoHideTab(dolk.MainWindow(), hPane) != nullptr; }, 5000));
        EXPECT_TRUE(dolk.Close());
    }
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        HWND hPane = OutputPane(dolk);
        EXPECT_EQ(dolk.MainWindow(), GetParent(hPane));
        EXPECT_FALSE(IsWindowVisible(hPane)) << "still auto-hidden";
        HWND hTab = AutoHideTab(dolk.MainWindow(), hPane);
        ASSERT_TRUE(hTab);
        RECT rcTab = WindowRect(hTab), rcClient;
        GetClientRect(dolk.MainWindow(), &rcClient);
        MapWindowPoints(dolk.MainWindow(), nullptr, reinterpret_cast<POINT*>(&rcClient), 2);
        EXPECT_EQ(rcClient.left, rcTab.left) << "its tab on the left edge";
        EXPECT_GT(rcTab.bottom - rcTab.top, rcTab.right - rcTab.left);
        EXPECT_TRUE(dolk.Close());
    }
}

TEST(DolkDocking, AnAutoHiddenOutputPaneSlidOutFloatsWhenItsCaptionIsDragged)
{
    PaneKeyCleaner cleaner;
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    SetForegroundWindow(dolk.MainWindow());
    const HWND hMain = dolk.MainWindow();
    const HWND hPane = OutputPane(dolk);
    PostMessageW(hPane, WM_NCLBUTTONDOWN, HTMINBUTTON, 0);
    ASSERT_TRUE(WaitUntil([&] { return AutoHideTab(hMain, hPane) && !IsWindowVisible(hPane); }, 5000));
    // A click on its tab slides it out, over the documents.
    auto slideOut = [&] {
        RECT rcTab = WindowRect(AutoHideTab(hMain, hPane));
        MoveTo({ (rcTab.left + rcTab.right) / 2, (rcTab.top + rcTab.bottom) / 2 });
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        SendMouse(MOUSEEVENTF_LEFTUP);
        return WaitUntil([&] { return IsWindowVisible(hPane) != FALSE; }, 3000);
    };
    ASSERT_TRUE(slideOut());

    // Esc halfway: the pane goes back behind its tab, slid out as it was.
    POINT from = CaptionPoint(hPane);
    const POINT to = { from.x + 150, from.y - 250 };
    MoveTo(from);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    for (int i = 1; i <= 6; ++i)
        MoveTo({ from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6 });
    EXPECT_TRUE(WaitUntil([&] { return GetParent(hPane) != hMain; }, 3000)) << "torn off while the button is down";
    PressKeys({ VK_ESCAPE });
    SendMouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(WaitUntil([&] { return GetParent(hPane) == hMain && AutoHideTab(hMain, hPane) && IsWindowVisible(hPane); }, 3000))
        << "auto-hidden and out again";

    // The drag to its end: a tool window where it was dropped, and no auto-hide tab left.
    if (!IsWindowVisible(hPane))
    {
        ASSERT_TRUE(slideOut());
    }
    from = CaptionPoint(hPane);
    Drag(from, to);
    const HWND hMini = GetParent(hPane);
    ASSERT_NE(hMain, hMini) << "the drag tears the pane off";
    EXPECT_TRUE(GetWindowLongW(hMini, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(IsWindowVisible(hMini));
    EXPECT_EQ(nullptr, AutoHideTab(hMain, hPane));
    RECT rcMini = WindowRect(hMini);
    EXPECT_TRUE(PtInRect(&rcMini, to)) << "held where the cursor let it go";
    EXPECT_TRUE(SendLogRecord(3, 9, "floating\n"));
    EXPECT_TRUE(WaitUntil([&] { return dolk.ConsoleText().find(L"floating") != std::wstring::npos; }, 5000));
    EXPECT_TRUE(dolk.Close());
}
