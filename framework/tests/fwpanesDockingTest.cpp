#include "fwpanesTestFrame.h"

namespace {

class DockingTest : public ShownFrameTest
{
protected:
    CRect Bar() { return RectInParent(frame->m_wndMenuBar); }
    CRect Pane() { return RectInParent(frame->m_wndPane); }
    CRect View() { return RectInParent(frame->m_wndView); }
    // Sends a non-client message at a point given in pane window coordinates.
    LRESULT HitTestAt(CPoint ptWindow)
    {
        CRect rcWin;
        frame->m_wndPane.GetWindowRect(rcWin);
        return frame->m_wndPane.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(rcWin.left + ptWindow.x, rcWin.top + ptWindow.y));
    }
    static CPoint Center(const CRect& rc) { return CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2); }
};

} // namespace

TEST_F(DockingTest, MenuBarOnTopPaneAtBottomClientBetween)
{
    CRect rcClient = frame->ClientRect();
    int nBar = frame->m_wndMenuBar.CalcDockedExtent(TRUE);
    EXPECT_EQ(CRect(0, 0, rcClient.right, nBar), Bar());
    EXPECT_EQ(CRect(0, rcClient.bottom - 100, rcClient.right, rcClient.bottom), Pane());
    EXPECT_EQ(CRect(0, nBar, rcClient.right, rcClient.bottom - 100), View());
    EXPECT_EQ((DWORD)CBRS_ALIGN_BOTTOM, frame->m_wndPane.GetCurrentAlignment());

    // The pane's own client (what a derived OnSize sees) lies inside its caption and splitter.
    EXPECT_EQ(1, frame->m_wndPane.m_nCreates);
    EXPECT_EQ(rcClient.right, frame->m_wndPane.m_cx);
    EXPECT_EQ(100 - CDockablePane::GetCaptionHeight() - CDockablePane::SPLITTER_SIZE, frame->m_wndPane.m_cy);
    // The bar styles were split off: CBRS_GRIPPER would otherwise give the window a dialog frame.
    EXPECT_EQ(0u, frame->m_wndMenuBar.GetStyle() & WS_DLGFRAME);
    EXPECT_EQ((DWORD)(0x00402808 | 0x34), frame->m_wndMenuBar.GetPaneStyle());
}

TEST_F(DockingTest, CloseHidesAndGivesSpaceBackShowPaneReturnsIt)
{
    CRect rcClient = frame->ClientRect();
    int nBar = frame->m_wndMenuBar.CalcDockedExtent(TRUE);
    CRect rcView = View();

    // The close button is where the hit test says; pressing it sends WM_CLOSE through the map.
    CRect rcClose = frame->m_wndPane.GetCloseButtonRect();
    ASSERT_FALSE(rcClose.IsRectEmpty());
    ASSERT_EQ(HTCLOSE, HitTestAt(Center(rcClose)));
    frame->m_wndPane.SendMessage(WM_NCLBUTTONDOWN, HTCLOSE, 0);
    EXPECT_EQ(1, frame->m_wndPane.m_nCloses);
    EXPECT_TRUE(IsWindow(frame->m_wndPane));   // hidden, not destroyed
    EXPECT_FALSE(frame->m_wndPane.IsVisible());
    EXPECT_EQ(CRect(0, nBar, rcClient.right, rcClient.bottom), View());

    frame->m_wndPane.ShowPane(TRUE, FALSE, FALSE);
    EXPECT_TRUE(frame->m_wndPane.IsVisible());
    EXPECT_EQ(rcView, View());
    EXPECT_EQ(CRect(0, rcClient.bottom - 100, rcClient.right, rcClient.bottom), Pane());
}

TEST_F(DockingTest, ExtentIsClampedSoTheClientKeepsRoom)
{
    frame->m_wndPane.SetDockedExtent(1000);
    frame->RecalcLayout();
    CRect rcView = View();
    EXPECT_GE(rcView.Height(), 48);
    EXPECT_EQ(rcView.bottom, Pane().top);
    EXPECT_EQ(frame->ClientRect().bottom, Pane().bottom);
}

TEST_F(DockingTest, NonClientHitAreas)
{
    CDockablePane& pane = frame->m_wndPane;
    struct Case { CRect rc; LRESULT ht; } cases[] = {
        { pane.GetSplitterRect(), HTTOP },      // a bottom pane resizes at its top edge
        { pane.GetCaptionRect(), HTCAPTION },
        { pane.GetPinButtonRect(), HTMINBUTTON },
        { pane.GetCloseButtonRect(), HTCLOSE },
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.rc.IsRectEmpty()) << c.ht;
        CPoint pt = Center(c.rc);
        if (c.ht == HTCAPTION)
            pt.x = c.rc.left + 20;   // clear of the buttons on the right
        EXPECT_EQ(c.ht, HitTestAt(pt));
    }
    EXPECT_EQ(HTCLIENT, HitTestAt(CPoint(20, pane.GetCaptionRect().bottom + 10)));
}

