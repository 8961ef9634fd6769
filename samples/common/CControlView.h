// Base of the sample views: a view that hosts ordinary child controls and looks like a
// dialog (button-face background, "MS Shell Dlg" 8 pt, positions in dialog units).
// The controls are plain child windows of the view and go with it. The view makes them from
// the message loop once it exists (FillView), lays them out at every size (Layout), and
// gives its document the title the host lists it under.
#pragma once

#include "Framework.h"

#include <deque>
#include <functional>
#include <utility>
#include <vector>

class CControlView : public CView
{
    DECLARE_DYNAMIC(CControlView)
public:
    void OnDraw(HDC hdc) override;
    void OnInitialUpdate() override;

protected:
    explicit CControlView(LPCWSTR lpszTitle);
    ~CControlView() override;

    // A rectangle in dialog units from its corner and size.
    static RECT Dlu(int x, int y, int w, int h) { return RECT{ x, y, x + w, y + h }; }

    // Creates a child control with the dialog font; rc is in dialog units.
    HWND AddControl(LPCWSTR lpszClass, LPCWSTR lpszText, DWORD dwStyle, UINT nID,
                    const RECT& rcDlu, DWORD dwExStyle = 0);
    // While the fill runs, the controls made so far are found here though they have no id yet.
    HWND Item(UINT nID) const;
    // Moves a control to rcDlu (dialog units).
    void PlaceControl(UINT nID, const RECT& rcDlu);
    CRect DluToPixels(const RECT& rcDlu) const;
    // The client size in dialog units.
    CSize ClientDlu() const;

    CString GetItemText(UINT nID) const;
    void SetItemText(UINT nID, LPCWSTR lpszText);
    // Sets the text only when it differs, so a periodic refresh does not flicker.
    void UpdateItemText(UINT nID, LPCWSTR lpszText);

    // The controls are made later, from the message loop: FillView runs once, after the host
    // has shown its window. Under Wine every control costs 1 to 3 ms to make and a drop-down list
    // about 10 ms (its list is a popup with an X window of its own), a view 50 to 120 ms in
    // all: FillView queues the fill as steps (QueueControl, QueueStep), and they run in order,
    // as many in one message as fit in FILL_SLICE_MS, so that the window answers between them.
    virtual void FillView() {}
    void QueueStep(std::function<void()> fnStep);
    // Queues the making of one control (AddControl) as a step of its own.
    void QueueControl(LPCWSTR lpszClass, LPCWSTR lpszText, DWORD dwStyle, UINT nID, const RECT& rcDlu,
                      DWORD dwExStyle = 0);
    // A notice from one of the view's controls (WM_COMMAND with a control's handle): true
    // when the view took it, else it goes on as a command. Unless a view takes the notices
    // itself, a button's click goes to OnClick.
    virtual bool OnControl(UINT nID, UINT nCode) { return nCode == BN_CLICKED && OnClick(nID); }
    virtual bool OnClick(UINT /*nID*/) { return false; }
    // The text colour of a static control or a check box, by its id: the window text's
    // unless the view gives one of its own.
    virtual COLORREF StaticTextColour(UINT /*nID*/) const { return ::GetSysColor(COLOR_WINDOWTEXT); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // True once every step has run.
    BOOL IsFilled() const { return m_bFilled; }
    // Places the controls for the client size; also while the fill runs, on the controls made
    // so far (the others are not found and stay as they are).
    virtual void Layout() {}

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnFillView(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);

    HFONT m_hFont = nullptr;
    int m_nBaseX = 6;    // average character width of the font, pixels
    int m_nBaseY = 13;   // character height of the font, pixels

    // Apart from the views' own WM_APP messages, which start at WM_APP + 1.
    static const UINT WM_FILL_VIEW = WM_APP + 99;
    static const DWORD FILL_SLICE_MS = 8;

    DECLARE_MESSAGE_MAP()

private:
    void RunFillSlice();

    LPCWSTR m_lpszTitle;   // a literal of the derived view's
    std::deque<std::function<void()>> m_fill;
    // The controls made by the fill so far, with the ids they get when it ends.
    std::vector<std::pair<UINT, HWND>> m_made;
    bool m_bFillStarted = false;
    bool m_bFilling = false;
    bool m_bFilled = false;
};
