// The MDI child frame of every plug-in view. It keeps the view's (or the tabbed pane's)
// WS_CLIPCHILDREN and WS_CLIPSIBLINGS bits exactly as they were across the base class's
// layout passes. Created by the framework through its run-time class; deletes itself.
#pragma once

#include "Framework.h"

class CChildFrame : public CMDIChildWndEx
{
    DECLARE_DYNCREATE(CChildFrame)
public:
    CChildFrame() = default;
    ~CChildFrame() override = default;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void RecalcLayout(BOOL bNotify = TRUE) override;
    void AdjustDockingLayout(HDWP hdwp = nullptr) override;

    // The window whose clip bits the layout passes keep: the tabbed pane when this frame
    // shows one as a tabbed document, else the view (AFX_IDW_PANE_FIRST); may be NULL.
    CWnd* GetClipStyleTarget() const;

    DECLARE_MESSAGE_MAP()
};

// Puts a window's WS_CLIPCHILDREN|WS_CLIPSIBLINGS back to what they were when the guard was
// made, when it goes out of scope, also while an exception unwinds the stack. Touches no
// other style bit and asks for no frame change.
class CClipStyleGuard
{
public:
    static const DWORD CLIP_STYLE_BITS = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;   // 0x06000000

    explicit CClipStyleGuard(CWnd* pWnd);
    ~CClipStyleGuard();
    CClipStyleGuard(const CClipStyleGuard&) = delete;
    CClipStyleGuard& operator=(const CClipStyleGuard&) = delete;

private:
    CWnd* m_pWnd;
    DWORD m_dwSavedStyle = 0;
};
