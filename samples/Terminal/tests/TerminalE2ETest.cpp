// The Terminal view in the real dolk.exe, with COM35 (DOLK's port) and COM36 (the device's
// end) on one pty pair. The device's byte streams come from pyte_screens.py, which also
// gives the independent model's screen after each (python3-pyte, 80x24; xterm's behaviour
// where the two differ); the view's screen is read back as tools read it, by WM_GETTEXT.
// Keys are real keyboard input; the bytes they give are read at the device's end.
#include "CTerminalView.h"
#include "DolkProcess.h"
#include "E2EInput.h"
#include "E2EText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const wchar_t* const PROP_NAME = CTerminalView::PROP_NAME;
// The devices' ends: a read returns 5 ms after its last byte, or after 200 ms with none.
const COMMTIMEOUTS DEVICE_TIMEOUTS = { 5, 0, 200, 0, 2000 };

std::wstring Wide(const std::string& s)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::string Utf8(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::string Escaped(const std::string& s)
{
    std::string out;
    for (unsigned char c : s)
    {
        char buf[8];
        if (c < 0x20 || c >= 0x7F)
            snprintf(buf, sizeof(buf), "\\x%02x", c);
        else
            snprintf(buf, sizeof(buf), "%c", c);
        out += buf;
    }
    return out;
}

struct SCREEN_CASE
{
    std::string name, model, bytes, screen;
};

// The generator's file: "@case NAME", "@bytes HEX", "@model pyte|xterm", "@screen", rows, "@end".
std::vector<SCREEN_CASE> ReadCases(const std::wstring& path)
{
    std::vector<SCREEN_CASE> cases;
    std::string file = ReadFileBytes(path);
    SCREEN_CASE c;
    bool bScreen = false;
    for (const std::string& line : SplitLines(file))
    {
        if (line.rfind("@case ", 0) == 0)
            c = SCREEN_CASE{ line.substr(6), "", "", "" };
        else if (line.rfind("@bytes ", 0) == 0)
        {
            std::string hex = line.substr(7);
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                c.bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        else if (line.rfind("@model ", 0) == 0)
            c.model = line.substr(7);
        else if (line == "@screen")
            bScreen = true;
        else if (line == "@end")
        {
            if (c.screen.size() >= 2)
                c.screen.resize(c.screen.size() - 2);
            cases.push_back(c);
            bScreen = false;
        }
        else if (bScreen)
            c.screen += line + "\r\n";
    }
    return cases;
}

BOOL CALLBACK FindTerminal(HWND hWnd, LPARAM lp)
{
    if (GetPropW(hWnd, PROP_NAME) != nullptr)
    {
        *reinterpret_cast<HWND*>(lp) = hWnd;
        return FALSE;
    }
    return TRUE;
}

class TerminalRun
{
public:
    ~TerminalRun()
    {
        if (m_hDevice != INVALID_HANDLE_VALUE)
            CloseHandle(m_hDevice);
    }

    bool Start()
    {
        if (!m_dolk.Start())
            return false;
        if (!WaitUntil([&] {
                EnumChildWindows(m_dolk.MainWindow(), FindTerminal, reinterpret_cast<LPARAM>(&m_hView));
                return m_hView != nullptr;
            }, 10000))
            return false;
        m_hDevice = dolktest::OpenComPort(L"COM36", DEVICE_TIMEOUTS);
        if (m_hDevice == INVALID_HANDLE_VALUE)
            return false;
        // In front, so that the view has its real size and takes the keys.
        HWND hClient = FindWindowExW(m_dolk.MainWindow(), nullptr, L"MDIClient", nullptr);
        for (UINT id = 57685; id < 57685 + 10; ++id)
        {
            DWORD_PTR r = 0;
            SendMessageTimeoutW(m_dolk.MainWindow(), WM_COMMAND, id, 0, SMTO_ABORTIFHUNG, 5000, &r);
            m_hChild = reinterpret_cast<HWND>(SendMessageW(hClient, WM_MDIGETACTIVE, 0, 0));
            if (m_hChild != nullptr && IsChild(m_hChild, m_hView))
            {
                m_nViewId = id;
                return true;
            }
        }
        return false;
    }

    void Write(const std::string& s) { dolktest::WriteDevice(m_hDevice, s); }

    // What the device reads within ms, or once n bytes have come.
    std::string Read(size_t n, DWORD ms) { return dolktest::ReadDevice(m_hDevice, n, ms); }

    // Everything the terminal sent so far is read and dropped; the terminal has handled what
    // the device sent before (its status report is the proof).
    bool Sync()
    {
        Read(1 << 20, 300);
        Write("\x1b[5n");
        std::string got = Read(4, 10000);
        return got.size() >= 4 && got.substr(got.size() - 4) == "\x1b[0n";
    }

    std::wstring Screen() const { return WindowText(m_hView); }

    bool WaitScreen(const std::wstring& want, DWORD ms = 10000)
    {
        return WaitUntil([&] { return Screen() == want; }, ms);
    }

    // The size in cells, probed with a character sent to the bottom-right corner.
    bool Size(int& cols, int& rows)
    {
        static char marker = 'A';
        marker = marker == 'Z' ? 'A' : static_cast<char>(marker + 1);
        Write(std::string("\x1b" "c\x1b[999;999H") + marker);
        std::wstring s;
        if (!WaitUntil([&] { s = Screen(); return !s.empty() && s.back() == static_cast<wchar_t>(marker); }, 10000))
            return false;
        rows = 1;
        size_t lineStart = 0;
        for (size_t i = 0; i + 1 < s.size(); ++i)
            if (s[i] == L'\r' && s[i + 1] == L'\n')
            {
                ++rows;
                lineStart = i + 2;
            }
        cols = static_cast<int>(s.size() - lineStart);
        return true;
    }

    // Sizes the view's frame until the screen is exactly cols x rows.
    bool SizeTo(int wantCols, int wantRows)
    {
        HWND hClient = GetParent(m_hChild);
        SendMessageW(hClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hChild), 0);
        for (int i = 0; i < 8; ++i)
        {
            int cols = 0, rows = 0;
            if (!Size(cols, rows))
                return false;
            if (cols == wantCols && rows == wantRows)
            {
                RECT rc;
                GetClientRect(m_hView, &rc);
                m_cx = rc.right / cols;
                m_cy = rc.bottom / rows;
                return true;
            }
            RECT rcView, rcFrame;
            GetClientRect(m_hView, &rcView);
            GetWindowRect(m_hChild, &rcFrame);
            int cx = std::max(1, static_cast<int>(rcView.right / cols)), cy = std::max(1, static_cast<int>(rcView.bottom / rows));
            int dw = wantCols * cx + cx / 2 - rcView.right, dh = wantRows * cy + cy / 2 - rcView.bottom;
            SetWindowPos(m_hChild, nullptr, 0, 0, rcFrame.right - rcFrame.left + dw, rcFrame.bottom - rcFrame.top + dh,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return false;
    }

    // A real click in the view at a cell, as a user's hand gives it.
    void Click(int col, int row, int times = 1)
    {
        POINT pt = { col * m_cx + m_cx / 2, row * m_cy + m_cy / 2 };
        ClientToScreen(m_hView, &pt);
        MoveTo(pt);
        for (int i = 0; i < times; ++i)
        {
            SendMouse(MOUSEEVENTF_LEFTDOWN);
            SendMouse(MOUSEEVENTF_LEFTUP);
        }
        Sleep(100);
    }

    DolkProcess& Dolk() { return m_dolk; }
    HWND View() const { return m_hView; }
    HWND Child() const { return m_hChild; }
    UINT ViewId() const { return m_nViewId; }   // the view menu's command of the Terminal

private:
    DolkProcess m_dolk;
    HWND m_hView = nullptr, m_hChild = nullptr;
    HANDLE m_hDevice = INVALID_HANDLE_VALUE;
    int m_cx = 8, m_cy = 16;
    UINT m_nViewId = 0;
};

std::wstring ClipboardText()
{
    std::wstring s;
    if (!OpenClipboard(nullptr))
        return s;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT))
    {
        if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h)))
        {
            s = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return s;
}

