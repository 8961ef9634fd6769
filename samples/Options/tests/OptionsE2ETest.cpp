// The Options view in the real dolk.exe: a look chosen there is applied (the menu bar is
// drawn in the new look's colour), stored as "ApplicationLook", shown checked, and in
// force at the next start.
#include "DolkProcess.h"
#include "COptionsView.h"

#include <gtest/gtest.h>

namespace {

const wchar_t SETTINGS_KEY[] = L"Software\\Local AppWizard-Generated Applications\\DOLK";

DWORD ReadLook()
{
    DWORD value = 0, cb = sizeof(value);
    RegGetValueW(HKEY_CURRENT_USER, SETTINGS_KEY, L"ApplicationLook", RRF_RT_REG_DWORD, nullptr, &value, &cb);
    return value;
}

void WriteLook(DWORD value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY, L"ApplicationLook", REG_DWORD, &value, sizeof(value));
}

HWND OptionsView(const DolkProcess& dolk)
{
    HWND h = nullptr;
    WaitUntil([&] {
        return (h = FindViewByItems(dolk.MainWindow(), COptionsView::IDC_LOOK_FIRST, COptionsView::IDC_LOOK_LAST)) != nullptr;
    }, 10000);
    return h;
}

// The colour of the menu bar's empty right part, read from the screen.
COLORREF MenuBarColour(HWND hMain)
{
    RECT rc;
    GetClientRect(hMain, &rc);
    POINT pt = { rc.right - 40, 8 };
    ClientToScreen(hMain, &pt);
    HDC hdc = GetDC(nullptr);
    COLORREF c = GetPixel(hdc, pt.x, pt.y);
    ReleaseDC(nullptr, hdc);
    return c;
}

// The menu bar's colour once what is pending is painted and shown. RDW_UPDATENOW sends
// WM_PAINT to the frame and its bars and returns when they have handled it; the display shows
// a window's surface a moment after that, so the colour must read the same three times running.
COLORREF SettledMenuBarColour(HWND hMain)
{
    RedrawWindow(hMain, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    COLORREF c = MenuBarColour(hMain);
    int nSame = 0;
    WaitUntil([&] {
        const COLORREF now = MenuBarColour(hMain);
        nSame = now == c ? nSame + 1 : 0;
        c = now;
        return nSame >= 2;
    }, 5000, 50);
    return c;
}

bool Checked(HWND hView, UINT nCommand)
{
    return SendMessageW(GetDlgItem(hView, COptionsView::IDC_LOOK_FIRST + (nCommand - 210)), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int CountChecked(HWND hView)
{
    int n = 0;
    for (UINT id = 210; id <= 218; ++id)
        n += Checked(hView, id) ? 1 : 0;
    return n;
}

} // namespace

TEST(OptionsEndToEnd, AChosenLookIsAppliedStoredAndInForceAtTheNextStart)
{
    DWORD before = ReadLook();
    WriteLook(214);
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        HWND hView = OptionsView(dolk);
        ASSERT_NE(nullptr, hView);
        EXPECT_TRUE(WaitUntil([&] { return Checked(hView, 214) && CountChecked(hView) == 1; }, 5000));
        const COLORREF vs2005 = SettledMenuBarColour(dolk.MainWindow());

        // Office 2007, black: the click posts command 216 to the frame.
        PostMessageW(GetDlgItem(hView, COptionsView::IDC_LOOK_FIRST + 6), BM_CLICK, 0, 0);
        EXPECT_TRUE(WaitUntil([&] { return ReadLook() == 216; }, 5000)) << ReadLook();
        EXPECT_TRUE(WaitUntil([&] { return MenuBarColour(dolk.MainWindow()) != vs2005; }, 5000))
            << "the menu bar still has the colour " << std::hex << vs2005;
        EXPECT_TRUE(WaitUntil([&] { return Checked(hView, 216) && CountChecked(hView) == 1; }, 5000));

        // The command from elsewhere: the view follows the setting.
        PostMessageW(dolk.MainWindow(), WM_COMMAND, 211, 0);
        EXPECT_TRUE(WaitUntil([&] { return ReadLook() == 211 && Checked(hView, 211) && CountChecked(hView) == 1; }, 5000));
        PostMessageW(GetDlgItem(hView, COptionsView::IDC_LOOK_FIRST + 6), BM_CLICK, 0, 0);
        EXPECT_TRUE(WaitUntil([&] { return ReadLook() == 216; }, 5000)) << ReadLook();
        EXPECT_TRUE(dolk.Close());
    }
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        HWND hView = OptionsView(dolk);
        ASSERT_NE(nullptr, hView);
        EXPECT_TRUE(WaitUntil([&] { return Checked(hView, 216) && CountChecked(hView) == 1; }, 5000));
        EXPECT_EQ(216u, ReadLook());
        EXPECT_TRUE(dolk.Close());
    }
    WriteLook(before != 0 ? before : 214);
}

