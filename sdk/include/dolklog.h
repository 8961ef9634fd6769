/* dolklog.h: the log record's format and its exchange with DOLK, and the calls that send
 * records to a running DOLK over its named pipe (DOLK_LOG_PIPE_NAME). One header for C and
 * C++, nothing beyond Win32 (kernel32); every function is static inline, so include it where
 * you need it. DOLK's own server and clients use these definitions too.
 *
 *   dolk_log(type, text)        UTF-8 text as UTF-16 records (type 2), or 8-bit text as it is
 *   dolk_logw(text)             UTF-16 text (type 2)
 *   dolk_log_sendw(...)         UTF-16 text of any length, line feeds as CR LF
 *   dolk_logf(type, fmt, ...)   printf-style, then as dolk_log
 *   dolk_log_send(...)          any bytes, as they are, in as many records as they need
 *   dolk_log_record(...)        exactly one record
 *   dolk_log_record_ex(...)     exactly one record, with separate waits for an instance and
 *                               for DOLK to take the record
 *   dolk_log_message(...)       one message of any bytes, header included (for tests)
 *   dolk_log_put_header(...)    the 36 header bytes of a record
 *   dolk_log_error_text(err)    a short English text for a result
 *
 * Each call blocks until its records are written or its time-out has passed, and returns
 * ERROR_SUCCESS (0) or a Win32 error code. Each outcome of the exchange has one answer:
 *   ERROR_SUCCESS           DOLK took the record: it replied, or closed the pipe after the
 *                           whole record was written
 *   ERROR_FILE_NOT_FOUND    no DOLK was running for the whole wait for an instance
 *   ERROR_PIPE_BUSY         DOLK stayed busy with other clients for the whole wait
 *   ERROR_TIMEOUT           DOLK took the connection but did not read the record in time
 *   ERROR_BUFFER_OVERFLOW   more than DOLK_LOG_MAX_TEXT bytes of text in one record; nothing
 *                           is sent
 *   ERROR_NO_UNICODE_TRANSLATION   dolk_log type 2: the text is not valid UTF-8
 *   ERROR_INVALID_PARAMETER  text NULL with a byte count, or an odd count of UTF-16 bytes
 *   anything else           what the pipe reported
 *
 * The exchange: DOLK serves one record per connection. A sender opens the pipe (while DOLK
 * serves other clients the open fails with ERROR_PIPE_BUSY, and WaitNamedPipe waits for
 * the next turn; when DOLK is not running at all the open fails at once with
 * ERROR_FILE_NOT_FOUND, so the sender sleeps and tries again), writes the record with one
 * write, and reads DOLK's reply, an empty message. DOLK disconnects right after writing the
 * reply and may so discard it before it is read: a pipe that closes after the whole record
 * was written counts as success, because DOLK disconnects only after reading the record.
 * The sender closes only after the reply or the disconnect: a record written and closed
 * before DOLK read it may be discarded.
 *
 * Records: a 36-byte header (the type at offset 4, the text's byte count at offset 32, the
 * rest zero) and at most 2011 bytes of text; DOLK takes messages of 36 to 2047 bytes. A zero
 * byte (type 3) or zero character (type 2) ends the text at the receiver, so the splitting
 * calls leave zeros out and start a new record there. */

/* The format: plain definitions, needing no header. A reader that only takes records (the
 * server) defines DOLKLOG_FORMAT_ONLY before including this header and gets nothing else. */
#ifndef DOLKLOG_FORMAT_H
#define DOLKLOG_FORMAT_H

/* The pipe's name without its "\\.\pipe\" prefix, the full name, and the full name as
 * 8-bit text for messages. */
#define DOLK_LOG_PIPE_BASE_NAME L"Default Log Window"
#define DOLK_LOG_PIPE_NAME L"\\\\.\\pipe\\" DOLK_LOG_PIPE_BASE_NAME
#define DOLK_LOG_PIPE_NAME_TEXT "\\\\.\\pipe\\Default Log Window"

