#include "CMDIFrameWndExImpl.h"
#include "CSelfPaintedWnd.h"
#include "AfxHandles.h"
#include "PaneMsgMap.h"
#include <algorithm>

BEGIN_MESSAGE_MAP(CMDITabBar, CWnd)
    ON_WM_PAINT()
    ON_MESSAGE(WM_ERASEBKGND, &CMDITabBar::OnEraseBkgnd)
    ON_MESSAGE(WM_PRINTCLIENT, &CMDITabBar::OnPrintClient)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_KEYDOWN()
    ON_MESSAGE(WM_MBUTTONUP, &CMDITabBar::OnMButtonUp)
    ON_MESSAGE(WM_CAPTURECHANGED, &CMDITabBar::OnCaptureChanged)
    ON_WM_CONTEXTMENU()
    ON_WM_DESTROY()
    ON_MESSAGE(TCM_GETITEMCOUNT, &CMDITabBar::OnGetItemCount)
    ON_MESSAGE(TCM_GETCURSEL, &CMDITabBar::OnGetCurSel)
    ON_MESSAGE(TCM_SETCURSEL, &CMDITabBar::OnSetCurSel)
    ON_MESSAGE(TCM_GETITEMRECT, &CMDITabBar::OnGetItemRect)
    ON_MESSAGE(TCM_GETITEMW, &CMDITabBar::OnGetItem)
END_MESSAGE_MAP()

namespace {

// Geometry of the strip, in pixels.
const int TAB_TEXT_PAD = 20;          // a tab's width beyond its text
const int TAB_MIN_WIDTH = 24;         // a squeezed tab still shows a few letters
const int TAB_GAP = 1;
const int TAB_INSET = 3;              // between the tabs and the strip's far edge
const int STRIP_LEFT = 4;
const int BUTTON_GAP = 2;
// Floor for the side of the square buttons when the strip is very low or still has no height.
const int BUTTON_MIN = 8;
const int CLOSE_ON_TAB_WIDTH = 16;    // room the close button takes on the active tab
const int CLOSE_SIZE = 14;
const int VS2005_SLANT = 6;

// Any location other than LOCATION_BOTTOM counts as top.
BOOL IsTop(const CMDITabInfo& info)
{
    return info.m_tabLocation != CMFCTabCtrl::LOCATION_BOTTOM;
}

} // namespace

// pFrame must already have its window, which becomes the parent. The frame and group are stored
// first, so messages sent during creation find them. The strip starts hidden and with no size.
BOOL CMDITabBar::Create(CMDIFrameWndEx* pFrame, UINT nID, int iGroup)
{
    m_pFrame = pFrame;
    m_iGroup = iGroup;
    LPCWSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
    return CreateEx(0, lpszClass, L"MDI Tabs", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, pFrame->m_hWnd,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)));
}

// The bold font is made from the UI font at first use and kept until OnDestroy. If it cannot be
// made, the regular font is returned. Callers do not own the handle.
HFONT CMDITabBar::GetTabFont(BOOL bBold) const
{
    HFONT hFont = CMFCVisualManager::GetUiFont();
    if (!bBold)
        return hFont;
    if (!m_fontBold) {
        LOGFONTW lf = {};
        ::GetObjectW(hFont, sizeof(lf), &lf);
        lf.lfWeight = FW_BOLD;
        m_fontBold.Reset(::CreateFontIndirectW(&lf));
    }
    return m_fontBold ? m_fontBold.Get() : hFont;
}

// The text height plus 10 pixels: a 14-pixel font gives a strip of 24.
int CMDITabBar::GetBarHeight() const
{
    return CMFCVisualManager::GetUiFontHeight() + 10;
}

int CMDITabBar::GetTabCount() const
{
    return m_pFrame ? static_cast<int>(m_pFrame->GetMDITabGroupChildren(m_iGroup).size()) : 0;
}

// Returns null for an index out of range, so callers may pass the -1 of GetActiveTab or of a
// failed hit test.
CMDIChildWnd* CMDITabBar::GetTabFrame(int iTab) const
{
    if (!m_pFrame || iTab < 0 || iTab >= GetTabCount())
        return nullptr;
    return m_pFrame->GetMDITabGroupChildren(m_iGroup)[static_cast<size_t>(iTab)];
}

CString CMDITabBar::GetTabText(int iTab) const
{
    CString s;
    if (CMDIChildWnd* p = GetTabFrame(iTab))
        p->GetWindowText(s);
    return s;
}

