/*
 * Exercises the close button in the strip of CMFCTabCtrl: where it sits, how it is drawn and what
 * a click on it leads to. CloseHost builds a parent window, the tab control and two edit pages,
 * and plays the mouse through sent messages. A finished click makes the control send
 * AFX_WM_TABCTRL_CLOSE to the parent, and the parent's reply decides whether the tab stays or
 * goes. The tests set that reply beforehand and afterwards read the recorded requests, the tab
 * count and the visibility of the pages.
 */
#include "fwpanesTestFrame.h"
#include "FwTestLooks.h"

namespace {

// A parent that may take the tab control's close request, and counts what it was asked.
class CCloseTabParent : public CWnd
{
public:
    // The reply to the request: TRUE means the parent has dealt with it and the tab is left alone,
    // FALSE lets the control hide the page and drop the tab.
    BOOL m_bTake = FALSE;
    std::vector<int> m_lstAsked;
    LRESULT OnCloseTab(WPARAM wParam, LPARAM)
    {
        m_lstAsked.push_back(static_cast<int>(wParam));
        return m_bTake;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCloseTabParent, CWnd)
    ON_REGISTERED_MESSAGE(AFX_WM_TABCTRL_CLOSE, &CCloseTabParent::OnCloseTab)
END_MESSAGE_MAP()

struct CloseHost
{
    // Members are destroyed in reverse order, so the pages go before the tab control and the
    // parent goes last.
    CCloseTabParent wndParent;
    CMFCTabCtrl wndTabs;
    CEdit wndPage1, wndPage2;

    BOOL Create(BOOL bCloseBtn)
    {
        if (!wndParent.CreateEx(0, nullptr, L"tabs", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, nullptr, nullptr))
            return FALSE;
        if (!wndTabs.Create(CMFCTabCtrl::STYLE_FLAT, CRect(0, 0, 300, 200), &wndParent, 1,
                            CMFCTabCtrl::LOCATION_BOTTOM, bCloseBtn))
            return FALSE;
        if (!wndPage1.Create(WS_CHILD | WS_VISIBLE, CRect(), &wndTabs, 2) ||
            !wndPage2.Create(WS_CHILD | WS_VISIBLE, CRect(), &wndTabs, 3))
            return FALSE;
        wndTabs.AddTab(&wndPage1, L"YxConsle");
        wndTabs.AddTab(&wndPage2, L"Second");
        return TRUE;
    }
    void Click(CPoint pt)
    {
        // SendMessage returns only after the window has handled the message, so callers can check
        // the result at once without pumping.
        wndTabs.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        wndTabs.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    }
};

CPoint Centre(const CRect& rc)
{
    return CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

} // namespace

TEST(MFCTabCtrlClose, OnlyAStyleThatAsksDrawsTheButtonAndInEveryLookItShows)
{
    CloseHost plain;
    ASSERT_TRUE(plain.Create(FALSE));
    EXPECT_TRUE(plain.wndTabs.GetCloseButtonRect().IsRectEmpty());

    CloseHost host;
    ASSERT_TRUE(host.Create(TRUE));
    const CRect rcClose = host.wndTabs.GetCloseButtonRect();
    const CRect rcTabs = host.wndTabs.GetTabsRect();
    ASSERT_FALSE(rcClose.IsRectEmpty());
    // The control is 300 wide, so the strip ends at 300 and the button at 297.
    EXPECT_EQ(rcTabs.right - 3, rcClose.right);
    EXPECT_TRUE(rcTabs.PtInRect(CPoint(rcClose.left, rcClose.top)));
    EXPECT_TRUE(rcTabs.PtInRect(CPoint(rcClose.right - 1, rcClose.bottom - 1)));
    size_t nLooks = 0;
    const FwTestLook* pLooks = FwTestLooks(&nLooks);
    for (size_t k = 0; k < nLooks; ++k) {
        FwApplyLook(pLooks[k]);
        CFwPrintedClient shot(host.wndTabs.m_hWnd);
        CFwPrintedClient shotPlain(plain.wndTabs.m_hWnd);
        // The top left corner serves as the background colour. The centre and a point 5 pixels in
        // must differ from it, and the opposite corner must match it.
        const COLORREF clrBack = shot.Pixel(rcClose.left, rcClose.top);
        const CPoint c = Centre(rcClose);
        EXPECT_NE(clrBack, shot.Pixel(c.x, c.y)) << pLooks[k].pszName;
        EXPECT_NE(clrBack, shot.Pixel(rcClose.left + 5, rcClose.top + 5)) << pLooks[k].pszName;
        EXPECT_EQ(clrBack, shot.Pixel(rcClose.right - 1, rcClose.bottom - 1)) << pLooks[k].pszName;
        // Without the style the same place is bare strip.
        EXPECT_EQ(shotPlain.Pixel(rcClose.left, rcClose.top), shotPlain.Pixel(c.x, c.y)) << pLooks[k].pszName;
    }
    // The default manager belongs to the whole process, so it is set back for the tests that run
    // after the loop.
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2005));
}

TEST(MFCTabCtrlClose, ClickAsksTheParentFirstThenHidesThePageAndDropsItsTab)
{
    CloseHost host;
    ASSERT_TRUE(host.Create(TRUE));
    ASSERT_TRUE(host.wndTabs.SetActiveTab(1));
    // Measured once with two tabs and used for the later clicks too, so the button must keep its
    // place when a tab goes.
    const CRect rcClose = host.wndTabs.GetCloseButtonRect();

    // A press that leaves the button before the release does nothing.
    host.wndTabs.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Centre(rcClose).x, Centre(rcClose).y));
    host.wndTabs.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(rcClose.left - 40, Centre(rcClose).y));
    EXPECT_TRUE(host.wndParent.m_lstAsked.empty());
    EXPECT_EQ(2, host.wndTabs.GetTabsNum());

    // The parent takes it: the tab stays.
    host.wndParent.m_bTake = TRUE;
    host.Click(Centre(rcClose));
    // A single entry also shows that the abandoned press above was never reported.
    EXPECT_EQ(std::vector<int>{ 1 }, host.wndParent.m_lstAsked);
    EXPECT_EQ(2, host.wndTabs.GetTabsNum());
    EXPECT_TRUE(host.wndPage2.IsWindowVisible());

    // Nobody takes it: the page is hidden, not destroyed, and the other tab becomes active.
    host.wndParent.m_bTake = FALSE;
    host.Click(Centre(rcClose));
    EXPECT_EQ((std::vector<int>{ 1, 1 }), host.wndParent.m_lstAsked);
    ASSERT_EQ(1, host.wndTabs.GetTabsNum());
    EXPECT_TRUE(IsWindow(host.wndPage2.m_hWnd));
    EXPECT_FALSE(host.wndPage2.IsWindowVisible());
    EXPECT_EQ(&host.wndPage1, host.wndTabs.GetActiveWnd());
    EXPECT_TRUE(host.wndPage1.IsWindowVisible());

    // The last tab goes too, and with no tab there is no button.
    host.Click(Centre(rcClose));
    EXPECT_EQ(0, host.wndTabs.GetTabsNum());
    EXPECT_TRUE(host.wndTabs.GetCloseButtonRect().IsRectEmpty());
}
