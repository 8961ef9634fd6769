// The console's pointer-carrying appends sent from inside DOLK, and the check that tells such
// a send apart from one another process sent or posted with an address that means nothing
// here. Process-wide; the console's window checks every append against it.
#pragma once

#include <windows.h>

// SendMessageW of WM_CONSOLE_APPENDA / WM_CONSOLE_APPENDW to the console, from any thread of
// this process; the text stays valid until the call returns. Only appends sent through these
// are honoured.
LRESULT SendConsoleAppendA(HWND hConsole, const char* pText, DWORD cbCount);
LRESULT SendConsoleAppendW(HWND hConsole, const wchar_t* pText);

// TRUE when the message the calling window procedure handles now is one of the sends above,
// still in flight: from this thread (a direct call), or from another thread of this process
// as an inter-thread send. A posted message, a notification (SendNotifyMessage), a callback
// send, or any send whose values no sender here has registered is not.
BOOL IsOwnConsoleSend(UINT message, WPARAM wParam, LPARAM lParam);
