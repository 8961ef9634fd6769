#include "FwInternal.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEW(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

CDialog::CDialog(LPCWSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd)
{
}

static HINSTANCE DialogResourceModule()
{
    HINSTANCE h = AfxGetResourceHandle();
    return h ? h : GetModuleHandleW(nullptr);
}

// The owner of a dialog without a parent: the main window, or the popup it shows now.
static HWND DialogOwner(CWnd* pParentWnd)
{
    if (pParentWnd && pParentWnd->m_hWnd)
        return pParentWnd->m_hWnd;
    CWnd* pMain = AfxGetMainWnd();
    if (!pMain || !pMain->m_hWnd || !::IsWindow(pMain->m_hWnd))
        return nullptr;
    return GetLastActivePopup(pMain->m_hWnd);
}

INT_PTR CDialog::DoModal()
{
    if (m_hWnd || !m_lpszTemplateName)
        return -1;
    HWND hOwner = DialogOwner(m_pParentWnd);
    m_bModal = TRUE;
    // The dialog manager creates the window, so the CBT hook binds and subclasses it; the
    // dialog procedure then only has WM_INITDIALOG to do.
    CWnd* pOldInit = AfxHookWindowCreate(this);
    INT_PTR nResult = DialogBoxParamW(DialogResourceModule(), m_lpszTemplateName, hOwner, &CDialog::AfxDlgProc,
                                      reinterpret_cast<LPARAM>(this));
    AfxUnhookWindowCreate(pOldInit);
    m_bModal = FALSE;
    return nResult;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    if (m_hWnd)
        return FALSE;
    m_lpszTemplateName = MAKEINTRESOURCEW(nIDTemplate);
    m_nIDHelp = nIDTemplate;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    m_bModal = FALSE;
    CWnd* pOldInit = AfxHookWindowCreate(this);
    HWND hWnd = CreateDialogParamW(DialogResourceModule(), m_lpszTemplateName, DialogOwner(m_pParentWnd),
                                   &CDialog::AfxDlgProc, reinterpret_cast<LPARAM>(this));
    AfxUnhookWindowCreate(pOldInit);
    return hWnd != nullptr;
}

void CDialog::EndDialog(int nResult)
{
    if (!m_hWnd)
        return;
    if (m_bModal)
        ::EndDialog(m_hWnd, nResult);
    else
        DestroyWindow();
}

BOOL CDialog::OnInitDialog()
{
    return TRUE;
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    // Enter, Esc and the caption's close box arrive as IDOK and IDCANCEL commands.
    if (lParam != 0 && HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
    }
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // A modal dialog's own loop does this; a modeless one relies on the thread's loop.
    if (m_bModal || !m_hWnd || pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST)
        return FALSE;
    return ::IsDialogMessageW(m_hWnd, pMsg);
}

INT_PTR CALLBACK CDialog::AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    CDialog* pDlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hWnd));
    if (!pDlg)
        pDlg = reinterpret_cast<CDialog*>(lParam);
    if (!pDlg)
        return TRUE;
    // Before OnInitDialog, so that a dialog may still place itself. The template's position
    // counts from the screen's corner under Wine, far from the window it belongs to.
    if ((::GetWindowLongW(hWnd, GWL_STYLE) & (WS_CHILD | DS_ABSALIGN)) == 0)
        CenterOver(hWnd, ::GetWindow(hWnd, GW_OWNER));
    try {
        return pDlg->OnInitDialog();
    } catch (...) {
        // The dialog manager's code is below us: no exception may pass through it.
        return TRUE;
    }
}

CRect CDialog::CenteredRect(const CRect& rcWindow, const CRect& rcOwner, const CRect& rcWork)
{
    int cx = rcWindow.Width(), cy = rcWindow.Height();
    int x = rcOwner.left + (rcOwner.Width() - cx) / 2;
    int y = rcOwner.top + (rcOwner.Height() - cy) / 2;
    // Onto the work area: the right and bottom edges first, so that a window larger than the
    // area keeps its caption and left edge in view.
    if (x + cx > rcWork.right)
        x = rcWork.right - cx;
    if (y + cy > rcWork.bottom)
        y = rcWork.bottom - cy;
    if (x < rcWork.left)
        x = rcWork.left;
    if (y < rcWork.top)
        y = rcWork.top;
    return CRect(x, y, x + cx, y + cy);
}

void CDialog::CenterOver(HWND hWnd, HWND hOwner)
{
    HWND hTop = hOwner ? ::GetAncestor(hOwner, GA_ROOT) : nullptr;
    if (!hWnd || !hTop || !::IsWindowVisible(hTop) || ::IsIconic(hTop))
        return;
    CRect rcWindow, rcOwner;
    ::GetWindowRect(hWnd, &rcWindow);
    ::GetWindowRect(hTop, &rcOwner);
    MONITORINFO mi = { sizeof(mi) };
    if (!::GetMonitorInfoW(::MonitorFromWindow(hTop, MONITOR_DEFAULTTONEAREST), &mi))
        return;
    CRect rc = CenteredRect(rcWindow, rcOwner, CRect(mi.rcWork));
    ::SetWindowPos(hWnd, nullptr, rc.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
// The innermost live CCenterSystemDialog of the thread: dialogs are modal, so they nest.
thread_local CCenterSystemDialog* t_pCentering = nullptr;
}

CCenterSystemDialog::CCenterSystemDialog(HWND hOwner)
    : m_hOwner(hOwner), m_pOuter(t_pCentering)
{
    if (!hOwner)
        return;
    m_hHook = ::SetWindowsHookExW(WH_CBT, &CCenterSystemDialog::CbtProc, nullptr, ::GetCurrentThreadId());
    if (m_hHook)
        t_pCentering = this;
}

CCenterSystemDialog::~CCenterSystemDialog()
{
    if (!m_hHook)
        return;
    ::UnhookWindowsHookEx(m_hHook);
    m_hHook = nullptr;
    t_pCentering = m_pOuter;
}

LRESULT CALLBACK CCenterSystemDialog::CbtProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    CCenterSystemDialog* p = t_pCentering;
    if (!p)
        return 0;
    HHOOK hHook = p->m_hHook;
    // Activation comes once the dialog has its size; only the first dialog owned by our
    // window is moved, so a message box it opens in turn keeps its own place.
    if (nCode == HCBT_ACTIVATE && p->m_hOwner) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        WCHAR szClass[16] = {};
        ::GetClassNameW(hWnd, szClass, 16);
        HWND hOwnerTop = ::GetAncestor(p->m_hOwner, GA_ROOT);
        HWND hItsOwner = ::GetWindow(hWnd, GW_OWNER);
        if (lstrcmpW(szClass, L"#32770") == 0 && hItsOwner && ::GetAncestor(hItsOwner, GA_ROOT) == hOwnerTop) {
            CDialog::CenterOver(hWnd, hOwnerTop);
            p->m_hOwner = nullptr;
        }
    }
    return ::CallNextHookEx(hHook, nCode, wParam, lParam);
}
