/*
 * Routes WM_PAINT to the derived class's Draw, which can use FillFramed for a bordered background.
 */
#include "Framework.h"
#include "CSelfPaintedWnd.h"
#include "PaneMsgMap.h"

BEGIN_MESSAGE_MAP(CSelfPaintedWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CSelfPaintedWnd::FillFramed(HDC hdc, CRect& rc, COLORREF clrInside)
{
    // The border colour goes down first, over everything; the second fill then covers all but the
    // edge, 8x8 of a 10x10 rc.
    CMFCVisualManager::FillSolid(hdc, rc, CMFCVisualManager::GetInstance()->GetBorderColor());
    rc.DeflateRect(1, 1);
    CMFCVisualManager::FillSolid(hdc, rc, clrInside);
}

void CSelfPaintedWnd::OnPaint()
{
    PaintWholeClient(m_hWnd, [this](HDC hdc, CRect rc) { Draw(hdc, rc); });
}
