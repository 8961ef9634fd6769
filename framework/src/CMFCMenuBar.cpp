#include "Framework.h"

#include <vector>

IMPLEMENT_DYNAMIC(CMFCMenuBar, CMFCToolBar)

namespace {

// Asks the bar to open a popup outside the message hook, which runs inside GetMessage.
const UINT WM_DOLK_OPENPOPUP = WM_USER + 0x100;

// Keyboard access: key messages are posted to whatever window has the focus, so the menu
// bars watch the thread's posted messages and pick out those of their own top-level window.
struct MenuBarHook
{
    HHOOK hHook = nullptr;
    std::vector<CMFCMenuBar*> bars;
    BOOL bAltAlone = FALSE;     // Alt went down and nothing else since
    // Set when an F10 press was consumed, so that its release is consumed as well.
    BOOL bSwallowF10Up = FALSE;
};

// One instance serves every bar; it is created on first use, so no static initialisation order
// matters.
MenuBarHook& Hook()
{
    static MenuBarHook s_hook;
    return s_hook;
}

CMFCMenuBar* BarForWindow(HWND hWnd)
{
    // Both sides are reduced to their root window, so a key aimed at a deeply nested control still
    // finds the bar of its frame. A floating window is its own root and does not match the frame.
    HWND hTop = hWnd ? GetAncestor(hWnd, GA_ROOT) : nullptr;
    if (!hTop)
        return nullptr;
    for (CMFCMenuBar* p : Hook().bars)
        if (p->GetSafeHwnd() && GetAncestor(p->GetSafeHwnd(), GA_ROOT) == hTop)
            return p;
    return nullptr;
}

// CharLowerW takes a single character in the low word of its pointer argument.
WCHAR Lower(WCHAR ch)
{
    return static_cast<WCHAR>(reinterpret_cast<UINT_PTR>(::CharLowerW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(ch)))));
}

// The character a key gives without Shift; 0 for keys that give none.
WCHAR KeyChar(WPARAM vk)
{
    return static_cast<WCHAR>(MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_CHAR) & 0xFFFF);
}

bool WantsAllKeys(MSG* pMsg)
{
    return (::SendMessageW(pMsg->hwnd, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(pMsg)) & DLGC_WANTALLKEYS) != 0;
}

LRESULT CALLBACK GetMessageHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    MenuBarHook& h = Hook();
    if (nCode == HC_ACTION && wParam == PM_REMOVE) {
        MSG* pMsg = reinterpret_cast<MSG*>(lParam);
        CMFCMenuBar* pBar = nullptr;
        switch (pMsg->message) {
        case WM_SYSKEYDOWN:
            if (pMsg->wParam == VK_MENU) {
                if (!(pMsg->lParam & 0x40000000))
                    h.bAltAlone = TRUE;
                break;
            }
            h.bAltAlone = FALSE;
            // A window that asks for every key (a terminal) keeps Alt+letter and F10 as its own keys.
            if (WantsAllKeys(pMsg))
                break;
            // Alt+letter: bit 29 says Alt is down. Swallowed before TranslateMessage, so no
            // WM_SYSCHAR goes on to search the system menu and beep.
            if ((pMsg->lParam & 0x20000000) && (pBar = BarForWindow(pMsg->hwnd)) &&
                pBar->OpenByMnemonic(KeyChar(pMsg->wParam))) {
                pMsg->message = WM_NULL;
                break;
            }
            if (pMsg->wParam == VK_F10 && GetKeyState(VK_SHIFT) >= 0 && (pBar = BarForWindow(pMsg->hwnd))) {
                if (pBar->IsInKeyboardMode())
                    pBar->LeaveKeyboardMode();
                else
                    pBar->EnterKeyboardMode();
                h.bSwallowF10Up = TRUE;
                pMsg->message = WM_NULL;
            }
            break;
        case WM_SYSKEYUP:
            if (pMsg->wParam == VK_MENU && h.bAltAlone && (pBar = BarForWindow(pMsg->hwnd))) {
                // Swallowed, so that the default handling does not start the system menu loop.
                if (pBar->IsInKeyboardMode())
                    pBar->LeaveKeyboardMode();
                else
                    pBar->EnterKeyboardMode();
                pMsg->message = WM_NULL;
            } else if (pMsg->wParam == VK_F10 && h.bSwallowF10Up) {
                pMsg->message = WM_NULL;
            }
            h.bAltAlone = FALSE;
            h.bSwallowF10Up = FALSE;
            break;
        case WM_KEYDOWN:
            h.bAltAlone = FALSE;
            if ((pBar = BarForWindow(pMsg->hwnd)) && pBar->IsInKeyboardMode() &&
                pBar->HandleMenuKey(pMsg->message, pMsg->wParam))
                pMsg->message = WM_NULL;
            break;
        case WM_LBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_RBUTTONDOWN:
            if ((pBar = BarForWindow(pMsg->hwnd)) && pBar->IsInKeyboardMode())
                pBar->LeaveKeyboardMode();
            break;
        default:
            break;
        }
    }
    return CallNextHookEx(h.hHook, nCode, wParam, lParam);
}

