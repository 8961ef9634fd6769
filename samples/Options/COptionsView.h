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
    // The logs and forwarding groups (COptionsViewLogs.cpp).
    enum
    {
        IDC_LOGS_GROUP = 1500, IDC_KEEP_DAYS_LABEL, IDC_KEEP_DAYS, IDC_KEEP_MB_LABEL, IDC_KEEP_MB, IDC_RECORD_LOG,
        IDC_LOGS_NOTE, IDC_FWD_GROUP, IDC_FWD_TARGET_LABEL, IDC_FWD_TARGET, IDC_FWD_SOURCES_LABEL, IDC_FWD_SOURCES,
        IDC_FWD_SPOOL_LABEL, IDC_FWD_SPOOL, IDC_FWD_CAFILE_LABEL, IDC_FWD_CAFILE, IDC_FWD_NOTE, IDC_LOGS_APPLY,
        IDC_FWD_STATE, IDC_MONITOR_HISTORY,
    };
    static const UINT LOOK_COMMAND_FIRST = 210;       // the frame's look commands, 210 to 218
    static const UINT LOOK_DEFAULT = 214;
    enum { IDC_FONT_GROUP = 1600, IDC_FONT_FACE_LABEL, IDC_FONT_FACE, IDC_FONT_SIZE_LABEL, IDC_FONT_SIZE, IDC_FONT_NOTE };
    // The sizes offered, in points; the first entry of the list, "Default", is today's font.
    static const DWORD FONT_SIZES[];
    static const int FONT_SIZE_COUNT;
    static const UINT_PTR REFRESH_TIMER = 1;
    static const UINT REFRESH_MS = 500;

    COptionsView();

    // The look in force, as the frame last stored it.
    static UINT StoredLook();
    void ChooseLook(UINT nCommand);

protected:
    bool OnControl(UINT nID, UINT nCode) override;
    void FillView() override;

    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    void ShowStoredLook();
    void FillConsoleFontGroup(int y);
    void ShowStoredConsoleFont();
    // Stores the face and size chosen and has the main frame apply them.
    void ChooseConsoleFont();
    void FillLogsGroup();
    void LoadLogSettings();
    bool ApplyLogSettings();
    void RefreshForwardState();
    bool OnLogsCommand(UINT nID, UINT nCode);
    UINT m_nShown = 0;
};