TEST_F(DockingTest, CaptionDoubleClickFloatsAndDocksBack)
{
    CRect rcClient = frame->ClientRect();
    CRect rcViewDocked = View();
    frame->m_wndPane.SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    ASSERT_TRUE(frame->m_wndPane.IsFloating());
    HWND hMini = GetParent(frame->m_wndPane);
    EXPECT_NE((HWND)*frame.p, hMini);
    EXPECT_EQ((HWND)*frame.p, GetWindow(hMini, GW_OWNER));
    EXPECT_TRUE(GetWindowLongW(hMini, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(IsWindowVisible(hMini));
    EXPECT_EQ(rcClient.bottom, View().bottom);   // the frame took the space back

    // Double-click on the tool window's caption docks it again.
    SendMessageW(hMini, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    PumpFor(20);
    EXPECT_FALSE(frame->m_wndPane.IsFloating());
    EXPECT_EQ((HWND)*frame.p, GetParent(frame->m_wndPane));
    EXPECT_FALSE(IsWindow(hMini));
    EXPECT_EQ(rcViewDocked, View());
}

TEST_F(DockingTest, PinCollapsesToTabThatSlidesThePaneOut)
{
    CRect rcClient = frame->ClientRect();
    frame->m_wndPane.SendMessage(WM_NCLBUTTONDOWN, HTMINBUTTON, 0);
    ASSERT_TRUE(frame->m_wndPane.IsAutoHideMode());
    EXPECT_FALSE(frame->m_wndPane.IsWindowVisible());
    HWND hTab = frame->m_wndPane.GetAutoHideTabWnd();
    ASSERT_TRUE(hTab);
    CRect rcTab = RectInParent(hTab);
    EXPECT_TRUE(IsWindowVisible(hTab));
    EXPECT_EQ(rcClient.bottom, rcTab.bottom);
    EXPECT_LT(rcTab.Height(), 40);
    EXPECT_EQ(rcTab.top, View().bottom);   // the client reaches down to the tab strip

    // A click on the tab slides the pane out over the client, with the focus in it.
    SendMessageW(hTab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_TRUE(frame->m_wndPane.IsSlidOut());
    EXPECT_TRUE(frame->m_wndPane.IsWindowVisible());
    EXPECT_EQ(rcTab.top, Pane().bottom);
    EXPECT_EQ(100, Pane().Height());
    EXPECT_EQ(rcTab.top, View().bottom);   // over the client, not pushing it
    HWND hFocus = GetFocus();
    EXPECT_TRUE(hFocus == frame->m_wndPane.GetSafeHwnd() || IsChild(frame->m_wndPane, hFocus));

    // Losing the focus slides it back in.
    SetFocus(frame->m_wndView);
    PumpFor(400);
    EXPECT_FALSE(frame->m_wndPane.IsSlidOut());
    EXPECT_FALSE(frame->m_wndPane.IsWindowVisible());

    // The pin docks it again.
    SendMessageW(hTab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    frame->m_wndPane.SendMessage(WM_NCLBUTTONDOWN, HTMINBUTTON, 0);
    EXPECT_FALSE(frame->m_wndPane.IsAutoHideMode());
    EXPECT_FALSE(IsWindow(hTab));
    EXPECT_EQ(CRect(0, rcClient.bottom - 100, rcClient.right, rcClient.bottom), Pane());
}

TEST(DockingManager, SideFromStyleOrFirstEnabledSideAndMode)
{
    FrameHolder frame;
    ASSERT_TRUE(frame->CreateAll(400, 300));
    // A pane whose style names every side docks at the first one it and the frame allow.
    CProbePane pane;
    ASSERT_TRUE(pane.Create(L"Left", frame.p, CRect(0, 0, 80, 80), TRUE, 150, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_ANY));
    pane.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    ASSERT_TRUE(frame->m_dockManager.DockPane(&pane));
    EXPECT_EQ((DWORD)CBRS_ALIGN_LEFT, pane.GetCurrentAlignment());
    CRect rc = RectInParent(pane);
    EXPECT_EQ(0, rc.left);
    EXPECT_EQ(80, rc.Width());
    EXPECT_EQ(&pane, frame->m_dockManager.FindPaneByID(150));
    pane.DestroyWindow();
    EXPECT_EQ(nullptr, frame->m_dockManager.FindPaneByID(150));   // left the manager with its window

    CDockingManager::SetDockingMode(DT_SMART, AFX_SDT_VS2005);
    EXPECT_EQ((UINT)DT_SMART, CDockingManager::GetDockingMode());
    EXPECT_EQ(AFX_SDT_VS2005, CDockingManager::GetSmartDockingTheme());
    CDockingManager::SetDockingMode(DT_SMART);
    EXPECT_EQ(AFX_SDT_DEFAULT, CDockingManager::GetSmartDockingTheme());
}
