// The window-management dialog of the MDI frame: lists the child frames with Activate, Close and OK.
#include "CMDIFrameWndExImpl.h"

namespace {

using mdiframe::FindChild;

const int IDC_WINDOWS_LIST = 100;
const int IDC_WINDOWS_ACTIVATE = 101;
const int IDC_WINDOWS_CLOSE = 102;
const UINT ID_HELP_COMMAND = 0xE146;

// Lives on the stack of ShowWindowsDialog, and the dialog reaches it through DWLP_USER. That holds
// because the dialog is modal and ends before the function returns.
struct WindowsDialogState
{
    CMDIFrameWndEx* pFrame;
    BOOL bHelpButton;
};

// The dialog is built from a template in memory, as the framework has no resources of its own.
// DLGTEMPLATE and DLGITEMTEMPLATE records: WORD-aligned strings, DWORD-aligned items.
class CDialogTemplateBuilder
{
public:
    // Call this first, then AddItem exactly nItems times, then Get. DS_SETFONT is added because
    // the dialog manager reads the point size and font name only with that style.
    void Begin(DWORD dwStyle, short cx, short cy, LPCWSTR lpszCaption, WORD wPointSize, LPCWSTR lpszFont, WORD nItems)
    {
        DLGTEMPLATE t = {};
        t.style = dwStyle | DS_SETFONT;
        t.cdit = nItems;
        t.cx = cx;
        t.cy = cy;
        Append(&t, sizeof(t));
        AppendWord(0);              // no menu
        AppendWord(0);              // the default class
        AppendString(lpszCaption);
        AppendWord(wPointSize);
        AppendString(lpszFont);
    }
    void AddItem(DWORD dwStyle, short x, short y, short cx, short cy, WORD wId, WORD wClassAtom, LPCWSTR lpszText)
    {
        // Pads to a multiple of four before each item. For the dialog built below the header takes
        // 18 bytes, the menu and class words 4, the caption "Windows" 16, the point size 2 and the
        // font name 26, which makes 66; two zero bytes put the first item at 68.
        while (m_data.size() % 4)
            m_data.push_back(0);
        DLGITEMTEMPLATE it = {};
        it.style = dwStyle | WS_CHILD | WS_VISIBLE;
        it.x = x;
        it.y = y;
        it.cx = cx;
        it.cy = cy;
        it.id = wId;
        Append(&it, sizeof(it));
        // 0xFFFF tells the dialog manager that the next word is the atom of a predefined class and
        // not the start of a class name.
        AppendWord(0xFFFF);
        AppendWord(wClassAtom);
        AppendString(lpszText);
        AppendWord(0);              // no creation data
    }
    // The pointer goes into the vector's own buffer, so it is valid only until the next append and
    // while the builder lives.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_data.data()); }

private:
    void Append(const void* p, size_t cb)
    {
        const BYTE* b = static_cast<const BYTE*>(p);
        m_data.insert(m_data.end(), b, b + cb);
    }
    void AppendWord(WORD w) { Append(&w, sizeof(w)); }
    // Counts the terminating null, which the template format needs to find the next field.
    void AppendString(LPCWSTR s) { Append(s, (wcslen(s) + 1) * sizeof(WCHAR)); }
    std::vector<BYTE> m_data;
};

const WORD ATOM_BUTTON = 0x0080;
const WORD ATOM_LISTBOX = 0x0083;

// Rebuilds the list from the frame's current children, so it serves both the first fill and the
// refill after a close. Each row carries its child's window handle as item data, and the active
// child is selected. Setting the selection by message sends no LBN_SELCHANGE, so callers run
// UpdateWindowsButtons afterwards.
void FillWindowsList(HWND hDlg, CMDIFrameWndEx* pFrame)
{
    HWND hList = ::GetDlgItem(hDlg, IDC_WINDOWS_LIST);
    ::SendMessageW(hList, LB_RESETCONTENT, 0, 0);
    CMDIChildWnd* pActive = pFrame->MDIGetActive();
    for (CMDIChildWnd* pChild : pFrame->GetChildrenInGroupOrder()) {
        CString s;
        pChild->GetWindowText(s);
        LRESULT i = ::SendMessageW(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.GetString()));
        // A negative result is a list box error; there is no row to attach the handle to.
        if (i < 0)
            continue;
        ::SendMessageW(hList, LB_SETITEMDATA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(pChild->m_hWnd));
        if (pChild == pActive)
            ::SendMessageW(hList, LB_SETSEL, TRUE, i);
    }
}

