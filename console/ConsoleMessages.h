// The console's window messages. Senders use SendMessageW: the text must stay valid
// until the handler returns. The appends carry an address, so the console honours them only
// from this process's own senders (ConsoleSender.h); posted, or from elsewhere, they are
// ignored.
#pragma once

#include <windows.h>

#define WM_CONSOLE_APPENDA  (WM_USER + 1)   // wParam: 8-bit ANSI text, lParam: bytes to take
#define WM_CONSOLE_APPENDW  (WM_USER + 2)   // wParam: UTF-16 text ended by a zero character
#define WM_CONSOLE_CLEAR    (WM_USER + 3)
// Posted by the console to itself: appends were handed over from another thread.
#define WM_CONSOLE_HANDED   (WM_USER + 4)

#define CONSOLE_TEXT_LIMIT  300000
