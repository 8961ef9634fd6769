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
    try {
        return pDlg->OnInitDialog();
    } catch (...) {
        // The dialog manager's code is below us: no exception may pass through it.
        return TRUE;
    }
}