namespace {

// The console's font as it shows: the height of a row and the widths of a run of narrow and
// of wide letters, read from where the console draws its characters.
struct ConsoleMetrics
{
    int nRow = 0, cxNarrow = 0, cxWide = 0;
};

const wchar_t PROBE[] = L"iiiiiiiiii\r\nWWWWWWWWWW";

ConsoleMetrics Measure(const DolkProcess& dolk)
{
    ConsoleMetrics m;
    const std::wstring text = dolk.ConsoleText();
    const size_t i = text.rfind(PROBE);
    if (i == std::wstring::npos)
        return m;
    auto pos = [&](size_t n) {
        LRESULT r = SendMessageW(dolk.Console(), EM_POSFROMCHAR, n, 0);
        return POINT{ static_cast<short>(LOWORD(r)), static_cast<short>(HIWORD(r)) };
    };
    const POINT a = pos(i), b = pos(i + 9), c = pos(i + 12), d = pos(i + 21);
    m.nRow = c.y - a.y;
    m.cxNarrow = b.x - a.x;
    m.cxWide = d.x - c.x;
    return m;
}

std::wstring ReadFontFace()
{
    wchar_t face[64] = L"";
    DWORD cb = sizeof(face);
    RegGetValueW(HKEY_CURRENT_USER, SETTINGS_KEY, L"ConsoleFontFace", RRF_RT_REG_SZ, nullptr, face, &cb);
    return face;
}

DWORD ReadFontPoints()
{
    DWORD value = 0, cb = sizeof(value);
    RegGetValueW(HKEY_CURRENT_USER, SETTINGS_KEY, L"ConsoleFontPoints", RRF_RT_REG_DWORD, nullptr, &value, &cb);
    return value;
}

void Choose(HWND hView, UINT nID, LPCWSTR lpszText)
{
    HWND hCombo = GetDlgItem(hView, nID);
    SendMessageW(hCombo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(lpszText));
    SendMessageW(hView, WM_COMMAND, MAKEWPARAM(nID, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hCombo));
}

std::wstring ComboText(HWND hView, UINT nID)
{
    return WindowText(GetDlgItem(hView, nID));
}

} // namespace

