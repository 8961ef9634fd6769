// The main window: an MDI frame with the menu bar, the docked Output pane, the looks
// and the time-stamp timer. Created by the application with new; deletes itself. What it
// needs of the application comes through a CFrameHost.
#pragma once

#include "Framework.h"
#include "COutputWnd.h"
#include "CFrameHost.h"

class CMainFrame : public CMDIFrameWndEx
{
    DECLARE_DYNAMIC(CMainFrame)
public:
    explicit CMainFrame(CFrameHost& host);
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    BOOL OnShowPopupMenu(CMFCPopupMenu* pMenuPopup) override;

    afx_msg void OnViewCommand(UINT nID);
    // Makes the views from the message loop (CFrameHost::OpenNextView, step by step), so that
    // the frame shows first; it answers sent messages between two steps.
    void OpenViewsLater();
    afx_msg void OnApplicationLook(UINT id);
    afx_msg void OnUpdateApplicationLook(CCmdUI* pCmdUI);

    // The Output pane's share of the frame's height (in thousandths) until the user sizes it.
    static const int OUTPUT_PANE_SHARE = 333;

    CMFCMenuBar m_wndMenuBar;
    COutputWnd m_wndOutput;
    UINT_PTR m_nTimeStampTimer = 0;

private:
    CFrameHost& m_host;
    UINT m_nApplicationLook = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg LRESULT OnToolbarCreateNew(WPARAM wp, LPARAM lp);
    afx_msg void OnWindowManager();
    afx_msg void OnAppAbout();
    afx_msg void OnExit();
    afx_msg LRESULT OnDeviceChange(WPARAM wParam, LPARAM lParam);
    afx_msg void OnConsoleFontChanged();
    afx_msg LRESULT OnOpenNextView(WPARAM wParam, LPARAM lParam);
    BOOL CreateOutputPane();

    static const UINT WM_OPEN_NEXT_VIEW = WM_APP + 1;
    // The stored groups' front tabs, held back while the views are made: they are applied
    // once every view is there and the start view is in front, as when the views were made
    // before the message loop.
    std::vector<CString> m_lstHeldFronts;
    BOOL m_bViewsMade = FALSE;
    // A close sent while the views are being made waits for the last one: closing saves the
    // tab groups, and half of them would be stored.
    BOOL m_bMakingViews = FALSE;
    BOOL m_bCloseWhenMade = FALSE;
    afx_msg void OnClose();

    DECLARE_MESSAGE_MAP()
};
