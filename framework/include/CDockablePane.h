// A resizable pane docked along a frame edge, with its own caption bar (gripper, title, pin and
// close buttons) in the non-client area and a splitter edge facing the frame's client. Dragged
// by its caption it floats in a tool window of its own (CPaneFrameWnd) and docks again through
// the smart-docking markers or the classic outline; it can also auto-hide to a tab on its edge.
// The frame owns the object.
#pragma once

#include "CPane.h"
#include "PaneLayout.h"

#include <memory>

class CPaneFrameWnd;
class CAutoHideTab;
class CDockDragFeedback;

class FW_API CDockablePane : public CPane
{
    DECLARE_DYNAMIC(CDockablePane)
public:
    CDockablePane();
    ~CDockablePane() override;

    virtual BOOL Create(LPCWSTR lpszCaption, CWnd* pParentWnd, const RECT& rect, BOOL bHasGripper, UINT nID,
                        DWORD dwStyle, DWORD dwTabbedStyle = AFX_CBRS_REGULAR_TABS,
                        DWORD dwControlBarStyle = AFX_DEFAULT_DOCKING_PANE_STYLE,
                        CCreateContext* pContext = nullptr);

    BOOL IsResizable() const override { return TRUE; }
    // Panes are never shown as tabbed documents in the MDI area here.
    virtual BOOL IsMDITabbed() const { return FALSE; }
    void ShowPane(BOOL bShow, BOOL bDelay, BOOL bActivate) override;
    BOOL IsVisible() const override;

    // Floating: the pane moves into a tool window of its own and back. pScreenRect is the tool
    // window's rectangle; without it the last floating rectangle is used, or one near the pane.
    virtual BOOL FloatPane(const RECT* pScreenRect = nullptr);
    virtual BOOL DockToFrame();
    // Docks on dwSide (one CBRS_ALIGN_* bit): outermost of the resizable panes when bOuter,
    // next to the view otherwise. Floats no more.
    BOOL DockToSide(DWORD dwSide, BOOL bOuter);
    // The tool window's rectangle when floating, or where it was last (empty if never).
    CRect GetFloatingRect() const;
    void SetFloatingRect(const CRect& rc) { m_rcFloat = rc; }
    CPaneFrameWnd* GetMiniFrame() const { return m_pMiniFrame; }

    // Auto-hide: the pane collapses to a tab on its edge; the tab slides it over the client.
    virtual void SetAutoHideMode(BOOL bMode);
    void Slide(BOOL bOut);
    BOOL IsSlidOut() const { return m_bSlidOut; }
    HWND GetAutoHideTabWnd() const;
    // Where a slid-out pane may lie (frame client coordinates); the docking manager sets it.
    void SetSlideArea(const CRect& rc) { m_rcSlideArea = rc; }

    BOOL HasGripper() const { return m_bHasGripper; }
    DWORD GetTabbedStyle() const { return m_dwTabbedStyle; }

    // Non-client geometry, in window coordinates (origin at the pane window's top left).
    enum HitArea { HIT_NONE, HIT_CAPTION, HIT_PIN, HIT_CLOSE, HIT_SPLITTER };
    HitArea HitTestNc(CPoint ptWindow) const;
    CRect GetCaptionRect() const;
    CRect GetCloseButtonRect() const;
    CRect GetPinButtonRect() const;
    CRect GetSplitterRect() const;
    static int GetCaptionHeight();
    static const int SPLITTER_SIZE = 4;
    // No drag or initial rectangle makes a docked pane thinner than its caption and a little.
    static const int MIN_DOCKED_EXTENT = 40;

    // A caption drag in progress (a press that has not moved yet counts), and what it shows.
    BOOL IsDragging() const { return m_nDrag == DRAG_PRESS || m_nDrag == DRAG_MOVE; }
    const CDockDragFeedback* GetDragFeedback() const { return m_pFeedback.get(); }
    // Starts a caption drag at ptScreen; the tool window's caption calls it when floating.
    void BeginCaptionDrag(CPoint ptScreen);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg void OnNcPaint();
    afx_msg BOOL OnNcActivate(BOOL bActive);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    afx_msg void OnNcRButtonUp(UINT nHitTest, CPoint point);
    afx_msg void OnNcButtonIgnored(UINT nHitTest, CPoint point);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg BOOL OnEraseBkgnd(HDC hdc);
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);

    // Which edge the pane is docked on; one not docked yet draws itself as if along the bottom.
    DWORD GetDockEdge() const;
    int SplitterSize() const;
    // The pane's window rectangle moved to (0, 0); FALSE without a window or while floating,
    // when the tool window has the caption and no splitter is drawn.
    BOOL GetDockedWindowRect(CRect& rc) const;
    void DrawCaption(HDC hdc);
    void DrawCaptionButtons(HDC hdc, const CRect& rcPin, const CRect& rcClose, COLORREF clrText);
    void StartSplitterDrag(CPoint ptScreen);
    void RedrawCaption();
    BOOL IsFocusInside() const;
    void FocusContent();
    // Caption drag: past the drag distance the pane floats (or the outline shows); a release
    // over a marker docks it, Esc puts everything back.
    void MoveCaptionDrag(CPoint ptScreen);
    void EndCaptionDrag(BOOL bCommit);
    CRect FloatingRectAt(CPoint ptScreen) const;
    void KeepMiniFrameAboveSite();
    CRect m_rcSlideArea;

    enum DragMode { DRAG_NONE, DRAG_SPLITTER, DRAG_PRESS, DRAG_MOVE };
    BOOL m_bHasGripper = TRUE;
    DWORD m_dwTabbedStyle = AFX_CBRS_REGULAR_TABS;
    BOOL m_bSlidOut = FALSE;
    DragMode m_nDrag = DRAG_NONE;
    int m_nDragStartExtent = 0;
    CPoint m_ptDragStart;
    CPoint m_ptGrab;              // the cursor's offset inside the tool window while dragging
    BOOL m_bDragFromFloating = FALSE;
    BOOL m_bDragFromAutoHide = FALSE;   // slid out of its auto-hide tab when the drag began
    BOOL m_bEndingDrag = FALSE;
    CRect m_rcDragFrom;           // the tool window before the drag, to go back on Esc
    CRect m_rcFloat;
    BOOL m_bCaptionActive = FALSE;
    BOOL m_bShowWithSite = FALSE;   // floating, to be shown once the frame is
    CPaneFrameWnd* m_pMiniFrame = nullptr;
    // Both complete only in the framework's sources, where the destructor is defined.
    std::unique_ptr<CAutoHideTab> m_pAutoHideTab;
    std::unique_ptr<CDockDragFeedback> m_pFeedback;

    friend class CPaneFrameWnd;
    friend class CAutoHideTab;
    DECLARE_MESSAGE_MAP()
};
