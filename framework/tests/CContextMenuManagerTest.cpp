/*
 * Tests the context menu manager's lookups and the creation of CWinAppEx's managers. Popups come
 * from this module's menu resources and are found by name or id; the second test also passes a set
 * of tooltip parameters through the tooltip manager and compares the stored result.
 */
#include "FwCoreHeaders.h"
#include "FwTestRes.h"
#include <gtest/gtest.h>

TEST(CContextMenuManager, AddMenuKeepsTheFirstPopupByNameAndId)
{
    CContextMenuManager mgr;
    ASSERT_TRUE(mgr.AddMenu(L"Edit", IDR_FW_EDIT_MENU));
    EXPECT_EQ(static_cast<UINT>(IDR_FW_EDIT_MENU), mgr.GetMenuByName(L"Edit"));
    EXPECT_EQ(0u, mgr.GetMenuByName(L"Nope"));
    HMENU hPopup = mgr.GetMenuById(IDR_FW_EDIT_MENU);
    ASSERT_NE(nullptr, hPopup);
    // Three items means the handle is the popup itself, not the menu bar that holds it.
    ASSERT_EQ(3, GetMenuItemCount(hPopup));
    EXPECT_EQ(static_cast<UINT>(ID_FW_CUT), GetMenuItemID(hPopup, 0));
    EXPECT_EQ(static_cast<UINT>(ID_FW_PASTE), GetMenuItemID(hPopup, 2));
    WCHAR sz[32] = {};
    GetMenuStringW(hPopup, 1, sz, 32, MF_BYPOSITION);
    EXPECT_STREQ(L"&Copy\tCtrl+C", sz);

    // A failed load must register nothing, so the later lookup gives null and showing the menu
    // returns 0.
    EXPECT_FALSE(mgr.AddMenu(L"Missing", 4711));
    EXPECT_EQ(nullptr, mgr.GetMenuById(4711));
    EXPECT_EQ(0u, mgr.ShowPopupMenu(4711, 0, 0, nullptr));
}

TEST(CWinAppEx, ManagersExistAfterInitAndTooltipRecordDefaults)
{
    CWinAppEx app(TRUE);
    // The managers are created by the Init calls, not by the constructor.
    EXPECT_EQ(nullptr, app.GetContextMenuManager());
    EXPECT_TRUE(app.InitContextMenuManager());
    EXPECT_TRUE(app.InitKeyboardManager());
    EXPECT_TRUE(app.InitTooltipManager());
    ASSERT_NE(nullptr, app.GetContextMenuManager());
    ASSERT_NE(nullptr, app.GetKeyboardManager());
    ASSERT_NE(nullptr, app.GetTooltipManager());

    CMFCToolTipInfo params;
    // Only this field is set by hand; the rest of the expected values are the constructor's
    // defaults.
    params.m_bVislManagerTheme = TRUE;
    app.GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL, RUNTIME_CLASS(CMFCToolTipCtrl), &params);
    const CMFCToolTipInfo& got = app.GetTooltipManager()->m_params;
    // Thirteen fields of four bytes leave no room for padding, so the memcmp below compares fields
    // alone. Adding a field must change the expected array too.
    static_assert(sizeof(CMFCToolTipInfo) == 13 * 4, "thirteen 32-bit fields");
    const int expected[13] = { 0, 1, 1, 0, 1, 1, 1, 200, -1, -1, -1, -1, -1 };
    EXPECT_EQ(0, memcmp(expected, &got, sizeof(expected)));
    EXPECT_EQ(static_cast<UINT>(0xFFFF), app.GetTooltipManager()->m_nTypes);
    EXPECT_EQ(RUNTIME_CLASS(CMFCToolTipCtrl), app.GetTooltipManager()->m_pToolTipClass);
}