// The active tab of this group, which need not be the active child of the whole frame. Returns -1
// if the group has none or it is not in the list.
int CMDITabBar::GetActiveTab() const
{
    CMDIChildWnd* pActive = m_pFrame ? m_pFrame->GetMDITabGroupActive(m_iGroup) : nullptr;
    if (!pActive)
        return -1;
    const std::vector<CMDIChildWnd*>& children = m_pFrame->GetMDITabGroupChildren(m_iGroup);
    auto it = std::find(children.begin(), children.end(), pActive);
    return it == children.end() ? -1 : static_cast<int>(it - children.begin());
}

// Computed afresh on each call from the client area, the frame's tab settings and the window
// titles. Buttons are placed from the right edge inwards, then the tabs share what is left.
// Without a window or frame the layout is empty.
CMDITabBar::Layout CMDITabBar::CalcLayout() const
{
    Layout layout;
    if (!m_hWnd || !m_pFrame)
        return layout;
    const CMDITabInfo& info = m_pFrame->GetMDITabInfo();
    CRect rc;
    GetClientRect(&rc);
    // In a strip 24 pixels high the buttons are 24 - 6 = 18 pixels square.
    const int nButton = std::max(BUTTON_MIN, static_cast<int>(rc.Height()) - 2 * TAB_INSET);
    const int nTabTop = IsTop(info) ? rc.top + TAB_INSET : rc.top;
    const int nTabBottom = IsTop(info) ? rc.bottom : rc.bottom - TAB_INSET;
    const int yMid = (rc.top + rc.bottom) / 2;
    int xRight = rc.right - BUTTON_GAP;
    // rcClose serves both placements: here at the end of the strip, or further down on the active
    // tab. m_bActiveTabCloseButton only chooses the place; without m_bTabCloseButton there is no
    // close button.
    if (info.m_bTabCloseButton && !info.m_bActiveTabCloseButton) {
        layout.rcClose = CRect(xRight - nButton, yMid - nButton / 2, xRight, yMid - nButton / 2 + nButton);
        xRight = layout.rcClose.left - BUTTON_GAP;
    }
    if (info.m_bDocumentMenu) {
        layout.rcDocMenu = CRect(xRight - nButton, yMid - nButton / 2, xRight, yMid - nButton / 2 + nButton);
        xRight = layout.rcDocMenu.left - BUTTON_GAP;
    }

    const int nCount = GetTabCount();
    const int iActive = GetActiveTab();
    const int nCloseOnTab = (info.m_bActiveTabCloseButton && info.m_bTabCloseButton) ? CLOSE_ON_TAB_WIDTH : 0;
    std::vector<int> widths;
    int nTotal = 0;
    {
        HDC hdc = ::GetDC(m_hWnd);
        {
            // Measured in bold for each tab, so the widths do not shift when another tab becomes
            // the bold one. The inner block puts the old font back before the DC is released.
            CScopedSelect font(hdc, GetTabFont(TRUE));
            for (int i = 0; i < nCount; ++i) {
                CString s = GetTabText(i);
                SIZE sz = {};
                ::GetTextExtentPoint32W(hdc, s, s.GetLength(), &sz);
                int w = sz.cx + TAB_TEXT_PAD + (i == iActive ? nCloseOnTab : 0);
                widths.push_back(w);
                nTotal += w;
            }
        }
        ::ReleaseDC(m_hWnd, hdc);
    }

    const int xLeft = rc.left + STRIP_LEFT;
    const int nAvail = xRight - xLeft;
    // Only tabs wider than the equal share shrink. Widths of 200, 150, 100 and 50 with 300
    // available have a share of 75 and become 75, 75, 75 and 50.
    if (nTotal > nAvail && nCount > 0) {
        int nShare = nAvail / nCount;
        for (int& w : widths)
            w = std::max(TAB_MIN_WIDTH, std::min(w, nShare));
    }
    int x = xLeft;
    for (int i = 0; i < nCount; ++i) {
        layout.rcTabs.push_back(CRect(x, nTabTop, x + widths[static_cast<size_t>(i)], nTabBottom));
        x += widths[static_cast<size_t>(i)] + TAB_GAP;
    }
    if (nCloseOnTab && iActive >= 0 && iActive < nCount) {
        const CRect& rt = layout.rcTabs[static_cast<size_t>(iActive)];
        int cy = (rt.top + rt.bottom) / 2;
        // Set in from the tab's right edge: with that edge at 100 the button spans 82 to 96.
        layout.rcClose = CRect(rt.right - CLOSE_SIZE - 4, cy - CLOSE_SIZE / 2, rt.right - 4, cy + CLOSE_SIZE / 2);
    }
    return layout;
}

