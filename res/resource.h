// Resource identifiers of the executable: menus, the About dialog, strings, icons.
// Shared by dolk.rc and the code; the framework's own command ids live in FwDefs.h.
#pragma once

// Dialogs and their controls
#define IDD_ABOUTBOX                    100
#define IDC_VERSION_LINE                1000

// Strings
#define IDP_OLE_INIT_FAILED             100
#define IDS_TOOLBAR_CUSTOMIZE           125
#define IDS_WINDOWS_MANAGER             132
#define IDS_OUTPUT_WND                  157
#define IDS_EDIT_MENU                   306
#define IDS_APP_TITLE                   57344   // AFX_IDS_APP_TITLE: the application's name

// Menus
#define IDR_POPUP_EDIT                  119
#define IDR_MAINFRAME_MENU              311     // main window and view templates
#define IDR_THEME_MENU                  312     // "&Application Look"
#define IDR_POPUP_TRACE                 313     // context menu of the trace list
#define IDR_OFFICE2007_MENU             314     // the four Office 2007 looks

// Icons
#define IDR_MAINFRAME                   128     // the application's icon
#define IDI_OUTPUT_WND                  165
#define IDI_OUTPUT_WND_HC               166

// Commands
#define ID_ABOUT_CONTEXT                126     // pane context menu and customize buttons
#define ID_VIEW_APPLOOK_WIN_2000        210
#define ID_VIEW_APPLOOK_OFF_XP          211
#define ID_VIEW_APPLOOK_WIN_XP          212
#define ID_VIEW_APPLOOK_OFF_2003        213
#define ID_VIEW_APPLOOK_VS_2005         214
#define ID_VIEW_APPLOOK_OFF_2007_BLUE   215
#define ID_VIEW_APPLOOK_OFF_2007_BLACK  216
#define ID_VIEW_APPLOOK_OFF_2007_SILVER 217
#define ID_VIEW_APPLOOK_OFF_2007_AQUA   218
#define ID_HELP_ABOUT                   32773
#define ID_VIEWLIST_EXIT                32777
#define ID_DYNAMIC_COMMANDS             40000   // placeholder replaced by the view list
#define ID_VIEWLIST_FIRST               57685
#define ID_VIEWLIST_LAST                57700
#define ID_TRACE_CLEAR                  57632   // the framework's Edit Clear command id
#define ID_TRACE_COPY                   57634   // ID_EDIT_COPY
