// A document's frame inside the MDI client of the main frame. Created by a document
// template through LoadFrame; deletes itself when its window is gone.
#pragma once

#include "CFrameWnd.h"

class CMDIFrameWnd;

class FW_API CMDIChildWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // pParentWnd is the MDI frame (NULL: the application's main window).
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // -1: show the frame (maximised in a tabbed frame) and make it the active child.
    void ActivateFrame(int nCmdShow = -1) override;
    // Destroys through the MDI client, so that it activates the next child first.
    BOOL DestroyWindow() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
    void MDIActivate();
    void MDIDestroy();
    void MDIMaximize();
    void MDIRestore();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnMDIActivate(WPARAM wParam, LPARAM lParam);

    CMDIFrameWnd* m_pMDIFrame = nullptr;
    BOOL m_bRegistered = FALSE;        // listed in the MDI frame's children

    DECLARE_MESSAGE_MAP()
};
