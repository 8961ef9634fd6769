#include "Framework.h"
#include "PaneLayout.h"

namespace PaneLayout {

namespace {

// The side across from dwSide: a pane's splitter faces the client, away from its own edge.
DWORD Opposite(DWORD dwSide)
{
    switch (dwSide) {
    case CBRS_ALIGN_TOP: return CBRS_ALIGN_BOTTOM;
    case CBRS_ALIGN_BOTTOM: return CBRS_ALIGN_TOP;
    case CBRS_ALIGN_LEFT: return CBRS_ALIGN_RIGHT;
    default: return CBRS_ALIGN_LEFT;
    }
}

// nMin must not exceed nMax. Callers keep to this by replacing a negative available size with 0.
int Clamp(int n, int nMin, int nMax)
{
    return n < nMin ? nMin : n > nMax ? nMax : n;
}

// Both halves round down, so an odd MARKER_SIZE would give a square one pixel smaller.
CRect MarkerAround(CPoint ptCentre)
{
    return CRect(ptCentre.x - MARKER_SIZE / 2, ptCentre.y - MARKER_SIZE / 2, ptCentre.x + MARKER_SIZE / 2,
                 ptCentre.y + MARKER_SIZE / 2);
}

// The order is a contract: MarkerIndex numbers the markers by it and EdgeNear fills its distances
// in the same order.
const DWORD c_sides[] = { CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT };

} // namespace

// Returns the strip and shrinks rc to what is left, so successive cuts never overlap. Cutting 30
// from the left of (0,0,100,80) returns (0,0,30,80) and leaves rc as (30,0,100,80). nExtent is not
// checked here: one larger than rc would leave rc inverted. Any side other than top, bottom or
// left counts as right.
CRect CutSide(CRect& rc, DWORD dwSide, int nExtent)
{
    CRect part = rc;
    switch (dwSide) {
    case CBRS_ALIGN_TOP: part.bottom = rc.top + nExtent; rc.top = part.bottom; break;
    case CBRS_ALIGN_BOTTOM: part.top = rc.bottom - nExtent; rc.bottom = part.top; break;
    case CBRS_ALIGN_LEFT: part.right = rc.left + nExtent; rc.left = part.right; break;
    default: part.left = rc.right - nExtent; rc.right = part.left; break;
    }
    return part;
}

CRect SplitterRect(const CRect& rcWindow, DWORD dwSide, int nSplitter)
{
    if (nSplitter <= 0)
        return CRect();
    CRect rc = rcWindow;
    return CutSide(rc, Opposite(dwSide), nSplitter);
}

// The splitter comes off first, because on a bottom pane it lies above the caption. With window
// (0,0,200,100), splitter 4 and caption 18, a bottom pane's caption is (0,4,200,22).
CRect CaptionRect(const CRect& rcWindow, DWORD dwSide, int nSplitter, int nCaption)
{
    CRect rc = rcWindow;
    if (nSplitter > 0)
        CutSide(rc, Opposite(dwSide), nSplitter);
    rc.bottom = rc.top + nCaption;
    return rc;
}

CRect ContentRect(const CRect& rcWindow, DWORD dwSide, int nSplitter, int nCaption)
{
    CRect rc = rcWindow;
    if (nSplitter > 0)
        CutSide(rc, Opposite(dwSide), nSplitter);
    rc.top += nCaption;
    // A window smaller than its splitter and caption gets an empty content rectangle, not one with
    // negative size.
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    if (rc.right < rc.left)
        rc.right = rc.left;
    return rc;
}

// Slot 0 is the rightmost button and higher slots go left. In a caption 18 high ending at x = 200,
// buttons are 14 wide: slot 0 spans 184 to 198 and slot 1 spans 169 to 183.
CRect CaptionButtonRect(const CRect& rcCaption, int nSlot)
{
    // Two pixels of caption around each button, one between neighbours.
    int n = rcCaption.Height() - 4;
    int right = rcCaption.right - 2 - nSlot * (n + 1);
    return CRect(right - n, rcCaption.top + 2, right, rcCaption.top + 2 + n);
}

// Names the window edge the splitter lies on, which is the one opposite the docking side, as in
// SplitterRect.
UINT SplitterHitCode(DWORD dwSide)
{
    switch (dwSide) {
    case CBRS_ALIGN_BOTTOM: return HTTOP;
    case CBRS_ALIGN_TOP: return HTBOTTOM;
    case CBRS_ALIGN_LEFT: return HTRIGHT;
    default: return HTLEFT;
    }
}

// Moving away from the docking edge enlarges the pane, so bottom and right subtract the delta. A
// bottom pane of 100 dragged up by 20 (delta.y = -20) becomes 120.
int DraggedExtent(int nStart, DWORD dwSide, CPoint delta)
{
    switch (dwSide) {
    case CBRS_ALIGN_BOTTOM: return nStart - delta.y;
    case CBRS_ALIGN_TOP: return nStart + delta.y;
    case CBRS_ALIGN_LEFT: return nStart + delta.x;
    default: return nStart - delta.x;
    }
}

// The limits are applied in rising priority: the client's minimum, the pane's minimum, then the
// space itself. With nWanted 300, nMinPane 50 and nMinClient 150, an nAvail of 400 gives 250, 180
// gives 50 at the client's expense, and 40 gives 40.
int DockedExtent(int nWanted, int nAvail, int nMinPane, int nMinClient)
{
    int nExtent = nWanted < nAvail - nMinClient ? nWanted : nAvail - nMinClient;
    if (nExtent < nMinPane)
        nExtent = nMinPane;
    return Clamp(nExtent, 0, nAvail < 0 ? 0 : nAvail);
}

CRect SlideOutRect(const CRect& rcArea, DWORD dwSide, int nExtent)
{
    BOOL bHorz = CBasePane::IsHorizontalSide(dwSide);
    int nAvail = bHorz ? rcArea.Height() : rcArea.Width();
    CRect rc = rcArea;
    // The clamp keeps the cut from passing the far edge of the area.
    return CutSide(rc, dwSide, Clamp(nExtent, 0, nAvail < 0 ? 0 : nAvail));
}

CRect AutoHideTabRect(const CRect& rcStrip, DWORD dwSide, int nOffset, int nLength)
{
    CRect rc = rcStrip;
    if (CBasePane::IsHorizontalSide(dwSide)) {
        rc.left = rcStrip.left + nOffset;
        rc.right = rc.left + nLength;
    } else {
        rc.top = rcStrip.top + nOffset;
        rc.bottom = rc.top + nLength;
    }
    return rc;
}

// Outer markers are 0 to 3 and inner ones 4 to 7, so the inner left marker is 6. An unknown side
// gives -1, which callers must not use as an index.
int MarkerIndex(DWORD dwSide, BOOL bOuter)
{
    for (int i = 0; i < 4; ++i)
        if (c_sides[i] == dwSide)
            return bOuter ? i : 4 + i;
    return -1;
}

CRect MarkerRect(const CRect& rcFrameClient, const CRect& rcTarget, DWORD dwSide, BOOL bOuter)
{
    const int nGap = 8;   // between a marker and the edge it stands for
    if (bOuter) {
        const CRect& r = rcFrameClient;
        CPoint c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        switch (dwSide) {
        case CBRS_ALIGN_TOP: return MarkerAround(CPoint(c.x, r.top + nGap + MARKER_SIZE / 2));
        case CBRS_ALIGN_BOTTOM: return MarkerAround(CPoint(c.x, r.bottom - nGap - MARKER_SIZE / 2));
        case CBRS_ALIGN_LEFT: return MarkerAround(CPoint(r.left + nGap + MARKER_SIZE / 2, c.y));
        default: return MarkerAround(CPoint(r.right - nGap - MARKER_SIZE / 2, c.y));
        }
    }
    // The cross touches its centre square; one marker's width from the centre each way.
    CPoint c((rcTarget.left + rcTarget.right) / 2, (rcTarget.top + rcTarget.bottom) / 2);
    const int d = MARKER_SIZE + 2;
    switch (dwSide) {
    case CBRS_ALIGN_TOP: return MarkerAround(CPoint(c.x, c.y - d));
    case CBRS_ALIGN_BOTTOM: return MarkerAround(CPoint(c.x, c.y + d));
    case CBRS_ALIGN_LEFT: return MarkerAround(CPoint(c.x - d, c.y));
    default: return MarkerAround(CPoint(c.x + d, c.y));
    }
}

DWORD MarkerAt(const CRect& rcFrameClient, const CRect& rcTarget, CPoint pt, BOOL* pbOuter)
{
    // The inner cross first: on a small frame it may overlap an outer marker, and it is the
    // one drawn on top.
    for (BOOL bOuter : { FALSE, TRUE })
        for (DWORD dwSide : c_sides)
            if (MarkerRect(rcFrameClient, rcTarget, dwSide, bOuter).PtInRect(pt)) {
                // Written only on a hit; after a return of 0 the caller's value is unchanged.
                if (pbOuter)
                    *pbOuter = bOuter;
                return dwSide;
            }
    return 0;
}

CRect DockPreviewRect(const CRect& rcFrameClient, const CRect& rcTarget, DWORD dwSide, BOOL bOuter, int nExtent)
{
    CRect rc = bOuter ? rcFrameClient : rcTarget;
    int nAvail = CBasePane::IsHorizontalSide(dwSide) ? rc.Height() : rc.Width();
    // The preview takes at most half the target: an extent of 200 on the left of a target 300 wide
    // shows 150.
    return CutSide(rc, dwSide, Clamp(nExtent, 0, nAvail / 2 > 0 ? nAvail / 2 : 0));
}

DWORD EdgeNear(const CRect& rcFrameClient, CPoint pt, int nNear)
{
    if (!rcFrameClient.PtInRect(pt))
        return 0;
    // Right and bottom are exclusive, so the -1 gives the last pixel inside a distance of 0, like
    // the first pixel at the top and left.
    int d[4] = { pt.y - rcFrameClient.top, rcFrameClient.bottom - 1 - pt.y, pt.x - rcFrameClient.left,
                 rcFrameClient.right - 1 - pt.x };
    int iBest = -1;
    for (int i = 0; i < 4; ++i)
        if (d[i] < nNear && (iBest < 0 || d[i] < d[iBest]))
            iBest = i;
    return iBest < 0 ? 0 : c_sides[iBest];
}

BOOL IsUsableStoredRect(const RECT& rc, const RECT& rcWork, int cxMin, int cyMin)
{
    const LONGLONG cx = static_cast<LONGLONG>(rc.right) - rc.left, cy = static_cast<LONGLONG>(rc.bottom) - rc.top;
    const LONGLONG cxWork = static_cast<LONGLONG>(rcWork.right) - rcWork.left;
    const LONGLONG cyWork = static_cast<LONGLONG>(rcWork.bottom) - rcWork.top;
    if (cx < cxMin || cy < cyMin || cx > cxWork || cy > cyWork)
        return FALSE;
    const LONGLONG cxOn = static_cast<LONGLONG>(std::min(rc.right, rcWork.right)) - std::max(rc.left, rcWork.left);
    const LONGLONG cyOn = static_cast<LONGLONG>(std::min(rc.bottom, rcWork.bottom)) - std::max(rc.top, rcWork.top);
    if (cxOn < cxMin || cyOn < cyMin)
        return FALSE;
    return rc.top >= rcWork.top && static_cast<LONGLONG>(rc.top) <= static_cast<LONGLONG>(rcWork.bottom) - cyMin;
}

CRect OntoWorkArea(const CRect& rc, const CRect& rcWork)
{
    // Shrinking to the work area first keeps the upper bounds below from falling under the lower
    // ones. On a work area from 0 to 1000, a window 300 wide at x = 900 moves to 700.
    int cx = rc.Width() < rcWork.Width() ? rc.Width() : rcWork.Width();
    int cy = rc.Height() < rcWork.Height() ? rc.Height() : rcWork.Height();
    int x = Clamp(rc.left, rcWork.left, rcWork.right - cx);
    int y = Clamp(rc.top, rcWork.top, rcWork.bottom - cy);
    return CRect(x, y, x + cx, y + cy);
}

} // namespace PaneLayout
