// The "Options" view: DOLK's preferences in one place. The application look: the nine
// looks as a choice; choosing one posts the look's command (210 to 218) to the main frame,
// which applies it and stores "ApplicationLook", exactly as the command does from anywhere.
// The console's font: a face and a size, stored under the application's key (ConsoleFont.h),
// then the main frame is told to apply them.
#pragma once

#include "CControlView.h"

class COptionsView : public CControlView
{
    DECLARE_DYNCREATE(COptionsView)
public:
    enum { IDC_LOOK_GROUP = 1400, IDC_LOOK_FIRST = 1410, IDC_LOOK_LAST = IDC_LOOK_FIRST + 8, IDC_LOOK_NOTE };
    static const UINT LOOK_COMMAND_FIRST = 210;       // the frame's look commands, 210 to 218
    static const UINT LOOK_DEFAULT = 214;
    enum { IDC_FONT_GROUP = 1500, IDC_FONT_FACE_LABEL, IDC_FONT_FACE, IDC_FONT_SIZE_LABEL, IDC_FONT_SIZE, IDC_FONT_NOTE };
    // The sizes offered, in points; the first entry of the list, "Default", is today's font.
    static const DWORD FONT_SIZES[];
    static const int FONT_SIZE_COUNT;
    static const UINT_PTR REFRESH_TIMER = 1;
    static const UINT REFRESH_MS = 500;

    void OnInitialUpdate() override;

    // The look in force, as the frame last stored it.
    static UINT StoredLook();
    void ChooseLook(UINT nCommand);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void FillView() override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    void ShowStoredLook();
    void FillConsoleFontGroup(int y);
    void ShowStoredConsoleFont();
    // Stores the face and size chosen and has the main frame apply them.
    void ChooseConsoleFont();
    UINT m_nShown = 0;
};
