// The panes' geometry as plain functions: tables of rectangles in, rectangles out.
#include "Framework.h"
#include <gtest/gtest.h>
#include <climits>

using namespace PaneLayout;

namespace {
// Each side is a separate bit, so the tables below can OR several together or pass 0 for no side.
const DWORD T = CBRS_ALIGN_TOP, B = CBRS_ALIGN_BOTTOM, L = CBRS_ALIGN_LEFT, R = CBRS_ALIGN_RIGHT;
}

TEST(PaneLayout, OneRuleForASidesDirection)
{
    // L | T expects TRUE because top is tested before left. L | R holds neither top nor bottom, so
    // left decides and gives FALSE.
    struct Case { DWORD dwAlign; BOOL bHorz; } cases[] = {
        { T, TRUE }, { B, TRUE }, { L, FALSE }, { R, FALSE },
        { 0, TRUE },            // no side yet: laid out as if along the bottom
        { L | T, TRUE },        // several: the first of top, bottom, left, right decides
        { L | R, FALSE },
        { CBRS_ALIGN_ANY, TRUE },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bHorz, CBasePane::IsHorizontalSide(c.dwAlign)) << std::hex << c.dwAlign;
}

TEST(PaneLayout, SplitterCaptionAndContentOfAPaneOnEachSide)
{
    // A 200 x 100 window, splitter 4, caption 20.
    const CRect win(0, 0, 200, 100);
    struct Case { DWORD dwSide; CRect split, cap, content; UINT ht; } cases[] = {
        { B, CRect(0, 0, 200, 4), CRect(0, 4, 200, 24), CRect(0, 24, 200, 100), HTTOP },
        { T, CRect(0, 96, 200, 100), CRect(0, 0, 200, 20), CRect(0, 20, 200, 96), HTBOTTOM },
        { L, CRect(196, 0, 200, 100), CRect(0, 0, 196, 20), CRect(0, 20, 196, 100), HTRIGHT },
        { R, CRect(0, 0, 4, 100), CRect(4, 0, 200, 20), CRect(4, 20, 200, 100), HTLEFT },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.split, SplitterRect(win, c.dwSide, 4)) << c.dwSide;
        EXPECT_EQ(c.cap, CaptionRect(win, c.dwSide, 4, 20)) << c.dwSide;
        EXPECT_EQ(c.content, ContentRect(win, c.dwSide, 4, 20)) << c.dwSide;
        // The hit code names the window edge the splitter lies on, opposite the docking side: a
        // bottom pane is sized by its top edge.
        EXPECT_EQ(c.ht, SplitterHitCode(c.dwSide)) << c.dwSide;
    }
    // No splitter (a pane that cannot resize), and a window smaller than its caption.
    EXPECT_TRUE(SplitterRect(win, B, 0).IsRectEmpty());
    EXPECT_EQ(CRect(0, 0, 200, 20), CaptionRect(win, B, 0, 20));
    // The caption would end at 10 + 20 = 30, past the window's bottom at 20. The content collapses
    // to zero height at 30 instead of turning inside out.
    EXPECT_EQ(CRect(0, 30, 200, 30), ContentRect(CRect(0, 10, 200, 20), B, 0, 20));
}

TEST(PaneLayout, CaptionButtonsFromTheRight)
{
    const CRect cap(0, 4, 200, 24);   // height 20: 16-pixel buttons, 2 from the edges, 1 apart
    // The right edge is 200 - 2 = 198 and the left is 198 - 16 = 182. The next button ends one
    // pixel before that, at 181.
    EXPECT_EQ(CRect(182, 6, 198, 22), CaptionButtonRect(cap, 0));
    EXPECT_EQ(CRect(165, 6, 181, 22), CaptionButtonRect(cap, 1));
}

