// A bar of text buttons docked along a frame edge; a click sends the button's command to the
// frame. Owns its buttons. Base of the menu bar and of the popup menus' item lists.
#pragma once

#include "CPane.h"
#include "CMFCToolBarButton.h"
#include <vector>
#include <memory>

#ifndef AFX_IDW_TOOLBAR
#define AFX_IDW_TOOLBAR 0xE800
#endif

class FW_API CMFCToolBar : public CPane
{
    DECLARE_DYNAMIC(CMFCToolBar)
public:
    CMFCToolBar();
    ~CMFCToolBar() override;

    // TRUE while the user customises the toolbars (no popup is rebuilt meanwhile).
    static BOOL m_bCustomizeMode;

    virtual BOOL Create(CWnd* pParentWnd, DWORD dwStyle = AFX_DEFAULT_TOOLBAR_STYLE, UINT nID = AFX_IDW_TOOLBAR);

    int GetCount() const { return static_cast<int>(m_lstButtons.size()); }
    CMFCToolBarButton* GetButton(int iIndex) const;
    // Position of the first button at or after iIndexFirst with command nIDFind; -1 if none.
    int CommandToIndex(UINT nIDFind, int iIndexFirst = 0) const;
    // Inserts a copy of button before iInsertAt, at the end when iInsertAt is -1 or the count;
    // returns its index, or -1 when iInsertAt is outside that range.
    virtual int InsertButton(const CMFCToolBarButton& button, INT_PTR iInsertAt = -1);
    int InsertSeparator(INT_PTR iInsertAt = -1);
    BOOL RemoveButton(int iIndex);
    virtual void RemoveAllButtons();

    void EnableCustomizeButton(BOOL bEnable, int iCustomizeCmd, const CString& strCustomizeText,
                               BOOL bQuickCustomize = TRUE);
    BOOL IsCustomizeButtonEnabled() const { return m_bCustomizeButton; }
    int GetCustomizeCommand() const { return m_iCustomizeCmd; }
    CString GetCustomizeText() const { return m_strCustomizeText; }
    BOOL IsQuickCustomize() const { return m_bQuickCustomize; }

    int CalcDockedExtent(BOOL bHorz) const override;
    // Index of the button under point (client coordinates), or -1.
    int HitTest(CPoint point) const;
    // Lays the buttons out along the bar; called on size and when buttons change.
    virtual void AdjustLayout();

protected:
    // A click on a button; the toolbar sends the command to its frame, the menu bar opens a popup.
    virtual void OnClickButton(int iIndex);
    // The frame that receives the bar's commands.
    CWnd* GetCommandTarget() const;
    virtual void DrawButton(HDC hdc, int iIndex, BOOL bHighlight);
    CRect GetCustomizeButtonRect() const;

    afx_msg LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);

    std::vector<std::unique_ptr<CMFCToolBarButton>> m_lstButtons;
    int m_iHighlighted = -1;     // the hot or keyboard-selected button
    BOOL m_bTracking = FALSE;    // the mouse-leave notification is armed

    BOOL m_bCustomizeButton = FALSE;
    int m_iCustomizeCmd = 0;
    CString m_strCustomizeText;
    BOOL m_bQuickCustomize = TRUE;

    DECLARE_MESSAGE_MAP()
};