void SetClipboardText(const std::wstring& s)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (s.size() + 1) * sizeof(wchar_t));
    wchar_t* p = static_cast<wchar_t*>(GlobalLock(h));
    memcpy(p, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(h);
    SetClipboardData(CF_UNICODETEXT, h);
    CloseClipboard();
}

class TerminalEndToEnd : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_run = new TerminalRun();
        s_bStarted = s_run->Start() && s_run->SizeTo(80, 24);
    }
    static void TearDownTestSuite()
    {
        s_run->Dolk().Close();
        delete s_run;
        s_run = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_bStarted) << "DOLK with its Terminal view at 80x24 on COM35"; }

    static TerminalRun* s_run;
    static bool s_bStarted;
};

TerminalRun* TerminalEndToEnd::s_run = nullptr;
bool TerminalEndToEnd::s_bStarted = false;

TEST_F(TerminalEndToEnd, ScreensMatchTheModel)
{
    wchar_t path[MAX_PATH] = L"";
    ASSERT_NE(0u, GetEnvironmentVariableW(L"DOLK_TERMINAL_CASES", path, MAX_PATH)) << "the generated cases";
    std::vector<SCREEN_CASE> cases = ReadCases(path);
    ASSERT_GE(cases.size(), 10u);
    for (const SCREEN_CASE& c : cases)
    {
        SCOPED_TRACE(c.name + " (expected screen from " + c.model + ")");
        s_run->Write("\x1b" "c" + c.bytes);
        std::wstring want = Wide(c.screen);
        if (!s_run->WaitScreen(want))
            ADD_FAILURE() << "the view shows:\n" << Utf8(s_run->Screen()) << "\nthe model:\n" << c.screen;
    }
}

