// The extended MDI child frame: lays its view out through AdjustDockingLayout, which
// derived frames wrap to adjust what the layout does to the view.
#pragma once

#include "CMDIChildWnd.h"

class CDockablePane;

class FW_API CMDIChildWndEx : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CMDIChildWndEx)
public:
    CMDIChildWndEx();
    ~CMDIChildWndEx() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void RecalcLayout(BOOL bNotify = TRUE) override;
    // Places the view (child AFX_IDW_PANE_FIRST) over the client area; with hdwp the move
    // joins that deferred batch.
    virtual void AdjustDockingLayout(HDWP hdwp = nullptr);
    // The docking pane this frame shows as a tabbed document; none is ever shown that way.
    CDockablePane* GetTabbedPane() const { return nullptr; }
};
