// Basic definitions shared by every framework header: the export macro, framework
// command and window identifiers, and the bar and frame style bits.
#pragma once

#include <windows.h>
#include <commctrl.h>

#ifdef DOLKFW_BUILD
#define FW_API __declspec(dllexport)
#else
#define FW_API __declspec(dllimport)
#endif

typedef struct __POSITION { int unused; }* POSITION;

#ifndef AFX_IDW_PANE_FIRST
#define AFX_IDW_PANE_FIRST      0xE900
#define AFX_IDW_MENUBAR         0xE806
#define AFX_IDW_DOCKBAR_TOP     0xE81B
#endif
#define AFX_IDS_APP_TITLE       0xE000   // 57344
#define AFX_IDS_UNTITLED        0xE001

// Framework commands.
#define ID_FILE_NEW             0xE100   // 57600
#define ID_FILE_OPEN            0xE101   // 57601
#define ID_FILE_CLOSE           0xE102
#define ID_EDIT_COPY            0xE122   // 57634
#define ID_EDIT_CUT             0xE123   // 57635
#define ID_EDIT_PASTE           0xE125   // 57637
#define ID_APP_ABOUT            0xE140   // 57664
#define ID_APP_EXIT             0xE141
#define ID_WINDOW_MANAGER       0x0083   // 131, the window-management dialog

// Sent at idle time to the main window and its descendants so that bars can update their
// controls' command state (wParam TRUE: disable controls whose command has no handler).
#define WM_IDLEUPDATECMDUI      0x0363

// Command notification codes carried by OnCmdMsg.
#define CN_COMMAND              0
#define CN_UPDATE_COMMAND_UI    ((UINT)(-1))

// Frame style: the caption shows "title - document".
#define FWS_ADDTOTITLE          0x00008000L
#define FWS_PREFIXTITLE         0x00004000L

// Bar styles (window style bits of bars and panes).
#define CBRS_ALIGN_LEFT         0x1000L
#define CBRS_ALIGN_TOP          0x2000L
#define CBRS_ALIGN_RIGHT        0x4000L
#define CBRS_ALIGN_BOTTOM       0x8000L
#define CBRS_ALIGN_ANY          0xF000L
#define CBRS_BORDER_LEFT        0x0100L
#define CBRS_BORDER_TOP         0x0200L
#define CBRS_BORDER_RIGHT       0x0400L
#define CBRS_BORDER_BOTTOM      0x0800L
#define CBRS_FLOAT_MULTI        0x0040L
#define CBRS_TOOLTIPS           0x0010L
#define CBRS_FLYBY              0x0020L
#define CBRS_SIZE_DYNAMIC       0x0004L
#define CBRS_GRIPPER            0x00400000L
#define CBRS_HIDE_INPLACE       0x0008L
#define AFX_DEFAULT_TOOLBAR_STYLE (WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_HIDE_INPLACE)
#define CBRS_TOP                (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_BOTTOM             (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)

// Pane behaviour flags (CBasePane::SetControlBarStyle / Create's dwControlBarStyle).
#define AFX_CBRS_FLOAT          0x1
#define AFX_CBRS_AUTOHIDE       0x2
#define AFX_CBRS_RESIZE         0x4
#define AFX_CBRS_CLOSE          0x8
#define AFX_CBRS_REGULAR_TABS   0x20
#define AFX_CBRS_OUTLOOK_TABS   0x40
#define AFX_DEFAULT_DOCKING_PANE_STYLE (AFX_CBRS_FLOAT | AFX_CBRS_AUTOHIDE | AFX_CBRS_RESIZE | AFX_CBRS_CLOSE)

// Docking modes.
#define DT_UNDEFINED            0
#define DT_IMMEDIATE            1
#define DT_STANDARD             2
#define DT_SMART                0x80

class CObject;
class CCmdTarget;
class CWnd;
class CWinThread;
class CWinApp;
class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;
struct CCreateContext;
