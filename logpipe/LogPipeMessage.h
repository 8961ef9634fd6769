// The record a client writes to the log pipe, one per connection, and the plain
// functions that decide what of it is accepted, shown and logged.
#pragma once

#include <windows.h>
#include <cstddef>
#include <string>

// The format is defined once, in the public header that clients include; the server's view
// of it below is pinned to that definition. The server takes only the definitions.
#define DOLKLOG_FORMAT_ONLY
#include "dolklog.h"
#undef DOLKLOG_FORMAT_ONLY

#define LOG_PIPE_NAME           DOLK_LOG_PIPE_BASE_NAME
#define LOG_PIPE_NAME_FORMAT    L"\\\\.\\pipe\\%s"

enum
{
    LOGMSG_TEXTW = DOLK_LOG_TEXTW,   // UTF-16 text
    LOGMSG_TEXTA = DOLK_LOG_TEXTA,   // 8-bit text in the ANSI code page
    LOGMSG_EMPTY = DOLK_LOG_EMPTY    // logged, shown as nothing
};

#pragma pack(push, 1)
struct LOG_PIPE_MESSAGE
{
    BYTE abReserved1[4];
    DWORD dwType;
    BYTE abReserved2[24];
    DWORD cbText;
    char achText[DOLK_LOG_MAX_TEXT + 1];   // the receive buffer adds the zeros
};
#pragma pack(pop)

static_assert(offsetof(LOG_PIPE_MESSAGE, dwType) == DOLK_LOG_TYPE_OFFSET, "dwType where clients put the type");
static_assert(offsetof(LOG_PIPE_MESSAGE, cbText) == DOLK_LOG_TEXT_BYTES_OFFSET, "cbText where clients put it");
static_assert(offsetof(LOG_PIPE_MESSAGE, achText) == DOLK_LOG_HEADER_SIZE, "the text after the header");
static_assert(sizeof(LOG_PIPE_MESSAGE) == DOLK_LOG_MAX_MESSAGE + 1, "the longest record and its zero");

const DWORD LOG_RECORD_HEADER_SIZE = DOLK_LOG_HEADER_SIZE;
const DWORD LOG_RECORD_MAX_SIZE = DOLK_LOG_MAX_MESSAGE;   // a read of 2048 means the message was longer
const DWORD LOG_PIPE_READ_SIZE = DOLK_LOG_READ_SIZE;
const DWORD LOG_PIPE_BUFFER_SIZE = 4096;                  // cleared before every read
static_assert(LOG_PIPE_READ_SIZE == LOG_RECORD_MAX_SIZE + 1, "one byte more than a record tells a longer message");

// A message of cbRead bytes is a record when it holds 36 to 2047 bytes.
inline bool IsAcceptedRecordSize(DWORD cbRead)
{
    return cbRead - LOG_RECORD_HEADER_SIZE <= LOG_RECORD_MAX_SIZE - LOG_RECORD_HEADER_SIZE;
}

inline DWORD RecordType(const BYTE* pBuffer)
{
    return *reinterpret_cast<const DWORD*>(pBuffer + DOLK_LOG_TYPE_OFFSET);
}
inline DWORD RecordTextBytes(const BYTE* pBuffer)
{
    return *reinterpret_cast<const DWORD*>(pBuffer + DOLK_LOG_TEXT_BYTES_OFFSET);
}

// Number of 8-bit text bytes taken: up to cbText or the first zero byte, whichever comes
// first, and never past cbAvailable.
size_t TakenTextLength(const char* pText, DWORD cbText, size_t cbAvailable);

// The bytes appended to the daily log for an accepted record held in a cleared receive
// buffer of LOG_PIPE_BUFFER_SIZE bytes. 8-bit text keeps its bytes; a carriage return is
// dropped and a line feed becomes CR LF. UTF-16 text (type 2) is first converted to the
// code page nCodePage, up to its zero character.
std::string LogBytesForRecord(const BYTE* pBuffer, UINT nCodePage = CP_ACP);

// The line-end rule alone, for bytes already taken.
std::string ApplyLogLineEnds(const char* pBytes, size_t cb);
