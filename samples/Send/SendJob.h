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
    SEND_LINE_END_NONE,       // nothing after the last line; breaks inside stay "\r\n"
};

// The text as bytes of the ANSI code page, its line breaks (CR LF, lone CR or lone LF)
// written as lineEnd, and lineEnd after the last line too, unless the text already ends
// with a break: "AT" goes out as "AT\r\n", and so does "AT\r\n".
std::string BuildTextPayload(const std::wstring& text, SEND_LINE_END lineEnd);

// Hex input: pairs of hex digits, "41 42 0D 0A" or "41420D0A"; spaces, tabs and line breaks
// separate bytes and are otherwise ignored. FALSE with strError naming the 1-based position
// of the first character that is not a hex digit, or of a digit left without its pair.
BOOL ParseHexPayload(const std::wstring& text, std::string& bytes, std::wstring& strError);

// Files above this size are refused rather than read into memory.
const ULONGLONG SEND_MAX_FILE_BYTES = 64ull * 1024 * 1024;

// Reads a whole file. FALSE with strError set when it cannot be read or is too large.
BOOL ReadFileBytes(LPCWSTR lpszPath, std::string& bytes, std::wstring& strError);

struct SEND_RESULT
{
    enum Outcome { DONE, CANCELLED, FAILED } outcome = DONE;
    size_t nSent = 0;       // of the last round
    size_t nRounds = 0;     // rounds sent whole
};

struct SEND_CALLBACKS
{
    // Writes bytes to the device; returns how many went out (fewer means failure).
    std::function<DWORD(const BYTE* pData, DWORD cb)> send;
    // Waits ms milliseconds, or less when cancelled; TRUE when cancelled.
    std::function<BOOL(DWORD ms)> wait;
    // Reports progress: bytes sent so far of the total. May be called often.
    std::function<void(size_t nSent, size_t nTotal)> progress;
    // Milliseconds from any fixed point; GetTickCount64 when empty. Only repeats read it.
    std::function<ULONGLONG()> now;
};

// Sends bytes, waiting dwCharDelayMs after each byte and dwLineDelayMs after each line feed
// (or after a carriage return that no line feed follows). With no character delay, each line
// goes out in one write. Stops at the first short write, or when wait reports a cancel.
// The longest single write of a send.
const size_t SEND_CHUNK_BYTES = 256;

SEND_RESULT RunSendJob(const std::string& bytes, DWORD dwCharDelayMs, DWORD dwLineDelayMs,
                       const SEND_CALLBACKS& callbacks);

// Repeats for "repeat every N ms": the rounds start dwEveryMs apart (a round that takes
// longer is followed at once by the next) until a cancel or a failed round. 0: one round.
const DWORD SEND_MAX_REPEAT_MS = 3600000;
SEND_RESULT RunRepeatedSendJob(const std::string& bytes, DWORD dwCharDelayMs, DWORD dwLineDelayMs,
                               DWORD dwEveryMs, const SEND_CALLBACKS& callbacks);