// Returns handles, not child pointers, so callers can check each with FindChild before use. No
// selection gives an empty vector.
std::vector<HWND> SelectedWindows(HWND hDlg)
{
    HWND hList = ::GetDlgItem(hDlg, IDC_WINDOWS_LIST);
    std::vector<HWND> result;
    int n = static_cast<int>(::SendMessageW(hList, LB_GETSELCOUNT, 0, 0));
    if (n <= 0)
        return result;
    std::vector<int> items(static_cast<size_t>(n));
    // n becomes the number of indices really copied; an error returns -1 and the loop does not
    // run.
    n = static_cast<int>(::SendMessageW(hList, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(items.data())));
    for (int k = 0; k < n; ++k)
        result.push_back(reinterpret_cast<HWND>(::SendMessageW(hList, LB_GETITEMDATA, static_cast<WPARAM>(items[static_cast<size_t>(k)]), 0)));
    return result;
}

// Activate works on exactly one window and Close on one or more: with three rows selected only
// Close is enabled, with none neither is.
void UpdateWindowsButtons(HWND hDlg)
{
    size_t n = SelectedWindows(hDlg).size();
    ::EnableWindow(::GetDlgItem(hDlg, IDC_WINDOWS_ACTIVATE), n == 1);
    ::EnableWindow(::GetDlgItem(hDlg, IDC_WINDOWS_CLOSE), n >= 1);
}

