#include "fwpanesTestFrame.h"

namespace {

std::vector<std::pair<UINT, std::wstring>> Items(CMFCPopupMenu& popup)
{
    std::vector<std::pair<UINT, std::wstring>> v;
    for (int i = 0; i < popup.GetMenuItemCount(); ++i)
        v.emplace_back(popup.GetMenuItem(i)->m_nID, popup.GetMenuItem(i)->m_strText.str());
    return v;
}

typedef std::vector<std::pair<UINT, std::wstring>> ItemList;

} // namespace

TEST(MFCPopupMenu, CommandToIndexInsertItemRemoveAllItems)
{
    CMFCPopupMenu popup;
    popup.InsertItem(CMFCToolBarMenuButton(40000, nullptr, -1, L"ID_DYNAMIC_COMMANDS"));
    popup.InsertItem(CMFCToolBarMenuButton(32777, nullptr, -1, L"Exit"));
    popup.InsertItem(CMFCToolBarMenuButton(32777, nullptr, -1, L"Exit again"));
    CMFCPopupMenuBar* pBar = popup.GetMenuBar();
    const struct { UINT nID; int iFirst; int iExpected; } finds[] = {
        { 40000, 0, 0 }, { 32777, 0, 1 }, { 32777, 2, 2 }, { 32777, 3, -1 }, { 5, 0, -1 }, { 40000, 1, -1 },
    };
    for (const auto& f : finds)
        EXPECT_EQ(f.iExpected, pBar->CommandToIndex(f.nID, f.iFirst)) << f.nID << " from " << f.iFirst;

    popup.RemoveAllItems();
    EXPECT_EQ(0, popup.GetMenuItemCount());
    EXPECT_EQ(-1, pBar->CommandToIndex(40000));

    // Every insertion at the same position goes to the top: the view list reads in reverse.
    EXPECT_EQ(0, popup.InsertItem(CMFCToolBarMenuButton(32777, nullptr, -1, L"Exit"), 0));   // 0 == count
    const wchar_t* titles[] = { L"A", L"B", L"C" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, popup.InsertItem(CMFCToolBarMenuButton(57685 + i, nullptr, -1, titles[i]), 0));
    EXPECT_EQ((ItemList{ { 57687, L"C" }, { 57686, L"B" }, { 57685, L"A" }, { 32777, L"Exit" } }), Items(popup));

    // -1 and the count append; positions outside 0..count are refused and change nothing.
    CMFCToolBarMenuButton x(1, nullptr, -1, L"x");
    EXPECT_EQ(4, popup.InsertItem(x, -1));
    EXPECT_EQ(5, popup.InsertItem(x, 5));
    EXPECT_EQ(2, popup.InsertItem(x, 2));
    EXPECT_EQ(-1, popup.InsertItem(x, 8));
    EXPECT_EQ(-1, popup.InsertItem(x, -2));
    EXPECT_EQ(7, popup.GetMenuItemCount());

    // The popup holds copies: changing the source afterwards changes nothing inside.
    x.m_strText = L"changed";
    EXPECT_EQ(L"x", popup.GetMenuItem(2)->m_strText.str());
    // A separator is id 0.
    EXPECT_EQ(7, popup.InsertSeparator());
    EXPECT_TRUE(popup.GetMenuItem(7)->IsSeparator());
    EXPECT_EQ(0u, popup.GetMenuItem(7)->m_nID);
}

namespace {

// Inside a popup's modal loop, which reads the thread's posted keys whatever their window, a
// timer posts Up then Enter to hKeysTo a moment after the popup opens, picking its last item;
// a later one ends a loop that never got them. The later timer's id.
UINT_PTR PickTheLastItemSoon(HWND hKeysTo)
{
    static HWND s_hKeysTo;
    s_hKeysTo = hKeysTo;
    SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        PostMessageW(s_hKeysTo, WM_KEYDOWN, VK_UP, 0x00480001);
        PostMessageW(s_hKeysTo, WM_KEYUP, VK_UP, 0xC0480001);
        PostMessageW(s_hKeysTo, WM_KEYDOWN, VK_RETURN, 0x001C0001);
        PostMessageW(s_hKeysTo, WM_KEYUP, VK_RETURN, 0xC01C0001);
    });
    return SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR id, DWORD) { KillTimer(nullptr, id); EndMenu(); });
}

} // namespace

class MenuBarTest : public ShownFrameTest
{
protected:
    // Brings the frame in front with one title on its bar and the focus in its view, as a
    // user's keys would find it; the window with the focus, NULL if none took it.
    HWND FocusTheView()
    {
        frame->m_lstTitles = { L"A" };
        frame->SetForegroundWindow();
        frame->m_wndView.SetFocus();
        PumpFor(50);
        return GetFocus();
    }
};