void RegisterBar(CMFCMenuBar* pBar)
{
    MenuBarHook& h = Hook();
    h.bars.push_back(pBar);
    // The first bar installs the hook for the current thread and later bars share it, so bars are
    // expected to live on one thread.
    if (!h.hHook)
        h.hHook = SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId());
}

void UnregisterBar(CMFCMenuBar* pBar)
{
    MenuBarHook& h = Hook();
    // Harmless for a bar that is not in the list, which matters because both WM_DESTROY and the
    // destructor come here.
    for (auto it = h.bars.begin(); it != h.bars.end();) {
        if (*it == pBar)
            it = h.bars.erase(it);
        else
            ++it;
    }
    // The hook goes with the last bar; clearing the handle lets a later bar install it anew.
    if (h.bars.empty() && h.hHook) {
        UnhookWindowsHookEx(h.hHook);
        h.hHook = nullptr;
    }
}

} // namespace

CMFCMenuBar::CMFCMenuBar() = default;

CMFCMenuBar::~CMFCMenuBar()
{
    UnregisterBar(this);
}

BOOL CMFCMenuBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!CMFCToolBar::Create(pParentWnd, dwStyle, nID))
        return FALSE;
    // Without a frame the bar is still created, only with no items taken from a menu.
    if (CFrameWnd* pFrame = GetFrame()) {
        HWND hFrame = pFrame->GetSafeHwnd();
        // The bar takes the place of the window's own menu; showing both would double it.
        if (pFrame->m_hMenuDefault && ::GetMenu(hFrame) == pFrame->m_hMenuDefault)
            ::SetMenu(hFrame, nullptr);
        CreateFromMenu(pFrame->m_hMenuDefault);
    }
    RegisterBar(this);
    return TRUE;
}

CFrameWnd* CMFCMenuBar::GetFrame() const
{
    return m_pDockSite;
}

void CMFCMenuBar::CreateFromMenu(HMENU hMenu)
{
    m_lstButtons.clear();
    // Remembered so that painting can notice when the frame's default menu has become another one.
    m_hSourceMenu = hMenu;
    int n = hMenu ? ::GetMenuItemCount(hMenu) : 0;
    for (int i = 0; i < n; ++i) {
        WCHAR szText[256] = {};
        MENUITEMINFOW mii = {};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
        mii.dwTypeData = szText;
        mii.cch = 255;
        // Separators and unreadable items get no button, so button indexes can differ from menu
        // positions: File, separator, Edit become buttons 0 and 1.
        if (!::GetMenuItemInfoW(hMenu, static_cast<UINT>(i), TRUE, &mii) || (mii.fType & MFT_SEPARATOR))
            continue;
        // An item with a submenu gets ID 0, since it opens a popup; a plain item keeps its command
        // ID.
        CMFCToolBarMenuButton btn(mii.hSubMenu ? 0 : mii.wID, mii.hSubMenu, -1, szText);
        m_lstButtons.emplace_back(btn.Clone());
    }
    // The old index may not exist among the new buttons.
    m_iHighlighted = -1;
    AdjustLayout();
}

CString CMFCMenuBar::GetPopupTitle(int nIndex) const
{
    CMFCToolBarButton* p = GetButton(nIndex);
    return p ? p->m_strText : CString();
}

