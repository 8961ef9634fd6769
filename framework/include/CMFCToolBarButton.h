// One button of a toolbar or menu bar: a command id and its text, or a separator (id 0).
// The toolbar that holds a button owns it; buttons are copied, never shared.
#pragma once

#include "CObject.h"
#include "CString.h"

// Button styles (m_nStyle).
#ifndef TBBS_SEPARATOR
#define TBBS_BUTTON     0x0000
#define TBBS_SEPARATOR  0x0001
#endif
#ifndef TBBS_DISABLED
#define TBBS_DISABLED   0x0400
#define TBBS_CHECKED    0x0800
#endif

class FW_API CMFCToolBarButton : public CObject
{
    DECLARE_DYNCREATE(CMFCToolBarButton)
public:
    CMFCToolBarButton();
    CMFCToolBarButton(UINT uiID, int iImage, LPCWSTR lpszText = nullptr, BOOL bUserButton = FALSE,
                      BOOL bLocked = FALSE);
    CMFCToolBarButton(const CMFCToolBarButton& src);
    ~CMFCToolBarButton() override;

    // A copy of the same class as this button; toolbars insert copies made this way.
    virtual CMFCToolBarButton* Clone() const;
    virtual void CopyFrom(const CMFCToolBarButton& src);

    BOOL IsSeparator() const { return (m_nStyle & TBBS_SEPARATOR) != 0; }

    UINT m_nID = 0;
    UINT m_nStyle = 0;          // TBBS_* bits
    int m_iImage = -1;
    CString m_strText;
    BOOL m_bUserButton = FALSE;
    BOOL m_bLocked = FALSE;
    BOOL m_bText = TRUE;        // the text is drawn

    // Where the holding toolbar put the button (toolbar client coordinates); set by its layout.
    CRect m_rect;
};
