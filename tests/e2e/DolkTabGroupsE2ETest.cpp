// The MDI tab groups of the real dolk.exe, driven with synthetic mouse and key input as a user
// would: a view's tab dragged out of its strip makes a new group, the groups come back after a
// restart, the tab menu moves the view back, and the tab's close button closes the view.
#include "DolkProcess.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace
{
const wchar_t GROUPS_KEY[] = L"Software\\Local AppWizard-Generated Applications\\DOLK\\Workspace\\MDITabGroups";

struct Tab
{
    std::wstring strText;
    RECT rc;   // screen coordinates
};

struct Strip
{
    HWND hWnd;
    RECT rc;   // screen coordinates
    std::vector<Tab> tabs;
};

BOOL CALLBACK CollectStrip(HWND hWnd, LPARAM lp)
{
    if (IsWindowVisible(hWnd) && WindowText(hWnd) == L"MDI Tabs")
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hWnd);
    return TRUE;
}

// The strip's tabs, read through a buffer in dolk's own memory: the strip writes its answers
// to TCM_GETITEMRECT and TCM_GETITEMW where the pointer says, in its own process.
std::vector<Tab> ReadTabs(HANDLE hProcess, HWND hStrip)
{
    std::vector<Tab> tabs;
    const SIZE_T cb = 4096;
    BYTE* pRemote = static_cast<BYTE*>(VirtualAllocEx(hProcess, nullptr, cb, MEM_COMMIT, PAGE_READWRITE));
    if (!pRemote)
        return tabs;
    const int n = static_cast<int>(SendMessageW(hStrip, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
    {
        Tab tab = {};
        if (!SendMessageW(hStrip, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(pRemote)))
            continue;
        ReadProcessMemory(hProcess, pRemote, &tab.rc, sizeof(tab.rc), nullptr);
        MapWindowPoints(hStrip, nullptr, reinterpret_cast<POINT*>(&tab.rc), 2);
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = reinterpret_cast<LPWSTR>(pRemote + 256);
        item.cchTextMax = 256;
        WriteProcessMemory(hProcess, pRemote, &item, sizeof(item), nullptr);
        SendMessageW(hStrip, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(pRemote));
        wchar_t sz[256] = {};
        ReadProcessMemory(hProcess, pRemote + 256, sz, sizeof(sz) - sizeof(wchar_t), nullptr);
        tab.strText = sz;
        tabs.push_back(tab);
    }
    VirtualFreeEx(hProcess, pRemote, 0, MEM_RELEASE);
    return tabs;
}

// The visible strips, in the order of their groups.
std::vector<Strip> ReadStrips(const DolkProcess& dolk)
{
    std::vector<HWND> handles;
    EnumChildWindows(dolk.MainWindow(), CollectStrip, reinterpret_cast<LPARAM>(&handles));
    std::sort(handles.begin(), handles.end(), [](HWND a, HWND b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
    std::vector<Strip> strips;
    for (HWND h : handles)
    {
        Strip s = { h, {}, ReadTabs(dolk.ProcessHandle(), h) };
        GetWindowRect(h, &s.rc);
        strips.push_back(s);
    }
    return strips;
}

const Tab* FindTab(const Strip& strip, const std::wstring& strText)
{
    for (const Tab& tab : strip.tabs)
        if (tab.strText == strText)
            return &tab;
    return nullptr;
}

std::wstring Texts(const Strip& strip)
{
    std::wstring s;
    for (const Tab& tab : strip.tabs)
        s += (s.empty() ? L"" : L",") + tab.strText;
    return s;
}

void MouseTo(int x, int y, DWORD dwFlags = 0)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | dwFlags;
    SendInput(1, &in, sizeof(in));
    Sleep(30);
}

// Presses on the point, moves there in steps (as a hand does, so each move is seen) and releases.
void Drag(POINT from, POINT to)
{
    MouseTo(from.x, from.y);
    MouseTo(from.x, from.y, MOUSEEVENTF_LEFTDOWN);
    for (int i = 1; i <= 8; ++i)
        MouseTo(from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8);
    MouseTo(to.x, to.y, MOUSEEVENTF_LEFTUP);
}

void Click(POINT pt, DWORD dwDown = MOUSEEVENTF_LEFTDOWN, DWORD dwUp = MOUSEEVENTF_LEFTUP)
{
    MouseTo(pt.x, pt.y);
    MouseTo(pt.x, pt.y, dwDown);
    MouseTo(pt.x, pt.y, dwUp);
}

void Key(WORD vk)
{
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
    Sleep(30);
}

// Picks item iItem (0-based, separators not counted) of the popup menu dolk shows now.
bool ChooseMenuItem(const DolkProcess& dolk, int iItem)
{
    if (!WaitUntil([&] { return FindProcessWindow(dolk.ProcessId(), L"#32768", nullptr) != nullptr; }, 5000))
        return false;
    for (int i = 0; i <= iItem; ++i)
        Key(VK_DOWN);
    Key(VK_RETURN);
    return WaitUntil([&] { return FindProcessWindow(dolk.ProcessId(), L"#32768", nullptr) == nullptr; }, 5000);
}

POINT Centre(const RECT& rc)
{
    return { (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 };
}

bool StripsAre(const DolkProcess& dolk, const std::vector<std::wstring>& expected, std::vector<Strip>* pStrips)
{
    *pStrips = ReadStrips(dolk);
    if (pStrips->size() != expected.size())
        return false;
    for (size_t i = 0; i < expected.size(); ++i)
        if (Texts((*pStrips)[i]) != expected[i])
            return false;
    return true;
}

// A drag of the tab from its strip down into the documents, ending in the group menu's item.
bool DragTabOut(const DolkProcess& dolk, const Tab& tab, int iItem)
{
    SetForegroundWindow(dolk.MainWindow());
    POINT from = Centre(tab.rc);
    Drag(from, { from.x + 40, from.y + 150 });
    return ChooseMenuItem(dolk, iItem);
}

class TabGroupsE2E : public ::testing::Test
{
protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, GROUPS_KEY); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, GROUPS_KEY); }
};
}