// Returns null when the button has no submenu. The popup belongs to the bar and stays valid only
// until the next one is built, so callers must not delete or keep it.
CMFCPopupMenu* CMFCMenuBar::BuildPopup(int nIndex)
{
    CMFCToolBarButton* pBtn = GetButton(nIndex);
    if (!pBtn || !pBtn->IsKindOf(RUNTIME_CLASS(CMFCToolBarMenuButton)))
        return nullptr;
    CMFCToolBarMenuButton* pMenuBtn = static_cast<CMFCToolBarMenuButton*>(pBtn);
    if (!pMenuBtn->HasSubMenu())
        return nullptr;
    // Built afresh from the bar's copy of the menu each time, so a frame that rewrote the last
    // popup finds the resource's items again.
    std::unique_ptr<CMFCPopupMenu> pPopup(new CMFCPopupMenu);
    pPopup->SetParentButton(pMenuBtn);
    for (int i = 0; i < pMenuBtn->GetCommandCount(); ++i)
        pPopup->InsertItem(*pMenuBtn->GetCommand(i));
    // Stored before the frame is told, so the bar already owns the popup while the frame edits it.
    m_pLastPopup = std::move(pPopup);
    if (CFrameWnd* pFrame = GetFrame())
        pFrame->OnShowPopupMenu(m_pLastPopup.get());
    return m_pLastPopup.get();
}

// Blocks until the popup closes and returns the chosen command, or 0 if nothing was chosen or the
// popup could not be opened. The flag checked first keeps a second popup from opening inside the
// first one's loop.
UINT CMFCMenuBar::ShowPopup(int nIndex)
{
    if (m_bInPopup || !m_hWnd)
        return 0;
    CMFCPopupMenu* pPopup = BuildPopup(nIndex);
    if (!pPopup)
        return 0;
    CFrameWnd* pFrame = GetFrame();
    HMENU hMenu = pPopup->CreateMenu(pFrame);
    if (!hMenu)
        return 0;
    m_bInPopup = TRUE;
    m_iHighlighted = nIndex;
    Invalidate();
    UpdateWindow();

    CRect rcBtn = GetButton(nIndex)->m_rect;
    ClientToScreen(rcBtn);
    // The button's rectangle is the area to keep clear: a popup that does not fit below the button
    // goes above it instead of covering it.
    TPMPARAMS tpm = { sizeof(tpm), rcBtn };
    // Tracking dispatches messages, which may destroy this bar. The handle is copied so that the
    // check afterwards needs no member.
    HWND hWnd = m_hWnd;
    UINT nCmd = static_cast<UINT>(::TrackPopupMenuEx(hMenu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN |
                                                     TPM_LEFTBUTTON | TPM_VERTICAL,
                                                     rcBtn.left, rcBtn.bottom, hWnd, &tpm));
    ::DestroyMenu(hMenu);
    if (!::IsWindow(hWnd))
        return nCmd;
    m_bInPopup = FALSE;
    // Cancelling a popup in keyboard mode keeps the highlight, so the arrow keys carry on from
    // there.
    if (!m_bKeyboardMode)
        m_iHighlighted = -1;
    Invalidate();
    // Posted: the command may close the frame, and with it this bar, while we still run.
    if (nCmd && pFrame)
        pFrame->PostMessage(WM_COMMAND, MAKEWPARAM(nCmd, 0), 0);
    if (nCmd)
        LeaveKeyboardMode();
    return nCmd;
}

void CMFCMenuBar::OnClickButton(int iIndex)
{
    CMFCToolBarButton* p = GetButton(iIndex);
    if (!p)
        return;
    if (p->IsKindOf(RUNTIME_CLASS(CMFCToolBarMenuButton)) &&
        static_cast<CMFCToolBarMenuButton*>(p)->HasSubMenu())
        ShowPopup(iIndex);
    else
        CMFCToolBar::OnClickButton(iIndex);
}

void CMFCMenuBar::EnterKeyboardMode()
{
    // With no buttons there is nothing to highlight, so the mode is not entered.
    if (GetCount() == 0)
        return;
    m_bKeyboardMode = TRUE;
    m_iHighlighted = 0;
    Invalidate();
}