TEST_F(TerminalEndToEnd, ReportsGoBackToTheDevice)
{
    struct { const char* ask; std::string reply; } cases[] = {
        { "\x1b" "c\x1b[5;17H\x1b[6n", "\x1b[5;17R" },
        { "\x1b[c", "\x1b[?62;22c" },
        { "\x1b[>c", "\x1b[>1;10;0c" },
        { "\x1b[5n", "\x1b[0n" },
    };
    ASSERT_TRUE(s_run->Sync());
    for (const auto& c : cases)
    {
        s_run->Write(c.ask);
        EXPECT_EQ(Escaped(c.reply), Escaped(s_run->Read(c.reply.size(), 5000))) << Escaped(c.ask);
    }
}

TEST_F(TerminalEndToEnd, OscTitleNamesTheView)
{
    s_run->Write("\x1b]2;build host\x07");
    EXPECT_TRUE(WaitUntil([&] { return WindowText(s_run->Child()).find(L"Terminal - build host") == 0; }, 10000))
        << Narrow(WindowText(s_run->Child()));
    s_run->Write("\x1b]0;\x07");
    EXPECT_TRUE(WaitUntil([&] { return WindowText(s_run->Child()) == L"Terminal"; }, 10000));
}

struct KEY_CASE
{
    const char* name;
    const char* modes;                // sent by the device first
    std::vector<WORD> keys;           // pressed in order, let go in reverse
    std::string bytes;                // what the device must read, exactly
};

