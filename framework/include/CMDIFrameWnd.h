// A frame with a real MDI client window in its client area; commands go to the active MDI
// child first. Keeps its child frames in creation order.
#pragma once

#include "CFrameWnd.h"
#include <vector>

class CMDIChildWnd;

// The MDI client, subclassed so that its empty area is painted in the look's frame colour.
class FW_API CMDIClientWnd : public CWnd
{
protected:
    afx_msg LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// Ids the MDI client gives its children; far above every command id.
#define AFX_IDM_FIRST_MDICHILD 0xFF00

class FW_API CMDIFrameWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    // Creates the "MDICLIENT" window; the frame's OnCreateClient calls it.
    virtual BOOL CreateClient(LPCREATESTRUCT lpCreateStruct, HMENU hWindowMenu);

    CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
    void MDIActivate(CWnd* pWndActivate);
    void MDINext();
    void MDIPrev();
    void MDICascade();
    void MDITile(int nType = MDITILE_VERTICAL);

    CFrameWnd* GetActiveFrame() override;
    CDocument* GetActiveDocument() override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    void RecalcLayout(BOOL bNotify = TRUE) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The child frames alive now, oldest first.
    const std::vector<CMDIChildWnd*>& GetMDIChildren() const { return m_lstChildren; }
    // Tabbed frames show their children maximised without a caption.
    virtual BOOL AreMDITabs() const { return FALSE; }
    // Where a tabbed child lies, in the MDI client's coordinates: all of the client here.
    virtual CRect GetMDIChildRect(const CMDIChildWnd* pChild) const;

    // Child frames report their life here (created, destroyed, activated, retitled).
    virtual void OnMDIChildCreated(CMDIChildWnd* pChild);
    virtual void OnMDIChildDestroyed(CMDIChildWnd* pChild);
    virtual void OnMDIChildStateChanged();

    HWND m_hWndMDIClient = nullptr;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    // Gives rcClient (what the docked panes left) to the MDI client.
    virtual void LayoutClientArea(const CRect& rcClient);
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);

    CMDIClientWnd m_wndMDIClient;
    std::vector<CMDIChildWnd*> m_lstChildren;

    DECLARE_MESSAGE_MAP()
};
