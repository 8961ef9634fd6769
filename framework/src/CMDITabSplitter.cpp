#include "CMDIFrameWndExImpl.h"
#include "CSelfPaintedWnd.h"

BEGIN_MESSAGE_MAP(CMDITabSplitter, CWnd)
    ON_WM_PAINT()
    ON_MESSAGE(WM_ERASEBKGND, &CMDITabSplitter::OnEraseBkgnd)
    ON_MESSAGE(WM_SETCURSOR, &CMDITabSplitter::OnSetCursor)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BOOL CMDITabSplitter::Create(CMDIFrameWndEx* pFrame, int iAfterGroup)
{
    m_pFrame = pFrame;
    m_iAfterGroup = iAfterGroup;
    LPCWSTR lpszClass = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW));
    return CreateEx(0, lpszClass, L"MDI Tab Group Splitter", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                    pFrame->m_hWnd, nullptr);
}

void CMDITabSplitter::OnPaint()
{
    PaintWholeClient(m_hWnd, [](HDC hdc, CRect rc) {
        CMFCVisualManager::FillSolid(hdc, rc, CMFCVisualManager::GetInstance()->GetSplitterColor());
    });
}

LRESULT CMDITabSplitter::OnEraseBkgnd(WPARAM, LPARAM)
{
    // Nonzero reports the background as erased; OnPaint fills the whole client area, so erasing
    // first would only flicker.
    return 1;
}

LRESULT CMDITabSplitter::OnSetCursor(WPARAM, LPARAM)
{
    ::SetCursor(::LoadCursorW(nullptr, m_bVertical ? IDC_SIZEWE : IDC_SIZENS));
    return TRUE;
}

void CMDITabSplitter::OnLButtonDown(UINT, CPoint point)
{
    // Kept in screen coordinates, which stay comparable even if the bar shifts between two
    // messages.
    ClientToScreen(&point);
    m_ptLast = point;
    m_bTracking = TRUE;
    ::SetCapture(m_hWnd);
}

void CMDITabSplitter::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bTracking || ::GetCapture() != m_hWnd)
        return;
    // A lost button-up (another window took the mouse) must not leave the bar stuck to it.
    if (!(nFlags & MK_LBUTTON)) {
        OnLButtonUp(nFlags, point);
        return;
    }
    ClientToScreen(&point);
    int nDelta = m_bVertical ? point.x - m_ptLast.x : point.y - m_ptLast.y;
    if (nDelta == 0)
        return;
    // Deltas are relative to the previous move: x going 400, 407, 405 reports +7, then -2.
    m_ptLast = point;
    m_pFrame->MoveMDITabGroupSplitter(m_iAfterGroup, nDelta);
}

void CMDITabSplitter::OnLButtonUp(UINT, CPoint)
{
    m_bTracking = FALSE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}
