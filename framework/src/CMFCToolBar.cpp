/*
 * Lays out, paints and hit-tests a line of buttons and turns clicks into WM_COMMAND messages. Once
 * a window exists, inserting or removing a button runs AdjustLayout, which stores a rectangle in
 * each button; painting and hit-testing then read those rectangles and measure nothing themselves.
 * The mouse handlers keep m_iHighlighted, the index of the button under the cursor or -1, and
 * repaint only when it changes. Colours and font come from CMFCVisualManager, and layout and
 * painting must use the same font or the text will not fit its rectangle.
 */
#include "Framework.h"

IMPLEMENT_DYNAMIC(CMFCToolBar, CPane)

BEGIN_MESSAGE_MAP(CMFCToolBar, CPane)
    ON_MESSAGE(WM_ERASEBKGND, &CMFCToolBar::OnEraseBkgnd)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSELEAVE, &CMFCToolBar::OnMouseLeave)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BOOL CMFCToolBar::m_bCustomizeMode = FALSE;

namespace {

const int GRIPPER_WIDTH = 8;
const int SEPARATOR_WIDTH = 8;
const int BUTTON_PAD = 8;        // either side of a button's text
const int CUSTOMIZE_WIDTH = 14;

// Weighs green most and blue least, as the eye does, and compares the result with the middle of
// 0..255. RGB(10, 36, 106) gives (300 + 2124 + 1166) / 100 = 35, which is dark, so DrawButton puts
// white text on it.
BOOL IsDark(COLORREF clr)
{
    return (GetRValue(clr) * 30 + GetGValue(clr) * 59 + GetBValue(clr) * 11) / 100 < 128;
}

// Measures with the font currently selected into hdc, so the caller must select the UI font first.
int TextWidth(HDC hdc, const CString& str)
{
    // DT_CALCRECT without DT_NOPREFIX: the "&" of a mnemonic takes no room.
    RECT rc = { 0, 0, 0, 0 };
    DrawTextW(hdc, str, str.GetLength(), &rc, DT_CALCRECT | DT_SINGLELINE);
    return static_cast<int>(rc.right - rc.left);
}

} // namespace

CMFCToolBar::CMFCToolBar() = default;
CMFCToolBar::~CMFCToolBar() = default;

BOOL CMFCToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    LPCWSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW), nullptr);
    CRect rc(0, 0, 0, 0);
    if (!CPane::CreateEx(0, lpszClass, dwStyle, rc, pParentWnd, nID))
        return FALSE;
    // Buttons inserted before the window existed have not been placed yet, because InsertButton
    // skips the layout without a window.
    AdjustLayout();
    return TRUE;
}

CMFCToolBarButton* CMFCToolBar::GetButton(int iIndex) const
{
    if (iIndex < 0 || iIndex >= GetCount())
        return nullptr;
    return m_lstButtons[static_cast<size_t>(iIndex)].get();
}

// Returns the first match at or after iIndexFirst, or -1. Where an ID occurs twice, pass the last
// result plus one to find the next.
int CMFCToolBar::CommandToIndex(UINT nIDFind, int iIndexFirst) const
{
    if (iIndexFirst < 0)
        iIndexFirst = 0;
    for (int i = iIndexFirst; i < GetCount(); ++i)
        if (m_lstButtons[static_cast<size_t>(i)]->m_nID == nIDFind)
            return i;
    return -1;
}

// Stores a clone, so the caller keeps ownership of its argument and may pass a local, as
// InsertSeparator does. -1 appends; a position equal to the count is valid too, and one beyond it
// inserts nothing and returns -1.
int CMFCToolBar::InsertButton(const CMFCToolBarButton& button, INT_PTR iInsertAt)
{
    INT_PTR nCount = GetCount();
    if (iInsertAt == -1)
        iInsertAt = nCount;
    if (iInsertAt < 0 || iInsertAt > nCount)
        return -1;
    m_lstButtons.insert(m_lstButtons.begin() + iInsertAt, std::unique_ptr<CMFCToolBarButton>(button.Clone()));
    if (m_hWnd)
        AdjustLayout();
    return static_cast<int>(iInsertAt);
}

int CMFCToolBar::InsertSeparator(INT_PTR iInsertAt)
{
    CMFCToolBarButton sep;
    sep.m_nStyle = TBBS_SEPARATOR;
    return InsertButton(sep, iInsertAt);
}