TEST_F(TabGroupsE2E, ADraggedTabMakesAGroupThatSurvivesARestartAndGoesBack)
{
    std::vector<Strip> strips;
    std::wstring strMoved;
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        // One strip with every sample view's tab (at least two), read once it has settled.
        ASSERT_TRUE(WaitUntil([&] {
            strips = ReadStrips(dolk);
            if (strips.size() != 1 || strips[0].tabs.size() < 2)
                return false;
            Sleep(200);
            std::vector<Strip> again = ReadStrips(dolk);
            return again.size() == 1 && Texts(again[0]) == Texts(strips[0]);
        }, 10000));
        strMoved = strips[0].tabs[1].strText;
        std::wstring strFirst;
        for (size_t i = 0; i < strips[0].tabs.size(); ++i)
            if (i != 1)
                strFirst += (strFirst.empty() ? L"" : L",") + strips[0].tabs[i].strText;

        // "New Vertical Tab Group" is the second item of the menu after the drop.
        ASSERT_TRUE(DragTabOut(dolk, strips[0].tabs[1], 1));
        ASSERT_TRUE(WaitUntil([&] { return StripsAre(dolk, { strFirst, strMoved }, &strips); }, 5000))
            << strips.size() << " strips";
        // Side by side, the new one on the right, both along the top.
        EXPECT_EQ(strips[0].rc.top, strips[1].rc.top);
        EXPECT_LT(strips[0].rc.right, strips[1].rc.left);
        ASSERT_TRUE(dolk.Close());
    }
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        std::wstring strFirst;
        ASSERT_TRUE(WaitUntil([&] {
            strips = ReadStrips(dolk);
            return strips.size() == 2 && strips[1].tabs.size() == 1 && strips[1].tabs[0].strText == strMoved;
        }, 10000)) << strips.size() << " strips after the restart";
        EXPECT_LT(strips[0].rc.right, strips[1].rc.left);
        strFirst = Texts(strips[0]);

        // The tab's own menu: "Move to Previous Tab Group" is its fourth item.
        SetForegroundWindow(dolk.MainWindow());
        Click(Centre(strips[1].tabs[0].rc), MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
        ASSERT_TRUE(ChooseMenuItem(dolk, 3));
        ASSERT_TRUE(WaitUntil([&] { return StripsAre(dolk, { strFirst + L"," + strMoved }, &strips); }, 5000))
            << strips.size() << " strips";

        // Now one above the other: "New Horizontal Tab Group", the first item.
        const Tab* pTab = FindTab(strips[0], strMoved);
        ASSERT_TRUE(pTab);
        ASSERT_TRUE(DragTabOut(dolk, *pTab, 0));
        ASSERT_TRUE(WaitUntil([&] { return StripsAre(dolk, { strFirst, strMoved }, &strips); }, 5000));
        EXPECT_EQ(strips[0].rc.left, strips[1].rc.left);
        EXPECT_LT(strips[0].rc.bottom, strips[1].rc.top);

        // The close button on the lone tab of the lower group closes the view, and the group goes.
        const RECT& rt = strips[1].tabs[0].rc;
        Click({ rt.right - 11, (rt.top + rt.bottom) / 2 });
        ASSERT_TRUE(WaitUntil([&] { return StripsAre(dolk, { strFirst }, &strips); }, 5000))
            << strips.size() << " strips";
        ASSERT_TRUE(dolk.Close());
    }
    // What was left, one group, is what the next start finds.
    DWORD dwCount = 0, cb = sizeof(dwCount);
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, GROUPS_KEY, L"Count", RRF_RT_REG_DWORD, nullptr, &dwCount, &cb));
    EXPECT_EQ(1u, dwCount);
}
