// The MDI tab groups of the real dolk.exe, driven with synthetic mouse and key input as a user
// would: a view's tab dragged out of its strip makes a new group, the groups come back after a
// restart, the tab menu moves the view back, and the tab's close button closes the view; Esc
// cancels a tab's drag, and each group's front tab comes back after a restart.
#include "DolkProcess.h"
#include "E2EInput.h"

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

void ClickAt(POINT pt, DWORD dwDown = MOUSEEVENTF_LEFTDOWN, DWORD dwUp = MOUSEEVENTF_LEFTUP)
{
    MoveTo(pt);
    SendMouse(dwDown);
    SendMouse(dwUp);
}

// Picks item iItem (0-based, separators not counted) of the popup menu dolk shows now.
bool ChooseMenuItem(const DolkProcess& dolk, int iItem)
{
    if (!WaitUntil([&] { return FindProcessWindow(dolk.ProcessId(), L"#32768", nullptr) != nullptr; }, 5000))
        return false;
    for (int i = 0; i <= iItem; ++i)
        PressKeys({ VK_DOWN });
    PressKeys({ VK_RETURN });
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

// One strip with every sample view's tab (at least nMin), read once it has settled.
bool WaitForOneStrip(const DolkProcess& dolk, size_t nMin, std::vector<Strip>* pStrips)
{
    // Settled: two reads 200 ms apart show the same tabs.
    std::wstring strLast;
    return WaitUntil([&] {
        *pStrips = ReadStrips(dolk);
        if (pStrips->size() != 1 || (*pStrips)[0].tabs.size() < nMin)
        {
            strLast.clear();
            return false;
        }
        std::wstring strNow = Texts((*pStrips)[0]);
        bool bSame = strNow == strLast;
        strLast = strNow;
        return bSame;
    }, 10000, 200);
}

std::vector<std::wstring> AllTexts(const std::vector<Strip>& strips)
{
    std::vector<std::wstring> texts;
    for (const Strip& s : strips)
        texts.push_back(Texts(s));
    return texts;
}

// The tab each strip shows in front, as the strip answers TCM_GETCURSEL.
std::vector<int> Fronts(const std::vector<Strip>& strips)
{
    std::vector<int> fronts;
    for (const Strip& s : strips)
        fronts.push_back(static_cast<int>(SendMessageW(s.hWnd, TCM_GETCURSEL, 0, 0)));
    return fronts;
}

GUITHREADINFO GuiThreadInfo(const DolkProcess& dolk)
{
    GUITHREADINFO gti = {};
    gti.cbSize = sizeof(gti);
    GetGUIThreadInfo(GetWindowThreadProcessId(dolk.MainWindow(), nullptr), &gti);
    return gti;
}

// The MDI child that has the keyboard.
HWND ActiveView(const DolkProcess& dolk)
{
    HWND hClient = FindWindowExW(dolk.MainWindow(), nullptr, L"MDIClient", nullptr);
    return reinterpret_cast<HWND>(SendMessageW(hClient, WM_MDIGETACTIVE, 0, 0));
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
        ASSERT_TRUE(WaitForOneStrip(dolk, 2, &strips));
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
        ClickAt(Centre(strips[1].tabs[0].rc), MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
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
        ClickAt({ rt.right - 11, (rt.top + rt.bottom) / 2 });
        ASSERT_TRUE(WaitUntil([&] { return StripsAre(dolk, { strFirst }, &strips); }, 5000))
            << strips.size() << " strips";
        ASSERT_TRUE(dolk.Close());
    }
    // What was left, one group, is what the next start finds.
    DWORD dwCount = 0, cb = sizeof(dwCount);
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, GROUPS_KEY, L"Count", RRF_RT_REG_DWORD, nullptr, &dwCount, &cb));
    EXPECT_EQ(1u, dwCount);
}