BOOL CMFCToolBar::RemoveButton(int iIndex)
{
    if (iIndex < 0 || iIndex >= GetCount())
        return FALSE;
    m_lstButtons.erase(m_lstButtons.begin() + iIndex);
    // The indexes behind the removed button have shifted, so the old value could name another
    // button or none. The next mouse move sets it again.
    m_iHighlighted = -1;
    if (m_hWnd)
        AdjustLayout();
    return TRUE;
}

void CMFCToolBar::RemoveAllButtons()
{
    m_lstButtons.clear();
    m_iHighlighted = -1;
    if (m_hWnd)
        AdjustLayout();
}

void CMFCToolBar::EnableCustomizeButton(BOOL bEnable, int iCustomizeCmd, const CString& strCustomizeText,
                                        BOOL bQuickCustomize)
{
    m_bCustomizeButton = bEnable;
    m_iCustomizeCmd = iCustomizeCmd;
    m_strCustomizeText = strCustomizeText;
    m_bQuickCustomize = bQuickCustomize;
    if (m_hWnd)
        AdjustLayout();
}

// A horizontal bar needs the button height from AdjustLayout (font height + 6) plus 2 pixels above
// and below. A vertical one takes the widest stored rectangle plus 4, but at least 24.
int CMFCToolBar::CalcDockedExtent(BOOL bHorz) const
{
    if (bHorz)
        return CMFCVisualManager::GetUiFontHeight() + 10;
    int nWidth = 24;
    for (const auto& p : m_lstButtons)
        if (p->m_rect.Width() + 4 > nWidth)
            nWidth = p->m_rect.Width() + 4;
    return nWidth;
}

void CMFCToolBar::AdjustLayout()
{
    if (!m_hWnd)
        return;
    CRect rcClient;
    GetClientRect(rcClient);
    BOOL bHorz = IsHorizontalSide(GetCurrentAlignment());
    int nGripper = (m_dwPaneStyle & CBRS_GRIPPER) ? GRIPPER_WIDTH : 2;
    int nLine = CMFCVisualManager::GetUiFontHeight() + 6;

    HDC hdc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(hdc, CMFCVisualManager::GetUiFont());
    int pos = nGripper;
    // Places the buttons end to end along the bar. Horizontally, with a gripper, a text 30 wide
    // gives nLen = 30 + 2 * 8 = 46, so the first button spans 8 to 54 and the next starts at 54.
    // Vertically each button fills the client width less 2 pixels a side, which is why OnSize must
    // lay out again.
    for (auto& p : m_lstButtons) {
        int nLen = p->IsSeparator() ? SEPARATOR_WIDTH : TextWidth(hdc, p->m_strText) + 2 * BUTTON_PAD;
        if (bHorz)
            p->m_rect = CRect(pos, 2, pos + nLen, 2 + nLine);
        else
            p->m_rect = CRect(2, pos, rcClient.right - 2, pos + nLine);
        pos += bHorz ? nLen : nLine;
    }
    ::SelectObject(hdc, old);
    ::ReleaseDC(m_hWnd, hdc);
    Invalidate();
}

CRect CMFCToolBar::GetCustomizeButtonRect() const
{
    // An empty rectangle contains no point, so a hit test against it fails.
    if (!m_bCustomizeButton || !m_hWnd)
        return CRect();
    CRect rc;
    GetClientRect(rc);
    rc.left = rc.right - CUSTOMIZE_WIDTH;
    return rc;
}

// Skips separators but does return disabled buttons; OnClickButton is what refuses to send their
// command.
int CMFCToolBar::HitTest(CPoint point) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const CMFCToolBarButton* p = m_lstButtons[static_cast<size_t>(i)].get();
        if (!p->IsSeparator() && p->m_rect.PtInRect(point))
            return i;
    }
    return -1;
}

CWnd* CMFCToolBar::GetCommandTarget() const
{
    if (m_pDockSite)
        return m_pDockSite;
    return GetParent();
}

void CMFCToolBar::OnClickButton(int iIndex)
{
    CMFCToolBarButton* p = GetButton(iIndex);
    CWnd* pTarget = GetCommandTarget();
    // Posted: the command may close the frame, and with it this bar, while we still run.
    if (p && p->m_nID && !(p->m_nStyle & TBBS_DISABLED) && pTarget)
        pTarget->PostMessage(WM_COMMAND, MAKEWPARAM(p->m_nID, 0), 0);
}

