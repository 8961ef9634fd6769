// A frame window: menu, title, active view and the routing of commands
// (active view, then the frame, then the application). Frames live on the heap and
// delete themselves once their window is gone.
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

// Sent to every view of a frame once its document is ready (CView::OnInitialUpdate).
#ifndef WM_INITIALUPDATE
#define WM_INITIALUPDATE 0x0364
#endif

class FW_API CFrameWnd : public CWnd
{
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Loads menu (and icon and title string, if present) nIDResource and creates the frame
    // window. The menu is kept in m_hMenuDefault for the menu bar, not set on the window.
    // On FALSE the object still exists and belongs to the caller.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Gives the docked panes their edges (docking frames), then the rest to the view.
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    virtual void ActivateFrame(int nCmdShow = -1);
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    void SetTitle(LPCWSTR lpszTitle) { m_strTitle = lpszTitle; }
    CString GetTitle() const { return m_strTitle; }

    virtual CView* GetActiveView() const;
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame() { return this; }
    // Picks the first view as the active one, sends WM_INITIALUPDATE to every view of the
    // frame and, with bMakeVisible, activates the frame.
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
    // "title - document" (or "document - title" with FWS_PREFIXTITLE) as the caption.
    void UpdateFrameTitleForDocument(LPCWSTR lpszDocName);
    // Places the view (child AFX_IDW_PANE_FIRST) over rcClient.
    void LayoutView(const CRect& rcClient, HDWP hdwp = nullptr);
    // CreateEx for LoadFrame: the window gets the title set so far and OnCreate reaches
    // pContext; a failed creation leaves the object to the caller (PostNcDestroy spares it).
    BOOL CreateFrameWindow(DWORD dwExStyle, LPCWSTR lpszClass, DWORD dwStyle, int x, int y, int cx, int cy,
                           HWND hParent, CCreateContext* pContext);
    // Lays out the docked panes over the client area and gives rcRest what they leave; FALSE,
    // with nothing laid out, while there is no window.
    BOOL LayoutDockedPanes(CRect& rcRest);

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnClose();
    afx_msg void OnSetFocus(CWnd* pOldWnd);

    CString m_strTitle;
    CView* m_pViewActive = nullptr;
    DWORD m_dwFrameStyle = 0;          // the FWS_* bits the frame was created with
    CCreateContext* m_pCreateContext = nullptr;   // valid only while the window is created
    BOOL m_bInLoadFrame = FALSE;       // a creation that fails must not delete the object
    BOOL m_bOwnMenu = FALSE;           // m_hMenuDefault was loaded here

    DECLARE_MESSAGE_MAP()
};

// Registered when the framework loads: a frame asks to create a user-defined toolbar.
extern FW_API const UINT AFX_WM_CREATETOOLBAR;