#define DOLK_LOG_TYPE_OFFSET 4          /* DWORD, little-endian */
#define DOLK_LOG_TEXT_BYTES_OFFSET 32   /* DWORD, little-endian: the text's byte count */
#define DOLK_LOG_HEADER_SIZE 36
#define DOLK_LOG_MAX_MESSAGE 2047       /* the receiver takes messages of 36 to 2047 bytes */
#define DOLK_LOG_MAX_TEXT (DOLK_LOG_MAX_MESSAGE - DOLK_LOG_HEADER_SIZE)   /* 2011 */
#define DOLK_LOG_READ_SIZE 2048         /* the receiver's read: 2048 bytes means too long */
#define DOLK_LOG_TIMEOUT_MS 5000        /* the pipe's own default wait */

#define DOLK_LOG_TEXTW 2                /* UTF-16 little-endian, shown and logged */
#define DOLK_LOG_TEXTA 3                /* 8-bit text in the ANSI code page, shown and logged */
#define DOLK_LOG_EMPTY 4                /* logged only */

#endif /* DOLKLOG_FORMAT_H */

#if !defined(DOLKLOG_H) && !defined(DOLKLOG_FORMAT_ONLY)
#define DOLKLOG_H

#include <windows.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Visual C++ before 2015 has no vsnprintf, only _vsnprintf (-1 when the text does not fit,
 * which dolk_logf handles). */
#if defined(_MSC_VER) && _MSC_VER < 1900 && !defined(vsnprintf)
#define vsnprintf _vsnprintf
#endif

#if defined(__cplusplus)
#define DOLKLOG_API static inline
#else
#define DOLKLOG_API static __inline
#endif

/* --- internals ------------------------------------------------------------------------ */

/* Waits for a pending operation on h for at most ms; on a time-out the operation is
 * cancelled and its completion waited for, so ov may go out of scope afterwards. */
DOLKLOG_API DWORD dolklog_wait_io_(HANDLE h, OVERLAPPED* ov, DWORD ms, DWORD* pcb)
{
    DWORD err = ERROR_SUCCESS;
    *pcb = 0;
    if (WaitForSingleObject(ov->hEvent, ms) != WAIT_OBJECT_0)
    {
        /* CancelIo, not CancelIoEx: the I/O was issued by this thread, and CancelIo
         * exists on every Windows version. */
        CancelIo(h);
        GetOverlappedResult(h, ov, pcb, TRUE);
        return ERROR_TIMEOUT;
    }
    if (!GetOverlappedResult(h, ov, pcb, FALSE))
        err = GetLastError();
    return err;
}

DOLKLOG_API DWORD dolklog_elapsed_(DWORD start)
{
    return GetTickCount() - start;
}

DOLKLOG_API HANDLE dolklog_open_(LPCWSTR pipe, DWORD timeoutMs, DWORD start, DWORD* perr)
{
    for (;;)
    {
        DWORD err, elapsed, left;
        HANDLE h = CreateFileW(pipe, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, NULL);
        if (h != INVALID_HANDLE_VALUE)
        {
            /* The reply is read as one message; the default read mode of a client end is
             * byte mode. */
            DWORD mode = PIPE_READMODE_MESSAGE;
            SetNamedPipeHandleState(h, &mode, NULL, NULL);
            return h;
        }
        err = GetLastError();
        if (err != ERROR_PIPE_BUSY && err != ERROR_FILE_NOT_FOUND)
        {
            *perr = err;
            return INVALID_HANDLE_VALUE;
        }
        elapsed = dolklog_elapsed_(start);
        if (elapsed >= timeoutMs)
        {
            *perr = err;
            return INVALID_HANDLE_VALUE;
        }
        left = timeoutMs - elapsed;
        if (err == ERROR_PIPE_BUSY)
        {
            /* Returns when the server listens again, or at once when the pipe has gone. */
            if (!WaitNamedPipeW(pipe, left) && GetLastError() != ERROR_SEM_TIMEOUT)
                Sleep(left < 10 ? left : 10);
        }
        else
        {
            /* No instance at all: WaitNamedPipe would return at once, so sleep instead. */
            Sleep(left < 10 ? left : 10);
        }
    }
}

