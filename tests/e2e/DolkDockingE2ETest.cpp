// The Output pane of the real dolk.exe dragged with the real cursor: it floats, docks on the
// left through the smart-docking markers, auto-hides there, and each of these survives a
// restart; auto-hidden and slid out, it is torn off by its caption as well. The layout is kept
// under the application's key, so the test leaves it as it found it.
#include "DolkProcess.h"
#include "E2EInput.h"
#include "WindowSearch.h"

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

// The client area in screen coordinates.
RECT ClientOnScreen(HWND hWnd)
{
    RECT rc = {};
    GetClientRect(hWnd, &rc);
    MapWindowPoints(hWnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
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
    return FirstWindowWhere(hMain, [&](HWND hWnd) {
        return hWnd != hPane && IsWindowVisible(hWnd) && WindowText(hWnd) == L"Output" &&
               GetParent(hWnd) == GetAncestor(hWnd, GA_ROOT);
    });
}

struct PaneKeyCleaner
{
    PaneKeyCleaner() { RegDeleteTreeW(HKEY_CURRENT_USER, PANE_KEY); }
    ~PaneKeyCleaner() { RegDeleteTreeW(HKEY_CURRENT_USER, PANE_KEY); }
};

// Starts DOLK with its main window in front, where the real cursor's drags and clicks go.
bool StartInFront(DolkProcess& dolk)
{
    if (!dolk.Start())
        return false;
    SetForegroundWindow(dolk.MainWindow());
    return true;
}
}

// Every test starts from the default layout and leaves none behind.
class DolkDocking : public testing::Test
{
    PaneKeyCleaner m_cleaner;
};

TEST_F(DolkDocking, OutputPaneFloatsDocksLeftAutoHidesAndEachSurvivesARestart)
{
    RECT rcFloat = {};
    {
        DolkProcess dolk;
        ASSERT_TRUE(StartInFront(dolk));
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
        const RECT rcClient = ClientOnScreen(dolk.MainWindow());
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
        const RECT rcTab = WindowRect(hTab), rcClient = ClientOnScreen(dolk.MainWindow());
        EXPECT_EQ(rcClient.left, rcTab.left) << "its tab on the left edge";
        EXPECT_GT(rcTab.bottom - rcTab.top, rcTab.right - rcTab.left);
        EXPECT_TRUE(dolk.Close());
    }
}

