// Dragging a docking pane with the real mouse (SendInput): it floats, docks on each side
// through the smart-docking markers, floats again and docks back; Esc puts it back; the
// classic mode shows an outline instead. These move the one cursor, so they run alone.
#include "fwpanesTestFrame.h"
#include "CDockDragFeedback.h"
#include "CPaneFrameWnd.h"

inline void PrintTo(const CRect& rc, std::ostream* os)
{
    *os << "(" << rc.left << "," << rc.top << ")-(" << rc.right << "," << rc.bottom << ")";
}

namespace {

const DWORD T = CBRS_ALIGN_TOP, B = CBRS_ALIGN_BOTTOM, L = CBRS_ALIGN_LEFT, R = CBRS_ALIGN_RIGHT;

void Send(DWORD dwFlags, CPoint pt = CPoint())
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = dwFlags;
    if (dwFlags & MOUSEEVENTF_ABSOLUTE) {
        // Absolute input is in 1/65536ths of the primary screen.
        in.mi.dx = MulDiv(pt.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
        in.mi.dy = MulDiv(pt.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
    }
    SendInput(1, &in, sizeof(in));
    PumpFor(25);
}

void MoveTo(CPoint pt)
{
    // Under Xvfb the X server's report of an earlier move can arrive after a new one and put
    // the cursor back: move again until the cursor stays where it was sent.
    for (int i = 0; i < 20; ++i) {
        SetCursorPos(pt.x, pt.y);
        Send(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, pt);
        POINT now;
        if (GetCursorPos(&now) && now.x == pt.x && now.y == pt.y)
            return;
    }
}

// Moves in a few steps, as a hand does: the drag sees each one. The last move is sent again
// once things are quiet, so that the drag's last look at the cursor is where it ended.
void GlideTo(CPoint from, CPoint to)
{
    for (int i = 1; i <= 4; ++i)
        MoveTo(CPoint(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
    PumpFor(30);
    Send(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, to);
}

// Waits for what the drag shows to catch up with the cursor at pt, sending the move again
// meanwhile (a stale cursor report may have been the drag's last look).
template <class Pred>
bool SettlesAt(CPoint pt, Pred pred)
{
    for (int i = 0; i < 10; ++i) {
        if (pred())
            return true;
        Send(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, pt);
        PumpFor(30);
    }
    return pred();
}

void PressEscape()
{
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = VK_ESCAPE;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
    PumpFor(40);
}

CRect ScreenRect(HWND hWnd)
{
    CRect rc;
    GetWindowRect(hWnd, &rc);
    return rc;
}

CPoint Centre(const CRect& rc) { return CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2); }

COLORREF PixelOf(HWND hWnd, int x, int y)
{
    HDC hdc = GetDC(hWnd);
    COLORREF clr = GetPixel(hdc, x, y);
    ReleaseDC(hWnd, hdc);
    return clr;
}

class DragTest : public ::testing::Test
{
protected:
    FrameHolder frame;
    CDockablePane& Pane() { return frame->m_wndPane; }

    void SetUp() override
    {
        CDockingManager::SetDockingMode(DT_SMART);
        CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2005));
        ASSERT_TRUE(frame->CreateAll(640, 480, 100));
        frame->SetWindowPos(nullptr, 60, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        frame->ShowWindow(SW_SHOW);
        frame->SetForegroundWindow();
        PumpFor(50);
    }
    void TearDown() override
    {
        Send(MOUSEEVENTF_LEFTUP);
        CDockingManager::SetDockingMode(DT_SMART);
    }

    // A point on the caption clear of the buttons, or on the tool window's caption; a little
    // further right each time, so that two presses never make a double click.
    int m_nGrabs = 0;
    CPoint GrabPoint()
    {
        int dx = 10 * (m_nGrabs++ % 4);
        if (Pane().IsFloating()) {
            CRect rc = ScreenRect(*Pane().GetMiniFrame());
            return CPoint(rc.left + 40 + dx, rc.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSMCAPTION) / 2);
        }
        CRect rcCap = Pane().GetCaptionRect();
        CRect rcWin = ScreenRect(Pane());
        return CPoint(rcWin.left + rcCap.left + 20 + dx, rcWin.top + (rcCap.top + rcCap.bottom) / 2);
    }
    // Presses on the caption and moves far enough to start the drag; returns the cursor.
    CPoint StartDrag(CPoint ptAway = CPoint(0, -60))
    {
        CPoint pt = GrabPoint();
        MoveTo(pt);
        Send(MOUSEEVENTF_LEFTDOWN);
        CPoint to(pt.x + ptAway.x, pt.y + ptAway.y);
        GlideTo(pt, to);
        return to;
    }
    CRect FrameClientOnScreen(const CRect& rc)
    {
        CRect r = rc;
        MapWindowPoints(*frame.p, nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    CRect Marker(DWORD dwSide, BOOL bOuter)
    {
        return PaneLayout::MarkerRect(FrameClientOnScreen(frame->m_dockManager.GetDockArea()),
                                      FrameClientOnScreen(frame->m_dockManager.GetViewArea()), dwSide, bOuter);
    }
    void ExpectDockedOn(DWORD dwSide, const char* what)
    {
        SCOPED_TRACE(what);
        EXPECT_FALSE(Pane().IsFloating());
        EXPECT_EQ(nullptr, Pane().GetDragFeedback());
        EXPECT_EQ((HWND)*frame.p, GetParent(Pane()));
        EXPECT_EQ(dwSide, Pane().GetCurrentAlignment());
        CRect rcDock = frame->m_dockManager.GetDockArea();
        CRect rcPane = RectInParent(Pane());
        CRect rcView = RectInParent(frame->m_wndView);
        // Along the whole edge, and the view beside it.
        switch (dwSide) {
        case T: EXPECT_EQ(rcDock.top, rcPane.top); EXPECT_EQ(rcPane.bottom, rcView.top); EXPECT_EQ(rcDock.Width(), rcPane.Width()); break;
        case B: EXPECT_EQ(rcDock.bottom, rcPane.bottom); EXPECT_EQ(rcPane.top, rcView.bottom); EXPECT_EQ(rcDock.Width(), rcPane.Width()); break;
        case L: EXPECT_EQ(rcDock.left, rcPane.left); EXPECT_EQ(rcPane.right, rcView.left); EXPECT_EQ(rcDock.Height(), rcPane.Height()); break;
        default: EXPECT_EQ(rcDock.right, rcPane.right); EXPECT_EQ(rcPane.left, rcView.right); EXPECT_EQ(rcDock.Height(), rcPane.Height()); break;
        }
        EXPECT_EQ(100, IsHorizontalSideOf(dwSide) ? rcPane.Height() : rcPane.Width());
    }
    static BOOL IsHorizontalSideOf(DWORD d) { return d == T || d == B; }
};

} // namespace

TEST_F(DragTest, CaptionDragFloatsThenEachOuterMarkerDocksOnItsSide)
{
    struct Case { DWORD dwSide; BOOL bOuter; const char* name; } cases[] = {
        { L, TRUE, "left" }, { T, TRUE, "top" }, { R, FALSE, "right (inner cross)" }, { B, TRUE, "bottom" },
    };
    CMFCVisualManager* pVM = CMFCVisualManager::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPoint pt = StartDrag(CPoint(30, -80));
        // Torn off: the tool window follows the cursor, the markers stand over the frame.
        ASSERT_TRUE(Pane().IsFloating());
        HWND hMini = *Pane().GetMiniFrame();
        EXPECT_TRUE(ScreenRect(hMini).PtInRect(pt));
        const CDockDragFeedback* pFeedback = Pane().GetDragFeedback();
        ASSERT_NE(nullptr, pFeedback);
        for (int i = 0; i < PaneLayout::MARKER_COUNT; ++i)
            EXPECT_TRUE(pFeedback->GetMarkerWnd(i) && IsWindowVisible(pFeedback->GetMarkerWnd(i))) << i;
        EXPECT_FALSE(IsWindowVisible(pFeedback->GetShownWnd()));

        CRect rcMarker = Marker(c.dwSide, c.bOuter);
        HWND hMarker = pFeedback->GetMarkerWnd(PaneLayout::MarkerIndex(c.dwSide, c.bOuter));
        EXPECT_EQ(rcMarker, ScreenRect(hMarker));
        EXPECT_EQ(pVM->GetPaneBackColor(), PixelOf(hMarker, 3, 3));
        GlideTo(pt, Centre(rcMarker));
        // Over its marker: the marker lights up and the translucent preview shows the side.
        EXPECT_EQ(pVM->GetTabColor(TRUE), PixelOf(hMarker, 3, 3));
        EXPECT_EQ(pVM->GetBorderColor(), PixelOf(hMarker, 0, 0));
        HWND hPreview = pFeedback->GetShownWnd();
        EXPECT_TRUE(IsWindowVisible(hPreview));
        EXPECT_TRUE(GetWindowLongW(hPreview, GWL_EXSTYLE) & WS_EX_LAYERED);
        CRect rcExpected = PaneLayout::DockPreviewRect(FrameClientOnScreen(frame->m_dockManager.GetDockArea()),
                                                       FrameClientOnScreen(frame->m_dockManager.GetViewArea()),
                                                       c.dwSide, c.bOuter, 100);
        EXPECT_EQ(rcExpected, ScreenRect(hPreview));

        Send(MOUSEEVENTF_LEFTUP);
        EXPECT_FALSE(IsWindow(hMini));
        EXPECT_FALSE(IsWindow(hMarker));
        ExpectDockedOn(c.dwSide, c.name);
    }

    // Dropped away from every marker it stays floating where it was let go; a drag of the
    // tool window's caption then docks it back.
    CPoint pt = StartDrag(CPoint(60, -120));
    Send(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(Pane().IsFloating());
    HWND hMini = *Pane().GetMiniFrame();
    EXPECT_TRUE(ScreenRect(hMini).PtInRect(pt));
    EXPECT_EQ(nullptr, Pane().GetDragFeedback());
    CRect rcFloat = ScreenRect(hMini);
    EXPECT_EQ(rcFloat, Pane().GetFloatingRect());

    // The tool window follows the cursor. Within a few pixels: under Xvfb the press may be
    // reported a step away from where the cursor was put.
    pt = StartDrag(CPoint(-120, 80));
    EXPECT_TRUE(SettlesAt(pt, [&] {
        CRect rc = ScreenRect(hMini);
        return abs(rc.left - (rcFloat.left - 120)) <= 10 && abs(rc.top - (rcFloat.top + 80)) <= 10;
    })) << ScreenRect(hMini).left << "," << ScreenRect(hMini).top;
    GlideTo(pt, Centre(Marker(B, TRUE)));
    Send(MOUSEEVENTF_LEFTUP);
    ExpectDockedOn(B, "back at the bottom");
}

TEST_F(DragTest, EscapeCancelsADragFromDockedAndFromFloating)
{
    CRect rcDocked = RectInParent(Pane());
    CPoint pt = StartDrag();
    ASSERT_TRUE(Pane().IsFloating());
    GlideTo(pt, Centre(Marker(L, TRUE)));
    PressEscape();
    ExpectDockedOn(B, "docked again where it was");
    EXPECT_EQ(rcDocked, RectInParent(Pane()));
    EXPECT_EQ(nullptr, GetCapture());
    Send(MOUSEEVENTF_LEFTUP);
    ExpectDockedOn(B, "the release after Esc does nothing");

    ASSERT_TRUE(Pane().FloatPane(CRect(200, 200, 500, 400)));
    HWND hMini = *Pane().GetMiniFrame();
    pt = StartDrag(CPoint(100, 50));
    EXPECT_NE(CRect(200, 200, 500, 400), ScreenRect(hMini));
    GlideTo(pt, Centre(Marker(T, TRUE)));
    PressEscape();
    Send(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(Pane().IsFloating());
    EXPECT_EQ(CRect(200, 200, 500, 400), ScreenRect(hMini));
    EXPECT_EQ(nullptr, Pane().GetDragFeedback());
}

TEST_F(DragTest, ClassicModeMovesAnOutlineAndTheWindowFollowsOnRelease)
{
    CDockingManager::SetDockingMode(DT_STANDARD);
    CMFCVisualManager* pVM = CMFCVisualManager::GetInstance();
    CPoint pt = StartDrag(CPoint(20, -100));
    // Nothing moves but the outline: the pane is still docked, no markers.
    EXPECT_FALSE(Pane().IsFloating());
    const CDockDragFeedback* pFeedback = Pane().GetDragFeedback();
    ASSERT_NE(nullptr, pFeedback);
    for (int i = 0; i < PaneLayout::MARKER_COUNT; ++i)
        EXPECT_EQ(nullptr, pFeedback->GetMarkerWnd(i));
    HWND hOutline = pFeedback->GetShownWnd();
    ASSERT_TRUE(IsWindowVisible(hOutline));
    CRect rcOutline = ScreenRect(hOutline);
    EXPECT_TRUE(rcOutline.PtInRect(pt)) << pt.x << "," << pt.y << " " << ::testing::PrintToString(rcOutline);
    // A hollow rim in the border colour: the middle belongs to whatever lies below.
    EXPECT_EQ(pVM->GetBorderColor(), PixelOf(hOutline, 1, 1));
    HRGN hRgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetWindowRgn(hOutline, hRgn));
    EXPECT_TRUE(PtInRegion(hRgn, 1, rcOutline.Height() / 2));
    EXPECT_FALSE(PtInRegion(hRgn, rcOutline.Width() / 2, rcOutline.Height() / 2));
    DeleteObject(hRgn);

    // Near the right edge the outline shows the docked place; the release docks there.
    CRect rcDock = FrameClientOnScreen(frame->m_dockManager.GetDockArea());
    CPoint ptEdge(rcDock.right - 5, Centre(rcDock).y);
    GlideTo(pt, ptEdge);
    EXPECT_EQ(CRect(rcDock.right - 100, rcDock.top, rcDock.right, rcDock.bottom), ScreenRect(hOutline));
    Send(MOUSEEVENTF_LEFTUP);
    ExpectDockedOn(R, "right, through the outline");

    // Away from the edges the release floats it where the outline was.
    pt = StartDrag(CPoint(-200, 150));
    ASSERT_NE(nullptr, Pane().GetDragFeedback());
    rcOutline = Pane().GetDragFeedback()->GetShownRect();
    Send(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(Pane().IsFloating());
    EXPECT_EQ(rcOutline, ScreenRect(*Pane().GetMiniFrame()));
}

namespace {

// Sets the cursor and waits until it stays there: late reports of earlier moves from the X
// server must not land between this and the pane's GetCursorPos.
BOOL PlaceCursor(int x, int y)
{
    for (int nStill = 0, i = 0; i < 60; ++i) {
        if (!SetCursorPos(x, y))
            return FALSE;
        PumpFor(20);
        POINT pt;
        GetCursorPos(&pt);
        nStill = (pt.x == x && pt.y == y) ? nStill + 1 : 0;
        if (nStill == 3)
            return TRUE;
    }
    return FALSE;
}

// The splitter test sets the real cursor too, so it lives here, with the fixture it had.
class SplitterDragTest : public ShownFrameTest
{
protected:
    CRect Pane() { return RectInParent(frame->m_wndPane); }
    CRect View() { return RectInParent(frame->m_wndView); }
};

} // namespace

TEST_F(SplitterDragTest, SplitterDragResizes)
{
    CRect rcSplit = frame->m_wndPane.GetSplitterRect();
    CRect rcWin;
    frame->m_wndPane.GetWindowRect(rcWin);
    CPoint pt(rcWin.left + 50, rcWin.top + rcSplit.top + 1);
    ASSERT_TRUE(PlaceCursor(pt.x, pt.y));
    frame->m_wndPane.SendMessage(WM_NCLBUTTONDOWN, HTTOP, MAKELPARAM(pt.x, pt.y));
    ASSERT_TRUE(PlaceCursor(pt.x, pt.y - 40));
    frame->m_wndPane.SendMessage(WM_MOUSEMOVE, 0, 0);
    frame->m_wndPane.SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(140, Pane().Height());
    EXPECT_EQ(View().bottom, Pane().top);
    EXPECT_EQ(NULL, GetCapture());
}

