/*
 * Both layout overrides put a guard on the stack before calling the base class, so the target's
 * clip bits are read before the pass and written back when it ends. The target is looked up anew
 * on each call.
 */
#include "CChildFrame.h"

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWndEx)

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWndEx)
END_MESSAGE_MAP()

CClipStyleGuard::CClipStyleGuard(CWnd* pWnd) : m_pWnd(pWnd)
{
    if (m_pWnd != nullptr)
        m_dwSavedStyle = m_pWnd->GetStyle();
}

CClipStyleGuard::~CClipStyleGuard()
{
    // Both bits are removed and the saved ones added, so a bit the pass switched on is cleared
    // too.
    if (m_pWnd != nullptr)
        m_pWnd->ModifyStyle(CLIP_STYLE_BITS, m_dwSavedStyle & CLIP_STYLE_BITS, 0);
}

BOOL CChildFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    return CMDIChildWndEx::PreCreateWindow(cs) ? TRUE : FALSE;
}

CWnd* CChildFrame::GetClipStyleTarget() const
{
    CDockablePane* pTabbed = GetTabbedPane();
    if (pTabbed != nullptr && pTabbed->IsMDITabbed() && ::GetParent(pTabbed->GetSafeHwnd()) == m_hWnd)
        return pTabbed;
    return GetDlgItem(AFX_IDW_PANE_FIRST);
}

void CChildFrame::RecalcLayout(BOOL bNotify)
{
    CClipStyleGuard guard(GetClipStyleTarget());
    CMDIChildWndEx::RecalcLayout(bNotify);
}

void CChildFrame::AdjustDockingLayout(HDWP hdwp)
{
    CClipStyleGuard guard(GetClipStyleTarget());
    CMDIChildWndEx::AdjustDockingLayout(hdwp);
}
