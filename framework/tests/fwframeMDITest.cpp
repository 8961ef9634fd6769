/*
 * Drives a main frame with tabbed MDI children through window messages and checks what a user
 * would see: tab order, captions, command routing, layout, menus and closing. Documents come from
 * OpenNew, their child windows from FrameOf, and the results are compared with the frame, the tab
 * bar and the counters and logs kept by the test classes. Calls that open a box, dialog or menu do
 * not return until it closes, so a CModalWatcher is set up before them to answer it. The two
 * FrameLoad tests build their own main frame, because they check failed creation and the complete
 * shutdown.
 */
#include "fwframeTestUtil.h"

namespace {

class MDIFrameTest : public FrameFixture {};

// Sends a whole click to the middle of rc, which is in the bar's client coordinates. Both messages
// are handled before SendMessage returns, so the caller can check the result at once.
void ClickTab(CMDITabBar& bar, const CRect& rc)
{
    // A tab from 10 to 90 is clicked at x = 50, well away from its neighbours.
    POINT pt = { (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 };
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

} // namespace

TEST_F(MDIFrameTest, TabsListChildrenInOrderAndFollowActivation)
{
    // The opening order matters: it decides both the tab order and the numbers in the default
    // titles.
    CDocument* pDoc1 = OpenNew();
    CDocument* pDoc2 = OpenNew();
    ASSERT_TRUE(pDoc1 && pDoc2);
    CMDIChildWnd* pChild1 = FrameOf(pDoc1);
    CMDIChildWnd* pChild2 = FrameOf(pDoc2);
    ASSERT_TRUE(pChild1 && pChild2);
    CMDITabBar& bar = m_pFrame->GetMDITabBar();

    ASSERT_EQ(2, bar.GetTabCount());
    // Asks the tab control itself as well, so that its items and the class's own list are known to
    // agree.
    EXPECT_EQ(2, bar.SendMessage(TCM_GETITEMCOUNT));
    EXPECT_EQ(pChild1, bar.GetTabFrame(0));
    EXPECT_EQ(pChild2, bar.GetTabFrame(1));
    EXPECT_STREQ(L"Untitled1", bar.GetTabText(0).GetString());
    EXPECT_STREQ(L"Untitled2", bar.GetTabText(1).GetString());
    // Neighbouring tabs may overlap by a pixel: a right edge of 100 passes with the next left edge
    // at 99, but not at 98.
    EXPECT_LT(bar.GetTabRect(0).right, bar.GetTabRect(1).left + 2);

    // The newest document is in front, and the caption names it.
    EXPECT_EQ(pChild2, m_pFrame->MDIGetActive());
    EXPECT_EQ(1, bar.GetActiveTab());
    EXPECT_EQ(L"Dolk - Untitled2", TextOf(m_hFrame));

    ClickTab(bar, bar.GetTabRect(0));
    EXPECT_EQ(pChild1, m_pFrame->MDIGetActive());
    EXPECT_EQ(0, bar.SendMessage(TCM_GETCURSEL));
    EXPECT_EQ(L"Dolk - Untitled1", TextOf(m_hFrame));

    // The other direction: here the frame is activated by code and the tab bar has to follow.
    pChild2->ActivateFrame(-1);
    EXPECT_EQ(pChild2, m_pFrame->MDIGetActive());
    EXPECT_EQ(1, bar.GetActiveTab());

    // Shown maximised: no caption, filling the client, the view filling the child.
    RECT rcClient, rcChild;
    // A client rectangle starts at 0,0, so its right and bottom are its size. The child's
    // rectangle is in screen coordinates, hence the subtraction below.
    GetClientRect(m_pFrame->m_hWndMDIClient, &rcClient);
    GetWindowRect(pChild2->m_hWnd, &rcChild);
    EXPECT_EQ(rcClient.right, rcChild.right - rcChild.left);
    EXPECT_EQ(rcClient.bottom, rcChild.bottom - rcChild.top);
    // WS_CAPTION covers two style bits, WS_BORDER and WS_DLGFRAME, so zero also rules out a plain
    // border.
    EXPECT_EQ(0u, pChild2->GetStyle() & WS_CAPTION);
    CRect rcView, rcChildClient;
    GetWindowRect(GetDlgItem(pChild2->m_hWnd, AFX_IDW_PANE_FIRST), &rcView);
    pChild2->GetClientRect(&rcChildClient);
    EXPECT_EQ(rcChildClient.Size().cx, rcView.Width());
    EXPECT_EQ(rcChildClient.Size().cy, rcView.Height());
}

TEST_F(MDIFrameTest, ViewGetsOneInitialUpdateAndMayRetitleItsDocument)
{
    // Set before the document is opened, so that the title is there when the new view gets its
    // initial update.
    CTestView::s_strRetitle = L"Com_Connection";
    CDocument* pDoc = OpenNew();
    ASSERT_TRUE(pDoc);
    POSITION pos = pDoc->GetFirstViewPosition();
    CTestView* pView = static_cast<CTestView*>(pDoc->GetNextView(pos));
    ASSERT_TRUE(pView);
    // GetNextView has moved pos on, and a second step finds nothing: the document has exactly one
    // view.
    EXPECT_EQ(nullptr, pDoc->GetNextView(pos));
    EXPECT_EQ(1, pView->m_nInitialUpdates);
    EXPECT_EQ(pDoc, pView->GetDocument());
    EXPECT_EQ(pView, FrameOf(pDoc)->GetActiveView());
    EXPECT_STREQ(L"Com_Connection", pDoc->GetTitle().GetString());
    // The title given by the view must reach the child's caption and, through the active child,
    // the main frame's.
    EXPECT_EQ(L"Com_Connection", TextOf(FrameOf(pDoc)->m_hWnd));
    EXPECT_EQ(L"Dolk - Com_Connection", TextOf(m_hFrame));
}

TEST_F(MDIFrameTest, ClosingTheLastFrameDeletesAnUnmodifiedDocumentWithoutPrompt)
{
    CDocument* pDoc1 = OpenNew();
    CDocument* pDoc2 = OpenNew();
    ASSERT_TRUE(pDoc1 && pDoc2);
    CMDIChildWnd* pChild1 = FrameOf(pDoc1);
    // Keeps the handle, since IsWindow can still be asked about it once the window is destroyed.
    HWND hChild2 = FrameOf(pDoc2)->m_hWnd;
    ASSERT_EQ(2, CTestDoc::s_nAlive);

    int nPrompts = 0;
    // No prompt is expected. Should one open, it is counted and cancelled, so the test fails
    // instead of hanging.
    CModalWatcher watcher([&] {
        if (HWND hBox = FindThreadWindow(L"#32770")) {
            ++nPrompts;
            PostMessageW(hBox, WM_COMMAND, IDCANCEL, 0);
        }
        return false;
    });
    // The close button sits on the active tab.
    CMDITabBar& bar = m_pFrame->GetMDITabBar();
    CRect rcClose = bar.GetCloseButtonRect();
    ASSERT_FALSE(rcClose.IsRectEmpty());
    // The second document is the active one, so the button must lie within tab 1.
    EXPECT_TRUE(bar.GetTabRect(1).PtInRect(CPoint(rcClose.left, rcClose.top)));
    ClickTab(bar, rcClose);
    // Lets posted messages run, so the close need not be finished within the click itself.
    PumpFor(50);

    EXPECT_EQ(0, nPrompts);
    EXPECT_FALSE(IsWindow(hChild2));
    EXPECT_EQ(1, CTestDoc::s_nAlive);
    POSITION pos = m_pTemplate->GetFirstDocPosition();
    // GetNextDoc also advances pos; null afterwards means that pDoc1 is the one document left.
    EXPECT_EQ(pDoc1, m_pTemplate->GetNextDoc(pos));
    EXPECT_EQ(nullptr, pos);
    EXPECT_EQ(1, bar.GetTabCount());
    EXPECT_EQ(pChild1, m_pFrame->MDIGetActive());
    EXPECT_EQ(L"Dolk - Untitled1", TextOf(m_hFrame));

    pChild1->SendMessage(WM_CLOSE);
    EXPECT_EQ(0, CTestDoc::s_nAlive);
    EXPECT_EQ(nullptr, m_pFrame->MDIGetActive());
    // With no child left the caption falls back to the application's name alone.
    EXPECT_EQ(L"Dolk", TextOf(m_hFrame));
}

TEST_F(MDIFrameTest, ModifiedDocumentAsksAndCancelKeepsItOpen)
{
    CDocument* pDoc = OpenNew();
    ASSERT_TRUE(pDoc);
    pDoc->SetModifiedFlag(TRUE);
    HWND hChild = FrameOf(pDoc)->m_hWnd;
    std::wstring strPrompt;
    // Must exist before WM_CLOSE is sent, because that call does not return while the prompt is
    // open.
    CModalWatcher watcher([&] {
        HWND hBox = FindThreadWindow(L"#32770");
        if (!hBox)
            return false;
        // The prompt's text sits in one of the box's child windows, so each is searched for the
        // document's title.
        for (HWND h = GetWindow(hBox, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
            if (TextOf(h).find(L"Untitled1") != std::wstring::npos)
                strPrompt = TextOf(h);
        // Posted, not sent: the box's own loop takes it after this callback has returned.
        PostMessageW(hBox, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    SendMessageW(hChild, WM_CLOSE, 0, 0);
    EXPECT_NE(std::wstring::npos, strPrompt.find(L"Untitled1"));
    EXPECT_TRUE(IsWindow(hChild));
    EXPECT_EQ(1, CTestDoc::s_nAlive);
    // Clears the flag so that a later close of this document has nothing to ask about.
    pDoc->SetModifiedFlag(FALSE);
}

TEST_F(MDIFrameTest, CommandsGoFromTheViewUpToTheApplication)
{
    ASSERT_TRUE(OpenNew());
    // Handlers in the view, document and frames log to one list, the application to its own, so
    // each case states both results.
    struct Case { UINT nID; std::vector<std::wstring> handledBy; int nAppCalls; };
    // The whole list is compared, so a command handled by the view and then again further up would
    // fail. ID_T_NOBODY must leave both logs empty.
    const Case cases[] = {
        { ID_T_VIEW_FRAME_APP, { L"view" }, 0 },
        { ID_T_DOC_MAIN, { L"doc" }, 0 },
        { ID_T_CHILD_APP, { L"child" }, 0 },
        { ID_T_APP_ONLY, {}, 1 },
        { ID_T_NOBODY, {}, 0 },
    };
    for (const Case& c : cases) {
        // The logs outlive a single command and have to be emptied before each one.
        CTestDoc::s_lstCommands.clear();
        TestApp().m_lstCommands.clear();
        m_pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(c.nID, 0), 0);
        EXPECT_EQ(c.handledBy, CTestDoc::s_lstCommands) << c.nID;
        EXPECT_EQ(static_cast<size_t>(c.nAppCalls), TestApp().m_lstCommands.size()) << c.nID;
    }
    // Without a document the main frame takes what it maps.
    m_pTemplate->CloseAllDocuments(FALSE);
    // The same command went to the document above; now that there is none, the main frame's
    // handler gets its turn.
    CTestDoc::s_lstCommands.clear();
    m_pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_T_DOC_MAIN, 0), 0);
    EXPECT_EQ(std::vector<std::wstring>{ L"main" }, CTestDoc::s_lstCommands);
}

TEST_F(MDIFrameTest, LayoutGivesPanesTheirEdgeTabsTheTopAndTheClientTheRest)
{
    ASSERT_TRUE(OpenNew());
    // The new extent takes its place in the frame at the next RecalcLayout.
    m_pFrame->m_wndPane.SetDockedExtent(120);
    m_pFrame->RecalcLayout();
    CRect rcClient;
    m_pFrame->GetClientRect(&rcClient);
    CRect rcBar = m_pFrame->ClientRectOf(m_pFrame->m_wndMenuBar.m_hWnd);
    CRect rcPane = m_pFrame->ClientRectOf(m_pFrame->m_wndPane.m_hWnd);
    CRect rcTabs = m_pFrame->ClientRectOf(m_pFrame->GetMDITabBar().m_hWnd);
    CRect rcMDI = m_pFrame->ClientRectOf(m_pFrame->m_hWndMDIClient);

    // From top to bottom: menu bar, tabs, MDI client, pane, each starting where the last one ends.
    // In a client 500 high the pane takes 380 to 500 and the MDI client ends at 380.
    EXPECT_EQ(0, rcBar.top);
    EXPECT_EQ(rcClient.bottom, rcPane.bottom);
    EXPECT_EQ(120, rcPane.Height());
    EXPECT_EQ(rcClient.Width(), rcPane.Width());
    EXPECT_EQ(rcBar.bottom, rcTabs.top);
    EXPECT_EQ(rcTabs.bottom, rcMDI.top);
    EXPECT_EQ(rcPane.top, rcMDI.bottom);
    EXPECT_EQ(rcClient.Width(), rcMDI.Width());
    EXPECT_TRUE(IsWindowVisible(m_pFrame->GetMDITabBar().m_hWnd));

    // A hidden pane gives its edge back to the documents.
    m_pFrame->m_wndPane.ShowPane(FALSE, FALSE, FALSE);
    m_pFrame->RecalcLayout();
    EXPECT_EQ(rcClient.bottom, m_pFrame->ClientRectOf(m_pFrame->m_hWndMDIClient).bottom);
}

TEST_F(MDIFrameTest, DocumentMenuListsEveryDocumentThenTheWindowsItem)
{
    CDocument* pDoc1 = OpenNew();
    ASSERT_TRUE(pDoc1 && OpenNew());
    // Brings the first document to the front, so the check mark cannot simply be on the newest
    // one.
    FrameOf(pDoc1)->ActivateFrame(-1);
    HMENU hMenu = m_pFrame->CreateDocumentMenu();
    // Two documents at positions 0 and 1, and the windows item last, at position 3.
    ASSERT_EQ(4, GetMenuItemCount(hMenu));
    WCHAR sz[64];
    GetMenuStringW(hMenu, 0, sz, 64, MF_BYPOSITION);
    EXPECT_STREQ(L"Untitled1", sz);
    EXPECT_EQ(MF_CHECKED, GetMenuState(hMenu, 0, MF_BYPOSITION) & MF_CHECKED);
    GetMenuStringW(hMenu, 1, sz, 64, MF_BYPOSITION);
    EXPECT_STREQ(L"Untitled2", sz);
    EXPECT_EQ(0u, GetMenuState(hMenu, 1, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_EQ(static_cast<UINT>(ID_WINDOW_MANAGER), GetMenuItemID(hMenu, 3));
    // The menu is not attached to a window, so it has to be destroyed here.
    DestroyMenu(hMenu);
    EXPECT_FALSE(m_pFrame->GetMDITabBar().GetDocumentMenuButtonRect().IsRectEmpty());
}

TEST_F(MDIFrameTest, WindowsDialogActivatesAndClosesWindows)
{
    CDocument* pDoc1 = OpenNew();
    CDocument* pDoc2 = OpenNew();
    ASSERT_TRUE(pDoc1 && pDoc2);
    CMDIChildWnd* pChild1 = FrameOf(pDoc1);
    std::vector<std::wstring> listed;
    // Works the dialog from inside while the WM_COMMAND below is still waiting for it. The titles
    // found at the start go into listed.
    CModalWatcher watcher([&] {
        HWND hDlg = FindWindowsDialog(&listed);
        if (!hDlg)
            return false;
        HWND hList = GetDlgItem(hDlg, 100);
        // Close the second, then activate the first.
        SendMessageW(hList, LB_SETSEL, FALSE, -1);
        // Index 1 is the second document; the selection was cleared first so that it alone is
        // closed.
        SendMessageW(hList, LB_SETSEL, TRUE, 1);
        SendMessageW(GetDlgItem(hDlg, 102), BM_CLICK, 0, 0);
        // The mark divides the titles listed at the start from the count left after closing.
        listed.push_back(L"|");
        listed.push_back(std::to_wstring(SendMessageW(hList, LB_GETCOUNT, 0, 0)));
        SendMessageW(hList, LB_SETSEL, TRUE, 0);
        // LB_SETSEL does not notify the parent, so the selection change is reported by hand.
        SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(100, LBN_SELCHANGE), reinterpret_cast<LPARAM>(hList));
        SendMessageW(GetDlgItem(hDlg, 101), BM_CLICK, 0, 0);
        return true;
    });
    m_pFrame->SendMessage(WM_COMMAND, ID_WINDOW_MANAGER, 0);
    EXPECT_EQ((std::vector<std::wstring>{ L"Untitled1", L"Untitled2", L"|", L"1" }), listed);
    EXPECT_EQ(1, CTestDoc::s_nAlive);
    EXPECT_EQ(pChild1, m_pFrame->MDIGetActive());
    // FindThreadWindow gives null when no dialog is left, and IsWindow is false for null.
    EXPECT_FALSE(IsWindow(FindThreadWindow(L"#32770")));
}

TEST_F(MDIFrameTest, PaneContextMenuListsPanesThenCustomizeAndOpensOnPaneRightClick)
{
    std::vector<CBasePane*> panes;
    HMENU hMenu = m_pFrame->CreatePaneContextMenu(panes);
    ASSERT_TRUE(hMenu);
    ASSERT_EQ(3, GetMenuItemCount(hMenu));
    // The vector runs alongside the pane items: entry 0 is the pane behind menu item 0.
    ASSERT_EQ(1u, panes.size());
    EXPECT_EQ(&m_pFrame->m_wndPane, panes[0]);
    WCHAR sz[64];
    GetMenuStringW(hMenu, 0, sz, 64, MF_BYPOSITION);
    EXPECT_STREQ(L"Output", sz);
    EXPECT_EQ(MF_CHECKED, GetMenuState(hMenu, 0, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_EQ(126u, GetMenuItemID(hMenu, 2));
    GetMenuStringW(hMenu, 2, sz, 64, MF_BYPOSITION);
    EXPECT_STREQ(L"About", sz);
    DestroyMenu(hMenu);

    // A right click on the pane (not handled by the pane itself) opens the menu.
    BOOL bMenuSeen = FALSE;
    // #32768 is the system's window class for menus. EndMenu closes the menu from inside its own
    // loop, which lets the SendMessage below return.
    CModalWatcher watcher([&] {
        if (!FindThreadWindow(L"#32768"))
            return false;
        bMenuSeen = TRUE;
        EndMenu();
        return true;
    });
    RECT rc;
    m_pFrame->m_wndPane.GetWindowRect(&rc);
    // WM_CONTEXTMENU carries the clicked window in wParam and a screen position in lParam, which
    // is why the pane's window rectangle is used.
    m_pFrame->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_pFrame->m_wndPane.m_hWnd),
                          MAKELPARAM(rc.left + 10, rc.top + 5));
    EXPECT_TRUE(bMenuSeen);
}

TEST(FrameLoad, FailedCreationLeavesTheObjectToItsCaller)
{
    CTestMainFrame::s_bFailCreate = TRUE;
    CTestMainFrame* pFrame = new CTestMainFrame;
    BOOL bLoaded = pFrame->LoadFrame(1, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE);
    // The flag is static and is reset before the checks; left set, it would make later frames fail
    // as well.
    CTestMainFrame::s_bFailCreate = FALSE;
    EXPECT_FALSE(bLoaded);
    // Still a live object: the caller deletes it, as the application does.
    EXPECT_EQ(nullptr, pFrame->GetSafeHwnd());
    delete pFrame;
}

TEST(FrameLoad, MainWindowCloseSavesStateClosesDocumentsAndEndsTheLoop)
{
    CTestMainFrame* pFrame = new CTestMainFrame;
    // The application object is shared by the tests, so its counters are compared with their
    // earlier values, not with fixed numbers.
    int nPreLoad = TestApp().m_nPreLoadState;
    ASSERT_TRUE(pFrame->LoadFrame(1, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    EXPECT_EQ(nPreLoad + 1, TestApp().m_nPreLoadState);
    HWND hFrame = pFrame->m_hWnd;
    EXPECT_EQ(L"Dolk", TextOf(hFrame));
    CMultiDocTemplate* pTemplate = new CMultiDocTemplate(1, RUNTIME_CLASS(CTestDoc),
                                                         RUNTIME_CLASS(CTestChildFrame), RUNTIME_CLASS(CTestView));
    TestApp().AddDocTemplate(pTemplate);
    // Makes this the application's main window; after the close the pointer must be null and a
    // quit message waiting.
    TestApp().m_pMainWnd = pFrame;
    ASSERT_TRUE(pTemplate->OpenDocumentFile(nullptr));
    EXPECT_EQ(1, CTestDoc::s_nAlive);
    int nSaves = TestApp().m_nSaveState;

    pFrame->SendMessage(WM_CLOSE);
    EXPECT_FALSE(IsWindow(hFrame));
    EXPECT_EQ(nSaves + 1, TestApp().m_nSaveState);
    EXPECT_EQ(0, CTestDoc::s_nAlive);
    EXPECT_EQ(nullptr, TestApp().m_pMainWnd);
    MSG msg;
    // Also takes WM_QUIT out of the queue, where it would end the next message loop on this
    // thread.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // Removes the document manager and the template added above, so that the next test starts
    // without them.
    AfxDeleteDocManager(TestApp().m_pDocManager);
    TestApp().m_pDocManager = nullptr;
}
