/*
 * Checks how CMFCTabCtrl places, shows and keeps track of its page windows. TabHost creates the
 * control with an empty rectangle and one page, so a test gives it a size before it looks at the
 * layout. The tests then add, activate and remove tabs, and compare the active index with the page
 * that is really visible, since an index can stay the same while the page behind it changes.
 */
#include "fwpanesTestFrame.h"

namespace {

struct TabHost
{
    CWnd wndParent;
    CMFCTabCtrl wndTabs;
    CEdit wndPage1, wndPage2;

    BOOL Create(CMFCTabCtrl::Location loc)
    {
        // IsWindowVisible is true only if the parents are visible as well, so without WS_VISIBLE
        // here the page checks would fail.
        if (!wndParent.CreateEx(0, nullptr, L"tabs", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, nullptr, nullptr))
            return FALSE;
        CRect rcEmpty;
        if (!wndTabs.Create(CMFCTabCtrl::STYLE_FLAT, rcEmpty, &wndParent, 1, loc, FALSE))
            return FALSE;
        // The page is created as the tab control's child, as the Output pane creates its console.
        if (!wndPage1.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, rcEmpty, &wndTabs, 2))
            return FALSE;
        wndTabs.AddTab(&wndPage1, L"YxConsle", 0, TRUE);
        return TRUE;
    }
};

} // namespace

TEST(MFCTabCtrl, PageIsChildAndFillsAllButTheStrip)
{
    const struct { CMFCTabCtrl::Location loc; bool bStripAtBottom; } cases[] = {
        { CMFCTabCtrl::LOCATION_BOTTOM, true },
        { CMFCTabCtrl::LOCATION_TOP, false },
    };
    for (const auto& c : cases) {
        TabHost host;
        ASSERT_TRUE(host.Create(c.loc));
        // SWP_NOMOVE makes Windows ignore the two -1 values; only the size of 300 by 200 counts.
        host.wndTabs.SetWindowPos(nullptr, -1, -1, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The height is asked for, not assumed, and the lower bound keeps the rectangles below
        // from passing with a strip of no height.
        int h = CMFCTabCtrl::GetTabsHeight();
        ASSERT_GT(h, 10);
        EXPECT_EQ((HWND)host.wndTabs, GetParent(host.wndPage1));
        CRect rcPage = RectInParent(host.wndPage1);
        // With a strip height of 20, a strip at the bottom gives a page from 0 to 180 and a strip
        // from 180 to 200; at the top, the strip takes 0 to 20 and the page 20 to 200.
        EXPECT_EQ(c.bStripAtBottom ? CRect(0, 0, 300, 200 - h) : CRect(0, h, 300, 200), rcPage) << c.loc;
        EXPECT_TRUE(host.wndPage1.IsWindowVisible());
        EXPECT_EQ(c.bStripAtBottom ? CRect(0, 200 - h, 300, 200) : CRect(0, 0, 300, h), host.wndTabs.GetTabsRect());
    }
}

TEST(MFCTabCtrl, TabsCountActivateAndLabels)
{
    TabHost host;
    ASSERT_TRUE(host.Create(CMFCTabCtrl::LOCATION_BOTTOM));
    host.wndTabs.SetWindowPos(nullptr, -1, -1, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(1, host.wndTabs.GetTabsNum());
    EXPECT_EQ(0, host.wndTabs.GetActiveTab());
    EXPECT_EQ(L"YxConsle", host.wndTabs.GetTabLabel(0).str());
    EXPECT_EQ(&host.wndPage1, host.wndTabs.GetTabWnd(0));
    // An index equal to the tab count yields null.
    EXPECT_EQ(nullptr, host.wndTabs.GetTabWnd(1));

    // A page created elsewhere is taken in as a child.
    ASSERT_TRUE(host.wndPage2.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), &host.wndParent, 3));
    host.wndTabs.AddTab(&host.wndPage2, L"Second");
    EXPECT_EQ((HWND)host.wndTabs, GetParent(host.wndPage2));
    // External tools count the tabs with the common-control message.
    EXPECT_EQ(2, SendMessageW(host.wndTabs, TCM_GETITEMCOUNT, 0, 0));
    // Adding a tab does not activate it, and its page is hidden even though it was created with
    // WS_VISIBLE.
    EXPECT_EQ(0, host.wndTabs.GetActiveTab());
    EXPECT_FALSE(host.wndPage2.IsWindowVisible());

    EXPECT_TRUE(host.wndTabs.SetActiveTab(1));
    EXPECT_TRUE(host.wndPage2.IsWindowVisible());
    EXPECT_FALSE(host.wndPage1.IsWindowVisible());
    // The page was created 5 by 5, so this size can only come from the tab control's layout.
    EXPECT_EQ(CRect(0, 0, 300, 200 - CMFCTabCtrl::GetTabsHeight()), RectInParent(host.wndPage2));
    // A refused index leaves the active tab as it was.
    EXPECT_FALSE(host.wndTabs.SetActiveTab(2));
    EXPECT_EQ(1, host.wndTabs.GetActiveTab());

    // A click on the first tab's label activates it.
    CRect rcStrip = host.wndTabs.GetTabsRect();
    // Only the press is sent, so the switch has to happen on button down, without waiting for the
    // release.
    host.wndTabs.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rcStrip.left + 10, rcStrip.top + rcStrip.Height() / 2));
    EXPECT_EQ(0, host.wndTabs.GetActiveTab());
    EXPECT_TRUE(host.wndPage1.IsWindowVisible());
}