TEST(PaneLayout, ExtentsFromDragsAndFromTheRoomLeft)
{
    // Only movement across the splitter counts, and its sign depends on the side. A bottom pane
    // dragged up by 40 grows from 100 to 140, and the sideways 5 is ignored.
    struct Drag { DWORD dwSide; CPoint delta; int n; } drags[] = {
        { B, CPoint(5, -40), 140 }, { T, CPoint(5, 40), 140 }, { L, CPoint(40, 5), 140 }, { R, CPoint(-40, 5), 140 },
        { B, CPoint(0, 30), 70 },
    };
    for (const Drag& d : drags)
        EXPECT_EQ(d.n, DraggedExtent(100, d.dwSide, d.delta)) << d.dwSide;

    // The view's 120 comes off first: 200 - 120 = 80. With 150 that leaves 30, which is raised to
    // the minimum of 40. The space available is the last cap, so 30 stays 30 and a negative room
    // gives 0.
    struct Room { int nWanted, nAvail, n; } rooms[] = {
        { 100, 400, 100 },   // fits
        { 100, 200, 80 },    // gives way so the view keeps 120
        { 100, 150, 40 },    // not below its minimum
        { 100, 30, 30 },     // never more than there is
        { 100, -5, 0 },
    };
    for (const Room& r : rooms)
        EXPECT_EQ(r.n, DockedExtent(r.nWanted, r.nAvail, 40, 120)) << r.nAvail;
}

TEST(PaneLayout, StripsTabsAndSlidOutPanes)
{
    struct Case { DWORD dwSide; CRect rest, strip, tab, slid; } cases[] = {
        { B, CRect(0, 0, 300, 178), CRect(0, 178, 300, 200), CRect(10, 178, 60, 200), CRect(0, 100, 300, 178) },
        { T, CRect(0, 22, 300, 200), CRect(0, 0, 300, 22), CRect(10, 0, 60, 22), CRect(0, 22, 300, 100) },
        { L, CRect(22, 0, 300, 200), CRect(0, 0, 22, 200), CRect(0, 10, 22, 60), CRect(22, 0, 100, 200) },
        { R, CRect(0, 0, 278, 200), CRect(278, 0, 300, 200), CRect(278, 10, 300, 60), CRect(200, 0, 278, 200) },
    };
    for (const Case& c : cases) {
        // A fresh rectangle for each side, because CutSide returns the strip and also shrinks rc
        // to what remains.
        CRect rc(0, 0, 300, 200);
        EXPECT_EQ(c.strip, CutSide(rc, c.dwSide, 22)) << c.dwSide;
        EXPECT_EQ(c.rest, rc) << c.dwSide;
        EXPECT_EQ(c.tab, AutoHideTabRect(c.strip, c.dwSide, 10, 50)) << c.dwSide;
        // This relies on the cut above: rc is now the area beside the strip, so the pane slides
        // out next to its tab. At the bottom, 178 - 78 = 100 is its top.
        EXPECT_EQ(c.slid, SlideOutRect(rc, c.dwSide, 78)) << c.dwSide;
    }
    // A slid-out pane never leaves its area.
    EXPECT_EQ(CRect(0, 0, 300, 50), SlideOutRect(CRect(0, 0, 300, 50), B, 78));
}