// Nothing stored: the console's font of old (a proportional face: wide letters wider than
// narrow ones). A monospaced face and a larger size chosen in the view apply at once, are
// stored, and are in force at the next start.
TEST(OptionsEndToEnd, AChosenConsoleFontAppliesAtOnceAndAtTheNextStart)
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY, L"ConsoleFontFace");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY, L"ConsoleFontPoints");
    const std::string probe = "iiiiiiiiii\nWWWWWWWWWW\n";
    ConsoleMetrics before, chosen;
    std::wstring face;
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        HWND hView = OptionsView(dolk);
        ASSERT_NE(nullptr, hView);
        ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(probe.size()), probe));
        ASSERT_TRUE(WaitUntil([&] { before = Measure(dolk); return before.nRow > 0; }, 5000));
        EXPECT_GT(before.cxWide, before.cxNarrow * 2) << "the default face is proportional";
        EXPECT_EQ(L"Calibri", ComboText(hView, COptionsView::IDC_FONT_FACE));
        EXPECT_EQ(L"Default", ComboText(hView, COptionsView::IDC_FONT_SIZE));

        for (LPCWSTR candidate : { L"Courier New", L"Courier" })
            if (SendMessageW(GetDlgItem(hView, COptionsView::IDC_FONT_FACE), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(candidate)) != CB_ERR)
            {
                face = candidate;
                break;
            }
        ASSERT_FALSE(face.empty()) << "no Courier face is offered";
        Choose(hView, COptionsView::IDC_FONT_FACE, face.c_str());
        EXPECT_TRUE(WaitUntil([&] { ConsoleMetrics m = Measure(dolk); return m.cxWide == m.cxNarrow && m.cxNarrow > 0; }, 5000))
            << "not monospaced after the choice";
        Choose(hView, COptionsView::IDC_FONT_SIZE, L"20");
        EXPECT_TRUE(WaitUntil([&] { chosen = Measure(dolk); return chosen.nRow > before.nRow + 6; }, 5000))
            << "row " << chosen.nRow << " against " << before.nRow;
        EXPECT_EQ(face, ReadFontFace());
        EXPECT_EQ(20u, ReadFontPoints());
        EXPECT_TRUE(dolk.Close());
    }
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        HWND hView = OptionsView(dolk);
        ASSERT_NE(nullptr, hView);
        ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(probe.size()), probe));
        ConsoleMetrics m;
        ASSERT_TRUE(WaitUntil([&] { m = Measure(dolk); return m.nRow > 0; }, 5000));
        EXPECT_EQ(chosen.nRow, m.nRow);
        EXPECT_EQ(m.cxWide, m.cxNarrow);
        EXPECT_TRUE(WaitUntil([&] { return ComboText(hView, COptionsView::IDC_FONT_FACE) == face; }, 5000));
        EXPECT_EQ(L"20", ComboText(hView, COptionsView::IDC_FONT_SIZE));

        // Back to the default face and size: the console looks as it did at first.
        Choose(hView, COptionsView::IDC_FONT_FACE, L"Calibri");
        Choose(hView, COptionsView::IDC_FONT_SIZE, L"Default");
        EXPECT_TRUE(WaitUntil([&] {
            m = Measure(dolk);
            return m.nRow == before.nRow && m.cxNarrow == before.cxNarrow && m.cxWide == before.cxWide;
        }, 5000)) << m.nRow << " " << m.cxNarrow << " " << m.cxWide;
        EXPECT_TRUE(dolk.Close());
    }
    RegDeleteKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY, L"ConsoleFontFace");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY, L"ConsoleFontPoints");
}

namespace {

const wchar_t FORWARDING_KEY[] = L"Software\\YX\\DOLK\\Forwarding";
const wchar_t LOGS_KEY[] = L"Software\\YX\\DOLK\\Logs";

std::wstring ItemText(HWND hView, UINT nID)
{
    wchar_t sz[512] = {};
    SendMessageW(GetDlgItem(hView, nID), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(sz));
    return sz;
}

// The forwarder's state line, for failure messages (its text is ASCII).
std::string StateText(HWND hView)
{
    const std::wstring w = ItemText(hView, COptionsView::IDC_FWD_STATE);
    return std::string(w.begin(), w.end());
}

std::wstring RegText(const wchar_t* pszKey, const wchar_t* pszName)
{
    wchar_t sz[512] = {};
    DWORD cb = sizeof(sz);
    RegGetValueW(HKEY_CURRENT_USER, pszKey, pszName, RRF_RT_REG_SZ, nullptr, sz, &cb);
    return sz;
}

DWORD RegNumber(const wchar_t* pszKey, const wchar_t* pszName)
{
    DWORD value = 12345, cb = sizeof(value);
    RegGetValueW(HKEY_CURRENT_USER, pszKey, pszName, RRF_RT_REG_DWORD, nullptr, &value, &cb);
    return value;
}

} // namespace

