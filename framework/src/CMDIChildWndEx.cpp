/*
 * Sizes the view of an MDI child to the whole client area whenever its layout is recalculated;
 * without a window it does nothing.
 */
#include "FwInternal.h"

IMPLEMENT_DYNCREATE(CMDIChildWndEx, CMDIChildWnd)

CMDIChildWndEx::CMDIChildWndEx() = default;
CMDIChildWndEx::~CMDIChildWndEx() = default;

BOOL CMDIChildWndEx::PreCreateWindow(CREATESTRUCT& cs)
{
    return CMDIChildWnd::PreCreateWindow(cs);
}

void CMDIChildWndEx::RecalcLayout(BOOL)
{
    if (m_hWnd)
        AdjustDockingLayout(nullptr);
}

// The optional hdwp is handed to LayoutView; RecalcLayout passes null.
void CMDIChildWndEx::AdjustDockingLayout(HDWP hdwp)
{
    if (!m_hWnd)
        return;
    CRect rc;
    GetClientRect(&rc);
    LayoutView(rc, hdwp);
}