CRect CMDITabBar::GetTabRect(int iTab) const
{
    Layout layout = CalcLayout();
    if (iTab < 0 || iTab >= static_cast<int>(layout.rcTabs.size()))
        return CRect();
    return layout.rcTabs[static_cast<size_t>(iTab)];
}

CRect CMDITabBar::GetCloseButtonRect() const
{
    return CalcLayout().rcClose;
}

CRect CMDITabBar::GetDocumentMenuButtonRect() const
{
    return CalcLayout().rcDocMenu;
}

// pt is in client coordinates. *piTab is set only with HIT_TAB and is -1 otherwise; a caller that
// needs just the part may pass null.
CMDITabBar::HitPart CMDITabBar::HitTest(CPoint pt, int* piTab) const
{
    Layout layout = CalcLayout();
    if (piTab)
        *piTab = -1;
    // The close button may lie on the active tab: test it first.
    if (!layout.rcClose.IsRectEmpty() && layout.rcClose.PtInRect(pt))
        return HIT_CLOSE;
    if (!layout.rcDocMenu.IsRectEmpty() && layout.rcDocMenu.PtInRect(pt))
        return HIT_DOCMENU;
    for (size_t i = 0; i < layout.rcTabs.size(); ++i) {
        if (layout.rcTabs[i].PtInRect(pt)) {
            if (piTab)
                *piTab = static_cast<int>(i);
            return HIT_TAB;
        }
    }
    return HIT_NOTHING;
}