TEST_F(MenuBarTest, TitlesAndPopupsPassThroughTheFrame)
{
    CMFCMenuBar& bar = frame->m_wndMenuBar;
    ASSERT_EQ(2, bar.GetPopupCount());
    EXPECT_EQ(L"ViewList", bar.GetPopupTitle(0).str());
    EXPECT_EQ(L"Help", bar.GetPopupTitle(1).str());
    EXPECT_EQ(nullptr, bar.BuildPopup(2));

    frame->m_lstTitles = { L"A", L"B", L"C" };
    CMFCPopupMenu* pPopup = bar.BuildPopup(0);
    ASSERT_NE(nullptr, pPopup);
    EXPECT_EQ(1, frame->m_nPopupShows);
    EXPECT_EQ((ItemList{ { 57687, L"C" }, { 57686, L"B" }, { 57685, L"A" }, { 32777, L"Exit" } }), Items(*pPopup));

    // Each opening starts again from the menu's own items: the placeholder is back.
    frame->m_lstTitles.clear();
    pPopup = bar.BuildPopup(0);
    EXPECT_EQ((std::vector<UINT>{ 0, 0 }), frame->m_lstPlaceholderSeen);
    EXPECT_EQ((ItemList{ { 32777, L"Exit" } }), Items(*pPopup));

    // Other popups pass through unchanged.
    pPopup = bar.BuildPopup(1);
    EXPECT_EQ((ItemList{ { 32773, L"About" } }), Items(*pPopup));
    EXPECT_EQ(-1, (int)frame->m_lstPlaceholderSeen.back());

    // While customising, the frame leaves the resource's items alone.
    CMFCToolBar::m_bCustomizeMode = TRUE;
    pPopup = bar.BuildPopup(0);
    CMFCToolBar::m_bCustomizeMode = FALSE;
    EXPECT_EQ((ItemList{ { 40000, L"ID_DYNAMIC_COMMANDS" }, { 32777, L"Exit" } }), Items(*pPopup));
}

