// The real dolk.exe's dialogs: the About box and a file dialog open centred over the main
// window, wherever that stands, and not at the screen's corner.
#include "DolkProcess.h"
#include "CSendView.h"
#include "resource.h"

#include <gtest/gtest.h>

namespace
{
POINT Centre(HWND hWnd)
{
    RECT rc = {};
    GetWindowRect(hWnd, &rc);
    return { (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 };
}

BOOL CALLBACK FindSendView(HWND hWnd, LPARAM lp)
{
    if (GetDlgItem(hWnd, CSendView::IDC_BROWSE) != nullptr && GetDlgItem(hWnd, CSendView::IDC_SEND_TEXT) != nullptr)
    {
        *reinterpret_cast<HWND*>(lp) = hWnd;
        return FALSE;
    }
    return TRUE;
}

// The process's dialog that is not the main window, once it is shown and has stopped moving.
HWND ShownDialog(DWORD dwPid, LPCWSTR szCaption)
{
    HWND hDlg = nullptr;
    WaitUntil([&] {
        hDlg = FindProcessWindow(dwPid, L"#32770", szCaption);
        return hDlg != nullptr && IsWindowVisible(hDlg);
    }, 10000);
    return hDlg;
}
}

TEST(DolkDialogs, AboutBoxAndFileDialogOpenOverTheMainWindow)
{
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    const HWND hMain = dolk.MainWindow();
    // Away from the screen's corner, so that a dialog left there is seen.
    SetWindowPos(hMain, nullptr, 380, 260, 820, 640, SWP_NOZORDER);
    ASSERT_TRUE(WaitUntil([&] { RECT rc; GetWindowRect(hMain, &rc); return rc.left == 380 && rc.top == 260; }, 5000));
    const POINT ptMain = Centre(hMain);

    // Posted: the box is modal.
    PostMessageW(hMain, WM_COMMAND, ID_HELP_ABOUT, 0);
    HWND hAbout = ShownDialog(dolk.ProcessId(), L"About DOLK");
    ASSERT_NE(nullptr, hAbout);
    POINT pt = Centre(hAbout);
    EXPECT_NEAR(ptMain.x, pt.x, 2) << "About box";
    EXPECT_NEAR(ptMain.y, pt.y, 2) << "About box";
    PostMessageW(hAbout, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(hAbout); }, 5000));

    HWND hSend = nullptr;
    EnumChildWindows(hMain, FindSendView, reinterpret_cast<LPARAM>(&hSend));
    ASSERT_NE(nullptr, hSend);
    PostMessageW(GetDlgItem(hSend, CSendView::IDC_BROWSE), BM_CLICK, 0, 0);
    HWND hOpen = ShownDialog(dolk.ProcessId(), L"Open");
    ASSERT_NE(nullptr, hOpen);
    // Centred as it is activated; Wine's file dialog still grows a little after that (measured:
    // its centre then stands 14 px higher), so "over the main window" allows 20 px.
    EXPECT_TRUE(WaitUntil([&] {
        pt = Centre(hOpen);
        return abs(pt.x - ptMain.x) <= 20 && abs(pt.y - ptMain.y) <= 20;
    }, 3000)) << "file dialog at " << pt.x << "," << pt.y << ", main window's centre " << ptMain.x << "," << ptMain.y;
    PostMessageW(hOpen, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(hOpen); }, 5000));
    EXPECT_TRUE(dolk.Close());
}