// Relies on PaintStrip having selected the border pen, which outlines the polygon, and a
// transparent text background.
void CMDITabBar::PaintTab(HDC hdc, const Layout& layout, int iTab, int yEdge)
{
    CMFCVisualManager* pManager = CMFCVisualManager::GetInstance();
    const CMDITabInfo& info = m_pFrame->GetMDITabInfo();
    const CRect& rt = layout.rcTabs[static_cast<size_t>(iTab)];
    const BOOL bActive = iTab == GetActiveTab();
    {
        // The brush is declared before the object that selects it, so it is deselected before it
        // is deleted. The other pens and brushes here keep the same order.
        CUniqueGdiObject<HBRUSH> brush(::CreateSolidBrush(pManager->GetTabColor(bActive)));
        CScopedSelect selBrush(hdc, brush.Get());
        // The three-dimensional VS2005 look slants the leading edge; the others are boxes.
        const int nSlant = info.m_style == CMFCTabCtrl::STYLE_3D_VS2005 ? std::min(VS2005_SLANT, static_cast<int>(rt.Width()) / 4) : 0;
        POINT pts[4];
        if (IsTop(info)) {
            pts[0] = { rt.left, rt.bottom };
            pts[1] = { rt.left + nSlant, rt.top };
            pts[2] = { rt.right, rt.top };
            pts[3] = { rt.right, rt.bottom };
        } else {
            pts[0] = { rt.left, rt.top };
            pts[1] = { rt.left + nSlant, rt.bottom - 1 };
            pts[2] = { rt.right, rt.bottom - 1 };
            pts[3] = { rt.right, rt.top };
        }
        ::Polygon(hdc, pts, 4);
        if (bActive) {
            // The active tab opens into its document: no line between them.
            CUniqueGdiObject<HPEN> fill(::CreatePen(PS_SOLID, 1, pManager->GetTabColor(TRUE)));
            // LineTo leaves out its end point, so the line covers rt.left + 1 to rt.right - 1 and
            // the tab's side edges stay.
            CScopedSelect selFill(hdc, fill.Get());
            ::MoveToEx(hdc, rt.left + 1, yEdge, nullptr);
            ::LineTo(hdc, rt.right, yEdge);
        }
        CRect rcText(rt.left + nSlant + 6, rt.top, rt.right - 4, rt.bottom);
        // The close button may instead stand at the end of the strip; the text gives way only when
        // the button lies within this tab.
        if (bActive && !layout.rcClose.IsRectEmpty() && layout.rcClose.left >= rt.left && layout.rcClose.right <= rt.right)
            rcText.right = layout.rcClose.left - 2;
        // Bold only on the child that has the keyboard: each group shows an active tab, one
        // group is the one the user works in.
        CScopedSelect selFont(hdc, GetTabFont(bActive && GetTabFrame(iTab) == m_pFrame->MDIGetActive()));
        ::SetTextColor(hdc, pManager->GetTabTextColor(bActive));
        // DT_NOPREFIX shows '&' in a title as it is, and DT_END_ELLIPSIS shortens a title that a
        // squeezed tab cannot hold.
        CString s = GetTabText(iTab);
        ::DrawTextW(hdc, s, s.GetLength(), &rcText, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
}

void CMDITabBar::PaintGlyphs(HDC hdc, const Layout& layout)
{
    CMFCVisualManager* pManager = CMFCVisualManager::GetInstance();
    // The glyphs take the text colour of the tab they sit on, so that they read in every look.
    const BOOL bCloseOnTab = m_pFrame->GetMDITabInfo().m_bActiveTabCloseButton;
    if (!layout.rcClose.IsRectEmpty()) {
        CUniqueGdiObject<HPEN> glyph(::CreatePen(PS_SOLID, 2, pManager->GetTabTextColor(bCloseOnTab)));
        CScopedSelect selGlyph(hdc, glyph.Get());
        CRect r = layout.rcClose;
        // An 18-pixel button gets a cross of 10 pixels, the 14-pixel one on a tab a cross of 6.
        r.DeflateRect(4, 4);
        ::MoveToEx(hdc, r.left, r.top, nullptr);
        ::LineTo(hdc, r.right, r.bottom);
        ::MoveToEx(hdc, r.right, r.top, nullptr);
        ::LineTo(hdc, r.left, r.bottom);
    }
    if (!layout.rcDocMenu.IsRectEmpty()) {
        const CRect& r = layout.rcDocMenu;
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        POINT tri[3] = { { cx - 4, cy - 2 }, { cx + 4, cy - 2 }, { cx, cy + 2 } };
        CUniqueGdiObject<HPEN> pen(::CreatePen(PS_SOLID, 1, pManager->GetTabTextColor(FALSE)));
        CUniqueGdiObject<HBRUSH> brush(::CreateSolidBrush(pManager->GetTabTextColor(FALSE)));
        CScopedSelect selPen(hdc, pen.Get());
        CScopedSelect selBrush(hdc, brush.Get());
        ::Polygon(hdc, tri, 3);
    }
}

// Shared by OnPaint and OnPrintClient; needs m_pFrame. The order matters: the edge line comes
// before the tabs, as the active tab paints over its part of it, and the glyphs come last, as the
// close button may lie on a tab.
void CMDITabBar::PaintStrip(HDC hdc)
{
    CMFCVisualManager* pManager = CMFCVisualManager::GetInstance();
    CRect rc;
    GetClientRect(&rc);
    CMFCVisualManager::FillSolid(hdc, rc, pManager->GetTabBackColor());

    Layout layout = CalcLayout();
    CUniqueGdiObject<HPEN> border(::CreatePen(PS_SOLID, 1, pManager->GetBorderColor()));
    CScopedSelect selBorder(hdc, border.Get());
    // The line that joins the tabs to the documents below (or above) them.
    const int yEdge = IsTop(m_pFrame->GetMDITabInfo()) ? rc.bottom - 1 : rc.top;
    ::MoveToEx(hdc, rc.left, yEdge, nullptr);
    ::LineTo(hdc, rc.right, yEdge);
    ::SetBkMode(hdc, TRANSPARENT);
    for (int i = 0; i < static_cast<int>(layout.rcTabs.size()); ++i)
        PaintTab(hdc, layout, i, yEdge);
    PaintGlyphs(hdc, layout);
}

void CMDITabBar::OnPaint()
{
    // Painted off screen first: the strip repaints on every activation.
    PaintWholeClient(m_hWnd, [this](HDC hdc, CRect rc) {
        CMemoryDC mem(hdc, std::max(1, static_cast<int>(rc.Width())), std::max(1, static_cast<int>(rc.Height())));
        if (!mem.Valid())
            return;
        if (m_pFrame)
            PaintStrip(mem.Get());
        ::BitBlt(hdc, 0, 0, rc.Width(), rc.Height(), mem.Get(), 0, 0, SRCCOPY);
    });
}

// Every pixel is painted: an erase first would only flicker.
LRESULT CMDITabBar::OnEraseBkgnd(WPARAM, LPARAM)
{
    return 1;
}

LRESULT CMDITabBar::OnPrintClient(WPARAM wParam, LPARAM)
{
    if (m_pFrame && wParam)
        PaintStrip(reinterpret_cast<HDC>(wParam));
    return 0;
}

// A tab is activated on the press, and the same press may become a drag. The close button waits
// for the release, and the document menu opens at once.
void CMDITabBar::OnLButtonDown(UINT, CPoint point)
{
    if (!m_pFrame)
        return;
    int iTab = -1;
    switch (HitTest(point, &iTab)) {
    case HIT_TAB:
        if (CMDIChildWnd* pChild = GetTabFrame(iTab)) {
            HWND hChild = pChild->m_hWnd;
            pChild->ActivateFrame(-1);
            // Activation runs the child's handlers; it may be gone now.
            if (::IsWindow(hChild) && ::IsWindow(m_hWnd)) {
                // The capture keeps mouse moves coming once the pointer is outside the strip,
                // which is how OnMouseMove sees a drag begin.
                m_hDragChild = hChild;
                m_ptDown = point;
                m_bDragging = FALSE;
                ::SetCapture(m_hWnd);
            }
        }
        break;
    case HIT_CLOSE:
        // Closed on the release over the same button, as a push button is.
        m_bClosePressed = TRUE;
        ::SetCapture(m_hWnd);
        break;
    case HIT_DOCMENU: {
        // ShowDocumentMenu aligns the menu's right edge to the point, so it hangs from the
        // button's lower right corner.
        CRect r = GetDocumentMenuButtonRect();
        POINT ptMenu = { r.right, r.bottom };
        ClientToScreen(&ptMenu);
        m_pFrame->ShowDocumentMenu(CPoint(ptMenu));
        break;
    }
    default:
        break;
    }
}

void CMDITabBar::OnMouseMove(UINT, CPoint point)
{
    if (!m_hDragChild || m_bDragging)
        return;
    CRect rc;
    GetClientRect(&rc);
    // A drag starts once the mouse leaves the strip; moving along it is still a click.
    const int nSlack = ::GetSystemMetrics(SM_CYDRAG);
    // Slack is added above and below only. With a strip 24 high and a slack of 4, the drag starts
    // at y = -5 or y = 28.
    rc.InflateRect(0, nSlack);
    if (!rc.PtInRect(point)) {
        m_bDragging = TRUE;
        ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEALL));
        // Esc reaches the window with the focus, so the strip holds it for the drag and gives
        // it back when the drag ends.
        m_hFocusBefore = ::GetFocus();
        ::SetFocus(m_hWnd);
    }
}

