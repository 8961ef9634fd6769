#include "fwframeTestUtil.h"
#include "FwTestLooks.h"
#include <shlwapi.h>

namespace {

class TabGroupsTest : public FrameFixture
{
protected:
    // Three documents, the last one active: A, B, C in the first group.
    void OpenThree()
    {
        // The loop variable is a reference to the pointer, so the assignment below fills
        // m_children itself.
        for (CMDIChildWnd*& p : m_children) {
            CDocument* pDoc = OpenNew();
            ASSERT_TRUE(pDoc);
            p = FrameOf(pDoc);
            ASSERT_TRUE(p);
        }
    }
    // This and BarRect convert to client coordinates of the main frame, so that children and
    // strips can be compared directly with the group rectangles.
    CRect ChildRect(CMDIChildWnd* p) const { return m_pFrame->ClientRectOf(p->m_hWnd); }
    CRect BarRect(int iGroup) const { return m_pFrame->ClientRectOf(m_pFrame->GetMDITabGroupBar(iGroup)->m_hWnd); }
    std::vector<CMDIChildWnd*> Group(int i) const { return m_pFrame->GetMDITabGroupChildren(i); }
    CMDIChildWnd* m_children[3] = {};
};

// One press, one move and one release, all in client coordinates of hWnd. With equal points it is
// a click, otherwise a drag. Points outside the window are allowed: MAKELPARAM keeps 16 bits of
// each coordinate, which holds negative values such as -99 as long as the receiver reads them as
// signed.
void Press(HWND hWnd, UINT nDown, UINT nUp, CPoint ptDown, CPoint ptUp)
{
    SendMessageW(hWnd, nDown, MK_LBUTTON, MAKELPARAM(ptDown.x, ptDown.y));
    SendMessageW(hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(ptUp.x, ptUp.y));
    SendMessageW(hWnd, nUp, 0, MAKELPARAM(ptUp.x, ptUp.y));
}

CPoint Centre(const CRect& rc)
{
    return CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// The caption and the greyed state of a menu entry, which is all that the menu tests compare.
struct MenuItem
{
    std::wstring strText;
    BOOL bGrayed;
    bool operator==(const MenuItem& o) const { return strText == o.strText && bGrayed == o.bGrayed; }
};

// GoogleTest finds this by its name and parameters and uses it to show the items when a comparison
// fails. Copying character by character is enough for the plain ASCII captions used here.
void PrintTo(const MenuItem& item, std::ostream* os)
{
    *os << std::string(item.strText.begin(), item.strText.end()) << (item.bGrayed ? " (greyed)" : "");
}

std::vector<MenuItem> ItemsOf(HMENU hMenu)
{
    std::vector<MenuItem> items;
    for (int i = 0; i < GetMenuItemCount(hMenu); ++i) {
        // Starts out empty, so an item without text, such as a separator, gives an empty string.
        WCHAR sz[64] = L"";
        GetMenuStringW(hMenu, static_cast<UINT>(i), sz, 64, MF_BYPOSITION);
        const UINT nState = GetMenuState(hMenu, static_cast<UINT>(i), MF_BYPOSITION);
        // Wine reports separators as greyed.
        items.push_back({ sz, (nState & MF_GRAYED) && !(nState & MF_SEPARATOR) ? TRUE : FALSE });
    }
    return items;
}

} // namespace

TEST_F(TabGroupsTest, NewVerticalThenHorizontalGroupAndBack)
{
    OpenThree();
    CMDIChildWnd* pA = m_children[0];
    CMDIChildWnd* pB = m_children[1];
    CMDIChildWnd* pC = m_children[2];
    ASSERT_EQ(1, m_pFrame->GetMDITabGroupCount());
    // The whole area before any split, kept as the measure for the groups and for the return to a
    // single group.
    const CRect rcAll = m_pFrame->GetMDITabGroupRect(0);

    // TRUE puts the groups side by side. C leaves A, B, C and forms the second group, stays active
    // in the frame, and B becomes the active child of the first group.
    ASSERT_TRUE(m_pFrame->MDITabNewGroup(pC, TRUE));
    ASSERT_EQ(2, m_pFrame->GetMDITabGroupCount());
    EXPECT_EQ((std::vector<CMDIChildWnd*>{ pA, pB }), Group(0));
    EXPECT_EQ((std::vector<CMDIChildWnd*>{ pC }), Group(1));
    EXPECT_EQ(pC, m_pFrame->MDIGetActive());
    // Side by side: the same height, the second to the right of the first, each with its strip
    // and each showing its own active child below its strip.
    CRect rc0 = m_pFrame->GetMDITabGroupRect(0), rc1 = m_pFrame->GetMDITabGroupRect(1);
    EXPECT_EQ(rcAll.top, rc0.top);
    EXPECT_EQ(rc0.top, rc1.top);
    EXPECT_EQ(rc0.bottom, rc1.bottom);
    EXPECT_LT(rc0.right, rc1.left);
    EXPECT_EQ(rcAll.right, rc1.right);
    // The splitter takes some of the width and an odd remainder cannot be halved, so the two
    // widths may differ by up to two pixels.
    EXPECT_NEAR(rc0.Width(), rc1.Width(), 2);
    EXPECT_TRUE(IsWindowVisible(m_pFrame->GetMDITabGroupBar(1)->m_hWnd));
    EXPECT_EQ(CRect(rc1.left, rc1.top, rc1.right, BarRect(1).bottom), BarRect(1));
    EXPECT_EQ(CRect(rc1.left, BarRect(1).bottom, rc1.right, rc1.bottom), ChildRect(pC));
    EXPECT_EQ(CRect(rc0.left, BarRect(0).bottom, rc0.right, rc0.bottom), ChildRect(pB));
    EXPECT_EQ(pB, m_pFrame->GetMDITabGroupActive(0));
    EXPECT_EQ(1, m_pFrame->GetMDITabGroupBar(1)->SendMessage(TCM_GETITEMCOUNT));
    EXPECT_EQ(2, m_pFrame->GetMDITabBar().SendMessage(TCM_GETITEMCOUNT));
    EXPECT_EQ(1, m_pFrame->GetMDITabBar().GetActiveTab());

    // The groups keep their direction; a lone tab makes no new group.
    EXPECT_FALSE(m_pFrame->CanCreateMDITabGroup(pB, FALSE));
    EXPECT_FALSE(m_pFrame->CanCreateMDITabGroup(pC, TRUE));
    EXPECT_FALSE(m_pFrame->CanMoveToMDITabGroup(pC, TRUE));
    EXPECT_FALSE(m_pFrame->MDITabNewGroup(pB, FALSE));
    EXPECT_EQ(2, m_pFrame->GetMDITabGroupCount());

    // Clicking a tab of the first group activates it there and leaves the second group as it was.
    CMDITabBar& bar0 = m_pFrame->GetMDITabBar();
    Press(bar0.m_hWnd, WM_LBUTTONDOWN, WM_LBUTTONUP, Centre(bar0.GetTabRect(0)), Centre(bar0.GetTabRect(0)));
    EXPECT_EQ(pA, m_pFrame->MDIGetActive());
    EXPECT_EQ(pA, m_pFrame->GetMDITabGroupActive(0));
    EXPECT_EQ(pC, m_pFrame->GetMDITabGroupActive(1));
    EXPECT_TRUE(IsWindowVisible(pC->m_hWnd));

    // Back: the emptied group goes, its strip and splitter hide, the child fills the area again.
    ASSERT_TRUE(m_pFrame->MDITabMoveToNextGroup(pC, FALSE));
    ASSERT_EQ(1, m_pFrame->GetMDITabGroupCount());
    EXPECT_EQ((std::vector<CMDIChildWnd*>{ pA, pB, pC }), Group(0));
    // The splitter is looked up by its window text; the strip and the splitter are expected to be
    // hidden once there is a single group.
    EXPECT_FALSE(IsWindowVisible(FindWindowExW(m_hFrame, nullptr, nullptr, L"MDI Tab Group Splitter")));
    EXPECT_EQ(rcAll, m_pFrame->GetMDITabGroupRect(0));
    CRect rcDocs(rcAll.left, BarRect(0).bottom, rcAll.right, rcAll.bottom);
    EXPECT_EQ(rcDocs, ChildRect(pC));

    // One above the other: the second strip sits in the middle of the area, over the MDI client.
    ASSERT_TRUE(m_pFrame->MDITabNewGroup(pA, FALSE));
    ASSERT_EQ(2, m_pFrame->GetMDITabGroupCount());
    EXPECT_FALSE(m_pFrame->IsMDITabGroupsVertical());
    rc0 = m_pFrame->GetMDITabGroupRect(0);
    rc1 = m_pFrame->GetMDITabGroupRect(1);
    EXPECT_EQ(rc0.left, rc1.left);
    EXPECT_EQ(rc0.right, rc1.right);
    EXPECT_LT(rc0.bottom, rc1.top);
    EXPECT_EQ(rc1.top, BarRect(1).top);
    EXPECT_TRUE(IsWindowVisible(m_pFrame->GetMDITabGroupBar(1)->m_hWnd));
    EXPECT_EQ(CRect(rc1.left, BarRect(1).bottom, rc1.right, rc1.bottom), ChildRect(pA));
    // ChildWindowFromPoint gives the topmost child at a point. The strip lies inside the area of
    // the MDI client, so it has to be above it in the z-order to be seen and clicked.
    EXPECT_EQ(m_pFrame->GetMDITabGroupBar(1)->m_hWnd, ChildWindowFromPoint(m_hFrame, Centre(BarRect(1))));

    // Closing the lone tab of the second group by its close button ends that group.
    CMDITabBar* pBar1 = m_pFrame->GetMDITabGroupBar(1);
    CRect rcClose = pBar1->GetCloseButtonRect();
    ASSERT_FALSE(rcClose.IsRectEmpty());
    // Handles are taken before the click, because the child object must not be used after it has
    // closed.
    HWND hA = pA->m_hWnd;
    HWND hBar1 = pBar1->m_hWnd;
    Press(pBar1->m_hWnd, WM_LBUTTONDOWN, WM_LBUTTONUP, Centre(rcClose), Centre(rcClose));
    // Lets a close that was posted from the click finish before the windows are checked.
    PumpFor(20);
    EXPECT_FALSE(IsWindow(hA));
    EXPECT_EQ(1, m_pFrame->GetMDITabGroupCount());
    EXPECT_FALSE(IsWindowVisible(hBar1));
    EXPECT_EQ(2, CTestDoc::s_nAlive);
}

TEST_F(TabGroupsTest, DraggingATabOutOfTheStripOffersTheGroupMenu)
{
    OpenThree();
    CMDITabBar& bar = m_pFrame->GetMDITabBar();
    const CRect rcTab = bar.GetTabRect(2);
    CRect rcBar;
    bar.GetClientRect(&rcBar);
    std::vector<MenuItem> shown;
    CModalWatcher watcher([&] {
        HWND hMenuWnd = FindThreadWindow(L"#32768");
        if (!hMenuWnd)
            return false;
        // MN_GETHMENU asks the popup window for its menu handle. The items are read while the menu
        // is open, because they cannot be relied on once it has closed.
        shown = ItemsOf(reinterpret_cast<HMENU>(SendMessageW(hMenuWnd, MN_GETHMENU, 0, 0)));
        // "New Vertical Tab Group" is the second item.
        PostMessageW(hMenuWnd, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(hMenuWnd, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(hMenuWnd, WM_KEYDOWN, VK_RETURN, 0);
        return true;
    });
    // Moving along the strip is no drag; leaving it downwards is.
    SendMessageW(bar.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Centre(rcTab).x, Centre(rcTab).y));
    SendMessageW(bar.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(Centre(rcTab).x - 30, Centre(rcTab).y));
    SendMessageW(bar.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(Centre(rcTab).x, rcBar.bottom + 80));
    SendMessageW(bar.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(Centre(rcTab).x, rcBar.bottom + 80));
    // There is just one group at this moment, so both moves are greyed while both kinds of new
    // group are offered.
    EXPECT_EQ((std::vector<MenuItem>{ { L"New Horizontal Tab Group", FALSE }, { L"New Vertical Tab Group", FALSE },
                                      { L"Move to Next Tab Group", TRUE }, { L"Move to Previous Tab Group", TRUE },
                                      { L"", FALSE }, { L"Cancel", FALSE } }),
              shown);
    ASSERT_EQ(2, m_pFrame->GetMDITabGroupCount());
    EXPECT_TRUE(m_pFrame->IsMDITabGroupsVertical());
    EXPECT_EQ((std::vector<CMDIChildWnd*>{ m_children[2] }), Group(1));

    // A click that stays on the strip moves nothing, and the tab menu of a lone tab offers only
    // the way back.
    Press(bar.m_hWnd, WM_LBUTTONDOWN, WM_LBUTTONUP, Centre(bar.GetTabRect(0)), Centre(bar.GetTabRect(1)));
    EXPECT_EQ(2, m_pFrame->GetMDITabGroupCount());
    // This form of the menu has no separator and no Cancel entry. The tab is alone in the last of
    // two groups, so only the move to the previous one is open to it.
    HMENU hMenu = m_pFrame->CreateMDITabGroupMenu(m_children[2], FALSE);
    EXPECT_EQ((std::vector<MenuItem>{ { L"New Horizontal Tab Group", TRUE }, { L"New Vertical Tab Group", TRUE },
                                      { L"Move to Next Tab Group", TRUE }, { L"Move to Previous Tab Group", FALSE } }),
              ItemsOf(hMenu));
    DestroyMenu(hMenu);

    // The document menu lists both groups, a separator between them.
    hMenu = m_pFrame->CreateDocumentMenu();
    std::vector<MenuItem> docs = ItemsOf(hMenu);
    DestroyMenu(hMenu);
    // Untitled1 and Untitled2, a separator and Untitled3 make four; two more items follow the
    // documents.
    ASSERT_EQ(6u, docs.size());
    EXPECT_EQ(L"Untitled1", docs[0].strText);
    EXPECT_EQ(L"Untitled2", docs[1].strText);
    EXPECT_EQ(L"", docs[2].strText);
    EXPECT_EQ(L"Untitled3", docs[3].strText);

    // Dropped on the other group's strip, the tab joins that group without a menu.
    CRect rcOther;
    GetWindowRect(m_pFrame->GetMDITabGroupBar(1)->m_hWnd, &rcOther);
    // Press expects client coordinates of the strip on which the drag starts, so the screen
    // rectangle of the other strip is converted. A RECT is passed as two points.
    MapWindowPoints(nullptr, bar.m_hWnd, reinterpret_cast<POINT*>(&rcOther), 2);
    CModalWatcher noMenu([&] {
        HWND hMenuWnd = FindThreadWindow(L"#32768");
        if (!hMenuWnd)
            return false;
        ADD_FAILURE() << "a menu opened";
        // An unexpected menu would block the drag below for good, so it is dismissed after the
        // failure has been recorded.
        PostMessageW(hMenuWnd, WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
    });
    // A is dropped on the strip of the second group. B stays behind alone, and A joins after C and
    // becomes the active child.
    Press(bar.m_hWnd, WM_LBUTTONDOWN, WM_LBUTTONUP, Centre(bar.GetTabRect(0)), Centre(rcOther));
    ASSERT_EQ(2, m_pFrame->GetMDITabGroupCount());
    EXPECT_EQ((std::vector<CMDIChildWnd*>{ m_children[1] }), Group(0));
    EXPECT_EQ((std::vector<CMDIChildWnd*>{ m_children[2], m_children[0] }), Group(1));
    EXPECT_EQ(m_children[0], m_pFrame->MDIGetActive());
}

TEST_F(TabGroupsTest, SplitterDragMovesTheShareAndStopsShortOfTheEdge)
{
    OpenThree();
    ASSERT_TRUE(m_pFrame->MDITabNewGroup(m_children[2], TRUE));
    HWND hSplitter = FindWindowExW(m_hFrame, nullptr, nullptr, L"MDI Tab Group Splitter");
    ASSERT_TRUE(hSplitter);
    ASSERT_TRUE(IsWindowVisible(hSplitter));
    const CRect rc0 = m_pFrame->GetMDITabGroupRect(0);
    EXPECT_EQ(rc0.right, m_pFrame->ClientRectOf(hSplitter).left);
    // Client coordinates of the splitter: the move is what the mouse did on the screen.
    Press(hSplitter, WM_LBUTTONDOWN, WM_LBUTTONUP, CPoint(1, 10), CPoint(1 - 100, 10));
    EXPECT_EQ(rc0.right - 100, m_pFrame->GetMDITabGroupRect(0).right);
    EXPECT_EQ(m_pFrame->GetMDITabGroupRect(0).right, m_pFrame->ClientRectOf(hSplitter).left);
    EXPECT_EQ(m_pFrame->GetMDITabGroupRect(1).left, ChildRect(m_children[2]).left);
    // A drag of 5000 pixels goes far beyond the left edge; the first group must keep a width of
    // 60.
    Press(hSplitter, WM_LBUTTONDOWN, WM_LBUTTONUP, CPoint(1, 10), CPoint(1 - 5000, 10));
    EXPECT_EQ(rc0.left + 60, m_pFrame->GetMDITabGroupRect(0).right);
}

// WM_PAINT, not only WM_PRINTCLIENT: what the strip and the splitter put on the screen.
TEST_F(TabGroupsTest, StripAndSplitterPaintTheirWholeClientOnTheScreen)
{
    OpenThree();
    ASSERT_TRUE(m_pFrame->MDITabNewGroup(m_children[2], TRUE));
    // Clear of the frames the other tests open at the top left, which may run meanwhile.
    m_pFrame->SetWindowPos(nullptr, 760, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND hSplitter = FindWindowExW(m_hFrame, nullptr, nullptr, L"MDI Tab Group Splitter");
    ASSERT_TRUE(hSplitter);
    CMDITabBar* pBar = m_pFrame->GetMDITabGroupBar(0);
    for (HWND h : { hSplitter, pBar->m_hWnd })
        RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    auto pixel = [](HWND hWnd, int x, int y) {
        HDC hdc = GetDC(hWnd);
        COLORREF clr = GetPixel(hdc, x, y);
        ReleaseDC(hWnd, hdc);
        return clr;
    };

    CRect rc;
    GetClientRect(hSplitter, &rc);
    ASSERT_FALSE(rc.IsRectEmpty());
    const COLORREF clrSplitter = CMFCVisualManager::GetInstance()->GetSplitterColor();
    for (CPoint pt : { CPoint(0, 0), Centre(rc), CPoint(rc.right - 1, rc.bottom - 1) })
        EXPECT_EQ(clrSplitter, pixel(hSplitter, pt.x, pt.y)) << "splitter at " << pt.x << "," << pt.y;

    // The strip on the screen is the strip as printed, along its top row and a row through
    // the tabs' labels and the active tab's close button.
    pBar->GetClientRect(&rc);
    CFwPrintedClient shot(pBar->m_hWnd);
    const int yTabs = Centre(pBar->GetCloseButtonRect()).y;
    int nDiffer = 0;
    for (int y : { 0, yTabs })
        for (int x = 0; x < rc.right; ++x)
            nDiffer += pixel(pBar->m_hWnd, x, y) != shot.Pixel(x, y);
    EXPECT_EQ(0, nDiffer);
    // And it shows the tabs: the close button's cross stands out from the tab around it.
    const CRect rcClose = pBar->GetCloseButtonRect();
    const CPoint ptCross = Centre(rcClose);
    EXPECT_NE(pixel(pBar->m_hWnd, rcClose.left, rcClose.top), pixel(pBar->m_hWnd, ptCross.x, ptCross.y));
}

TEST_F(TabGroupsTest, CloseButtonOnTheActiveTabIsDrawnInEveryLook)
{
    OpenThree();
    ASSERT_TRUE(m_pFrame->MDITabNewGroup(m_children[2], TRUE));
    // Filled in by FwTestLooks with the length of the array that it returns.
    size_t nLooks = 0;
    const FwTestLook* pLooks = FwTestLooks(&nLooks);
    for (int iGroup = 0; iGroup < 2; ++iGroup) {
        CMDITabBar* pBar = m_pFrame->GetMDITabGroupBar(iGroup);
        CRect rcBar;
        pBar->GetClientRect(&rcBar);
        const CRect rcTab = pBar->GetTabRect(pBar->GetActiveTab());
        const CRect rcClose = pBar->GetCloseButtonRect();
        ASSERT_FALSE(rcClose.IsRectEmpty());
        // PtInRect leaves out the right and bottom edges, so the last pixel inside is at right - 1
        // and bottom - 1. With both opposite corners inside the tab, the whole button is.
        EXPECT_TRUE(rcTab.PtInRect(CPoint(rcClose.left, rcClose.top)) && rcTab.PtInRect(CPoint(rcClose.right - 1, rcClose.bottom - 1)));
        for (size_t k = 0; k < nLooks; ++k) {
            FwApplyLook(pLooks[k]);
            // Taken anew for each look, after it has been applied; the rectangles were measured
            // once, before the loop.
            CFwPrintedClient shot(pBar->m_hWnd);
            // The cross: its centre and the ends of its arms differ from the tab around it; the
            // button's corners are the tab's own colour.
            const COLORREF clrTab = shot.Pixel(rcClose.left, rcClose.top);
            const CPoint c = Centre(rcClose);
            const std::string where = std::string(pLooks[k].pszName) + ", group " + std::to_string(iGroup);
            EXPECT_EQ(clrTab, shot.Pixel(rcClose.right - 1, rcClose.bottom - 1)) << where;
            EXPECT_NE(clrTab, shot.Pixel(c.x, c.y)) << where;
            // The ends of the arms are probed five pixels in from the button's upper corners.
            EXPECT_NE(clrTab, shot.Pixel(rcClose.left + 5, rcClose.top + 5)) << where;
            EXPECT_NE(clrTab, shot.Pixel(rcClose.right - 5, rcClose.top + 5)) << where;
        }
    }
    // The visual manager applies to the whole application, so the default is put back for the
    // tests that follow.
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2005));
}

TEST_F(TabGroupsTest, GroupsComeBackByTitleWhenTheChildrenGetTheirTitles)
{
    // The process id keeps the keys of test processes that run side by side apart. The key is
    // emptied before use, in case an earlier process had the same id.
    const std::wstring strKey = L"DolkFwTabGroups" + std::to_wstring(GetCurrentProcessId());
    SHDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\" + strKey).c_str());
    TestApp().SetRegistryKey(strKey.c_str());
    for (const wchar_t* title : { L"Alpha", L"Beta", L"Gamma" }) {
        CTestView::s_strRetitle = title;
        ASSERT_TRUE(OpenNew());
    }
    CTestView::s_strRetitle.clear();
    std::vector<CMDIChildWnd*> children = m_pFrame->GetMDIChildren();
    ASSERT_EQ(3u, children.size());
    // Alpha goes into a group below, which leaves Beta and Gamma above. These groups and the
    // dragged height are what is saved.
    ASSERT_TRUE(m_pFrame->MDITabNewGroup(children[0], FALSE));
    HWND hSplitter = FindWindowExW(m_hFrame, nullptr, nullptr, L"MDI Tab Group Splitter");
    // Moves the splitter up by 40 pixels, from y = 1 to y = -39, so that the restored share cannot
    // be mistaken for an even split.
    Press(hSplitter, WM_LBUTTONDOWN, WM_LBUTTONUP, CPoint(5, 1), CPoint(5, 1 - 40));
    const int nHeight0 = m_pFrame->GetMDITabGroupRect(0).Height();
    m_pFrame->SaveMDITabGroups();
    // Closed after saving: with no children the frame falls back to one group, from which loading
    // starts.
    m_pTemplate->CloseAllDocuments(FALSE);
    PumpFor(0);
    ASSERT_EQ(1, m_pFrame->GetMDITabGroupCount());

    // The next run: the stored groups wait for children of their titles. Untitled children stay
    // in the first group.
    m_pFrame->LoadMDITabGroups();
    // The retitle string is empty again, so this child keeps its default title. It is Untitled4,
    // because the three retitled documents have used up the first three numbers.
    ASSERT_TRUE(OpenNew());
    for (const wchar_t* title : { L"Gamma", L"Alpha", L"Beta" }) {
        CTestView::s_strRetitle = title;
        ASSERT_TRUE(OpenNew());
        // Gamma belongs to the first group, so one group remains. Alpha is the first child of the
        // second group to appear, and its arrival creates that group.
        EXPECT_EQ(std::wstring(title) == L"Gamma" ? 1 : 2, m_pFrame->GetMDITabGroupCount()) << title;
    }
    CTestView::s_strRetitle.clear();
    ASSERT_EQ(2, m_pFrame->GetMDITabGroupCount());
    EXPECT_FALSE(m_pFrame->IsMDITabGroupsVertical());
    std::vector<std::wstring> titles[2];
    for (int g = 0; g < 2; ++g)
        for (CMDIChildWnd* p : Group(g))
            titles[g].push_back(TextOf(p->m_hWnd));
    // Gamma and Beta stand in the order in which they were opened now, not in the saved order,
    // where Beta came first.
    EXPECT_EQ((std::vector<std::wstring>{ L"Untitled4", L"Gamma", L"Beta" }), titles[0]);
    EXPECT_EQ((std::vector<std::wstring>{ L"Alpha" }), titles[1]);
    // One pixel of difference is allowed for the rounding when the height is worked out again.
    EXPECT_NEAR(nHeight0, m_pFrame->GetMDITabGroupRect(0).Height(), 1);

    free(const_cast<LPWSTR>(TestApp().m_pszRegistryKey));
    TestApp().m_pszRegistryKey = nullptr;
    SHDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\" + strKey).c_str());
}

TEST_F(TabGroupsTest, CommandsActOnTheActiveChildAndTheWindowsDialogListsEveryGroup)
{
    OpenThree();
    CMDIChildWnd* pA = m_children[0];
    pA->ActivateFrame(-1);
    auto enabled = [&](UINT nID) {
        CCmdUI ui;
        ui.m_nID = nID;
        m_pFrame->OnCmdMsg(nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &ui, nullptr);
        return ui.m_bEnabled;
    };
    EXPECT_TRUE(enabled(CMDIFrameWndEx::ID_MDI_NEW_VERT_TAB_GROUP));
    EXPECT_FALSE(enabled(CMDIFrameWndEx::ID_MDI_MOVE_TO_NEXT_GROUP));
    m_pFrame->SendMessage(WM_COMMAND, CMDIFrameWndEx::ID_MDI_NEW_VERT_TAB_GROUP, 0);
    ASSERT_EQ(2, m_pFrame->GetMDITabGroupCount());
    EXPECT_EQ((std::vector<CMDIChildWnd*>{ pA }), Group(1));
    EXPECT_FALSE(enabled(CMDIFrameWndEx::ID_MDI_NEW_HORZ_TAB_GROUP));
    EXPECT_TRUE(enabled(CMDIFrameWndEx::ID_MDI_MOVE_TO_PREV_GROUP));

    // Group by group, not in the order the windows were made.
    std::vector<std::wstring> listed;
    CModalWatcher watcher([&] {
        HWND hDlg = FindWindowsDialog(&listed);
        if (!hDlg)
            return false;
        PostMessageW(hDlg, WM_COMMAND, IDOK, 0);
        return true;
    });
    m_pFrame->SendMessage(WM_COMMAND, ID_WINDOW_MANAGER, 0);
    EXPECT_EQ((std::vector<std::wstring>{ L"Untitled2", L"Untitled3", L"Untitled1" }), listed);

    // A window too small for both groups still keeps each child inside its own group.
    m_pFrame->SetWindowPos(nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER);
    for (int g = 0; g < 2; ++g)
        for (CMDIChildWnd* p : Group(g)) {
            CRect rcChild = ChildRect(p), rcGroup = m_pFrame->GetMDITabGroupRect(g);
            EXPECT_LE(rcGroup.left, rcChild.left) << g;
            EXPECT_GE(rcGroup.right, rcChild.right) << g;
        }
}

TEST_F(TabGroupsTest, SixteenGroupsAtMostAndTheMDIClientKeepsItsId)
{
    std::vector<CMDIChildWnd*> children;
    for (int i = 0; i < 18; ++i) {
        CDocument* pDoc = OpenNew();
        ASSERT_TRUE(pDoc);
        children.push_back(FrameOf(pDoc));
    }
    // Each of the first 15 children leaves for a group of its own. Together with the original
    // group that makes 16, and of the 18 children the last three stay in the first group.
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(m_pFrame->MDITabNewGroup(children[static_cast<size_t>(i)], TRUE)) << i;
    ASSERT_EQ(16, m_pFrame->GetMDITabGroupCount());
    EXPECT_EQ(3u, Group(0).size());
    // This child still has two neighbours and the direction is the same, so the limit of 16 groups
    // is what refuses it.
    EXPECT_FALSE(m_pFrame->CanCreateMDITabGroup(children[17], TRUE));
    EXPECT_FALSE(m_pFrame->MDITabNewGroup(children[17], TRUE));
    EXPECT_EQ(16, m_pFrame->GetMDITabGroupCount());
    // The extra strips and splitters are children of the same frame; none of them may be found
    // under the id that belongs to the MDI client.
    EXPECT_EQ(m_pFrame->m_hWndMDIClient, GetDlgItem(m_hFrame, AFX_IDW_PANE_FIRST));
    // The comparison is strict, so a gap has to remain between each group and the one before it,
    // and even 16 groups in a row may not overlap.
    for (int g = 1; g < 16; ++g)
        EXPECT_GT(m_pFrame->GetMDITabGroupRect(g).left, m_pFrame->GetMDITabGroupRect(g - 1).right) << g;
}