TEST_F(TerminalEndToEnd, KeysGiveXtermBytes)
{
    SetForegroundWindow(s_run->Dolk().MainWindow());
    s_run->Write("\x1b" "c");
    s_run->Click(10, 10);
    const KEY_CASE cases[] = {
        { "Up", "", { VK_UP }, "\x1b[A" },
        { "UpApplication", "\x1b[?1h", { VK_UP }, "\x1bOA" },
        { "LeftApplication", "\x1b[?1h", { VK_LEFT }, "\x1bOD" },
        { "CtrlLeft", "\x1b[?1l", { VK_CONTROL, VK_LEFT }, "\x1b[1;5D" },
        { "ShiftRight", "", { VK_SHIFT, VK_RIGHT }, "\x1b[1;2C" },
        { "Home", "", { VK_HOME }, "\x1b[H" },
        { "EndApplication", "\x1b[?1h", { VK_END }, "\x1bOF" },
        { "PageUp", "\x1b[?1l", { VK_PRIOR }, "\x1b[5~" },
        { "Insert", "", { VK_INSERT }, "\x1b[2~" },
        { "Delete", "", { VK_DELETE }, "\x1b[3~" },
        { "F1", "", { VK_F1 }, "\x1bOP" },
        { "F5", "", { VK_F5 }, "\x1b[15~" },
        { "F10", "", { VK_F10 }, "\x1b[21~" },
        { "F12", "", { VK_F12 }, "\x1b[24~" },
        { "ShiftF3", "", { VK_SHIFT, VK_F3 }, "\x1b[1;2R" },
        { "Enter", "", { VK_RETURN }, "\r" },
        { "Backspace", "", { VK_BACK }, "\x7f" },
        { "Tab", "", { VK_TAB }, "\t" },
        { "ShiftTab", "", { VK_SHIFT, VK_TAB }, "\x1b[Z" },
        { "Escape", "", { VK_ESCAPE }, "\x1b" },
        { "Letter", "", { 'A' }, "a" },
        { "ShiftLetter", "", { VK_SHIFT, 'A' }, "A" },
        { "CtrlCReachesTheDevice", "", { VK_CONTROL, 'C' }, "\x03" },
        { "CtrlD", "", { VK_CONTROL, 'D' }, "\x04" },
        { "CtrlSpace", "", { VK_CONTROL, VK_SPACE }, std::string(1, '\0') },
        { "AltX", "", { VK_MENU, 'X' }, "\x1bx" },
        { "KeypadApplication", "\x1b=", { VK_NUMPAD5 }, "\x1bOu" },
        { "KeypadDigitInNumericMode", "\x1b>", { VK_NUMPAD7 }, "7" },
    };
    for (const KEY_CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_run->Write(c.modes);
        ASSERT_TRUE(s_run->Sync());
        for (WORD vk : c.keys)
            SendKey(vk, false);
        for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it)
            SendKey(*it, true);
        std::string got = s_run->Read(c.bytes.size(), 5000);
        got += s_run->Read(64, 300);   // nothing more may come
        EXPECT_EQ(Escaped(c.bytes), Escaped(got));
    }
    // A character from outside the keyboard layout, as an input method gives it.
    ASSERT_TRUE(s_run->Sync());
    PostMessageW(s_run->View(), WM_CHAR, 0xFC, 0);
    EXPECT_EQ("\\xc3\\xbc", Escaped(s_run->Read(2, 5000)));
}

TEST_F(TerminalEndToEnd, LocalEchoShowsWhatIsTypedAndSendsItAsBefore)
{
    SetForegroundWindow(s_run->Dolk().MainWindow());
    s_run->Write("\x1b" "c");
    ASSERT_TRUE(s_run->WaitScreen(L""));
    s_run->Click(3, 3);
    PostMessageW(s_run->View(), WM_COMMAND, CTerminalView::ID_LOCAL_ECHO, 0);
    ASSERT_TRUE(s_run->Sync());
    PressKeys({ 'H' });
    PressKeys({ 'I' });
    PressKeys({ VK_RETURN });
    PressKeys({ 'X' });
    EXPECT_EQ("hi\\x0dx", Escaped(s_run->Read(4, 5000) + s_run->Read(64, 300)));
    EXPECT_TRUE(s_run->WaitScreen(L"hi\r\nx")) << Utf8(s_run->Screen());
    // Off again (the choice is stored): typing shows nothing until the device echoes.
    PostMessageW(s_run->View(), WM_COMMAND, CTerminalView::ID_LOCAL_ECHO, 0);
    ASSERT_TRUE(s_run->Sync());
    PressKeys({ 'Y' });
    EXPECT_EQ("y", Escaped(s_run->Read(1, 5000)));
    ASSERT_TRUE(s_run->Sync());
    EXPECT_EQ(L"hi\r\nx", s_run->Screen());
}

