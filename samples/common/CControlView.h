// Base of the sample views: a view that hosts ordinary child controls and looks like a
// dialog (button-face background, "MS Shell Dlg" 8 pt, positions in dialog units).
// The controls are plain child windows of the view and go with it.
#pragma once

#include "Framework.h"

class CControlView : public CView
{
    DECLARE_DYNAMIC(CControlView)
public:
    void OnDraw(HDC hdc) override;

protected:
    CControlView();
    ~CControlView() override;

    // Creates a child control with the dialog font; rc is in dialog units.
    HWND AddControl(LPCWSTR lpszClass, LPCWSTR lpszText, DWORD dwStyle, UINT nID,
                    const RECT& rcDlu, DWORD dwExStyle = 0);
    HWND Item(UINT nID) const { return ::GetDlgItem(m_hWnd, nID); }
    // Moves a control to rcDlu (dialog units).
    void PlaceControl(UINT nID, const RECT& rcDlu);
    CRect DluToPixels(const RECT& rcDlu) const;
    // The client size in dialog units.
    CSize ClientDlu() const;

    CString GetItemText(UINT nID) const;
    void SetItemText(UINT nID, LPCWSTR lpszText);
    // Sets the text only when it differs, so a periodic refresh does not flicker.
    void UpdateItemText(UINT nID, LPCWSTR lpszText);

    // Makes the controls later, from the message loop: FillView runs once, after the host has
    // shown its window. Under Wine every control costs 0.3 to 0.8 ms to make and a drop-down
    // list about 5 ms (its list is a popup with an X window of its own), and the host makes
    // every view before its main window first shows.
    void FillLater();
    virtual void FillView() {}
    BOOL IsFilled() const { return m_bFilled; }

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg LRESULT OnFillView(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);

    HFONT m_hFont = nullptr;
    int m_nBaseX = 6;    // average character width of the font, pixels
    int m_nBaseY = 13;   // character height of the font, pixels

    // Apart from the views' own WM_APP messages, which start at WM_APP + 1.
    static const UINT WM_FILL_VIEW = WM_APP + 99;
    bool m_bFilled = false;

    DECLARE_MESSAGE_MAP()
};