INT_PTR CALLBACK WindowsDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowsDialogState* pState = reinterpret_cast<WindowsDialogState*>(::GetWindowLongPtrW(hDlg, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        // Messages can arrive before this one, while DWLP_USER is still 0; that is why WM_COMMAND
        // checks pState.
        pState = reinterpret_cast<WindowsDialogState*>(lParam);
        ::SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
        FillWindowsList(hDlg, pState->pFrame);
        UpdateWindowsButtons(hDlg);
        {
            RECT rcFrame, rcDlg;
            ::GetWindowRect(pState->pFrame->m_hWnd, &rcFrame);
            ::GetWindowRect(hDlg, &rcDlg);
            // Centres the dialog on the frame. For a frame from 100 to 900 and a dialog 300 wide,
            // x is (1000 - 300) / 2 = 350, which puts both middles at 500.
            int x = (rcFrame.left + rcFrame.right - (rcDlg.right - rcDlg.left)) / 2;
            int y = (rcFrame.top + rcFrame.bottom - (rcDlg.bottom - rcDlg.top)) / 2;
            ::SetWindowPos(hDlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // TRUE lets the dialog manager set the focus to the first tab stop, the list.
        return TRUE;
    case WM_COMMAND: {
        if (!pState)
            return FALSE;
        const int nId = LOWORD(wParam);
        const int nCode = HIWORD(wParam);
        if (nId == IDC_WINDOWS_LIST) {
            // A double click takes the same path as the Activate button.
            if (nCode == LBN_SELCHANGE)
                UpdateWindowsButtons(hDlg);
            else if (nCode == LBN_DBLCLK)
                ::SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDC_WINDOWS_ACTIVATE, BN_CLICKED), 0);
            return TRUE;
        }
        switch (nId) {
        // The dialog ends even if the chosen child is gone by now.
        case IDC_WINDOWS_ACTIVATE: {
            std::vector<HWND> sel = SelectedWindows(hDlg);
            if (sel.size() == 1)
                if (CMDIChildWnd* pChild = FindChild(pState->pFrame->GetMDIChildren(), sel[0]))
                    pChild->ActivateFrame(-1);
            ::EndDialog(hDlg, IDOK);
            return TRUE;
        }
        // The selected handles are collected once, before the first close, because the refill
        // below resets the list. FindChild runs for each handle, as closing one child may have
        // taken others with it.
        case IDC_WINDOWS_CLOSE:
            // Each close may ask to save, and may be refused: the list shows what is left.
            for (HWND h : SelectedWindows(hDlg))
                if (FindChild(pState->pFrame->GetMDIChildren(), h))
                    ::SendMessageW(h, WM_CLOSE, 0, 0);
            FillWindowsList(hDlg, pState->pFrame);
            UpdateWindowsButtons(hDlg);
            return TRUE;
        case IDHELP:
            ::PostMessageW(pState->pFrame->m_hWnd, WM_COMMAND, ID_HELP_COMMAND, 0);
            return TRUE;
        // Esc and the caption's close box arrive as IDCANCEL although there is no such button. OK
        // only closes the dialog and activates nothing.
        case IDOK:
        case IDCANCEL:
            ::EndDialog(hDlg, nId);
            return TRUE;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

} // namespace

void CMDIFrameWndEx::ShowWindowsDialog()
{
    if (!m_hWnd)
        return;
    CDialogTemplateBuilder tb;
    const BOOL bHelp = m_bShowWindowsDlgHelpButton;
    // The item count must match the AddItem calls below: list, Activate, OK and Close make four,
    // Help the fifth. Sizes are in dialog units with a margin of 7: the buttons start at 174, are
    // 55 wide and end at 229 of 236.
    tb.Begin(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 236, 130, L"Windows", 8, L"MS Shell Dlg",
             static_cast<WORD>(bHelp ? 5 : 4));
    tb.AddItem(LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
               7, 7, 160, 116, IDC_WINDOWS_LIST, ATOM_LISTBOX, L"");
    tb.AddItem(BS_DEFPUSHBUTTON | WS_TABSTOP, 174, 7, 55, 14, IDC_WINDOWS_ACTIVATE, ATOM_BUTTON, L"&Activate");
    tb.AddItem(BS_PUSHBUTTON | WS_TABSTOP, 174, 25, 55, 14, IDOK, ATOM_BUTTON, L"&OK");
    tb.AddItem(BS_PUSHBUTTON | WS_TABSTOP, 174, 43, 55, 14, IDC_WINDOWS_CLOSE, ATOM_BUTTON, L"&Close Window(s)");
    if (bHelp)
        tb.AddItem(BS_PUSHBUTTON | WS_TABSTOP, 174, 61, 55, 14, IDHELP, ATOM_BUTTON, L"&Help");
    WindowsDialogState state = { this, bHelp };
    ::DialogBoxIndirectParamW(AfxGetInstanceHandle() ? AfxGetInstanceHandle() : ::GetModuleHandleW(nullptr),
                              tb.Get(), m_hWnd, &WindowsDialogProc, reinterpret_cast<LPARAM>(&state));
}

// Falls back to a built-in label when the string resource is missing or empty.
void CMDIFrameWndEx::EnableWindowsDialog(UINT uiMenuId, UINT uiMenuTextResId, BOOL bShowAllways, BOOL bShowHelpButton)
{
    CString s;
    if (!s.LoadString(uiMenuTextResId) || s.IsEmpty())
        s = L"&Windows...";
    // The string argument selects the other overload, which stores the settings.
    EnableWindowsDialog(uiMenuId, s, bShowAllways, bShowHelpButton);
}

// A null text gets the built-in label, while an empty one is kept as given. A uiMenuId of 0 takes
// the item out of the document menu.
void CMDIFrameWndEx::EnableWindowsDialog(UINT uiMenuId, LPCWSTR lpszMenuText, BOOL bShowAllways, BOOL bShowHelpButton)
{
    m_uiWindowsDlgMenuId = uiMenuId;
    m_strWindowsDlgMenuText = lpszMenuText ? lpszMenuText : L"&Windows...";
    m_bShowWindowsDlgAlways = bShowAllways;
    m_bShowWindowsDlgHelpButton = bShowHelpButton;
}

