/*
 * Creates a pane as a child window and takes it out of its docking manager when that window is
 * destroyed.
 */
#include "Framework.h"

IMPLEMENT_DYNAMIC(CPane, CBasePane)

CPane::CPane() = default;
CPane::~CPane() = default;

BOOL CPane::CreateEx(DWORD dwStyleEx, LPCWSTR lpszClassName, DWORD dwStyle, const RECT& rect,
                     CWnd* pParentWnd, UINT nID, DWORD dwControlBarStyle, LPCWSTR lpszWindowName)
{
    if (!pParentWnd || !pParentWnd->GetSafeHwnd())
        return FALSE;
    // dwStyle carries both bar and window styles. The bar bits are kept here and masked out below,
    // or Windows would read them as window styles.
    m_dwPaneStyle = dwStyle & CBRS_ALL;
    m_dwControlBarStyle = dwControlBarStyle;
    // Known before the window exists: a derived OnCreate may already ask for its frame.
    m_pDockSite = FindFrameOf(pParentWnd);
    DWORD dwWndStyle = (dwStyle & ~CBRS_ALL) | WS_CHILD;
    return CWnd::CreateEx(dwStyleEx, lpszClassName, lpszWindowName, dwWndStyle, rect, pParentWnd, nID);
}

LRESULT CPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        // Done before the base class sees the message, while the window handle is still valid.
        if (CDockingManager* pManager = GetDockingManager())
            pManager->RemovePane(this);
    }
    return CBasePane::WindowProc(message, wParam, lParam);
}
