#include "fwframeTestUtil.h"
#include <shlwapi.h>

namespace {

// One key per process: ctest runs tests of this executable side by side.
std::wstring RegistryKey()
{
    return L"DolkFwFrameTests" + std::to_wstring(GetCurrentProcessId());
}

class StateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SHDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\" + RegistryKey()).c_str());
        TestApp().SetRegistryKey(RegistryKey().c_str());
        m_nCmdShow = TestApp().m_nCmdShow;
    }
    void TearDown() override
    {
        TestApp().m_nCmdShow = m_nCmdShow;
        free(const_cast<LPWSTR>(TestApp().m_pszRegistryKey));
        TestApp().m_pszRegistryKey = nullptr;
        SHDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\" + RegistryKey()).c_str());
    }
    static CTestMainFrame* Load()
    {
        CTestMainFrame* p = new CTestMainFrame;
        if (!p->LoadFrame(1, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
            delete p;
            return nullptr;
        }
        return p;
    }
    int m_nCmdShow = SW_SHOWNORMAL;
};

RECT NormalRect(HWND hWnd)
{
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
    EXPECT_EQ(140, pSecond->m_wndPane.CalcDockedExtent(TRUE));
    EXPECT_FALSE(IsWindowVisible(pSecond->m_hWnd));

    // Shown again, maximised: the next frame is shown maximised by the application.
    pSecond->m_wndPane.ShowPane(TRUE, FALSE, FALSE);
    pSecond->ShowWindow(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(TestApp().SaveState(pSecond));
    pSecond->DestroyWindow();
    TestApp().m_nCmdShow = SW_SHOWNORMAL;
    CTestMainFrame* pThird = Load();
    ASSERT_TRUE(pThird);
    EXPECT_EQ(SW_SHOWMAXIMIZED, TestApp().m_nCmdShow);
    EXPECT_TRUE(pThird->m_wndPane.IsVisible());
    EXPECT_EQ(50, NormalRect(pThird->m_hWnd).left);
    pThird->DestroyWindow();
}

TEST_F(StateTest, ARectangleOffEveryScreenIsNotRestored)
{
    CTestMainFrame* pFirst = Load();
    ASSERT_TRUE(pFirst);
    RECT rcDefault = NormalRect(pFirst->m_hWnd);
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
    EXPECT_EQ(rcDefault.right - rcDefault.left, rc.right - rc.left);
    pSecond->DestroyWindow();
}

TEST(StateWithoutKey, NothingIsSavedOrLoadedWithoutARegistryKey)
{
    CTestMainFrame* p = new CTestMainFrame;
    ASSERT_TRUE(p->LoadFrame(1, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    EXPECT_FALSE(TestApp().SaveState(p));
    EXPECT_FALSE(TestApp().LoadState(p));
    p->DestroyWindow();
}
