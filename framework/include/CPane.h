// A pane created as a child of its frame: splits the bar styles (CBRS_*) off the window style
// and remembers the frame that docks it. Base of toolbars and docking panes.
#pragma once

#include "CBasePane.h"

#ifndef CBRS_ALL
#define CBRS_ALL 0x0040FFFFL
#endif

class FW_API CPane : public CBasePane
{
    DECLARE_DYNAMIC(CPane)
public:
    CPane();
    ~CPane() override;

    // dwStyle mixes window styles and CBRS_* bar styles: the bar styles become the pane style,
    // the rest the window's style (CBRS_GRIPPER would otherwise read as WS_DLGFRAME).
    virtual BOOL CreateEx(DWORD dwStyleEx, LPCWSTR lpszClassName, DWORD dwStyle, const RECT& rect,
                          CWnd* pParentWnd, UINT nID, DWORD dwControlBarStyle = 0,
                          LPCWSTR lpszWindowName = nullptr);

protected:
    // Takes the pane out of its docking manager when its window goes.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