TEST(PaneLayout, MarkersPreviewsAndTheClassicEdgeRule)
{
    const CRect frame(0, 0, 400, 300), view(0, 0, 400, 200);
    // Outer markers sit 8 pixels inside the frame and are centred along it: (400 - 32) / 2 = 184.
    // Inner ones surround the view's centre (200, 100), 2 pixels clear of a 32-pixel middle
    // square, so the top one ends at 84 - 2 = 82.
    struct Case { DWORD dwSide; BOOL bOuter; CRect marker, preview; } cases[] = {
        { T, TRUE, CRect(184, 8, 216, 40), CRect(0, 0, 400, 60) },
        { B, TRUE, CRect(184, 260, 216, 292), CRect(0, 240, 400, 300) },
        { L, TRUE, CRect(8, 134, 40, 166), CRect(0, 0, 60, 300) },
        { R, TRUE, CRect(360, 134, 392, 166), CRect(340, 0, 400, 300) },
        { T, FALSE, CRect(184, 50, 216, 82), CRect(0, 0, 400, 60) },
        { B, FALSE, CRect(184, 118, 216, 150), CRect(0, 140, 400, 200) },
        { L, FALSE, CRect(150, 84, 182, 116), CRect(0, 0, 60, 200) },
        { R, FALSE, CRect(218, 84, 250, 116), CRect(340, 0, 400, 200) },
    };
    for (const Case& c : cases) {
        CRect rcMarker = MarkerRect(frame, view, c.dwSide, c.bOuter);
        EXPECT_EQ(c.marker, rcMarker) << c.dwSide << " " << c.bOuter;
        // Starts as the opposite of the expected value, so the check below passes only if MarkerAt
        // really writes it.
        BOOL bOuter = !c.bOuter;
        EXPECT_EQ(c.dwSide, MarkerAt(frame, view, CPoint(rcMarker.left + 3, rcMarker.bottom - 3), &bOuter));
        EXPECT_EQ(c.bOuter, bOuter);
        EXPECT_EQ(c.preview, DockPreviewRect(frame, view, c.dwSide, c.bOuter, 60)) << c.dwSide << " " << c.bOuter;
    }
    // A point on no marker gives 0, and the outer flag may be null when the caller does not need
    // it.
    EXPECT_EQ(0u, MarkerAt(frame, view, CPoint(100, 100), nullptr));
    EXPECT_EQ(MARKER_COUNT - 1, MarkerIndex(R, FALSE));
    // A preview takes at most half of where it lands.
    EXPECT_EQ(CRect(0, 0, 400, 150), DockPreviewRect(frame, view, T, TRUE, 1000));

    // The reach is 24 pixels. At (2, 10) both left and top are within it, and left wins with 2
    // against 10.
    struct Edge { CPoint pt; DWORD dwSide; } edges[] = {
        { CPoint(200, 5), T }, { CPoint(200, 290), B }, { CPoint(3, 150), L }, { CPoint(396, 150), R },
        { CPoint(200, 150), 0 }, { CPoint(-1, 150), 0 },   // in the middle, or outside the frame
        { CPoint(2, 10), L },                              // a corner goes to the nearer edge
    };
    for (const Edge& e : edges)
        EXPECT_EQ(e.dwSide, EdgeNear(frame, e.pt, 24)) << e.pt.x << "," << e.pt.y;
}

TEST(PaneLayout, AFloatingRectangleComesOntoTheWorkArea)
{
    const CRect work(0, 0, 1280, 1000);
    // A rectangle that fits keeps its size and is only moved: 3300 is 2020 past the right edge, so
    // 3000 becomes 980. One that is too large is cut to the work area.
    struct Case { CRect rc, expected; } cases[] = {
        { CRect(100, 100, 400, 300), CRect(100, 100, 400, 300) },      // already on it
        { CRect(3000, 100, 3300, 300), CRect(980, 100, 1280, 300) },   // off to the right
        { CRect(-900, -700, -600, -500), CRect(0, 0, 300, 200) },      // off to the top left
        { CRect(10, 10, 2000, 1500), CRect(0, 0, 1280, 1000) },        // larger than the screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, OntoWorkArea(c.rc, work));
}

TEST(PaneLayout, AStoredRectangleIsUsedOnlyWhenItFitsTheWorkArea)
{
    const RECT work = { 0, 0, 1280, 1000 };
    // The size must be at least 320 x 200 and no more than the work area. The INT_MIN to INT_MAX
    // row has a width that does not fit in an int, so a plain subtraction cannot be relied on. Of
    // the two rows hanging off the right, one keeps 380 pixels on the work area and passes, the
    // other only 1280 - 1200 = 80 and fails.
    struct Case { const char* name; RECT rc; BOOL bUsable; } cases[] = {
        { "on it", { 100, 100, 900, 700 }, TRUE },
        { "the whole work area", { 0, 0, 1280, 1000 }, TRUE },
        { "partly off to the right, enough left on", { 900, 100, 1500, 500 }, TRUE },
        { "extreme values", { INT_MIN, INT_MIN, INT_MAX, INT_MAX }, FALSE },
        { "inverted", { 900, 700, 100, 100 }, FALSE },
        { "too small", { 100, 100, 300, 150 }, FALSE },
        { "larger than the work area", { 0, 0, 1300, 900 }, FALSE },
        { "caption above the work area", { 100, -50, 900, 700 }, FALSE },
        { "caption below the work area", { 100, 900, 900, 1500 }, FALSE },
        { "too little of it on the work area", { 1200, 100, 1800, 500 }, FALSE },
        { "off to the top left", { -32768, -32768, -32000, -32000 }, FALSE },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bUsable, IsUsableStoredRect(c.rc, work, 320, 200)) << c.name;
}