TEST_F(TabGroupsE2E, EscCancelsATabDragAndLeavesEveryGroupAsItWas)
{
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    std::vector<Strip> strips;
    ASSERT_TRUE(WaitForOneStrip(dolk, 3, &strips));
    // Two groups side by side, so that a drag can also end on the other group's strip.
    ASSERT_TRUE(DragTabOut(dolk, strips[0].tabs[1], 1));
    ASSERT_TRUE(WaitUntil([&] { strips = ReadStrips(dolk); return strips.size() == 2; }, 5000));
    const std::vector<std::wstring> before = AllTexts(strips);
    const HWND hFrom = strips[0].hWnd;
    const Tab dragged = strips[0].tabs[0];
    const POINT from = Centre(dragged.rc);

    const struct
    {
        const char* szWhere;
        POINT to;
    } cases[] = {
        { "into the documents, where a drop offers the group menu", { from.x + 40, from.y + 150 } },
        { "onto the other group's strip, where a drop moves the tab", Centre(strips[1].rc) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szWhere);
        SetForegroundWindow(dolk.MainWindow());
        MoveTo(from);
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        for (int i = 1; i <= 6; ++i)
            MoveTo({ from.x + (c.to.x - from.x) * i / 6, from.y + (c.to.y - from.y) * i / 6 });
        EXPECT_TRUE(WaitUntil([&] { return GuiThreadInfo(dolk).hwndCapture == hFrom; }, 2000)) << "the strip holds the mouse";
        PressKeys({ VK_ESCAPE });
        // The capture and the focus the drag took are given back while the button is still down.
        EXPECT_TRUE(WaitUntil([&] { return GuiThreadInfo(dolk).hwndCapture == nullptr; }, 2000));
        EXPECT_NE(hFrom, GuiThreadInfo(dolk).hwndFocus);
        SendMouse(MOUSEEVENTF_LEFTUP);
        // No menu may come for half a second after the button goes up.
        HWND hMenu = nullptr;
        WaitUntil([&] { return (hMenu = FindProcessWindow(dolk.ProcessId(), L"#32768", nullptr)) != nullptr; }, 500);
        EXPECT_EQ(nullptr, hMenu) << "a menu after the cancelled drag";
        if (hMenu)
            PressKeys({ VK_ESCAPE });
        EXPECT_TRUE(StripsAre(dolk, before, &strips)) << strips.size() << " strips";
    }

    // The same drag without Esc moves the tab: the cancelled drags ended where a drop acts.
    SetForegroundWindow(dolk.MainWindow());
    Drag(from, Centre(strips[1].rc));
    std::wstring strRest;
    for (const Tab& tab : strips[0].tabs)
        if (tab.strText != dragged.strText)
            strRest += (strRest.empty() ? L"" : L",") + tab.strText;
    EXPECT_TRUE(WaitUntil([&] { return StripsAre(dolk, { strRest, before[1] + L"," + dragged.strText }, &strips); }, 5000))
        << strips.size() << " strips";
    ASSERT_TRUE(dolk.Close());
}

TEST_F(TabGroupsE2E, EachGroupsFrontTabSurvivesARestart)
{
    std::vector<Strip> strips;
    std::vector<std::wstring> layout;
    std::wstring strStart;
    int iStartTab = -1;
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        ASSERT_TRUE(WaitForOneStrip(dolk, 4, &strips));
        // The view the start brings forward; two others go to a second group.
        strStart = WindowText(ActiveView(dolk));
        std::vector<Tab> others;
        for (const Tab& tab : strips[0].tabs)
            if (tab.strText != strStart)
                others.push_back(tab);
        ASSERT_GE(others.size(), 3u) << "the start view is one of the tabs";
        const Tab second = others[0], third = others[1];
        ASSERT_TRUE(DragTabOut(dolk, second, 1));
        ASSERT_TRUE(WaitUntil([&] { strips = ReadStrips(dolk); return strips.size() == 2; }, 5000));
        const Tab* pThird = FindTab(strips[0], third.strText);
        ASSERT_TRUE(pThird);
        SetForegroundWindow(dolk.MainWindow());
        Drag(Centre(pThird->rc), Centre(strips[1].rc));
        ASSERT_TRUE(WaitUntil([&] {
            strips = ReadStrips(dolk);
            return strips.size() == 2 && Texts(strips[1]) == second.strText + L"," + third.strText;
        }, 5000)) << strips.size() << " strips";
        // In front: the second group's first tab (not the last that joined it), and in the
        // start view's group another view.
        ClickAt(Centre(strips[1].tabs[0].rc));
        ASSERT_TRUE(WaitUntil([&] { return Fronts(strips)[1] == 0; }, 5000));
        const Tab* pOther = FindTab(strips[0], others.back().strText);
        ASSERT_TRUE(pOther);
        ClickAt(Centre(pOther->rc));
        ASSERT_TRUE(WaitUntil([&] { return Fronts(strips)[1] == 0 && WindowText(ActiveView(dolk)) == pOther->strText; }, 5000));
        layout = AllTexts(strips);
        for (size_t i = 0; i < strips[0].tabs.size(); ++i)
            if (strips[0].tabs[i].strText == strStart)
                iStartTab = static_cast<int>(i);
        ASSERT_TRUE(dolk.Close());
    }
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        ASSERT_TRUE(WaitUntil([&] { return StripsAre(dolk, layout, &strips); }, 10000)) << strips.size() << " strips";
        // The second group shows the tab it was left with; the start view's group shows the
        // start view, which has the keyboard, as after every start.
        const std::vector<int> expected = { iStartTab, 0 };
        EXPECT_TRUE(WaitUntil([&] { return Fronts(strips) == expected; }, 5000))
            << Fronts(strips)[0] << "," << Fronts(strips)[1];
        EXPECT_EQ(strStart, WindowText(ActiveView(dolk)));
        ASSERT_TRUE(dolk.Close());
    }
    // A layout stored without front tabs, as earlier builds stored it: the group the restore
    // builds shows the last view that joined it.
    for (const wchar_t* szValue : { L"Front-0", L"Front-1" })
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyValueW(HKEY_CURRENT_USER, GROUPS_KEY, szValue));
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        ASSERT_TRUE(WaitUntil([&] { return StripsAre(dolk, layout, &strips); }, 10000)) << strips.size() << " strips";
        EXPECT_TRUE(WaitUntil([&] { return Fronts(strips)[1] == 1; }, 5000)) << Fronts(strips)[1];
        ASSERT_TRUE(dolk.Close());
    }
}
