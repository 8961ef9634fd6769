// The frame's menu bar: one button per popup of the frame's default menu. A click, Alt+letter,
// or Alt / F10 and the arrow keys, opens the popup after the frame has had its say (OnShowPopupMenu); the
// chosen command is posted to the frame. The frame owns the bar.
#pragma once

#include "CMFCToolBar.h"
#include "CMFCToolBarMenuButton.h"
#include "CMFCPopupMenu.h"
#include <memory>

class FW_API CMFCMenuBar : public CMFCToolBar
{
    DECLARE_DYNAMIC(CMFCMenuBar)
public:
    CMFCMenuBar();
    ~CMFCMenuBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = AFX_DEFAULT_TOOLBAR_STYLE, UINT nID = AFX_IDW_MENUBAR) override;

    // Replaces the buttons by the popups of hMenu (copied). Create uses the frame's m_hMenuDefault.
    void CreateFromMenu(HMENU hMenu);
    HMENU GetSourceMenu() const { return m_hSourceMenu; }

    int GetPopupCount() const { return GetCount(); }
    CString GetPopupTitle(int nIndex) const;

    // The popup of button nIndex, built from the button's items and passed through the frame's
    // OnShowPopupMenu, not shown. The bar keeps it until the next BuildPopup or its own end;
    // NULL when nIndex has no popup.
    CMFCPopupMenu* BuildPopup(int nIndex);
    // Builds, shows (modal, TrackPopupMenuEx) and posts the chosen command to the frame.
    // Returns the command, 0 when nothing was chosen.
    UINT ShowPopup(int nIndex);

    // Keyboard mode: Alt or F10 selects the first title, Left/Right move, Enter/Down open, Esc leaves.
    void EnterKeyboardMode();
    void LeaveKeyboardMode();
    BOOL IsInKeyboardMode() const { return m_bKeyboardMode; }
    int GetHighlighted() const { return m_iHighlighted; }
    // Handles one key of keyboard mode (posted key messages of the bar's top-level window
    // reach it through a message hook); TRUE when the key was used.
    BOOL HandleMenuKey(UINT message, WPARAM wParam);

    // A title's mnemonic, lower case: the character after its '&' ("&&" is a literal '&'), or its
    // first character when it names none, as a system menu bar does; 0 for an empty title.
    static WCHAR MnemonicOf(LPCWSTR lpszTitle);
    // The first title whose mnemonic is ch (any case); -1 when none.
    int FindMnemonic(WCHAR ch) const;
    // Opens the popup whose mnemonic is ch (Alt+letter, or a letter in keyboard mode): posted,
    // as Enter does. FALSE when no title has it.
    BOOL OpenByMnemonic(WCHAR ch);

protected:
    void OnClickButton(int iIndex) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CFrameWnd* GetFrame() const;

    HMENU m_hSourceMenu = nullptr;
    std::unique_ptr<CMFCPopupMenu> m_pLastPopup;
    BOOL m_bKeyboardMode = FALSE;
    BOOL m_bInPopup = FALSE;
};
