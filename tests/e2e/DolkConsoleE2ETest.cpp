// The console of the real dolk.exe read back by hand: the wheel scrolls it, a drag selects,
// Ctrl+Insert copies, the right-click menu selects all, and none of it reaches the device.
#include "DolkProcess.h"
#include "E2EInput.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
std::wstring Clipboard()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return text;
    HANDLE hData = GetClipboardData(CF_UNICODETEXT);
    if (const wchar_t* p = hData ? static_cast<const wchar_t*>(GlobalLock(hData)) : nullptr)
    {
        text = p;
        GlobalUnlock(hData);
    }
    CloseClipboard();
    return text;
}

// The screen point in the middle of the row that holds character nChar, at its left edge.
POINT ScreenPointOf(HWND hConsole, LRESULT nChar, int nRowHeight)
{
    LRESULT pos = SendMessageW(hConsole, EM_POSFROMCHAR, static_cast<WPARAM>(nChar), 0);
    POINT pt = { static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)) + nRowHeight / 2 };
    ClientToScreen(hConsole, &pt);
    return pt;
}

std::pair<DWORD, DWORD> Selection(HWND hConsole)
{
    DWORD s = 0, e = 0;
    SendMessageW(hConsole, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    return { s, e };
}
}

TEST(DolkConsole, ReadBackWithTheMouseAndTheKeys)
{
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    std::wstring expected;
    for (int i = 0; i < 120; ++i)
    {
        std::string line = "row " + std::to_string(100 + i) + " alpha beta\n";
        ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(line.size()), line));
        expected += std::wstring(line.begin(), line.end() - 1) + L"\r\n";
    }
    HWND hConsole = dolk.Console();
    ASSERT_TRUE(WaitUntil([&] { return dolk.ConsoleText() == expected; }, 10000));
    SetForegroundWindow(dolk.MainWindow());
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == dolk.MainWindow(); }, 5000));

    // The newest row is in view: the last, empty row of the text is the bottom one.
    const LRESULT nRows = SendMessageW(hConsole, EM_GETLINECOUNT, 0, 0);
    ASSERT_EQ(121, nRows);
    // The frame may still be laying out its panes after start: the console's size and its top
    // row are read together, and again until neither moved meanwhile.
    LRESULT nTop = 0;
    int nRowHeight = 0;
    RECT rc = {};
    auto measure = [&] {
        RECT rcBefore;
        GetClientRect(hConsole, &rcBefore);
        nTop = SendMessageW(hConsole, EM_GETFIRSTVISIBLELINE, 0, 0);
        nRowHeight = HIWORD(SendMessageW(hConsole, EM_POSFROMCHAR, SendMessageW(hConsole, EM_LINEINDEX, nTop + 1, 0), 0)) -
                     HIWORD(SendMessageW(hConsole, EM_POSFROMCHAR, SendMessageW(hConsole, EM_LINEINDEX, nTop, 0), 0));
        GetClientRect(hConsole, &rc);
        return EqualRect(&rcBefore, &rc) && nRowHeight > 5 && nTop == nRows - rc.bottom / nRowHeight &&
               SendMessageW(hConsole, EM_GETFIRSTVISIBLELINE, 0, 0) == nTop;
    };
    const bool bAtEnd = WaitUntil(measure, 5000);
    ASSERT_GT(nRowHeight, 5);
    EXPECT_TRUE(bAtEnd) << "first visible row " << nTop << ", expected " << nRows - rc.bottom / nRowHeight;

    // A click gives the console the focus; two notches of the wheel scroll it up six rows.
    POINT ptMiddle = { rc.right / 2, rc.bottom / 2 };
    ClientToScreen(hConsole, &ptMiddle);
    MoveTo(ptMiddle);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(WaitUntil([&] { return GetFocus() == hConsole || Selection(hConsole).first < expected.size(); }, 3000));
    SendMouse(MOUSEEVENTF_WHEEL, {}, static_cast<DWORD>(WHEEL_DELTA));
    SendMouse(MOUSEEVENTF_WHEEL, {}, static_cast<DWORD>(WHEEL_DELTA));
    EXPECT_TRUE(WaitUntil([&] { return SendMessageW(hConsole, EM_GETFIRSTVISIBLELINE, 0, 0) == nTop - 6; }, 3000))
        << "first visible row " << SendMessageW(hConsole, EM_GETFIRSTVISIBLELINE, 0, 0) << ", was " << nTop;

    // A drag over the second row in view selects that row, without its line break.
    const LRESULT nRow = SendMessageW(hConsole, EM_GETFIRSTVISIBLELINE, 0, 0) + 1;
    const LRESULT nStart = SendMessageW(hConsole, EM_LINEINDEX, nRow, 0);
    const LRESULT nEnd = nStart + SendMessageW(hConsole, EM_LINELENGTH, nStart, 0);
    Drag(ScreenPointOf(hConsole, nStart, nRowHeight), ScreenPointOf(hConsole, nEnd, nRowHeight));
    EXPECT_EQ(std::make_pair(static_cast<DWORD>(nStart), static_cast<DWORD>(nEnd)), Selection(hConsole));

    // Ctrl+Insert copies it.
    const std::wstring strRow = expected.substr(static_cast<size_t>(nStart), static_cast<size_t>(nEnd - nStart));
    EXPECT_EQ(L"row " + std::to_wstring(100 + nRow) + L" alpha beta", strRow);
    PressKeys({ VK_CONTROL, VK_INSERT });
    EXPECT_TRUE(WaitUntil([&] { return Clipboard() == strRow; }, 3000)) << "clipboard: " << std::string(Clipboard().begin(), Clipboard().end());

    // The right-click menu's "Select All", by its mnemonic.
    MoveTo(ptMiddle);
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    SendMouse(MOUSEEVENTF_RIGHTUP);
    ASSERT_TRUE(WaitUntil([&] { return FindProcessWindow(dolk.ProcessId(), L"#32768", nullptr) != nullptr; }, 3000))
        << "no context menu";
    PressKeys({ 'A' });
    EXPECT_TRUE(WaitUntil([&] { return Selection(hConsole) == std::make_pair(0ul, static_cast<DWORD>(expected.size())); }, 3000));

    // Nothing of it was typed into the console, and the text is as it was.
    EXPECT_EQ(expected, dolk.ConsoleText());
    EXPECT_TRUE(dolk.Close());
}