TEST_F(TerminalEndToEnd, PasteAndCopy)
{
    SetForegroundWindow(s_run->Dolk().MainWindow());
    s_run->Write("\x1b" "c");
    s_run->Click(5, 5);
    // Bracketed: sent without asking, line breaks as Enter, and the text cannot close the
    // bracket itself.
    s_run->Write("\x1b[?2004h");
    ASSERT_TRUE(s_run->Sync());
    SetClipboardText(L"one\r\ntwo\x1b[201~three");
    PressKeys({ VK_CONTROL, VK_SHIFT, 'V' });
    std::string want = "\x1b[200~one\rtwothree\x1b[201~";
    EXPECT_EQ(Escaped(want), Escaped(s_run->Read(want.size(), 5000) + s_run->Read(64, 300)));

    // A word by double click, a line by triple click, copied with Ctrl+Shift+C; nothing goes
    // to the device.
    s_run->Write("\x1b" "c" "first line\r\nsecond row of text\r\n");
    ASSERT_TRUE(s_run->WaitScreen(L"first line\r\nsecond row of text"));
    ASSERT_TRUE(s_run->Sync());
    s_run->Click(9, 1, 2);
    PressKeys({ VK_CONTROL, VK_SHIFT, 'C' });
    EXPECT_TRUE(WaitUntil([] { return ClipboardText() == L"row"; }, 5000)) << Narrow(ClipboardText());
    Sleep(600);   // past the double-click time, so the next clicks start afresh
    s_run->Click(2, 0, 3);
    PressKeys({ VK_CONTROL, VK_SHIFT, 'C' });
    EXPECT_TRUE(WaitUntil([] { return ClipboardText() == L"first line"; }, 5000)) << Narrow(ClipboardText());
    EXPECT_EQ("", Escaped(s_run->Read(64, 300)));
}

// A second device: the view opens COM37 itself (COM38 is that device's end, on a pty pair of
// its own). It shows that device's bytes and none of the main one's, answers and types to
// it, and goes back to the main device on "main". A setting it cannot take changes nothing.
TEST_F(TerminalEndToEnd, OpensASecondDeviceOfItsOwnAndGoesBack)
{
    HANDLE hSecond = dolktest::OpenComPort(L"COM38", DEVICE_TIMEOUTS);
    ASSERT_NE(INVALID_HANDLE_VALUE, hSecond) << "COM38, the second pty pair's device end";
    auto writeSecond = [&](const std::string& b) { dolktest::WriteDevice(hSecond, b); };
    auto readSecond = [&](size_t n, DWORD ms) { return dolktest::ReadDevice(hSecond, n, ms); };
    // The view has handled what COM38 sent before when its status report comes back there.
    auto syncSecond = [&] {
        readSecond(1 << 20, 300);
        writeSecond("\x1b[5n");
        std::string got = readSecond(4, 5000);
        return got.size() >= 4 && got.substr(got.size() - 4) == "\x1b[0n";
    };
    auto choose = [&](const wchar_t* text) {
        PostMessageW(s_run->View(), WM_COMMAND, CTerminalView::ID_DEVICE, 0);
        HWND hBox = nullptr;
        EXPECT_TRUE(WaitUntil([&] {
            hBox = GetDlgItem(s_run->View(), CTerminalView::IDC_PORT_EDIT);
            return hBox != nullptr && IsWindowVisible(hBox);
        }, 5000)) << "no device box";
        SendMessageW(hBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        PostMessageW(hBox, WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(hBox); }, 5000)) << "the box stays: refused";
    };
    SetForegroundWindow(s_run->Dolk().MainWindow());
    s_run->Write("\x1b" "c");
    ASSERT_TRUE(s_run->Sync());

    // Refused in words: the box stays open, and the main device is still the view's.
    PostMessageW(s_run->View(), WM_COMMAND, CTerminalView::ID_DEVICE, 0);
    HWND hBox = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        hBox = GetDlgItem(s_run->View(), CTerminalView::IDC_PORT_EDIT);
        return hBox != nullptr && IsWindowVisible(hBox);
    }, 5000));
    SendMessageW(hBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"COM37 12 8N1"));
    PostMessageW(hBox, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(s_run->Sync()) << "a refused setting took the main device away";
    EXPECT_TRUE(IsWindowVisible(hBox));
    PostMessageW(hBox, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(hBox); }, 5000));

    choose(L"COM37 115200 8N1 none");
    ASSERT_TRUE(WaitUntil([&] { return syncSecond(); }, 10000)) << "COM37 does not answer";
    s_run->Write("from main\r\n");
    writeSecond("\x1b[32mfrom second\x1b[0m\r\n");
    ASSERT_TRUE(syncSecond());
    ASSERT_TRUE(syncSecond());
    EXPECT_TRUE(s_run->WaitScreen(L"from second")) << Utf8(s_run->Screen());
    EXPECT_EQ("", Escaped(s_run->Read(64, 300))) << "the main device got the status reports";

    // Keys go to the second device only.
    s_run->Click(3, 3);
    PressKeys({ 'Q' });
    EXPECT_EQ("q", Escaped(readSecond(1, 5000)));
    EXPECT_EQ("", Escaped(s_run->Read(64, 300)));

    choose(L"main");
    EXPECT_TRUE(s_run->Sync()) << "back on the main device, it does not answer";
    writeSecond("\x1b[5n");
    EXPECT_EQ("", Escaped(readSecond(64, 500))) << "COM37 is still read";
    CloseHandle(hSecond);
}