/* --- one record ------------------------------------------------------------------------ */

/* Writes the 36 header bytes of a record of cbText bytes of text into header. */
DOLKLOG_API void dolk_log_put_header(BYTE* header, DWORD type, DWORD cbText)
{
    DWORD i;
    memset(header, 0, DOLK_LOG_HEADER_SIZE);
    for (i = 0; i < 4; ++i)
    {
        header[DOLK_LOG_TYPE_OFFSET + i] = (BYTE)(type >> (8 * i));
        header[DOLK_LOG_TEXT_BYTES_OFFSET + i] = (BYTE)(cbText >> (8 * i));
    }
}

/* Sends cbMsg bytes as one message over one connection, as they are: a test may send what
 * DOLK refuses. pipe may be NULL for DOLK's pipe. openMs bounds the wait for an instance
 * while the pipe is busy or absent (0: one attempt); once connected, the write and DOLK's
 * reply get takeMs together. */
DOLKLOG_API DWORD dolk_log_message(LPCWSTR pipe, const void* msg, DWORD cbMsg, DWORD openMs, DWORD takeMs)
{
    OVERLAPPED ov;
    HANDLE h;
    DWORD err = ERROR_SUCCESS, cb = 0, elapsed, taken;
    BYTE reply[16];

    if (msg == NULL && cbMsg != 0)
        return ERROR_INVALID_PARAMETER;
    h = dolklog_open_(pipe ? pipe : DOLK_LOG_PIPE_NAME, openMs, GetTickCount(), &err);
    if (h == INVALID_HANDLE_VALUE)
        return err;
    taken = GetTickCount();
    memset(&ov, 0, sizeof(ov));
    ov.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (ov.hEvent == NULL)
    {
        err = GetLastError();
        CloseHandle(h);
        return err;
    }

    /* One write is one message: the server takes exactly one per connection. A server
     * that took the connection and never reads must not hold us past the time-out. */
    if (!WriteFile(h, msg, cbMsg, NULL, &ov) && (err = GetLastError()) != ERROR_IO_PENDING)
        goto done;
    err = dolklog_wait_io_(h, &ov, takeMs, &cb);
    if (err != ERROR_SUCCESS)
        goto done;
    if (cb != cbMsg)
    {
        err = ERROR_WRITE_FAULT;
        goto done;
    }

    /* The reply comes after DOLK has read the record; until then a close could lose it
     * where the pipe buffers writes. */
    ResetEvent(ov.hEvent);
    elapsed = dolklog_elapsed_(taken);
    if (!ReadFile(h, reply, sizeof(reply), NULL, &ov) && (err = GetLastError()) != ERROR_IO_PENDING)
    {
        if (err == ERROR_PIPE_NOT_CONNECTED || err == ERROR_BROKEN_PIPE || err == ERROR_NO_DATA ||
            err == ERROR_MORE_DATA)
            err = ERROR_SUCCESS;
        goto done;
    }
    err = dolklog_wait_io_(h, &ov, elapsed < takeMs ? takeMs - elapsed : 0, &cb);
    if (err == ERROR_PIPE_NOT_CONNECTED || err == ERROR_BROKEN_PIPE || err == ERROR_NO_DATA ||
        err == ERROR_MORE_DATA)
        err = ERROR_SUCCESS;

done:
    CloseHandle(ov.hEvent);
    CloseHandle(h);
    return err;
}

/* Sends exactly one record: the type, then cbText bytes of text as they are. pipe may be
 * NULL for DOLK's pipe. openMs and takeMs as in dolk_log_message. cbText above
 * DOLK_LOG_MAX_TEXT gives ERROR_BUFFER_OVERFLOW and sends nothing. */
