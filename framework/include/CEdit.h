// The standard EDIT control.
#pragma once

#include "CWnd.h"

// Wraps an edit window; text, selection and limit live in the control, not in fields here, so the
// window must exist before the other calls.
class FW_API CEdit : public CWnd
{
    DECLARE_DYNAMIC(CEdit)
public:
    CEdit() = default;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // By the EDIT control's rules, 0 and -1 select all the text; a start of -1 deselects.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    void ReplaceSel(LPCWSTR lpszNewText, BOOL bCanUndo = FALSE);
    void LimitText(int nChars = 0);
    UINT GetLimitText() const;
    void SetLimitText(UINT nMax);
    void Clear();
    void Copy();
    void Cut();
    void Paste();
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    int GetLineCount() const;
};