BOOL CALLBACK CountTerminals(HWND hWnd, LPARAM lp)
{
    if (GetPropW(hWnd, PROP_NAME) != nullptr)
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hWnd);
    return TRUE;
}

// The view menu's "Terminal" while a Terminal is in front opens a second one; while another
// view is in front it brings the Terminal forward. The second closes on its own.
TEST_F(TerminalEndToEnd, TheViewMenuOpensASecondTerminalFromTheFirst)
{
    HWND hMain = s_run->Dolk().MainWindow();
    auto terminals = [&] {
        std::vector<HWND> v;
        EnumChildWindows(hMain, CountTerminals, reinterpret_cast<LPARAM>(&v));
        return v;
    };
    HWND hClient = FindWindowExW(hMain, nullptr, L"MDIClient", nullptr);
    SendMessageW(hClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(s_run->Child()), 0);
    ASSERT_EQ(1u, terminals().size());
    DWORD_PTR r = 0;
    SendMessageTimeoutW(hMain, WM_COMMAND, s_run->ViewId(), 0, SMTO_ABORTIFHUNG, 10000, &r);
    std::vector<HWND> two;
    ASSERT_TRUE(WaitUntil([&] { two = terminals(); return two.size() == 2; }, 10000)) << terminals().size();
    HWND hSecond = two[0] == s_run->View() ? two[1] : two[0];
    HWND hSecondFrame = GetParent(hSecond);
    EXPECT_EQ(hSecondFrame, reinterpret_cast<HWND>(SendMessageW(hClient, WM_MDIGETACTIVE, 0, 0))) << "the new one is not in front";
    // Both follow the main device.
    s_run->Write("\x1b" "cboth\r\n");
    EXPECT_TRUE(WaitUntil([&] { return WindowText(hSecond) == L"both"; }, 10000)) << Utf8(WindowText(hSecond));
    EXPECT_TRUE(s_run->WaitScreen(L"both")) << Utf8(s_run->Screen());

    // With another view in front, the command brings the first Terminal forward, opening none.
    SendMessageW(hClient, WM_MDINEXT, 0, 0);
    HWND hOther = nullptr;
    for (int i = 0; i < 10; ++i)
    {
        hOther = reinterpret_cast<HWND>(SendMessageW(hClient, WM_MDIGETACTIVE, 0, 0));
        if (hOther != hSecondFrame && hOther != s_run->Child())
            break;
        SendMessageW(hClient, WM_MDINEXT, 0, 0);
    }
    ASSERT_TRUE(hOther != hSecondFrame && hOther != s_run->Child()) << "no other view to put in front";
    SendMessageTimeoutW(hMain, WM_COMMAND, s_run->ViewId(), 0, SMTO_ABORTIFHUNG, 10000, &r);
    EXPECT_EQ(2u, terminals().size());
    EXPECT_EQ(s_run->Child(), reinterpret_cast<HWND>(SendMessageW(hClient, WM_MDIGETACTIVE, 0, 0)));

    PostMessageW(hSecondFrame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return terminals().size() == 1; }, 10000));
    EXPECT_TRUE(s_run->Sync()) << "the first Terminal stopped answering";
}

} // namespace
