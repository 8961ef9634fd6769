// The record a client writes to the log pipe, one per connection, and the plain
// functions that decide what of it is accepted, shown and logged.
#pragma once

#include <windows.h>
#include <string>

#define LOG_PIPE_NAME           L"Default Log Window"
#define LOG_PIPE_NAME_FORMAT    L"\\\\.\\pipe\\%s"

enum
{
    LOGMSG_TEXTW = 2,        // UTF-16 text
    LOGMSG_TEXTA = 3,        // 8-bit text in the ANSI code page
    LOGMSG_EMPTY = 4         // logged, shown as nothing
};

#pragma pack(push, 1)
struct LOG_PIPE_MESSAGE
{
    BYTE abReserved1[4];
    DWORD dwType;
    BYTE abReserved2[24];
    DWORD cbText;
    char achText[2012];      // up to 2011 bytes of text; the receive buffer adds the zeros
};
#pragma pack(pop)

static_assert(offsetof(LOG_PIPE_MESSAGE, dwType) == 4, "dwType at offset 4");
static_assert(offsetof(LOG_PIPE_MESSAGE, cbText) == 32, "cbText at offset 32");
static_assert(offsetof(LOG_PIPE_MESSAGE, achText) == 36, "text at offset 36");

const DWORD LOG_RECORD_HEADER_SIZE = 36;
const DWORD LOG_RECORD_MAX_SIZE = 2047;      // a read of 2048 means the message was longer
const DWORD LOG_PIPE_READ_SIZE = 2048;
const DWORD LOG_PIPE_BUFFER_SIZE = 4096;     // cleared before every read

// A message of cbRead bytes is a record when it holds 36 to 2047 bytes.
inline bool IsAcceptedRecordSize(DWORD cbRead)
{
    return cbRead - LOG_RECORD_HEADER_SIZE <= LOG_RECORD_MAX_SIZE - LOG_RECORD_HEADER_SIZE;
}

inline DWORD RecordType(const BYTE* pBuffer) { return *reinterpret_cast<const DWORD*>(pBuffer + 4); }
inline DWORD RecordTextBytes(const BYTE* pBuffer) { return *reinterpret_cast<const DWORD*>(pBuffer + 32); }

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
