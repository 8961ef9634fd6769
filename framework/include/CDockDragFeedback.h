// What a caption drag of a docking pane shows, and where a release would dock it:
//   CDockDragFeedback     the interface the pane drives: Track at each move, then the drop side
//   CSmartDockingMarkers  the smart mode: four outer markers at the frame's edges, a cross of
//                         four over the view, and a translucent preview of where the pane lands
//   CDockingOutline       the classic mode: a rectangle outline of where the pane would go,
//                         docked when the cursor is near an edge, floating otherwise
// The pane owns the feedback for the length of one drag; its windows go with it.
#pragma once

#include "CWnd.h"

class CFrameWnd;

class FW_API CDockDragFeedback
{
public:
    // rcDockArea is the frame's client inside its bars, rcView what the panes leave for the
    // view, both in screen coordinates; dwAllowed the sides the pane may dock to; nExtent the
    // pane's docked size.
    static CDockDragFeedback* Create(UINT nDockingMode, CWnd* pOwner, const CRect& rcDockArea,
                                     const CRect& rcView, DWORD dwAllowed, int nExtent);
    virtual ~CDockDragFeedback();
    CDockDragFeedback(const CDockDragFeedback&) = delete;
    CDockDragFeedback& operator=(const CDockDragFeedback&) = delete;

    // The cursor is at ptScreen; rcFloating is where the tool window would be.
    virtual void Track(CPoint ptScreen, const CRect& rcFloating) = 0;
    // The side a release now docks to (0: float), and whether outside the other panes.
    DWORD GetDropSide(BOOL* pbOuter = nullptr) const;
    // The rectangle the preview or outline shows now (empty when hidden), in screen coordinates.
    CRect GetShownRect() const;
    // Test access: the marker windows (PaneLayout::MarkerIndex order; null for a disallowed
    // side or in the classic mode) and the preview or outline window.
    HWND GetMarkerWnd(int nIndex) const;
    HWND GetShownWnd() const;

protected:
    CDockDragFeedback(CWnd* pOwner, const CRect& rcDockArea, const CRect& rcView, DWORD dwAllowed, int nExtent);
    void Show(const CRect& rc);
    void RaiseMarkers();

    CWnd* m_pOwner;
    CRect m_rcDockArea;
    CRect m_rcView;
    DWORD m_dwAllowed;
    int m_nExtent;
    DWORD m_dwDropSide = 0;
    BOOL m_bDropOuter = FALSE;
    CRect m_rcShown;
    CWnd* m_pShown = nullptr;        // the preview or the outline
    CWnd* m_pMarkers[8] = {};
};

class FW_API CSmartDockingMarkers : public CDockDragFeedback
{
public:
    CSmartDockingMarkers(CWnd* pOwner, const CRect& rcDockArea, const CRect& rcView, DWORD dwAllowed, int nExtent);
    void Track(CPoint ptScreen, const CRect& rcFloating) override;
};

class FW_API CDockingOutline : public CDockDragFeedback
{
public:
    // How close to an edge of the frame the cursor must come for the outline to dock there.
    static const int NEAR_EDGE = 24;
    static const int THICKNESS = 3;
    CDockingOutline(CWnd* pOwner, const CRect& rcDockArea, const CRect& rcView, DWORD dwAllowed, int nExtent);
    void Track(CPoint ptScreen, const CRect& rcFloating) override;
};
