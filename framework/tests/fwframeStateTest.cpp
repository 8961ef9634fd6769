/*
 * Checks that the main frame's placement and its pane's state pass from one frame to the next
 * through the registry. The StateTest cases load a frame, change it, call SaveState while it still
 * exists, destroy it, then load another and compare. Some overwrite a stored value in between, to
 * see what loading refuses or corrects. The fixture keeps the data under a key of its own and
 * deletes it before and after each test; one test outside the fixture runs with no key at all.
 */
#include "fwframeTestUtil.h"
#include <shlwapi.h>

namespace {

// One key per process: ctest runs tests of this executable side by side.
std::wstring RegistryKey()
{
    // Process 1234 uses DolkFwFrameTests1234, so two processes running at once do not touch each
    // other's state.
    return L"DolkFwFrameTests" + std::to_wstring(GetCurrentProcessId());
}

// Gives each test an empty registry key, and puts back the settings of the shared application
// object that loading and saving depend on.
class StateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removes what an earlier process with the same id may have left behind after being cut
        // short.
        SHDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\" + RegistryKey()).c_str());
        TestApp().SetRegistryKey(RegistryKey().c_str());
        // Loading a maximised placement changes m_nCmdShow, so it is kept here and restored in
        // TearDown.
        m_nCmdShow = TestApp().m_nCmdShow;
    }
    void TearDown() override
    {
        TestApp().m_nCmdShow = m_nCmdShow;
        free(const_cast<LPWSTR>(TestApp().m_pszRegistryKey));
        // A null key means that nothing is stored, which the test without a key depends on.
        TestApp().m_pszRegistryKey = nullptr;
        SHDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\" + RegistryKey()).c_str());
    }
    // Returns a loaded frame, or null on failure. The tests end a loaded frame with DestroyWindow,
    // not with delete.
    static CTestMainFrame* Load()
    {
        CTestMainFrame* p = new CTestMainFrame;
        if (!p->LoadFrame(1, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
            // A failed LoadFrame leaves the object to its caller.
            delete p;
            return nullptr;
        }
        return p;
    }
    int m_nCmdShow = SW_SHOWNORMAL;
};

// The rectangle of the window in its restored state, which stays the same while the window is
// maximised.
RECT NormalRect(HWND hWnd)
{
    // GetWindowPlacement needs the length field filled in before the call.
    WINDOWPLACEMENT wp = { sizeof(wp) };
    GetWindowPlacement(hWnd, &wp);
    return wp.rcNormalPosition;
}

} // namespace