TEST(MFCTabCtrl, RemovedPagesAreHiddenAndTheActiveOneStays)
{
    TabHost host;
    ASSERT_TRUE(host.Create(CMFCTabCtrl::LOCATION_BOTTOM));
    host.wndTabs.SetWindowPos(nullptr, -1, -1, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CEdit wndPage3;
    ASSERT_TRUE(host.wndPage2.Create(WS_CHILD, CRect(0, 0, 5, 5), &host.wndTabs, 3));
    ASSERT_TRUE(wndPage3.Create(WS_CHILD, CRect(0, 0, 5, 5), &host.wndTabs, 4));
    host.wndTabs.AddTab(&host.wndPage2, L"Second");
    host.wndTabs.AddTab(&wndPage3, L"Third");

    // A tab before the active one goes: the same page stays active and shown.
    ASSERT_TRUE(host.wndTabs.SetActiveTab(1));
    // The tabs are page 1, page 2, page 3 with index 1 active. Without the first, page 2 moves to
    // index 0, and the active index has to follow it down.
    ASSERT_TRUE(host.wndTabs.RemoveTab(0));
    EXPECT_EQ(0, host.wndTabs.GetActiveTab());
    EXPECT_EQ(&host.wndPage2, host.wndTabs.GetTabWnd(0));
    EXPECT_TRUE(host.wndPage2.IsWindowVisible());
    EXPECT_FALSE(wndPage3.IsWindowVisible());

    // The active tab itself goes: its page is hidden and the next one is shown.
    host.wndTabs.AddTab(&host.wndPage1, L"YxConsle");
    // The order is now page 2, page 3, page 1 with index 0 active. The index stays 0 after the
    // removal, but it now stands for page 3, which must be shown.
    ASSERT_TRUE(host.wndTabs.RemoveTab(0));
    EXPECT_EQ(0, host.wndTabs.GetActiveTab());
    EXPECT_FALSE(host.wndPage2.IsWindowVisible());
    EXPECT_TRUE(wndPage3.IsWindowVisible());
    EXPECT_FALSE(host.wndPage1.IsWindowVisible());

    // The last tab, active, goes: the one before it becomes active.
    ASSERT_TRUE(host.wndTabs.SetActiveTab(1));
    EXPECT_TRUE(host.wndPage1.IsWindowVisible());
    // Page 3 and page 1 are left, with index 1 active. No tab follows the removed one, so the
    // index falls back to 0.
    ASSERT_TRUE(host.wndTabs.RemoveTab(1));
    EXPECT_EQ(0, host.wndTabs.GetActiveTab());
    EXPECT_FALSE(host.wndPage1.IsWindowVisible());
    EXPECT_TRUE(wndPage3.IsWindowVisible());

    // A second tab is added so that the clearing below covers an active and an inactive page.
    host.wndTabs.AddTab(&host.wndPage1, L"YxConsle");
    host.wndTabs.RemoveAllTabs();
    EXPECT_EQ(0, host.wndTabs.GetTabsNum());
    EXPECT_EQ(-1, host.wndTabs.GetActiveTab());
    EXPECT_FALSE(wndPage3.IsWindowVisible());
    EXPECT_FALSE(host.wndPage1.IsWindowVisible());
}