void CMFCToolBar::DrawButton(HDC hdc, int iIndex, BOOL bHighlight)
{
    CMFCToolBarButton* p = GetButton(iIndex);
    if (!p)
        return;
    CMFCVisualManager* pVM = CMFCVisualManager::GetInstance();
    CRect rc = p->m_rect;
    if (p->IsSeparator()) {
        CRect line = rc;
        line.left = (rc.left + rc.right) / 2;
        line.right = line.left + 1;
        line.DeflateRect(0, 3);
        CMFCVisualManager::FillSolid(hdc, line, pVM->GetBorderColor());
        return;
    }
    COLORREF clrText = pVM->GetMenuBarTextColor();
    if (bHighlight) {
        COLORREF clrHi = pVM->GetMenuHighlightColor();
        // Fills the whole button with the border colour, then all but the outermost pixel with the
        // highlight, which leaves a one-pixel frame.
        CMFCVisualManager::FillSolid(hdc, rc, pVM->GetBorderColor());
        CRect inner = rc;
        inner.DeflateRect(1, 1);
        CMFCVisualManager::FillSolid(hdc, inner, clrHi);
        clrText = IsDark(clrHi) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    }
    // Comes after the highlight so that a disabled button keeps grey text under the cursor.
    if (p->m_nStyle & TBBS_DISABLED)
        clrText = RGB(128, 128, 128);
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, clrText);
    ::DrawTextW(hdc, p->m_strText, p->m_strText.GetLength(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

LRESULT CMFCToolBar::OnEraseBkgnd(WPARAM, LPARAM)
{
    // Reports the background as erased: OnPaint covers the whole client area, and erasing first
    // would only add flicker.
    return 1;
}

void CMFCToolBar::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    CMFCVisualManager* pVM = CMFCVisualManager::GetInstance();
    CRect rc;
    GetClientRect(rc);
    CMFCVisualManager::FillGradient(hdc, rc, pVM->GetMenuBarColor(), pVM->GetMenuBarGradientColor());
    if (m_dwPaneStyle & CBRS_GRIPPER) {
        // Dots 2 pixels square, one every 3 pixels, inside the space AdjustLayout reserves. With a
        // height of 23 they start at y = 4, 7, 10, 13 and 16.
        for (int y = rc.top + 4; y < rc.bottom - 4; y += 3)
            CMFCVisualManager::FillSolid(hdc, CRect(3, y, 5, y + 2), pVM->GetBorderColor());
    }
    if (m_dwPaneStyle & CBRS_BORDER_BOTTOM)
        CMFCVisualManager::FillSolid(hdc, CRect(rc.left, rc.bottom - 1, rc.right, rc.bottom), pVM->GetBorderColor());
    HGDIOBJ old = ::SelectObject(hdc, CMFCVisualManager::GetUiFont());
    for (int i = 0; i < GetCount(); ++i)
        DrawButton(hdc, i, i == m_iHighlighted);
    if (m_bCustomizeButton) {
        CRect rcCust = GetCustomizeButtonRect();
        ::SetBkMode(hdc, TRANSPARENT);
        ::SetTextColor(hdc, pVM->GetMenuBarTextColor());
        ::DrawTextW(hdc, L"\x00BB", 1, &rcCust, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    ::SelectObject(hdc, old);
    ::EndPaint(m_hWnd, &ps);
}

void CMFCToolBar::OnSize(UINT, int, int)
{
    Default();
    AdjustLayout();
}

void CMFCToolBar::OnMouseMove(UINT, CPoint point)
{
    int i = HitTest(point);
    // A leave request is good for one WM_MOUSELEAVE only, so it is made once per visit and
    // OnMouseLeave clears the flag to allow the next.
    if (!m_bTracking) {
        TRACKMOUSEEVENT tme = { sizeof(tme), TME_LEAVE, m_hWnd, 0 };
        m_bTracking = ::TrackMouseEvent(&tme);
    }
    if (i != m_iHighlighted) {
        m_iHighlighted = i;
        Invalidate();
    }
}

LRESULT CMFCToolBar::OnMouseLeave(WPARAM, LPARAM)
{
    m_bTracking = FALSE;
    if (m_iHighlighted != -1) {
        m_iHighlighted = -1;
        Invalidate();
    }
    return 0;
}

void CMFCToolBar::OnLButtonDown(UINT, CPoint point)
{
    // Tested before the buttons, since the strip is laid over the right end of the bar and a
    // button may reach beneath it.
    if (m_bCustomizeButton && GetCustomizeButtonRect().PtInRect(point)) {
        if (CWnd* pTarget = GetCommandTarget())
            pTarget->PostMessage(WM_COMMAND, MAKEWPARAM(m_iCustomizeCmd, 0), 0);
        return;
    }
    int i = HitTest(point);
    if (i >= 0)
        OnClickButton(i);
}