TEST_F(StateTest, PlacementAndPaneStateComeBackInTheNextFrame)
{
    CTestMainFrame* pFirst = Load();
    ASSERT_TRUE(pFirst);
    WINDOWPLACEMENT wp = { sizeof(wp) };
    GetWindowPlacement(pFirst->m_hWnd, &wp);
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = { 50, 60, 650, 560 };
    SetWindowPlacement(pFirst->m_hWnd, &wp);
    pFirst->m_wndPane.SetDockedExtent(140);
    pFirst->m_wndPane.ShowPane(FALSE, FALSE, FALSE);
    ASSERT_TRUE(TestApp().SaveState(pFirst));
    pFirst->DestroyWindow();

    CTestMainFrame* pSecond = Load();
    ASSERT_TRUE(pSecond);
    RECT rc = NormalRect(pSecond->m_hWnd);
    EXPECT_EQ(50, rc.left);
    EXPECT_EQ(60, rc.top);
    EXPECT_EQ(650, rc.right);
    EXPECT_EQ(560, rc.bottom);
    EXPECT_FALSE(pSecond->m_wndPane.IsVisible());
    // The extent is kept although the pane is hidden, ready for when it is shown again.
    EXPECT_EQ(140, pSecond->m_wndPane.CalcDockedExtent(TRUE));
    EXPECT_FALSE(IsWindowVisible(pSecond->m_hWnd));

    // Shown again, maximised: the next frame is shown maximised by the application.
    pSecond->m_wndPane.ShowPane(TRUE, FALSE, FALSE);
    pSecond->ShowWindow(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(TestApp().SaveState(pSecond));
    pSecond->DestroyWindow();
    // Set back to normal, so that the maximised value expected below can only come from loading.
    TestApp().m_nCmdShow = SW_SHOWNORMAL;
    CTestMainFrame* pThird = Load();
    ASSERT_TRUE(pThird);
    EXPECT_EQ(SW_SHOWMAXIMIZED, TestApp().m_nCmdShow);
    EXPECT_TRUE(pThird->m_wndPane.IsVisible());
    // The normal rectangle is stored beside the maximised state, so restoring the window still
    // leads back to 50.
    EXPECT_EQ(50, NormalRect(pThird->m_hWnd).left);
    pThird->DestroyWindow();
}

TEST_F(StateTest, ARectangleOffEveryScreenIsNotRestored)
{
    CTestMainFrame* pFirst = Load();
    ASSERT_TRUE(pFirst);
    RECT rcDefault = NormalRect(pFirst->m_hWnd);
    // Saves a complete, valid state first; after that just the placement entry is replaced.
    ASSERT_TRUE(TestApp().SaveState(pFirst));
    pFirst->DestroyWindow();
    // As left by a run on a larger screen layout: version, flags, show command, rectangle.
    struct { DWORD dwVersion, dwFlags, dwShowCmd; RECT rc; } saved = { 1, 0, SW_SHOWNORMAL, { 30000, 30000, 30400, 30300 } };
    ASSERT_TRUE(TestApp().WriteProfileBinary(L"Workspace", L"WindowPlacement", reinterpret_cast<LPBYTE>(&saved),
                                             sizeof(saved)));

    CTestMainFrame* pSecond = Load();
    ASSERT_TRUE(pSecond);
    RECT rc = NormalRect(pSecond->m_hWnd);
    EXPECT_LT(rc.left, 10000);
    // The width is the default one, not the stored 400: the rectangle is dropped, not moved onto
    // the screen.
    EXPECT_EQ(rcDefault.right - rcDefault.left, rc.right - rc.left);
    pSecond->DestroyWindow();
}

TEST_F(StateTest, DockedSideFloatingPlaceAndAutoHideComeBack)
{
    // Docked on the left, outside the view.
    CTestMainFrame* p = Load();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->m_wndPane.DockToSide(CBRS_ALIGN_LEFT, TRUE));
    p->m_wndPane.SetDockedExtent(130);
    ASSERT_TRUE(TestApp().SaveState(p));
    p->DestroyWindow();

    p = Load();
    ASSERT_TRUE(p);
    // This frame was never docked by the test, so the left side can only come from the registry.
    EXPECT_EQ((DWORD)CBRS_ALIGN_LEFT, p->m_wndPane.GetCurrentAlignment());
    EXPECT_EQ(130, p->m_wndPane.CalcDockedExtent(FALSE));
    EXPECT_FALSE(p->m_wndPane.IsFloating());
    // Floating where the user put it.
    const CRect rcFloat(300, 200, 620, 380);
    ASSERT_TRUE(p->m_wndPane.FloatPane(rcFloat));
    ASSERT_TRUE(TestApp().SaveState(p));
    p->DestroyWindow();

    p = Load();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->m_wndPane.IsFloating());
    // While floating, the pane's parent is a small frame window, and that window's screen
    // rectangle is the floating place.
    HWND hMini = GetParent(p->m_wndPane);
    CRect rc;
    GetWindowRect(hMini, &rc);
    EXPECT_EQ(rcFloat, rc);
    // Owned by the new main frame, so Windows keeps it above that frame and destroys it with it.
    EXPECT_EQ((HWND)*p, GetWindow(hMini, GW_OWNER));
    // Docked again, it goes back to its side; auto-hidden there, it stays so.
    ASSERT_TRUE(p->m_wndPane.DockToFrame());
    EXPECT_EQ((DWORD)CBRS_ALIGN_LEFT, p->m_wndPane.GetCurrentAlignment());
    p->m_wndPane.SetAutoHideMode(TRUE);
    ASSERT_TRUE(TestApp().SaveState(p));
    p->DestroyWindow();

    p = Load();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->m_wndPane.IsAutoHideMode());
    EXPECT_FALSE(p->m_wndPane.IsFloating());
    EXPECT_EQ((DWORD)CBRS_ALIGN_LEFT, p->m_wndPane.GetCurrentAlignment());
    ASSERT_TRUE(p->m_wndPane.GetAutoHideTabWnd());
    // The floating place is kept while docked: the next float goes there.
    EXPECT_EQ(rcFloat, p->m_wndPane.GetFloatingRect());
    p->DestroyWindow();
}

