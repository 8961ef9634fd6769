#include "LogPipeClient.h"

#include <cstring>

namespace {

// Under Wine WaitNamedPipeW returns at once when no instance exists, so an absent pipe
// needs its own sleep; 10 ms keeps a waiting client cheap and still quick to connect.
const DWORD ABSENT_RETRY_MS = 10;
// A server that accepts and never reads must not hold a sender for good; the write gets
// what is left of the time-out, and never less than this.
const DWORD MIN_WRITE_WAIT_MS = 1000;

void PutDword(std::string& s, size_t offset, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        s[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

HANDLE OpenLogPipe(LPCWSTR name, DWORD timeoutMs)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, NULL);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        DWORD err = GetLastError();
        if (err != ERROR_PIPE_BUSY && err != ERROR_FILE_NOT_FOUND)
            return INVALID_HANDLE_VALUE;
        ULONGLONG elapsed = GetTickCount64() - start;
        if (elapsed >= timeoutMs) {
            SetLastError(ERROR_TIMEOUT);
            return INVALID_HANDLE_VALUE;
        }
        DWORD left = static_cast<DWORD>(timeoutMs - elapsed);
        if (err == ERROR_PIPE_BUSY) {
            // Another client is being served; the wait ends when the server listens again.
            WaitNamedPipeW(name, left);
        } else {
            Sleep(left < ABSENT_RETRY_MS ? left : ABSENT_RETRY_MS);
        }
    }
}

} // namespace

std::string YxBuildLogRecord(DWORD dwType, const void* text, DWORD cbText)
{
    if (cbText > YX_LOG_MAX_TEXT || (text == nullptr && cbText != 0))
        return std::string();
    std::string rec(YX_LOG_HEADER_SIZE + cbText, '\0');
    PutDword(rec, 4, dwType);
    PutDword(rec, 32, cbText);
    if (cbText != 0)
        std::memcpy(&rec[YX_LOG_HEADER_SIZE], text, cbText);
    return rec;
}

BOOL YxSendLogRecord(DWORD dwType, const void* text, DWORD cbText, DWORD timeoutMs, LPCWSTR pipeName)
{
    std::string rec = YxBuildLogRecord(dwType, text, cbText);
    if (rec.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONGLONG start = GetTickCount64();
    HANDLE h = OpenLogPipe(pipeName != nullptr ? pipeName : YX_LOG_PIPE_NAME, timeoutMs);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    OVERLAPPED ov = {};
    ov.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (ov.hEvent == NULL) {
        DWORD err = GetLastError();
        CloseHandle(h);
        SetLastError(err);
        return FALSE;
    }
    // One WriteFile is one message: the server takes exactly one per connection.
    DWORD written = 0;
    BOOL ok = WriteFile(h, rec.data(), static_cast<DWORD>(rec.size()), NULL, &ov);
    DWORD err = ok ? ERROR_SUCCESS : GetLastError();
    if (ok || err == ERROR_IO_PENDING) {
        ULONGLONG elapsed = GetTickCount64() - start;
        DWORD left = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
        bool bTimedOut = WaitForSingleObject(ov.hEvent, left < MIN_WRITE_WAIT_MS ? MIN_WRITE_WAIT_MS : left) != WAIT_OBJECT_0;
        if (bTimedOut)
            CancelIoEx(h, &ov);
        ok = GetOverlappedResult(h, &ov, &written, TRUE);
        err = bTimedOut ? ERROR_TIMEOUT : ok ? ERROR_SUCCESS : GetLastError();
        if (bTimedOut)
            ok = FALSE;
    }
    if (ok && written == rec.size()) {
        // The end stays open until the server has taken the record: its empty reply, or its
        // disconnect, which follows its read. Wine discards what a client wrote and closed
        // before the server read it. A server that does neither in time had the record whole
        // in its pipe, which is all the old protocol promised: that counts as sent.
        DWORD mode = PIPE_READMODE_MESSAGE;
        SetNamedPipeHandleState(h, &mode, NULL, NULL);
        char reply[16];
        DWORD got = 0;
        ResetEvent(ov.hEvent);
        BOOL started = ReadFile(h, reply, sizeof(reply), NULL, &ov);
        if (!started && GetLastError() == ERROR_IO_PENDING) {
            ULONGLONG elapsed = GetTickCount64() - start;
            DWORD left = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
            if (WaitForSingleObject(ov.hEvent, left < MIN_WRITE_WAIT_MS ? MIN_WRITE_WAIT_MS : left) != WAIT_OBJECT_0)
                CancelIoEx(h, &ov);
            GetOverlappedResult(h, &ov, &got, TRUE);
        }
    }
    CloseHandle(ov.hEvent);
    CloseHandle(h);
    if (!ok) {
        SetLastError(err);
        return FALSE;
    }
    if (written != rec.size()) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

BOOL YxSendLogText(DWORD dwType, const void* text, size_t cbText, DWORD timeoutMs, LPCWSTR pipeName)
{
    const char* p = static_cast<const char*>(text);
    if (p == nullptr && cbText != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    do {
        DWORD n = cbText > YX_LOG_MAX_TEXT ? YX_LOG_MAX_TEXT : static_cast<DWORD>(cbText);
        if (!YxSendLogRecord(dwType, p, n, timeoutMs, pipeName))
            return FALSE;
        p += n;
        cbText -= n;
    } while (cbText != 0);
    return TRUE;
}
