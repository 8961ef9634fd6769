// Lays out the bars and panes docked along a frame's edges and keeps the docking settings.
// One per frame that enables docking; the frame calls LayoutDockedPanes from RecalcLayout.
#pragma once

#include "CObject.h"
#include "FwTypes.h"
#include "CList.h"

class CBasePane;
class CFrameWnd;

enum AFX_SMARTDOCK_THEME { AFX_SDT_DEFAULT = 0, AFX_SDT_VS2005 = 1, AFX_SDT_VS2008 = 2 };

class FW_API CDockingManager : public CObject
{
public:
    CDockingManager() = default;
    ~CDockingManager() override = default;

    BOOL Create(CFrameWnd* pParentWnd);
    CFrameWnd* GetDockSiteFrameWnd() const { return m_pParentWnd; }

    void EnableDocking(DWORD dwDockStyle) { m_dwEnabledDockBars |= dwDockStyle; }
    DWORD GetEnabledDocking() const { return m_dwEnabledDockBars; }
    void EnableAutoHidePanes(DWORD dwDockStyle) { m_dwEnabledAutoHide |= dwDockStyle; }
    DWORD GetEnabledAutoHide() const { return m_dwEnabledAutoHide; }

    // Adds a pane to the layout at the side its style names (CBRS_ALIGN_*), or the first side
    // enabled for both the pane and the frame.
    BOOL AddPane(CBasePane* pWnd);
    BOOL DockPane(CBasePane* pWnd, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    void RemovePane(CBasePane* pWnd);
    // Moves a pane to the outside of the other resizable panes (first laid out) or to the
    // inside, next to the view (last laid out).
    void MovePaneOrder(CBasePane* pWnd, BOOL bOutermost);
    CBasePane* FindPaneByID(UINT uiCtrlId) const;
    const CList<CBasePane*>& GetPanes() const { return m_lstPanes; }

    // Places every visible docked pane inside rcClient (frame client coordinates) and
    // shrinks rcClient to the space left for the MDI client or view.
    void LayoutDockedPanes(CRect& rcClient, HDWP hdwp = nullptr);
    // From the last layout, in frame client coordinates: the client inside the bars (where
    // panes dock), and what the panes left for the view.
    CRect GetDockArea() const { return m_rcDockArea; }
    CRect GetViewArea() const { return m_rcViewArea; }

    // The view keeps this much across a docked pane's edge; the pane gives way down to its
    // caption and a little of its content first.
    static const int MIN_CLIENT_EXTENT = 120;
    static const int MIN_PANE_EXTENT = 40;

    // Docking mode and smart-docking theme are process-wide settings.
    static void SetDockingMode(UINT uiMode, AFX_SMARTDOCK_THEME theme = AFX_SDT_DEFAULT);
    static UINT GetDockingMode();
    static AFX_SMARTDOCK_THEME GetSmartDockingTheme();

private:
    CFrameWnd* m_pParentWnd = nullptr;
    DWORD m_dwEnabledDockBars = 0;
    DWORD m_dwEnabledAutoHide = 0;
    CList<CBasePane*> m_lstPanes;
    CRect m_rcDockArea;
    CRect m_rcViewArea;
};