TEST_F(MenuBarTest, PopupMenuHandleMirrorsTheItems)
{
    frame->m_lstTitles = { L"Com_Connection" };
    CMFCPopupMenu* pPopup = frame->m_wndMenuBar.BuildPopup(0);
    pPopup->InsertSeparator(1);
    HMENU hMenu = pPopup->CreateMenu(frame.p);
    ASSERT_TRUE(hMenu);
    ASSERT_EQ(3, GetMenuItemCount(hMenu));
    EXPECT_EQ(57685u, GetMenuItemID(hMenu, 0));
    EXPECT_TRUE(GetMenuState(hMenu, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(32777u, GetMenuItemID(hMenu, 2));
    WCHAR sz[64] = {};
    GetMenuStringW(hMenu, 0, sz, 64, MF_BYPOSITION);
    EXPECT_STREQ(L"Com_Connection", sz);
    // No update handler answers: the items stay enabled.
    EXPECT_FALSE(GetMenuState(hMenu, 0, MF_BYPOSITION) & MF_GRAYED);
    DestroyMenu(hMenu);
}

TEST_F(MenuBarTest, RightClickAsksTheFrameForItsContextMenu)
{
    frame->m_wndMenuBar.SendMessage(WM_CONTEXTMENU, (WPARAM)frame->m_wndMenuBar.GetSafeHwnd(), MAKELPARAM(100, 60));
    EXPECT_EQ(frame->m_wndMenuBar.GetSafeHwnd(), frame->m_hContextMenuFrom);
}

TEST_F(MenuBarTest, KeyboardModeMovesAndWraps)
{
    CMFCMenuBar& bar = frame->m_wndMenuBar;
    bar.EnterKeyboardMode();
    EXPECT_TRUE(bar.IsInKeyboardMode());
    EXPECT_EQ(0, bar.GetHighlighted());
    const struct { WPARAM vk; int iExpected; } keys[] = { { VK_RIGHT, 1 }, { VK_RIGHT, 0 }, { VK_LEFT, 1 }, { VK_LEFT, 0 } };
    for (const auto& k : keys) {
        EXPECT_TRUE(bar.HandleMenuKey(WM_KEYDOWN, k.vk));
        EXPECT_EQ(k.iExpected, bar.GetHighlighted());
    }
    EXPECT_TRUE(bar.HandleMenuKey(WM_KEYDOWN, VK_ESCAPE));
    EXPECT_FALSE(bar.IsInKeyboardMode());
    EXPECT_FALSE(bar.HandleMenuKey(WM_KEYDOWN, VK_RIGHT));
}

// The real path: F10 selects the bar, Enter opens "ViewList" as a real popup menu, Up then
// Enter picks its last item, and the command arrives at the frame.
TEST_F(MenuBarTest, F10EnterChoosesFromARealPopup)
{
    HWND hFocus = FocusTheView();
    ASSERT_TRUE(hFocus);
    // Posted as the keyboard would post them, so the menu bar's message hook sees them.
    PostMessageW(hFocus, WM_SYSKEYDOWN, VK_F10, 0x00440001);
    PostMessageW(hFocus, WM_SYSKEYUP, VK_F10, 0xC0440001);
    ASSERT_TRUE(dolktest::PumpUntil([&] { return frame->m_wndMenuBar.IsInKeyboardMode(); }, 2000));
    const UINT_PTR idEnd = PickTheLastItemSoon(frame->m_wndMenuBar.GetSafeHwnd());
    PostMessageW(hFocus, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    dolktest::PumpUntil([&] { return !frame->m_lstCommands.empty() && !frame->m_wndMenuBar.IsInKeyboardMode(); }, 5000);
    KillTimer(nullptr, idEnd);
    EXPECT_FALSE(frame->m_wndMenuBar.IsInKeyboardMode());
    EXPECT_EQ((std::vector<UINT>{ 32777 }), frame->m_lstCommands);
}

TEST(MenuBarMnemonic, TheTitlesOwnLetterOrItsFirst)
{
    const struct { const wchar_t* title; wchar_t expected; } cases[] = {
        { L"ViewList", L'v' }, { L"Help", L'h' }, { L"&File", L'f' }, { L"E&xit", L'x' }, { L"Save &As", L'a' },
        { L"A&&B", L'a' }, { L"&&Tools", L'&' }, { L"Fish && &Chips", L'c' }, { L"Trailing&", L't' }, { L"", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CMFCMenuBar::MnemonicOf(c.title)) << c.title;
    EXPECT_EQ(0, CMFCMenuBar::MnemonicOf(nullptr));
}

// Alt+V and Alt+H as the keyboard posts them open "ViewList" and "Help" as real popups; a
// letter that no title has leaves the bar alone.
TEST_F(MenuBarTest, AltLetterOpensThePopupOfThatTitle)
{
    CMFCMenuBar& bar = frame->m_wndMenuBar;
    EXPECT_EQ(0, bar.FindMnemonic(L'V'));
    EXPECT_EQ(1, bar.FindMnemonic(L'h'));
    EXPECT_EQ(-1, bar.FindMnemonic(L'q'));

    HWND hFocus = FocusTheView();
    ASSERT_TRUE(hFocus);
    const struct { WPARAM vk; UINT nExpected; } keys[] = { { 'V', 32777 }, { 'H', 32773 } };
    for (const auto& k : keys) {
        frame->m_lstCommands.clear();
        const UINT_PTR idEnd = PickTheLastItemSoon(bar.GetSafeHwnd());
        PostMessageW(hFocus, WM_SYSKEYDOWN, VK_MENU, 0x20380001);
        PostMessageW(hFocus, WM_SYSKEYDOWN, k.vk, 0x20000001 | (MapVirtualKeyW(static_cast<UINT>(k.vk), MAPVK_VK_TO_VSC) << 16));
        PostMessageW(hFocus, WM_SYSKEYUP, k.vk, 0xE0000001 | (MapVirtualKeyW(static_cast<UINT>(k.vk), MAPVK_VK_TO_VSC) << 16));
        PostMessageW(hFocus, WM_KEYUP, VK_MENU, 0xC0380001);
        dolktest::PumpUntil([&] { return !frame->m_lstCommands.empty() && !bar.IsInKeyboardMode(); }, 5000);
        KillTimer(nullptr, idEnd);
        EXPECT_EQ((std::vector<UINT>{ k.nExpected }), frame->m_lstCommands) << static_cast<char>(k.vk);
        EXPECT_FALSE(bar.IsInKeyboardMode());
    }

    // Alt+Q: no title has it, so nothing opens and the bar stays out of keyboard mode.
    frame->m_lstCommands.clear();
    PostMessageW(hFocus, WM_SYSKEYDOWN, 'Q', 0x20100001);
    PumpFor(200);
    EXPECT_FALSE(bar.IsInKeyboardMode());
    EXPECT_TRUE(frame->m_lstCommands.empty());
}
