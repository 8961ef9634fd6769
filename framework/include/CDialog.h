// A dialog from a template: modal with DoModal (the owner is disabled while it is open)
// or modeless with Create. Both open centred over their owner.
//   CCenterSystemDialog   centres the next dialog the system itself creates on this thread
//                         (a file dialog) over its owner, while the object lives.
#pragma once

#include "CWnd.h"

class FW_API CDialog : public CWnd
{
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCWSTR lpszTemplateName, CWnd* pParentWnd = nullptr);

    // With no parent given the owner is the application's main window.
    virtual INT_PTR DoModal();
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;   // dialog keys for modeless dialogs

    // Where a window of rcWindow's size stands centred over rcOwner, moved onto rcWork (the
    // owner's monitor's work area) as far as it fits.
    static CRect CenteredRect(const CRect& rcWindow, const CRect& rcOwner, const CRect& rcWork);
    // Moves the popup hWnd so, over the top-level window of hOwner; nothing without an owner.
    static void CenterOver(HWND hWnd, HWND hOwner);

protected:
    LPCWSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;
    BOOL m_bModal = FALSE;

    static INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class FW_API CCenterSystemDialog
{
public:
    explicit CCenterSystemDialog(HWND hOwner);
    ~CCenterSystemDialog();
    CCenterSystemDialog(const CCenterSystemDialog&) = delete;
    CCenterSystemDialog& operator=(const CCenterSystemDialog&) = delete;

private:
    static LRESULT CALLBACK CbtProc(int nCode, WPARAM wParam, LPARAM lParam);
    HHOOK m_hHook = nullptr;
    HWND m_hOwner = nullptr;
    CCenterSystemDialog* m_pOuter = nullptr;
};