void CMDITabBar::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (nChar == VK_ESCAPE && m_hDragChild && m_bDragging) {
        // The drag is off: no group is made and no tab moves; the release that follows
        // finds nothing to drop.
        EndDrag();
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        return;
    }
    Default();
}

void CMDITabBar::OnLButtonUp(UINT, CPoint point)
{
    // The state is copied first because EndDrag clears it. EndDrag runs before any action, so that
    // a save prompt or menu opens with the capture released and the focus given back.
    const HWND hChild = m_hDragChild;
    const BOOL bDropped = m_bDragging;
    const BOOL bClose = m_bClosePressed && HitTest(point) == HIT_CLOSE;
    EndDrag();
    if (!m_pFrame)
        return;
    if (bClose) {
        // Wherever the button is drawn, it closes the group's active tab. WM_CLOSE leaves the
        // child free to ask or refuse.
        if (CMDIChildWnd* pChild = GetTabFrame(GetActiveTab()))
            pChild->SendMessage(WM_CLOSE);
        return;
    }
    // A plain click needs nothing more here: the press already activated the tab.
    if (bDropped) {
        CMDIChildWnd* pChild = mdiframe::FindChild(m_pFrame->GetMDIChildren(), hChild);
        if (!pChild)
            return;
        ClientToScreen(&point);
        // Dropped on another group's strip: the tab joins that group, as it was shown to go.
        const int iTarget = m_pFrame->MDITabGroupStripFromPoint(point);
        // On its own strip, or on none, the user picks from the tab-group menu instead, which has
        // a Cancel item after a drag.
        if (iTarget >= 0 && iTarget != m_iGroup)
            m_pFrame->MDITabMoveToGroup(pChild, iTarget);
        else
            m_pFrame->ShowMDITabGroupMenu(pChild, point, TRUE);
    }
}

// The fields are cleared before the capture is released, because ReleaseCapture calls
// OnCaptureChanged before it returns. That call already restores the focus, and the RestoreFocus
// below then finds nothing left to do.
void CMDITabBar::EndDrag()
{
    m_hDragChild = nullptr;
    m_bDragging = FALSE;
    m_bClosePressed = FALSE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    RestoreFocus();
}

