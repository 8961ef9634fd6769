// The geometry of docked panes as plain functions from rectangles to rectangles:
//   PaneLayout     where a pane's splitter, caption, caption buttons and content lie, how a pane
//                  takes its strip off the frame's client, where an auto-hidden pane's tab and
//                  slid-out window go, and where the smart-docking markers stand.
// Sides are single CBRS_ALIGN_* bits (see CBasePane::FirstSide); rectangles are in whatever
// coordinates the caller passes. No window is needed, so tests call them with a table.
#pragma once

#include "FwTypes.h"

namespace PaneLayout {

// Takes nExtent off the dwSide edge of rc and returns the strip taken.
FW_API CRect CutSide(CRect& rc, DWORD dwSide, int nExtent);

// The splitter lies on the edge facing the frame's client: the top of a pane docked bottom.
FW_API CRect SplitterRect(const CRect& rcWindow, DWORD dwSide, int nSplitter);
// The caption band below the splitter (or at the top when the splitter is elsewhere).
FW_API CRect CaptionRect(const CRect& rcWindow, DWORD dwSide, int nSplitter, int nCaption);
// What is left for the pane's client: never inverted.
FW_API CRect ContentRect(const CRect& rcWindow, DWORD dwSide, int nSplitter, int nCaption);
// Square caption buttons from the right: slot 0 is the rightmost (close), slot 1 the next (pin).
FW_API CRect CaptionButtonRect(const CRect& rcCaption, int nSlot);
// The hit-test code of the splitter: the edge a user grabs to resize.
FW_API UINT SplitterHitCode(DWORD dwSide);
// The extent after the splitter moved by delta, from nStart at the press.
FW_API int DraggedExtent(int nStart, DWORD dwSide, CPoint delta);

// The extent a resizable pane gets out of nAvail: what it asks for, but the view keeps
// nMinClient while the pane can give way down to nMinPane.
FW_API int DockedExtent(int nWanted, int nAvail, int nMinPane, int nMinClient);
// A slid-out auto-hidden pane: nExtent (at most the area) along dwSide of the area.
FW_API CRect SlideOutRect(const CRect& rcArea, DWORD dwSide, int nExtent);
// The nLength-long tab starting nOffset along an auto-hide strip.
FW_API CRect AutoHideTabRect(const CRect& rcStrip, DWORD dwSide, int nOffset, int nLength);

// Smart-docking markers: four at the middle of the frame's client edges (outer: the pane
// docks outside the other panes) and a cross of four around the target's centre (inner: the
// pane docks next to the view). Index with MarkerIndex.
const int MARKER_SIZE = 32;
const int MARKER_COUNT = 8;
FW_API int MarkerIndex(DWORD dwSide, BOOL bOuter);
FW_API CRect MarkerRect(const CRect& rcFrameClient, const CRect& rcTarget, DWORD dwSide, BOOL bOuter);
// Which marker pt lies on: its side and whether it is an outer one; 0 when none.
FW_API DWORD MarkerAt(const CRect& rcFrameClient, const CRect& rcTarget, CPoint pt, BOOL* pbOuter);
// Where a pane of nExtent would land on dwSide: along the frame's client for an outer marker,
// along the target for an inner one.
FW_API CRect DockPreviewRect(const CRect& rcFrameClient, const CRect& rcTarget, DWORD dwSide, BOOL bOuter,
                             int nExtent);
// The classic mode's rule: a cursor within nNear of a client edge docks there; 0 otherwise.
FW_API DWORD EdgeNear(const CRect& rcFrameClient, CPoint pt, int nNear);

// A floating window's rectangle brought onto a monitor: rcWork is the work area of the one it
// should be on. Kept whole when it fits; moved (and shrunk only if larger) otherwise.
FW_API CRect OntoWorkArea(const CRect& rc, const CRect& rcWork);

// A rectangle kept from an earlier run, before it is used again: at least cxMin by cyMin and
// no larger than the work area rcWork, with at least cxMin by cyMin of it and its top edge
// (where a caption is grabbed) on that work area. Any values are allowed in: widths and
// overlaps are worked out in 64 bits.
FW_API BOOL IsUsableStoredRect(const RECT& rc, const RECT& rcWork, int cxMin, int cyMin);

} // namespace PaneLayout
