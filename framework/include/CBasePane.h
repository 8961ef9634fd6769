// Base of every bar and pane that a frame docks along its edges (menu bar, docking panes).
// The frame's docking manager lays them out; the pane draws itself.
#pragma once

#include "CWnd.h"

class CDockingManager;

class FW_API CBasePane : public CWnd
{
    DECLARE_DYNAMIC(CBasePane)
public:
    CBasePane();

    // CBRS_ALIGN_* bits this pane may dock to, and where it is docked now.
    void EnableDocking(DWORD dwDockStyle);
    DWORD GetEnabledAlignment() const { return m_dwEnabledAlignment; }
    DWORD GetCurrentAlignment() const;
    // The first of top, bottom, left, right in dwAlign; 0 when it names none.
    static DWORD FirstSide(DWORD dwAlign);
    // Whether a pane aligned so lies across the frame (top or bottom); one naming no side is
    // laid out as if along the bottom, so it counts as horizontal too.
    static BOOL IsHorizontalSide(DWORD dwAlign);
    virtual void SetPaneStyle(DWORD dwNewStyle);
    virtual DWORD GetPaneStyle() const { return m_dwPaneStyle; }
    void SetControlBarStyle(DWORD dwNewStyle) { m_dwControlBarStyle = dwNewStyle; }
    DWORD GetControlBarStyle() const { return m_dwControlBarStyle; }

    // The size the docking manager gives this pane across its edge: height when docked top or
    // bottom, width when left or right. Bars return their natural size.
    virtual int CalcDockedExtent(BOOL bHorz) const;
    // An extent set (by the user's splitter, or from a stored layout) is kept as it is and ends
    // any share below.
    virtual void SetDockedExtent(int nExtent) { m_nDockedExtent = nExtent; m_nDockedShare = 0; }
    // A resizable pane may instead take a share of the room along its edge, in thousandths,
    // until its extent is set: it then grows and shrinks with the frame. 0 (the default) for none;
    // values outside 1..999 are refused.
    BOOL SetDockedShare(int nPermille);
    int GetDockedShare() const { return m_nDockedShare; }
    // The extent out of nAvail along the edge: the share of it while the pane has one (then also
    // kept as its extent, which a slid-out or saved pane uses), else CalcDockedExtent.
    int DockedExtentOf(int nAvail, BOOL bHorz);

    virtual BOOL IsVisible() const;
    virtual void ShowPane(BOOL bShow, BOOL bDelay, BOOL bActivate);
    virtual BOOL IsFloating() const { return m_bFloating; }
    virtual BOOL IsAutoHideMode() const { return m_bAutoHide; }

    CDockingManager* GetDockingManager() const;
    CFrameWnd* GetDockSiteFrameWnd() const;
    // Docking panes are resizable and laid out after the bars; bars (menu bar) are not.
    virtual BOOL IsResizable() const { return FALSE; }
    // Asks the dock site frame to lay its panes out again.
    void RecalcDockSiteLayout() const;

    // The nearest enclosing CFrameWnd of pWnd itself or its parents (pWnd included); NULL if none.
    static CFrameWnd* FindFrameOf(CWnd* pWnd);

protected:
    CFrameWnd* m_pDockSite = nullptr;
    DWORD m_dwEnabledAlignment = 0;
    DWORD m_dwPaneStyle = 0;
    DWORD m_dwControlBarStyle = 0;
    int m_nDockedExtent = 150;
    int m_nDockedShare = 0;
    BOOL m_bFloating = FALSE;
    BOOL m_bAutoHide = FALSE;
};
