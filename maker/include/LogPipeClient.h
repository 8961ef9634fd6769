// Client side of the log pipe for the maker's libraries: the calls of dolklog.h (the one
// definition of the record and its exchange) in the form these libraries use, BOOL and
// GetLastError. Static library code; every function may be called from any thread.
#pragma once

#include <windows.h>

#include <string>

#include "dolklog.h"

#define YX_LOG_HEADER_SIZE    DOLK_LOG_HEADER_SIZE
#define YX_LOG_MAX_RECORD     DOLK_LOG_MAX_MESSAGE    // the server drops 2048 bytes and more
#define YX_LOG_MAX_TEXT       DOLK_LOG_MAX_TEXT       // 2011
#define YX_LOG_TYPE_TEXTW     DOLK_LOG_TEXTW
#define YX_LOG_TYPE_TEXTA     DOLK_LOG_TEXTA
#define YX_LOG_TYPE_EMPTY     DOLK_LOG_EMPTY

// Once connected, a record gets what is left of the caller's time-out to be taken, and never
// less than this: a server that is slow to show a record must not make the sender give up
// on a record that arrives.
const DWORD YX_LOG_MIN_TAKE_MS = 1000;

// The record's bytes: a zeroed 36-byte header with dwType at offset 4 and cbText at 32,
// then the text. Empty when cbText exceeds YX_LOG_MAX_TEXT.
std::string YxBuildLogRecord(DWORD dwType, const void* text, DWORD cbText);

// dolk_log_record_ex over pipeName (the default log pipe when null): timeoutMs for a busy or
// absent pipe (0: one attempt), then at least YX_LOG_MIN_TAKE_MS for the server to take it.
// TRUE when the server took the record; otherwise GetLastError gives dolklog.h's answer
// for the outcome (ERROR_FILE_NOT_FOUND, ERROR_PIPE_BUSY, ERROR_TIMEOUT,
// ERROR_BUFFER_OVERFLOW, ERROR_INVALID_PARAMETER or what the pipe reported).
BOOL YxSendLogRecord(DWORD dwType, const void* text, DWORD cbText, DWORD timeoutMs,
                     LPCWSTR pipeName = nullptr);

// Sends text of any length as consecutive records of at most YX_LOG_MAX_TEXT bytes, in
// order; an empty text sends one empty record. Each record gets the full timeoutMs.
// Stops at the first record that fails and returns FALSE.
BOOL YxSendLogText(DWORD dwType, const void* text, size_t cbText, DWORD timeoutMs,
                   LPCWSTR pipeName = nullptr);
