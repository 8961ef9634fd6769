/* dolkctl.h: the control channel of a running DOLK, the named pipe "\\.\pipe\DOLK Control",
 * through which scripts send to the device, wait for its answers and follow the stream.
 * One header for C and C++, nothing beyond Win32 (kernel32); docs/scripting.md describes
 * every request and answer.
 *
 *   dolk_ctl_open(timeout)     connects to the pipe, waiting while DOLK starts or is busy
 *   dolk_ctl_read_line(...)    reads one answer line, waiting no longer than asked
 *
 * The exchange is a line protocol in UTF-8. A request is one line ending in LF: words
 * separated by one blank each, the first a command. Every byte below 0x21, 0x7F and '%'
 * inside a word is written as %XX (two hex digits); any other byte may be. Each request
 * gets one answer line:
 *   OK [words]            done; FOLLOW then streams entry lines until END
 *   MATCH text            WAIT: the expected text was seen
 *   ERR code text         refused or failed; code as the DOLK_CTL_E* below, text in words
 * Requests on one connection are served in order, one at a time; several connections are
 * served at once. */
#ifndef DOLKCTL_H
#define DOLKCTL_H

#include <windows.h>

#define DOLK_CTL_PIPE_NAME L"\\\\.\\pipe\\DOLK Control"
#define DOLK_CTL_PROTOCOL 1

/* The longest request line DOLK takes, LF included. A longer one is read to its end and
 * answered with ERR 7. */
#define DOLK_CTL_MAX_LINE 65536
/* How long a request may take to arrive once its first byte has, and how long a connection
 * may sit idle between requests, before DOLK drops it. */
#define DOLK_CTL_LINE_TIMEOUT_MS 5000
#define DOLK_CTL_IDLE_TIMEOUT_MS 60000

/* The codes of ERR answers; dolk-ctl exits with the same numbers. */
#define DOLK_CTL_ETIMEOUT     1   /* the expectation was not met in time */
#define DOLK_CTL_EUSAGE       2   /* a bad request or value */
#define DOLK_CTL_ENODEVICE    4   /* no port is open */
#define DOLK_CTL_EREFUSED     5   /* the port refused it (a line, a break, a setting) */
#define DOLK_CTL_EBUSY        6   /* too many clients or followers at once */
#define DOLK_CTL_ETOOLONG     7   /* the request line is longer than DOLK_CTL_MAX_LINE */

#if defined(__cplusplus)
#define DOLKCTL_API static inline
#else
#define DOLKCTL_API static __inline
#endif

/* Opens the pipe for reading and writing, waiting up to dwTimeoutMs while DOLK starts or
 * serves other clients. INVALID_HANDLE_VALUE on failure, GetLastError() then says why:
 * ERROR_FILE_NOT_FOUND (no DOLK running), ERROR_PIPE_BUSY (DOLK stayed busy), or what the
 * open reported. */
DOLKCTL_API HANDLE dolk_ctl_open(DWORD dwTimeoutMs)
{
    DWORD dwStart = GetTickCount();
    for (;;)
    {
        DWORD dwElapsed, dwError;
        HANDLE h = CreateFileW(DOLK_CTL_PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                               SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, NULL);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        dwError = GetLastError();
        dwElapsed = GetTickCount() - dwStart;
        if ((dwError != ERROR_FILE_NOT_FOUND && dwError != ERROR_PIPE_BUSY) || dwElapsed >= dwTimeoutMs)
        {
            SetLastError(dwError);
            return INVALID_HANDLE_VALUE;
        }
        /* With no instance at all WaitNamedPipe returns at once: sleep instead. */
        if (dwError == ERROR_PIPE_BUSY)
            WaitNamedPipeW(DOLK_CTL_PIPE_NAME, dwTimeoutMs - dwElapsed < 250 ? dwTimeoutMs - dwElapsed : 250);
        else
            Sleep(20);
    }
}

/* Reads one line of DOLK's answers into buf (cbBuf bytes, at least 2): its bytes with the LF,
 * then a NUL. It reads no byte past the LF, so what DOLK sends next stays in the pipe, and it
 * waits by polling, so a DOLK that stops answering cannot hold the caller past dwTimeoutMs.
 * Returns the line's length. A line longer than cbBuf - 1 bytes comes in parts of that many
 * (no LF at the end). 0 when no whole line came in time (GetLastError() ERROR_TIMEOUT) or the
 * pipe failed (its error); what came meanwhile is in buf all the same. */
DOLKCTL_API DWORD dolk_ctl_read_line(HANDLE h, char* buf, DWORD cbBuf, DWORD dwTimeoutMs)
{
    DWORD dwStart = GetTickCount(), n = 0;
    if (buf == NULL || cbBuf < 2)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buf[0] = '\0';
    for (;;)
    {
        DWORD dwPeeked = 0, dwWant = 0, dwRead = 0;
        /* The waiting bytes are looked at first, and only those up to the LF taken. */
        if (!PeekNamedPipe(h, buf + n, cbBuf - 1 - n, &dwPeeked, NULL, NULL))
        {
            buf[n] = '\0';
            return 0;
        }
        if (dwPeeked == 0)
        {
            if (GetTickCount() - dwStart >= dwTimeoutMs)
            {
                buf[n] = '\0';
                SetLastError(ERROR_TIMEOUT);
                return 0;
            }
            Sleep(5);
            continue;
        }
        while (dwWant < dwPeeked && buf[n + dwWant] != '\n')
            ++dwWant;
        if (dwWant < dwPeeked)
            ++dwWant; /* the LF */
        if (!ReadFile(h, buf + n, dwWant, &dwRead, NULL) || dwRead == 0)
        {
            buf[n] = '\0';
            return 0;
        }
        n += dwRead;
        buf[n] = '\0';
        if (buf[n - 1] == '\n' || n == cbBuf - 1)
            return n;
    }
}

#endif