TEST_F(StateTest, AFloatingPaneOffEveryMonitorComesBackOntoThePrimaryOne)
{
    CTestMainFrame* p = Load();
    ASSERT_TRUE(p);
    // Floats the pane at an ordinary place first, so that the stored state says it is floating;
    // then only its rectangle is overwritten.
    ASSERT_TRUE(p->m_wndPane.FloatPane(CRect(100, 100, 420, 300)));
    ASSERT_TRUE(TestApp().SaveState(p));
    p->DestroyWindow();
    // As left by a run with a second monitor far to the right.
    struct { DWORD dwVersion; RECT rc; } saved = { 1, { 5000, 300, 5320, 500 } };
    // The section name ends in the pane's control id, as the pane share test below builds it.
    ASSERT_TRUE(TestApp().WriteProfileBinary(L"Workspace\\Pane-149", L"FloatRect", reinterpret_cast<LPBYTE>(&saved),
                                             sizeof(saved)));

    p = Load();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->m_wndPane.IsFloating());
    CRect rc;
    GetWindowRect(GetParent(p->m_wndPane), &rc);
    // The stored pane is 320 by 200. With a work area ending at 1920 it must come back at 1600 to
    // 1920 across and still 300 to 500 down.
    MONITORINFO mi = { sizeof(mi) };
    GetMonitorInfoW(MonitorFromPoint(POINT{ 0, 0 }, MONITOR_DEFAULTTOPRIMARY), &mi);
    // Whole, against the right edge of the primary work area, at the same height.
    EXPECT_EQ(CRect(mi.rcWork.right - 320, 300, mi.rcWork.right, 500), rc);
    p->DestroyWindow();
}

// Does not use StateTest, so no key is set, and both saving and loading must report failure.
TEST(StateWithoutKey, NothingIsSavedOrLoadedWithoutARegistryKey)
{
    CTestMainFrame* p = new CTestMainFrame;
    ASSERT_TRUE(p->LoadFrame(1, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    EXPECT_FALSE(TestApp().SaveState(p));
    EXPECT_FALSE(TestApp().LoadState(p));
    p->DestroyWindow();
}

TEST_F(StateTest, APaneShareComesBackAndAStoredShareOutOfRangeIsRefused)
{
    CTestMainFrame* p = Load();
    ASSERT_TRUE(p);
    // The share is in thousandths of the client, so 250 is a quarter.
    ASSERT_TRUE(p->m_wndPane.SetDockedShare(250));
    p->RecalcLayout();
    ASSERT_TRUE(TestApp().SaveState(p));
    p->DestroyWindow();

    p = Load();
    ASSERT_TRUE(p);
    EXPECT_EQ(250, p->m_wndPane.GetDockedShare());
    CRect rcClient, rcPane;
    p->GetClientRect(rcClient);
    p->m_wndPane.GetWindowRect(rcPane);
    // In a client 600 high a quarter is 150, and heights from 110 to 190 pass.
    EXPECT_NEAR(rcClient.Height() / 4, rcPane.Height(), 40) << "a quarter of the client, less the bars";
    const int nID = p->m_wndPane.GetDlgCtrlID();
    p->m_wndPane.SetDockedExtent(90);
    EXPECT_EQ(0, p->m_wndPane.GetDockedShare()) << "an extent set ends the share";
    // Stores the extent of 90 with no share, the state the loop below starts from.
    ASSERT_TRUE(TestApp().SaveState(p));
    p->DestroyWindow();

    const std::wstring section = L"Workspace\\Pane-" + std::to_wstring(nID);
    // One value below the range, one asking for the whole client and one far beyond it.
    for (int nStored : { -1, 1000, 70000 }) {
        ASSERT_TRUE(TestApp().WriteProfileInt(section.c_str(), L"Share", nStored));
        p = Load();
        ASSERT_TRUE(p);
        EXPECT_EQ(0, p->m_wndPane.GetDockedShare()) << nStored;
        // Refusing the share must leave the stored extent of 90 in force.
        EXPECT_EQ(90, p->m_wndPane.CalcDockedExtent(TRUE)) << nStored;
        p->DestroyWindow();
    }
}
