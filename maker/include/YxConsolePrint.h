// yx_console_printf: printf-style text to the console through the log pipe, as type-3
// records, in order. The caller never waits on the pipe: a background thread of
// DARovozAdo.dll sends the text.
#pragma once

#include <windows.h>

#ifdef DAROVOZADO_BUILD
#define DAROVOZADO_API __declspec(dllexport)
#else
#define DAROVOZADO_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Formats like printf (any length) and queues the text. Text beyond the queue's 4 MB is
// dropped rather than blocking the caller.
DAROVOZADO_API void __cdecl yx_console_printf(const char* fmt, ...);

// Waits until all text queued so far has been written to the pipe, at most timeoutMs.
// Non-zero when it all went out. Never call it on the console's own thread while the
// console is in this process: the pipe's worker may need that thread to finish a record.
DAROVOZADO_API int __cdecl yx_console_flush(DWORD timeoutMs);

// Sends to pipeName (a full "\\.\pipe\..." name) instead of the console's pipe; null
// restores the default. For tests.
DAROVOZADO_API void __cdecl yx_console_set_pipe_name(const wchar_t* pipeName);

#ifdef __cplusplus
}
#endif
