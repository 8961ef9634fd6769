// Drawing faults seen on screen: what the pane shows after a change must be what a full repaint
// shows, and a shrinking frame must leave the view room to work in.
#include "fwpanesTestFrame.h"
#include "CDockDragFeedback.h"

namespace {

// The frame's pixels, read from its own surface (the display may show them a little later).
std::vector<COLORREF> Capture(HWND hWnd, const CRect& rcInWindow)
{
    return dolktest::CWindowShot(hWnd).Pixels(rcInWindow);
}

int CountDiffering(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// The Output pane as the main frame builds it: a flat tab strip at the bottom holding the console.
struct OutputLikePane
{
    CMFCTabCtrl tabs;
    CEdit console;
    BOOL Create(CTestFrame& frame)
    {
        if (!tabs.Create(CMFCTabCtrl::STYLE_FLAT, CRect(), &frame.m_wndPane, 1, CMFCTabCtrl::LOCATION_BOTTOM, FALSE))
            return FALSE;
        if (!console.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, CRect(), &tabs, 2))
            return FALSE;
        console.SetWindowText(L"console text\r\nline two");
        tabs.AddTab(&console, L"YxConsle", 0, TRUE);
        Fit(frame);
        return TRUE;
    }
    void Fit(CTestFrame& frame)
    {
        CRect rc;
        frame.m_wndPane.GetClientRect(rc);
        tabs.SetWindowPos(nullptr, 0, 0, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
};

CRect PaneInFrameWindow(CTestFrame& frame)
{
    CRect rcPane, rcFrame;
    frame.m_wndPane.GetWindowRect(rcPane);
    frame.GetWindowRect(rcFrame);
    rcPane.OffsetRect(-rcFrame.left, -rcFrame.top);
    return rcPane;
}

} // namespace

TEST(PaneDrawing, AutoHideThenPinLeavesWhatAFullRepaintDraws)
{
    FrameHolder frame;
    ASSERT_TRUE(frame->CreateAll(520, 300, 140));
    OutputLikePane output;
    ASSERT_TRUE(output.Create(*frame.p));
    // The main frame is created without WS_CLIPCHILDREN: its erase reaches under the panes.
    frame->ModifyStyle(WS_CLIPCHILDREN, 0);
    // Away from where the other tests open their windows: nothing may cover the pixels read.
    frame->SetWindowPos(nullptr, 660, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    PumpFor(60);

    frame->m_wndPane.SendMessage(WM_NCLBUTTONDOWN, HTMINBUTTON, 0);
    PumpFor(60);
    ASSERT_TRUE(frame->m_wndPane.IsAutoHideMode());
    // Slid out from its tab and pinned from there, as a user does it.
    SendMessageW(frame->m_wndPane.GetAutoHideTabWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PumpFor(60);
    ASSERT_TRUE(frame->m_wndPane.IsSlidOut());
    frame->m_wndPane.SendMessage(WM_NCLBUTTONDOWN, HTMINBUTTON, 0);
    ASSERT_FALSE(frame->m_wndPane.IsAutoHideMode());
    // The console's blinking caret would differ between the two pictures: the focus goes to
    // the view, and the pane's caption settles in its inactive colour first.
    SetFocus(frame->m_wndView);
    PumpFor(400);
    CRect rc = PaneInFrameWindow(*frame.p);
    std::vector<COLORREF> shown = Capture(*frame.p, rc);

    frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    PumpFor(60);
    std::vector<COLORREF> repainted = Capture(*frame.p, rc);
    EXPECT_EQ(0, CountDiffering(shown, repainted)) << "of " << shown.size() << " pixels";
}

TEST(PaneDrawing, ShrinkingTheFrameLetsTheDockedPaneGiveWayToTheView)
{
    FrameHolder frame;
    ASSERT_TRUE(frame->CreateAll(600, 400, 100));
    frame->ShowWindow(SW_SHOW);
    PumpFor(20);
    auto resizeClient = [&](int cy) {
        CRect rc(0, 0, 600, cy);
        AdjustWindowRectEx(rc, WS_OVERLAPPEDWINDOW, FALSE, 0);
        frame->SetWindowPos(nullptr, 0, 0, rc.Width(), rc.Height(), SWP_NOMOVE | SWP_NOZORDER);
        PumpFor(20);
    };
    const int nUsable = 120;   // about six lines of the console, or a view's tab strip and a form row
    struct Case { int cyClient; int nPaneMin; int nPaneMax; } cases[] = {
        { 400, 100, 100 },   // room for both: the pane keeps its height
        { 240, 40, 99 },     // the pane gives way first
        { 150, 40, 40 },     // down to its caption and a little content; the view takes the rest
    };
    for (const Case& c : cases) {
        resizeClient(c.cyClient);
        CRect rcView = RectInParent(frame->m_wndView);
        CRect rcPane = RectInParent(frame->m_wndPane);
        EXPECT_GE(rcPane.Height(), c.nPaneMin) << c.cyClient;
        EXPECT_LE(rcPane.Height(), c.nPaneMax) << c.cyClient;
        EXPECT_EQ(rcView.bottom, rcPane.top) << c.cyClient;
        EXPECT_EQ(frame->ClientRect().bottom, rcPane.bottom) << c.cyClient;
        if (c.nPaneMin < c.nPaneMax) {
            EXPECT_EQ(nUsable, rcView.Height()) << c.cyClient;
        }
    }
    // Growing back gives the pane the height the user chose.
    resizeClient(400);
    EXPECT_EQ(100, RectInParent(frame->m_wndPane).Height());
}

// Every look colours the markers from its own palette: the frame, the face, the arrow and the
// hot face; the preview is the look's active caption colour.
TEST(PaneDrawing, DockingMarkersPaintInEachLook)
{
    struct Look { CRuntimeClass* pClass; int nStyle; } looks[] = {
        { RUNTIME_CLASS(CMFCVisualManager), -1 },
        { RUNTIME_CLASS(CMFCVisualManagerOfficeXP), -1 },
        { RUNTIME_CLASS(CMFCVisualManagerWindows), -1 },
        { RUNTIME_CLASS(CMFCVisualManagerOffice2003), -1 },
        { RUNTIME_CLASS(CMFCVisualManagerVS2005), -1 },
        { RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_LunaBlue },
        { RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_ObsidianBlack },
        { RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_Silver },
        { RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_Aqua },
    };
    FrameHolder frame;
    ASSERT_TRUE(frame->CreateAll(400, 300));
    frame->ShowWindow(SW_SHOW);
    // Clear of the frames the other tests open at the top left, which may run meanwhile.
    const CRect rcDock(20, 620, 420, 960), rcView(20, 620, 420, 820);
    const int iLeft = PaneLayout::MarkerIndex(CBRS_ALIGN_LEFT, TRUE);
    for (const Look& look : looks) {
        if (look.nStyle >= 0)
            CMFCVisualManagerOffice2007::SetStyle(static_cast<CMFCVisualManagerOffice2007::Style>(look.nStyle));
        CMFCVisualManager::SetDefaultManager(look.pClass);
        CMFCVisualManager* pVM = CMFCVisualManager::GetInstance();
        CSmartDockingMarkers markers(frame.p, rcDock, rcView, CBRS_ALIGN_ANY, 60);
        HWND hLeft = markers.GetMarkerWnd(iLeft);
        ASSERT_TRUE(hLeft);
        const int c = PaneLayout::MARKER_SIZE / 2;
        auto pixel = [&](int x, int y) {
            HDC hdc = GetDC(hLeft);
            COLORREF clr = GetPixel(hdc, x, y);
            ReleaseDC(hLeft, hdc);
            return clr;
        };
        UpdateWindow(hLeft);
        EXPECT_EQ(pVM->GetBorderColor(), pixel(0, 0)) << look.pClass->m_lpszClassName;
        EXPECT_EQ(pVM->GetPaneBackColor(), pixel(3, 3)) << look.pClass->m_lpszClassName;
        EXPECT_EQ(pVM->GetCaptionColor(TRUE), pixel(c, c)) << look.pClass->m_lpszClassName;
        CRect rcMarker = PaneLayout::MarkerRect(rcDock, rcView, CBRS_ALIGN_LEFT, TRUE);
        markers.Track(CPoint(rcMarker.left + c, rcMarker.top + c), CRect());
        EXPECT_EQ(pVM->GetTabColor(TRUE), pixel(3, 3)) << look.pClass->m_lpszClassName;
        EXPECT_EQ((DWORD)CBRS_ALIGN_LEFT, markers.GetDropSide());
        HWND hPreview = markers.GetShownWnd();
        ASSERT_TRUE(IsWindowVisible(hPreview));
        HDC hdc = GetDC(hPreview);
        EXPECT_EQ(pVM->GetCaptionColor(TRUE), GetPixel(hdc, 5, 5)) << look.pClass->m_lpszClassName;
        ReleaseDC(hPreview, hdc);
    }
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2005));
}
