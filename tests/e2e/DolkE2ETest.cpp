/*
 * Drives the running program from outside: records go in through its log pipe and commands as
 * window messages, and results are read back from the console text, the daily log, the registry
 * and the process's windows. Each program test starts its own process, waits by polling because
 * the other process handles input in its own time, and closes it at the end. The last test needs
 * no such process: it checks the window text reader against a window whose text changes under it.
 */
#include "DolkProcess.h"

#include <gtest/gtest.h>

namespace
{
// The size test comes first because the subtraction is unsigned: with a text shorter than the tail
// it would wrap, and compare would throw for a position past the end.
bool ConsoleEndsWith(const DolkProcess& dolk, const std::wstring& tail)
{
    std::wstring text = dolk.ConsoleText();
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A missing value leaves the 0 set here, which equals neither of the looks the tests expect.
DWORD ReadLook()
{
    DWORD value = 0, cb = sizeof(value);
    RegGetValueW(HKEY_CURRENT_USER, L"Software\\Local AppWizard-Generated Applications\\DOLK",
                 L"ApplicationLook", RRF_RT_REG_DWORD, nullptr, &value, &cb);
    return value;
}
}

TEST(DolkEndToEnd, RecordsReachTheConsoleAndTheDailyLogByTheRules)
{
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());

    ASSERT_TRUE(SendLogRecord(3, 6, "hello\n"));
    ASSERT_TRUE(SendRawMessage(std::string(35, 'x')));                // too short: dropped
    ASSERT_TRUE(SendLogRecord(3, 0, ""));                             // accepted, adds nothing
    ASSERT_TRUE(SendLogRecord(7, 7, "type 7\n"));                     // logged, not shown
    ASSERT_TRUE(SendLogRecord(4, 1, "e"));                            // logged, not shown
    ASSERT_TRUE(SendLogRecord(3, 5, "abcdefgh"));                     // first five letters
    ASSERT_TRUE(SendLogRecord(3, 100, "xyz\n"));                      // up to the zero
    ASSERT_TRUE(SendLogRecord(3, 2012, std::string(2012, 'L')));      // 2048 bytes: dropped
    // Six characters, so 12 bytes of UTF-16, sent with a length of 0: the expected text shows them
    // in full all the same.
    std::wstring wide = L"wide\r\n";
    ASSERT_TRUE(SendLogRecord(2, 0, std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)));
    ASSERT_TRUE(SendLogRecord(3, 2011, std::string(2010, 'M') + "\n")); // 2047 bytes: accepted
    ASSERT_TRUE(SendLogRecord(3, 5, "end\r\n"));

    // The records are sent without waits between them, so the last one's text marks the point
    // where the earlier ones have been dealt with and both texts can be compared whole.
    ASSERT_TRUE(WaitUntil([&] { return ConsoleEndsWith(dolk, L"end\r\n"); }, 10000)) << "console never showed the last record";
    // A lone \n comes out as \r\n, while the \r\n already in "wide" and "end" is not doubled.
    // "abcde" has no line end, so "xyz" follows it on the same line.
    std::wstring expectedConsole = L"hello\r\nabcdexyz\r\nwide\r\n" + std::wstring(2010, L'M') + L"\r\nend\r\n";
    EXPECT_EQ(expectedConsole, dolk.ConsoleText());

    // Types 7 and 4 are here as well; the "e" has no line end, so "e", "abcde" and "xyz" make up
    // one line.
    std::string expectedLog = "hello\r\ntype 7\r\neabcdexyz\r\nwide\r\n" + std::string(2010, 'M') + "\r\nend\r\n";
    EXPECT_EQ(expectedLog, dolk.ReadLog());
    EXPECT_TRUE(dolk.Close());
}

TEST(DolkEndToEnd, AboutBoxShowsTheVersion)
{
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    // Each of the three commands must open the same box.
    for (UINT command : { 32773u, 126u, 57664u })
    {
        // Posted: the command opens a modal box.
        PostMessageW(dolk.MainWindow(), WM_COMMAND, command, 0);
        HWND hAbout = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (hAbout = FindProcessWindow(dolk.ProcessId(), L"#32770", L"About DOLK")) != nullptr; }, 10000))
            << "command " << command;
        EXPECT_EQ(L"Dolk V2.14", WindowText(GetDlgItem(hAbout, 1000)));
        EXPECT_FALSE(IsWindowEnabled(dolk.MainWindow())) << "the owner is disabled while the box is open";
        PostMessageW(hAbout, WM_COMMAND, IDOK, 0);
        // The old box must be gone before the next command, or the search by caption could find it
        // again.
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(hAbout); }, 5000));
    }
    EXPECT_TRUE(dolk.Close());
}

TEST(DolkEndToEnd, LookIsStoredAndKeptAcrossRuns)
{
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        DWORD_PTR result = 0;
        // Sent rather than posted, so the command has been handled before the registry is read;
        // the timeout keeps a hung window from blocking the test.
        SendMessageTimeoutW(dolk.MainWindow(), WM_COMMAND, 217, 0, SMTO_ABORTIFHUNG, 10000, &result);
        EXPECT_EQ(217u, ReadLook());
        EXPECT_TRUE(dolk.Close());
    }
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        // Read before any command is sent to this second process, so 217 has come through the
        // restart.
        EXPECT_EQ(217u, ReadLook()) << "the stored look is applied and written back";
        DWORD_PTR result = 0;
        // A different look from the stored one, so the value read next can't be left over from the
        // first run.
        SendMessageTimeoutW(dolk.MainWindow(), WM_COMMAND, 214, 0, SMTO_ABORTIFHUNG, 10000, &result);
        EXPECT_EQ(214u, ReadLook());
        EXPECT_TRUE(dolk.Close());
    }
}