void CMFCMenuBar::LeaveKeyboardMode()
{
    m_bKeyboardMode = FALSE;
    m_iHighlighted = -1;
    if (m_hWnd)
        Invalidate();
}

BOOL CMFCMenuBar::HandleMenuKey(UINT message, WPARAM wParam)
{
    if (!m_bKeyboardMode || message != WM_KEYDOWN || GetCount() == 0)
        return FALSE;
    int n = GetCount();
    switch (wParam) {
    case VK_LEFT:
        m_iHighlighted = (m_iHighlighted <= 0 ? n : m_iHighlighted) - 1;
        Invalidate();
        return TRUE;
    case VK_RIGHT:
        m_iHighlighted = (m_iHighlighted + 1) % n;
        Invalidate();
        return TRUE;
    case VK_RETURN:
    case VK_DOWN:
    case VK_UP:
        PostMessage(WM_DOLK_OPENPOPUP, static_cast<WPARAM>(m_iHighlighted < 0 ? 0 : m_iHighlighted), 0);
        return TRUE;
    case VK_ESCAPE:
        LeaveKeyboardMode();
        return TRUE;
    default:
        if (OpenByMnemonic(KeyChar(wParam)))
            return TRUE;
        LeaveKeyboardMode();
        return FALSE;
    }
}

WCHAR CMFCMenuBar::MnemonicOf(LPCWSTR lpszTitle)
{
    if (!lpszTitle || !*lpszTitle)
        return 0;
    for (LPCWSTR p = lpszTitle; *p; ++p) {
        if (*p != L'&')
            continue;
        if (p[1] == L'&') {
            ++p;
            continue;
        }
        if (p[1])
            return Lower(p[1]);
        break;
    }
    // None named: the first character shown ("&&" shows as '&').
    return Lower(lpszTitle[0]);
}

int CMFCMenuBar::FindMnemonic(WCHAR ch) const
{
    if (!ch)
        return -1;
    WCHAR lower = Lower(ch);
    for (int i = 0; i < GetCount(); ++i) {
        CMFCToolBarButton* p = GetButton(i);
        if (p && MnemonicOf(p->m_strText) == lower)
            return i;
    }
    return -1;
}

BOOL CMFCMenuBar::OpenByMnemonic(WCHAR ch)
{
    int i = FindMnemonic(ch);
    if (i < 0 || !m_hWnd || m_bInPopup)
        return FALSE;
    if (!m_bKeyboardMode)
        EnterKeyboardMode();
    m_iHighlighted = i;
    Invalidate();
    PostMessage(WM_DOLK_OPENPOPUP, static_cast<WPARAM>(i), 0);
    return TRUE;
}

LRESULT CMFCMenuBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DOLK_OPENPOPUP:
        // Goes through the click handler, so a button without a submenu runs its command as it
        // would with the mouse.
        OnClickButton(static_cast<int>(wParam));
        return 0;
    case WM_CONTEXTMENU:
        // The frame shows the pane context menu for its bars.
        if (CFrameWnd* pFrame = GetFrame())
            return pFrame->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), lParam);
        return 0;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
        if (m_bKeyboardMode || m_bInPopup) {
            // The keyboard selection stays put under a wandering mouse. A leave ends the
            // tracking all the same, so the next move arms it again.
            if (message == WM_MOUSELEAVE)
                m_bTracking = FALSE;
            return 0;
        }
        break;
    // A changed default menu is picked up at the next paint. This waits while a popup is open,
    // because rebuilding would clear the buttons and the highlight under it.
    case WM_PAINT:
        if (CFrameWnd* pFrame = GetFrame())
            if (pFrame->m_hMenuDefault && pFrame->m_hMenuDefault != m_hSourceMenu && !m_bInPopup)
                CreateFromMenu(pFrame->m_hMenuDefault);
        break;
    case WM_DESTROY:
        // Done before the window goes, so the hook no longer offers keys to this bar.
        UnregisterBar(this);
        break;
    default:
        break;
    }
    return CMFCToolBar::WindowProc(message, wParam, lParam);
}
