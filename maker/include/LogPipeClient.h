// Client side of the log pipe: builds one record and writes it over its own connection.
// Static library code; every function may be called from any thread.
#pragma once

#include <windows.h>

#include <string>

#define YX_LOG_PIPE_NAME      L"\\\\.\\pipe\\Default Log Window"
#define YX_LOG_HEADER_SIZE    36u
#define YX_LOG_MAX_RECORD     2047u    // the server drops 2048 bytes and more
#define YX_LOG_MAX_TEXT       (YX_LOG_MAX_RECORD - YX_LOG_HEADER_SIZE)   // 2011
#define YX_LOG_TYPE_TEXTW     2u
#define YX_LOG_TYPE_TEXTA     3u
#define YX_LOG_TYPE_EMPTY     4u

// The record's bytes: a zeroed 36-byte header with dwType at offset 4 and cbText at 32,
// then the text. Empty when cbText exceeds YX_LOG_MAX_TEXT.
std::string YxBuildLogRecord(DWORD dwType, const void* text, DWORD cbText);

// Opens the pipe (pipeName, or the default log pipe when null), writes one record with one
// WriteFile, waits for the server's empty reply or disconnect (what is left of timeoutMs, at
// least a second) so the record is not lost by closing too soon, closes. Retries while the pipe is busy or absent until timeoutMs has passed
// (0: one attempt). TRUE when the whole record was written. On failure GetLastError gives
// ERROR_INVALID_PARAMETER (cbText too large, or text null with cbText > 0), ERROR_TIMEOUT
// (the pipe stayed busy or absent), or the error of the open or the write.
BOOL YxSendLogRecord(DWORD dwType, const void* text, DWORD cbText, DWORD timeoutMs,
                     LPCWSTR pipeName = nullptr);

// Sends text of any length as consecutive records of at most YX_LOG_MAX_TEXT bytes, in
// order; an empty text sends one empty record. Each record gets the full timeoutMs.
// Stops at the first record that fails and returns FALSE.
BOOL YxSendLogText(DWORD dwType, const void* text, size_t cbText, DWORD timeoutMs,
                   LPCWSTR pipeName = nullptr);