TEST(DolkEndToEnd, ClosingTheMainWindowEndsTheProcessAndThePipe)
{
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    ASSERT_TRUE(SendLogRecord(3, 3, "up\n"));
    ASSERT_TRUE(dolk.Close(5000));
    EXPECT_EQ(0u, dolk.ExitCode());
    // Opening a pipe by name fails when no server holds it, so an invalid handle shows that the
    // pipe ended with the process.
    HANDLE h = CreateFileW(L"\\\\.\\pipe\\Default Log Window", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
}

TEST(DolkEndToEnd, TypedKeysAreNotShownInTheConsole)
{
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    ASSERT_TRUE(SendLogRecord(3, 4, "abc\n"));
    // The whole text is compared, so one extra character from the keys below would make the second
    // wait run out.
    ASSERT_TRUE(WaitUntil([&] { return dolk.ConsoleText() == L"abc\r\n"; }, 5000));
    for (wchar_t ch : std::wstring(L"AT\r"))
        PostMessageW(dolk.Console(), WM_CHAR, ch, 1);
    ASSERT_TRUE(SendLogRecord(3, 4, "def\n"));
    ASSERT_TRUE(WaitUntil([&] { return dolk.ConsoleText() == L"abc\r\ndef\r\n"; }, 5000)) << "typed keys leaked into the console";
    EXPECT_TRUE(dolk.Close());
}

TEST(DolkEndToEnd, SecondStartBringsTheFirstForwardAndEndsWithoutAWindow)
{
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    HWND hMain = dolk.MainWindow();

    PostMessageW(hMain, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(hMain) != FALSE; }, 5000));
    // STILL_ACTIVE is what Windows reports as the exit code of a process that hasn't ended.
    EXPECT_NE(static_cast<DWORD>(STILL_ACTIVE), dolk.RunAnotherInstance()) << "the second start must end by itself";
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(hMain) && GetForegroundWindow() == hMain; }, 5000))
        << "the first window is restored and in front";

    // With the About box open, the box is what comes to the front.
    PostMessageW(hMain, WM_COMMAND, 32773, 0);
    HWND hAbout = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (hAbout = FindProcessWindow(dolk.ProcessId(), L"#32770", L"About DOLK")) != nullptr; }, 10000));
    // Takes the foreground off the box first, so that its return to the front can be put down to
    // the second start.
    SetForegroundWindow(GetDesktopWindow());
    EXPECT_NE(static_cast<DWORD>(STILL_ACTIVE), dolk.RunAnotherInstance());
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == hAbout; }, 5000));
    PostMessageW(hAbout, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(hAbout); }, 5000));
    EXPECT_TRUE(dolk.Close());

    // Once the first process has ended, the next start is a first instance again.
    DolkProcess next;
    EXPECT_TRUE(next.Start());
    EXPECT_TRUE(next.Close());
}

namespace
{
// A window whose text changes right after it has said how long it is, as a view's thread may
// change a line between a reader's WM_GETTEXTLENGTH and its WM_GETTEXT.
std::wstring g_strShown, g_strNext;

// Only the first length asked for is out of date: from then on both strings are equal, so a reader
// that asks again gets matching answers.
LRESULT CALLBACK GrowingTextProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_GETTEXTLENGTH)
    {
        const LRESULT n = static_cast<LRESULT>(g_strShown.size());
        g_strShown = g_strNext;
        return n;
    }
    if (uMsg == WM_GETTEXT)
    {
        // wParam counts the terminating zero too, so a size of 0 leaves no room even for that, and
        // wParam - 1 below would wrap.
        if (wParam == 0)
            return 0;
        const size_t n = std::min<size_t>(g_strShown.size(), wParam - 1);
        wmemcpy(reinterpret_cast<wchar_t*>(lParam), g_strShown.data(), n);
        reinterpret_cast<wchar_t*>(lParam)[n] = L'\0';
        return static_cast<LRESULT>(n);
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
}

TEST(E2ESupport, AWindowTextThatChangesWhileItIsReadComesWhole)
{
    HWND hWnd = dolktest::CreateTestWindow(L"DolkGrowingText", GrowingTextProc);
    ASSERT_NE(nullptr, hWnd);
    // One short text of 27 characters and one of 301, whose final "y" shows whether the tail was
    // lost.
    const std::wstring cases[] = { L"Filtering 1,048,576 rows...", std::wstring(300, L'x') + L"y" };
    for (const std::wstring& text : cases)
    {
        // Emptied so that the first length reported is 0 while the text then read is the full one;
        // a reader that trusted the 0 would return nothing.
        g_strShown.clear();
        g_strNext = text;
        EXPECT_EQ(text, WindowText(hWnd));
    }
    DestroyWindow(hWnd);
}