void CMDITabBar::RestoreFocus()
{
    // Cleared before SetFocus, so a nested call cannot restore the focus twice.
    const HWND hFocus = m_hFocusBefore;
    m_hFocusBefore = nullptr;
    // Only while the strip still holds it: a window that took the focus meanwhile keeps it.
    if (hFocus && ::IsWindow(hFocus) && ::GetFocus() == m_hWnd)
        ::SetFocus(hFocus);
}

LRESULT CMDITabBar::OnCaptureChanged(WPARAM, LPARAM lParam)
{
    // Another window took the mouse (a menu, Alt+Tab): the press ends with nothing done.
    if (reinterpret_cast<HWND>(lParam) != m_hWnd) {
        m_hDragChild = nullptr;
        m_bDragging = FALSE;
        m_bClosePressed = FALSE;
        RestoreFocus();
    }
    return 0;
}

// Closes the tab under the pointer, whether active or not, without activating it first.
LRESULT CMDITabBar::OnMButtonUp(WPARAM, LPARAM lParam)
{
    int iTab = -1;
    if (m_pFrame && HitTest(CPoint(lParam), &iTab) == HIT_TAB)
        if (CMDIChildWnd* pChild = GetTabFrame(iTab))
            pChild->SendMessage(WM_CLOSE);
    return 0;
}

// point is in screen coordinates, or (-1, -1) from the keyboard. A click that is not on a tab
// shows no menu.
void CMDITabBar::OnContextMenu(CWnd*, CPoint point)
{
    if (!m_pFrame)
        return;
    int iTab = -1;
    if (point.x == -1 && point.y == -1) {
        // From the keyboard: the active tab's menu, at its corner.
        iTab = GetActiveTab();
        CRect rt = GetTabRect(iTab);
        point = CPoint(rt.left, rt.bottom);
        ClientToScreen(&point);
    } else {
        CPoint ptClient = point;
        ScreenToClient(&ptClient);
        if (HitTest(ptClient, &iTab) != HIT_TAB)
            iTab = -1;
    }
    CMDIChildWnd* pChild = GetTabFrame(iTab);
    if (!pChild)
        return;
    // The tab is activated first, so the menu acts on the tab the user sees in front. Activation
    // may close the child, so it is looked up again by handle.
    HWND hChild = pChild->m_hWnd;
    pChild->ActivateFrame(-1);
    if (CMDIChildWnd* pStill = mdiframe::FindChild(m_pFrame->GetMDIChildren(), hChild))
        m_pFrame->ShowMDITabGroupMenu(pStill, point, FALSE);
}

void CMDITabBar::OnDestroy()
{
    m_fontBold.Reset();
    Default();
}

LRESULT CMDITabBar::OnGetItemCount(WPARAM, LPARAM)
{
    return GetTabCount();
}

LRESULT CMDITabBar::OnGetCurSel(WPARAM, LPARAM)
{
    return GetActiveTab();
}

// Returns the previously selected index, as a tab control does. An index out of range activates
// nothing.
LRESULT CMDITabBar::OnSetCurSel(WPARAM wParam, LPARAM)
{
    int iOld = GetActiveTab();
    if (CMDIChildWnd* pChild = GetTabFrame(static_cast<int>(wParam)))
        pChild->ActivateFrame(-1);
    return iOld;
}

// The rectangle is in the strip's client coordinates. On FALSE the caller's buffer is left
// untouched.
LRESULT CMDITabBar::OnGetItemRect(WPARAM wParam, LPARAM lParam)
{
    CRect rc = GetTabRect(static_cast<int>(wParam));
    if (rc.IsRectEmpty() || !lParam)
        return FALSE;
    *reinterpret_cast<RECT*>(lParam) = rc;
    return TRUE;
}

// Only the text is supplied; other requested fields stay as they were and the result is still
// TRUE.
LRESULT CMDITabBar::OnGetItem(WPARAM wParam, LPARAM lParam)
{
    TCITEMW* pItem = reinterpret_cast<TCITEMW*>(lParam);
    const int iTab = static_cast<int>(wParam);
    if (!pItem || iTab < 0 || iTab >= GetTabCount())
        return FALSE;
    if ((pItem->mask & TCIF_TEXT) && pItem->pszText && pItem->cchTextMax > 0) {
        CString s = GetTabText(iTab);
        // Copies at most cchTextMax - 1 characters and a null: a size of 5 turns "Report" into
        // "Repo".
        lstrcpynW(pItem->pszText, s, pItem->cchTextMax);
    }
    return TRUE;
}
