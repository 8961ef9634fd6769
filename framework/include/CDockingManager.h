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
    CBasePane* FindPaneByID(UINT uiCtrlId) const;
    const CList<CBasePane*>& GetPanes() const { return m_lstPanes; }

    // Places every visible docked pane inside rcClient (frame client coordinates) and
    // shrinks rcClient to the space left for the MDI client or view.
    void LayoutDockedPanes(CRect& rcClient, HDWP hdwp = nullptr);

    // Docking mode and smart-docking theme are process-wide settings.
    static void SetDockingMode(UINT uiMode, AFX_SMARTDOCK_THEME theme = AFX_SDT_DEFAULT);
    static UINT GetDockingMode();
    static AFX_SMARTDOCK_THEME GetSmartDockingTheme();

private:
    CFrameWnd* m_pParentWnd = nullptr;
    DWORD m_dwEnabledDockBars = 0;
    DWORD m_dwEnabledAutoHide = 0;
    CList<CBasePane*> m_lstPanes;
};