TEST(OptionsEndToEnd, LogAndForwardingSettingsAreStoredAndTheForwardersStateIsShown)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, FORWARDING_KEY);
    RegDeleteTreeW(HKEY_CURRENT_USER, LOGS_KEY);
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    HWND hView = OptionsView(dolk);
    ASSERT_NE(nullptr, hView);
    ASSERT_TRUE(WaitUntil([&] { return GetDlgItem(hView, COptionsView::IDC_LOGS_APPLY) != nullptr; }, 10000));
    EXPECT_EQ(ItemText(hView, COptionsView::IDC_KEEP_DAYS), L"0");
    EXPECT_EQ(SendMessageW(GetDlgItem(hView, COptionsView::IDC_RECORD_LOG), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(GetDlgItem(hView, COptionsView::IDC_MONITOR_HISTORY), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(WaitUntil([&] { return ItemText(hView, COptionsView::IDC_FWD_STATE) == L"State: Forwarding is off"; }, 5000))
        << StateText(hView);

    auto set = [&](UINT nID, const wchar_t* pszText) {
        SendMessageW(GetDlgItem(hView, nID), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pszText));
    };
    // A number that is not one is refused in words and nothing is stored.
    set(COptionsView::IDC_KEEP_MB, L"ten");
    PostMessageW(GetDlgItem(hView, COptionsView::IDC_LOGS_APPLY), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return ItemText(hView, COptionsView::IDC_FWD_STATE).find(L"Not applied") == 0; }, 5000));
    EXPECT_EQ(RegNumber(LOGS_KEY, L"KeepMB"), 12345u);

    // Port 1 on the loopback refuses: the state says so once a record waits.
    set(COptionsView::IDC_KEEP_DAYS, L"30");
    set(COptionsView::IDC_KEEP_MB, L" 500 ");
    set(COptionsView::IDC_FWD_TARGET, L"tcp://127.0.0.1:1");
    set(COptionsView::IDC_FWD_SOURCES, L"pipe");
    SendMessageW(GetDlgItem(hView, COptionsView::IDC_MONITOR_HISTORY), BM_SETCHECK, BST_UNCHECKED, 0);
    PostMessageW(GetDlgItem(hView, COptionsView::IDC_LOGS_APPLY), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return RegText(FORWARDING_KEY, L"Target") == L"tcp://127.0.0.1:1"; }, 5000));
    EXPECT_EQ(RegNumber(LOGS_KEY, L"KeepDays"), 30u);
    EXPECT_EQ(RegNumber(LOGS_KEY, L"KeepMB"), 500u);
    EXPECT_EQ(RegNumber(LOGS_KEY, L"RecordLog"), 1u);
    EXPECT_EQ(RegNumber(LOGS_KEY, L"MonitorHistory"), 0u);
    EXPECT_EQ(RegText(FORWARDING_KEY, L"Sources"), L"pipe");
    const std::string text = "for the collector\n";
    ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(text.size()), text));
    EXPECT_TRUE(WaitUntil([&] {
        const std::wstring s = ItemText(hView, COptionsView::IDC_FWD_STATE);
        return s.find(L"Spooling 1 entry") != std::wstring::npos && s.find(L"refused") != std::wstring::npos;
    }, 15000)) << StateText(hView);
    EXPECT_TRUE(dolk.Close());
    RegDeleteTreeW(HKEY_CURRENT_USER, FORWARDING_KEY);
    RegDeleteTreeW(HKEY_CURRENT_USER, LOGS_KEY);
}
