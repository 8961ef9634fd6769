// A frame window: menu, title, active view and the routing of commands
// (active view, then the frame, then the application).
#pragma once

#include "CWnd.h"
#include "CString.h"

class CView;
class CDocument;
class CDocTemplate;
class CMFCPopupMenu;
class CDockingManager;

// What a frame needs to create its view for a document.
struct CCreateContext
{
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

class FW_API CFrameWnd : public CWnd
{
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Loads menu (and icon, if present) nIDResource and creates the frame window.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    virtual void ActivateFrame(int nCmdShow = -1);
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    void SetTitle(LPCWSTR lpszTitle) { m_strTitle = lpszTitle; }
    CString GetTitle() const { return m_strTitle; }

    virtual CView* GetActiveView() const;
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame() { return this; }
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);

    // Popup menus of this frame's menu bar call this before they open.
    virtual BOOL OnShowPopupMenu(CMFCPopupMenu* pMenuPopup);
    // The docking manager of frames that dock panes; NULL otherwise.
    virtual CDockingManager* GetDockingManager() { return nullptr; }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    HMENU m_hMenuDefault = nullptr;    // the menu loaded by LoadFrame (shown by the menu bar)
    UINT m_nIDHelp = 0;

protected:
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    void PostNcDestroy() override;     // deletes the frame object
    CString m_strTitle;
    CView* m_pViewActive = nullptr;
};

// Registered when the framework loads: a frame asks to create a user-defined toolbar.
extern FW_API const UINT AFX_WM_CREATETOOLBAR;
