// A resizable pane docked along a frame edge, with its own caption bar (gripper, title, pin and
// close buttons) in the non-client area and a splitter edge facing the frame's client. It can
// float in a small tool window and auto-hide to a tab on its edge. The frame owns the object.
#pragma once

#include "CPane.h"

class CPaneFrameWnd;
class CAutoHideTab;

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

    // Floating: the pane moves into a tool window of its own and back.
    virtual BOOL FloatPane(const RECT* pScreenRect = nullptr);
    virtual BOOL DockToFrame();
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

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Which edge the splitter sits on: the one facing the frame's client.
    DWORD GetDockEdge() const;
    void DrawCaption(HDC hdc);
    void StartSplitterDrag(CPoint ptScreen);
    void RedrawCaption();
    BOOL IsFocusInside() const;
    void FocusContent();
    CRect m_rcSlideArea;

    BOOL m_bHasGripper = TRUE;
    DWORD m_dwTabbedStyle = AFX_CBRS_REGULAR_TABS;
    BOOL m_bSlidOut = FALSE;
    BOOL m_bDragging = FALSE;
    int m_nDragStartExtent = 0;
    CPoint m_ptDragStart;
    BOOL m_bCaptionActive = FALSE;
    CPaneFrameWnd* m_pMiniFrame = nullptr;
    CAutoHideTab* m_pAutoHideTab = nullptr;

    friend class CPaneFrameWnd;
    friend class CAutoHideTab;
    DECLARE_MESSAGE_MAP()
};
