// The console's text window: a multi-line text control that answers the edit messages the
// console and its clients use (WM_GETTEXT, WM_GETTEXTLENGTH, WM_SETTEXT, EM_SETSEL, EM_GETSEL,
// EM_REPLACESEL, EM_SCROLLCARET, EM_LIMITTEXT, EM_GETLIMITTEXT, WM_CLEAR, WM_COPY, WM_CUT,
// WM_PASTE, WM_UNDO, EM_GETLINECOUNT, EM_LINEINDEX, EM_LINELENGTH, EM_LINEFROMCHAR, EM_GETLINE,
// EM_GETFIRSTVISIBLELINE, EM_LINESCROLL, EM_SETREADONLY, ...) as a multi-line edit control
// does, with the same caret keys, mouse selection and context menu.
//
// It is built for a log that grows at its end: the text is one buffer, and line breaks are
// found from per-character widths measured once per font, so appending a line costs the
// line's length, never the text's, and only the rows in view are drawn.
#pragma once

#include <windows.h>

#define CONSOLE_TEXT_CLASS L"DolkConsoleText"

// Registers the window class in hInstance (once; later calls only report success).
BOOL RegisterConsoleTextClass(HINSTANCE hInstance);