DOLKLOG_API DWORD dolk_log_record_ex(LPCWSTR pipe, DWORD type, const void* text, DWORD cbText, DWORD openMs,
                                     DWORD takeMs)
{
    BYTE msg[DOLK_LOG_HEADER_SIZE + DOLK_LOG_MAX_TEXT];
    if (cbText > DOLK_LOG_MAX_TEXT)
        return ERROR_BUFFER_OVERFLOW;
    if (text == NULL && cbText != 0)
        return ERROR_INVALID_PARAMETER;
    dolk_log_put_header(msg, type, cbText);
    if (cbText != 0)
        memcpy(msg + DOLK_LOG_HEADER_SIZE, text, cbText);
    return dolk_log_message(pipe, msg, DOLK_LOG_HEADER_SIZE + cbText, openMs, takeMs);
}

/* As dolk_log_record_ex, with timeoutMs for both waits. */
DOLKLOG_API DWORD dolk_log_record(LPCWSTR pipe, DWORD type, const void* text, DWORD cbText, DWORD timeoutMs)
{
    return dolk_log_record_ex(pipe, type, text, cbText, timeoutMs, timeoutMs);
}

/* --- any length ------------------------------------------------------------------------ */

/* Length of the next piece of at most max units starting at p (n units left): UTF-16 is
 * never cut between the halves of a surrogate pair, and 8-bit text never after a lead
 * byte of the ANSI code page. */
DOLKLOG_API size_t dolklog_piece_(DWORD type, const BYTE* p, size_t n, size_t max)
{
    size_t k = 0;
    if (type == DOLK_LOG_TEXTW)
    {
        const WCHAR* w = (const WCHAR*)p;
        if (n <= max)
            return n;
        k = max;
        if (w[k - 1] >= 0xD800 && w[k - 1] <= 0xDBFF && w[k] >= 0xDC00 && w[k] <= 0xDFFF)
            --k;
        return k;
    }
    if (n <= max)
        return n;
    while (k < max)
    {
        size_t step = IsDBCSLeadByte(p[k]) && k + 1 < n ? 2 : 1;
        if (k + step > max)
            break;
        k += step;
    }
    return k ? k : 1;
}

/* Sends cbText bytes of text in as many records of the given type as they need, in order;
 * for type 2 the text is UTF-16 (cbText even). Zeros are left out and end a record, since
 * the receiver would end the text there. Stops at the first record that fails. */
DOLKLOG_API DWORD dolk_log_send(LPCWSTR pipe, DWORD type, const void* text, size_t cbText, DWORD timeoutMs)
{
    const size_t unit = type == DOLK_LOG_TEXTW ? 2 : 1;
    const size_t maxUnits = DOLK_LOG_MAX_TEXT / unit;
    const BYTE* p = (const BYTE*)text;
    size_t n = cbText / unit;
    DWORD err = ERROR_SUCCESS;

    if (text == NULL && cbText != 0)
        return ERROR_INVALID_PARAMETER;
    if (cbText % unit != 0)
        return ERROR_INVALID_PARAMETER;
    while (n != 0)
    {
        size_t run = 0, k;
        while (run < n && !(p[run * unit] == 0 && (unit == 1 || p[run * unit + 1] == 0)))
            ++run;
        while (run != 0)
        {
            k = dolklog_piece_(type, p, run, maxUnits);
            err = dolk_log_record(pipe, type, p, (DWORD)(k * unit), timeoutMs);
            if (err != ERROR_SUCCESS)
                return err;
            p += k * unit;
            n -= k;
            run -= k;
        }
        while (n != 0 && p[0] == 0 && (unit == 1 || p[1] == 0))
        {
            p += unit;
            --n;
        }
    }
    return err;
}

/* --- text ------------------------------------------------------------------------------ */

/* UTF-16 text of cch characters in records of type 2. DOLK's console inserts UTF-16 text
 * unchanged, so a line feed is sent as a carriage return and a line feed (one that already
 * follows a carriage return is left as it is); the daily log drops the carriage return. */
