/*
 * Tests how WM_COMMAND messages and command-state updates travel through a window's message map.
 * CCommandWnd records what its handlers receive; the routing tests send it messages or call
 * OnCmdMsg, and the update tests run a CCmdUI against it and read back the resulting state. Each
 * test creates its own window, so the recorded commands and counts start empty.
 */
#include "FwTestUtil.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

class CCommandWnd : public CWnd
{
public:
    std::vector<UINT> m_commands;
    int m_nUpdates = 0;

    void OnSave() { m_commands.push_back(1); }
    void OnPick(UINT nID) { m_commands.push_back(nID); }
    void OnUpdatePick(CCmdUI* pCmdUI) { ++m_nUpdates; pCmdUI->SetRadio(pCmdUI->m_nID == 212); }
    // Disabling the item still counts as handling the update, so DoUpdate returns TRUE.
    void OnUpdateGray(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
    // Asks for routing to go on, which makes DoUpdate treat the command as if it had no update
    // handler.
    void OnUpdatePass(CCmdUI* pCmdUI) { pCmdUI->m_bContinueRouting = TRUE; }
    void OnHandled() {}

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCommandWnd, CWnd)
    ON_COMMAND(1, &CCommandWnd::OnSave)
    ON_COMMAND_RANGE(210, 218, &CCommandWnd::OnPick)
    ON_UPDATE_COMMAND_UI_RANGE(210, 218, &CCommandWnd::OnUpdatePick)
    ON_UPDATE_COMMAND_UI(300, &CCommandWnd::OnUpdateGray)
    ON_UPDATE_COMMAND_UI(301, &CCommandWnd::OnUpdatePass)
    ON_COMMAND(302, &CCommandWnd::OnHandled)
END_MESSAGE_MAP()

} // namespace

TEST(CommandRouting, RangeHandlerGetsTheIdAndEdgesAreInclusive)
{
    CCommandWnd wnd;
    ASSERT_TRUE(CreateTopLevel(wnd));
    // 209 and 219 lie just outside the range and must leave no trace; 1 shows that a single-id
    // entry still works beside the range.
    for (UINT id : {210u, 214u, 218u, 209u, 219u, 1u})
        wnd.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    EXPECT_EQ((std::vector<UINT>{210, 214, 218, 1}), wnd.m_commands);
    // With null extra and handler-info arguments the command really runs; the return value tells
    // whether any entry took it.
    EXPECT_TRUE(wnd.OnCmdMsg(214, CN_COMMAND, nullptr, nullptr));
    EXPECT_FALSE(wnd.OnCmdMsg(219, CN_COMMAND, nullptr, nullptr));
}

TEST(CommandRouting, ControlNotificationIsNotACommand)
{
    // An EDIT with id 1 reports EN_CHANGE through WM_COMMAND; that must not run command 1.
    CCommandWnd wnd;
    ASSERT_TRUE(CreateTopLevel(wnd));
    HWND hEdit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 50, 20, wnd, reinterpret_cast<HMENU>(1),
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, hEdit);
    // A single-line EDIT sends its parent EN_CHANGE when its text is set. The message sent by hand
    // below repeats the case with known parameters.
    SetWindowTextW(hEdit, L"typed");
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(1, EN_CHANGE), reinterpret_cast<LPARAM>(hEdit));
    EXPECT_TRUE(wnd.m_commands.empty());
    // The same id with a null lParam comes from a menu or accelerator, so now the command must
    // run, exactly once.
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(1, 1 /* accelerator */), 0);
    EXPECT_EQ(1u, wnd.m_commands.size());
}

TEST(CommandUpdate, SetRadioMarksTheMenuItem)
{
    CCommandWnd wnd;
    ASSERT_TRUE(CreateTopLevel(wnd));
    HMENU hMenu = CreatePopupMenu();
    for (UINT id = 210; id <= 214; ++id)
        AppendMenuW(hMenu, MF_STRING, id, L"look");
    for (UINT i = 0; i < 5; ++i) {
        CCmdUI ui;
        ui.m_nID = 210 + i;
        // The index is the item's position in the menu: id 212 sits at position 2, the one the
        // checks below expect to be marked.
        ui.m_nIndex = i;
        ui.m_pMenu = hMenu;
        EXPECT_TRUE(ui.DoUpdate(&wnd, TRUE));
        EXPECT_EQ(ui.m_nID == 212, ui.m_bRadio != FALSE);
    }
    EXPECT_EQ(5, wnd.m_nUpdates);
    for (UINT i = 0; i < 5; ++i) {
        MENUITEMINFOW mii = { sizeof(mii) };
        mii.fMask = MIIM_FTYPE | MIIM_STATE;
        ASSERT_TRUE(GetMenuItemInfoW(hMenu, i, TRUE, &mii));
        bool bChecked = (mii.fState & MFS_CHECKED) != 0;
        EXPECT_EQ(i == 2, bChecked) << "item " << i;
        if (i == 2) {
            EXPECT_TRUE(mii.fType & MFT_RADIOCHECK);
        }
    }
    // The menu was never attached to a window, so nothing else would destroy it.
    DestroyMenu(hMenu);
}

TEST(CommandUpdate, WithoutAnUpdateHandlerEnabledMeansSomeoneTakesTheCommand)
{
    CCommandWnd wnd;
    struct Case { UINT id; BOOL bHandled; BOOL bEnabled; };
    const Case cases[] = {
        { 300, TRUE, FALSE },    // the update handler disables it
        { 301, FALSE, FALSE },   // handler passes it on, and no one takes the command
        { 302, FALSE, TRUE },    // no update handler, but a command handler
        { 999, FALSE, FALSE },   // nobody
    };
    // TRUE asks DoUpdate to disable an item that has neither an update handler nor a command
    // handler. Id 302 stays enabled although DoUpdate returns FALSE, because its ON_COMMAND entry
    // would take the command.
    for (const Case& c : cases) {
        CCmdUI ui;
        ui.m_nID = c.id;
        EXPECT_EQ(c.bHandled, ui.DoUpdate(&wnd, TRUE)) << c.id;
        EXPECT_EQ(c.bEnabled, ui.m_bEnabled) << c.id;
    }
    // With FALSE the same unhandled id keeps its initial enabled state.
    CCmdUI keep;
    keep.m_nID = 999;
    keep.DoUpdate(&wnd, FALSE);
    EXPECT_TRUE(keep.m_bEnabled);
}
