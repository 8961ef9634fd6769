// What the Send view sends and how: the bytes of a text or a file, and the paced sending
// loop that its worker thread runs. The device, the clock and the progress report are
// passed in, so tests can run the loop against a recorder.
#pragma once

#include <windows.h>
#include <functional>
#include <string>

enum SEND_LINE_END
{
    SEND_LINE_END_CRLF = 0,   // "\r\n" after each line, as the edit control holds it
    SEND_LINE_END_LF,
    SEND_LINE_END_CR,
};

// The text as bytes of the ANSI code page, its line breaks (CR LF, lone CR or lone LF)
// written as lineEnd.
std::string BuildTextPayload(const std::wstring& text, SEND_LINE_END lineEnd);

// Files above this size are refused rather than read into memory.
const ULONGLONG SEND_MAX_FILE_BYTES = 64ull * 1024 * 1024;

// Reads a whole file. FALSE with strError set when it cannot be read or is too large.
BOOL ReadFileBytes(LPCWSTR lpszPath, std::string& bytes, std::wstring& strError);

struct SEND_RESULT
{
    enum Outcome { DONE, CANCELLED, FAILED } outcome = DONE;
    size_t nSent = 0;
};

struct SEND_CALLBACKS
{
    // Writes bytes to the device; returns how many went out (fewer means failure).
    std::function<DWORD(const BYTE* pData, DWORD cb)> send;
    // Waits ms milliseconds, or less when cancelled; TRUE when cancelled.
    std::function<BOOL(DWORD ms)> wait;
    // Reports progress: bytes sent so far of the total. May be called often.
    std::function<void(size_t nSent, size_t nTotal)> progress;
};

// Sends bytes, waiting dwCharDelayMs after each byte and dwLineDelayMs after each line feed
// (or after a carriage return that no line feed follows). With no character delay, each line
// goes out in one write. Stops at the first short write, or when wait reports a cancel.
// The longest single write of a send.
const size_t SEND_CHUNK_BYTES = 256;

SEND_RESULT RunSendJob(const std::string& bytes, DWORD dwCharDelayMs, DWORD dwLineDelayMs,
                       const SEND_CALLBACKS& callbacks);