DOLKLOG_API DWORD dolk_log_sendw(LPCWSTR pipe, const WCHAR* text, size_t cch, DWORD timeoutMs)
{
    size_t i, n = 0, lf = 0;
    WCHAR* out;
    DWORD err;
    if (text == NULL && cch != 0)
        return ERROR_INVALID_PARAMETER;
    for (i = 0; i < cch; ++i)
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            ++lf;
    if (lf == 0)
        return dolk_log_send(pipe, DOLK_LOG_TEXTW, text, cch * sizeof(WCHAR), timeoutMs);
    out = (WCHAR*)malloc((cch + lf) * sizeof(WCHAR));
    if (out == NULL)
        return ERROR_NOT_ENOUGH_MEMORY;
    for (i = 0; i < cch; ++i)
    {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            out[n++] = L'\r';
        out[n++] = text[i];
    }
    err = dolk_log_send(pipe, DOLK_LOG_TEXTW, out, n * sizeof(WCHAR), timeoutMs);
    free(out);
    return err;
}

/* UTF-16 text, ended by its zero, as dolk_log_sendw. */
DOLKLOG_API DWORD dolk_logw(const WCHAR* text)
{
    return dolk_log_sendw(NULL, text, text ? wcslen(text) : 0, DOLK_LOG_TIMEOUT_MS);
}

/* For type 2, UTF-8 text converted to UTF-16, so every character survives, and sent as
 * dolk_log_sendw; for any other type, the bytes as they are (type 3: the ANSI code page,
 * where DOLK itself turns a line feed into a line break). Add "\n" to end a line. */
DOLKLOG_API DWORD dolk_log(DWORD type, const char* text)
{
    int cch;
    WCHAR* wide;
    DWORD err;
    size_t cb = text ? strlen(text) : 0;
    if (type != DOLK_LOG_TEXTW)
        return dolk_log_send(NULL, type, text, cb, DOLK_LOG_TIMEOUT_MS);
    if (cb == 0)
        return ERROR_SUCCESS;
    if (cb > 0x7FFFFFFF)
        return ERROR_INVALID_PARAMETER;
    cch = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, (int)cb, NULL, 0);
    if (cch <= 0)
        return GetLastError();
    wide = (WCHAR*)malloc((size_t)cch * sizeof(WCHAR));
    if (wide == NULL)
        return ERROR_NOT_ENOUGH_MEMORY;
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, (int)cb, wide, cch);
    err = dolk_log_sendw(NULL, wide, (size_t)cch, DOLK_LOG_TIMEOUT_MS);
    free(wide);
    return err;
}

/* printf-style; the result goes on as in dolk_log. */
DOLKLOG_API DWORD dolk_logf(DWORD type, const char* format, ...)
{
    char small[512];
    char* buf = small;
    size_t size = sizeof(small);
    DWORD err;
    for (;;)
    {
        va_list args;
        int n;
        va_start(args, format);
        n = vsnprintf(buf, size, format, args);
        va_end(args);
        /* C99 gives the length needed; older run times give -1 when it does not fit. */
        if (n >= 0 && (size_t)n < size)
            break;
        if (buf != small)
            free(buf);
        size = n >= 0 ? (size_t)n + 1 : size * 2;
        if (size > 0x10000000 || (buf = (char*)malloc(size)) == NULL)
            return ERROR_NOT_ENOUGH_MEMORY;
    }
    err = dolk_log(type, buf);
    if (buf != small)
        free(buf);
    return err;
}

/* A short English text for a result of the calls above. */
DOLKLOG_API const char* dolk_log_error_text(DWORD err)
{
    switch (err)
    {
    case ERROR_SUCCESS: return "written";
    case ERROR_FILE_NOT_FOUND: return "no DOLK is running (the log pipe does not exist)";
    case ERROR_PIPE_BUSY: return "DOLK stayed busy past the time-out";
    case ERROR_TIMEOUT: return "DOLK did not read the record within the time-out";
    case ERROR_BUFFER_OVERFLOW: return "record too long (at most 2011 bytes of text)";
    case ERROR_NO_UNICODE_TRANSLATION: return "the text is not valid UTF-8";
    case ERROR_INVALID_PARAMETER: return "invalid argument";
    case ERROR_ACCESS_DENIED: return "access to the log pipe denied";
    default: return "the log pipe failed";
    }
}

#endif /* DOLKLOG_H, the calls */