TEST_F(DolkDocking, AnAutoHiddenOutputPaneSlidOutFloatsWhenItsCaptionIsDragged)
{
    DolkProcess dolk;
    ASSERT_TRUE(StartInFront(dolk));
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

namespace
{
int Height(const RECT& rc)
{
    return rc.bottom - rc.top;
}

// The pane's height over the main window's client height, in percent.
int PaneShare(const DolkProcess& dolk)
{
    int nClient = Height(ClientOnScreen(dolk.MainWindow()));
    return nClient > 0 ? Height(WindowRect(OutputPane(dolk))) * 100 / nClient : 0;
}

// About a third: the menu bar takes its own rows off the client first.
bool AboutAThird(const DolkProcess& dolk)
{
    int n = PaneShare(dolk);
    return n >= 28 && n <= 34;
}

void SizeFrame(HWND hMain, int cx, int cy)
{
    ShowWindowAsync(hMain, SW_RESTORE);
    WaitUntil([&] { return !IsZoomed(hMain); }, 3000);
    SetWindowPos(hMain, nullptr, 20, 20, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The row of the pane's splitter, the edge facing the documents.
POINT SplitterPoint(HWND hPane)
{
    RECT rc = WindowRect(hPane);
    for (int y = rc.top; y < rc.top + 20; ++y)
        if (SendMessageW(hPane, WM_NCHITTEST, 0, MAKELPARAM(rc.left + 200, y)) == HTTOP)
            return { rc.left + 200, y };
    return { rc.left + 200, rc.top + 1 };
}
}

TEST_F(DolkDocking, OutputPaneTakesAThirdAndFollowsTheFrameUntilTheUserSizesIt)
{
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        const HWND hMain = dolk.MainWindow();
        EXPECT_TRUE(WaitUntil([&] { return AboutAThird(dolk); }, 5000)) << "at the first start: " << PaneShare(dolk) << "%";
        SizeFrame(hMain, 1100, 900);
        EXPECT_TRUE(WaitUntil([&] { return Height(ClientOnScreen(hMain)) > 800 && AboutAThird(dolk); }, 5000))
            << "grown with the frame: " << PaneShare(dolk) << "%";
        SizeFrame(hMain, 700, 480);
        EXPECT_TRUE(WaitUntil([&] { return Height(ClientOnScreen(hMain)) < 460 && AboutAThird(dolk); }, 5000))
            << "shrunk with the frame: " << PaneShare(dolk) << "%";
        ShowWindowAsync(hMain, SW_MAXIMIZE);
        EXPECT_TRUE(WaitUntil([&] { return IsZoomed(hMain) && AboutAThird(dolk); }, 5000))
            << "maximised: " << PaneShare(dolk) << "%";
        EXPECT_TRUE(dolk.Close());
    }
    int nSized = 0;
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        const HWND hMain = dolk.MainWindow();
        SizeFrame(hMain, 900, 800);
        EXPECT_TRUE(WaitUntil([&] { return Height(ClientOnScreen(hMain)) > 700 && AboutAThird(dolk); }, 5000))
            << "never sized, so still following the frame after a restart: " << PaneShare(dolk) << "%";

        // The user drags the splitter 120 px up: from then on the pane keeps its height.
        SetForegroundWindow(hMain);
        const HWND hPane = OutputPane(dolk);
        const int nBefore = Height(WindowRect(hPane));
        POINT pt = SplitterPoint(hPane);
        Drag(pt, { pt.x, pt.y - 120 });
        ASSERT_TRUE(WaitUntil([&] { return Height(WindowRect(hPane)) > nBefore + 100; }, 5000))
            << "the drag sized the pane: " << nBefore << " -> " << Height(WindowRect(hPane));
        nSized = Height(WindowRect(hPane));
        SizeFrame(hMain, 1000, 950);
        EXPECT_TRUE(WaitUntil([&] { return Height(ClientOnScreen(hMain)) > 850; }, 5000));
        EXPECT_EQ(nSized, Height(WindowRect(hPane))) << "sized by the user, so kept as the frame grows";
        EXPECT_TRUE(dolk.Close());
    }
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        EXPECT_EQ(nSized, Height(WindowRect(OutputPane(dolk)))) << "the stored height wins";
        SizeFrame(dolk.MainWindow(), 900, 700);
        EXPECT_TRUE(WaitUntil([&] { return Height(ClientOnScreen(dolk.MainWindow())) < 700; }, 5000));
        EXPECT_EQ(nSized, Height(WindowRect(OutputPane(dolk))));
        EXPECT_TRUE(dolk.Close());
    }
}

// Floated, the console is smaller than it was docked: it still shows its newest line.
TEST_F(DolkDocking, AFloatedConsoleShowsItsNewestLine)
{
    DolkProcess dolk;
    ASSERT_TRUE(StartInFront(dolk));
    SizeFrame(dolk.MainWindow(), 1000, 900);
    auto send = [](const std::string& line) { return SendLogRecord(3, static_cast<DWORD>(line.size()), line); };
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(send("line " + std::to_string(i) + "\n"));
    ASSERT_TRUE(send("the newest line\n"));
    const HWND hConsole = dolk.Console();
    ASSERT_TRUE(WaitUntil([&] { return dolk.ConsoleText().find(L"the newest line") != std::wstring::npos; }, 10000));
    // Where the newest line's first character is drawn: inside the console's client area.
    auto newestInView = [&] {
        std::wstring text = dolk.ConsoleText();
        size_t i = text.rfind(L"the newest line");
        if (i == std::wstring::npos)
            return false;
        LRESULT pos = SendMessageW(hConsole, EM_POSFROMCHAR, i, 0);
        RECT rc;
        GetClientRect(hConsole, &rc);
        int y = static_cast<short>(HIWORD(pos));
        return pos != -1 && y >= 0 && y < rc.bottom;
    };
    ASSERT_TRUE(WaitUntil(newestInView, 5000)) << "docked";

    HWND hPane = OutputPane(dolk);
    POINT pt = CaptionPoint(hPane);
    Drag(pt, { pt.x + 200, pt.y - 300 });
    HWND hMini = GetParent(hPane);
    ASSERT_NE(dolk.MainWindow(), hMini) << "the drag tears the pane off";
    // Smaller than docked, so that the first rows no longer fit.
    SetWindowPos(hMini, nullptr, 0, 0, 500, 160, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(WaitUntil(newestInView, 5000)) << "floated";
    EXPECT_TRUE(dolk.Close());
}
