// A child window of a frame that shows a document. It joins its document when created from
// a CCreateContext, leaves it when destroyed, and deletes itself once its window is gone.
#pragma once

#include "CWnd.h"

class CDocument;

class FW_API CView : public CWnd
{
    DECLARE_DYNAMIC(CView)
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    // Kept for plug-ins: the host has no views of its own; plug-in views paint here.
    virtual void OnDraw(HDC hdc) { (void)hdc; }
    // Called once the document is ready; calls OnUpdate.
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The view's own map, then its document's.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

protected:
    void PostNcDestroy() override;     // deletes the view

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg LRESULT OnInitialUpdateMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMouseActivate(WPARAM wParam, LPARAM lParam);

    CDocument* m_pDocument = nullptr;
    BOOL m_bInCreate = FALSE;          // set by CFrameWnd::CreateView: a failed creation keeps the object

    friend class CDocument;
    friend class CFrameWnd;
    DECLARE_MESSAGE_MAP()
};
