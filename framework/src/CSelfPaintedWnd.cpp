#include "Framework.h"
#include "CSelfPaintedWnd.h"
#include "PaneMsgMap.h"

BEGIN_MESSAGE_MAP(CSelfPaintedWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CSelfPaintedWnd::FillFramed(HDC hdc, CRect& rc, COLORREF clrInside)
{
    CMFCVisualManager::FillSolid(hdc, rc, CMFCVisualManager::GetInstance()->GetBorderColor());
    rc.DeflateRect(1, 1);
    CMFCVisualManager::FillSolid(hdc, rc, clrInside);
}

void CSelfPaintedWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    CRect rc;
    GetClientRect(rc);
    Draw(hdc, rc);
    ::EndPaint(m_hWnd, &ps);
}
