/*
 * Pins down the time-stamp line twice over: as text built from fixed clock values, and as the
 * bytes that leave the process. The text tests call the formatting functions directly. The pipe
 * test plays the console's end: it creates a named pipe, points the printer at it, runs the timer
 * procedure once, then reads and answers the record before checking its fields. The pipe name is
 * process-wide printer state, so the test puts it back to null.
 */
#include "TimeStamp.h"
#include "YxConsolePrint.h"

#include <gtest/gtest.h>
#include <string>

namespace {

tm At(int hour, int minute, int second)
{
    tm t = {};
    // Years count from 1900 and months from 0. The date only completes the struct, as the line
    // prints the time alone.
    t.tm_year = 126;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(TimeStampLine, FormatsLocalTime)
{
    struct { tm time; const char* expected; } cases[] = {
        { At(9, 3, 7),    "-----------Time Stamp[09:03:07]------------\n" },   // leading zeros
        { At(0, 0, 0),    "-----------Time Stamp[00:00:00]------------\n" },   // midnight is 00
        { At(14, 5, 9),   "-----------Time Stamp[14:05:09]------------\n" },
        { At(23, 59, 59), "-----------Time Stamp[23:59:59]------------\n" },
    };
    for (const auto& c : cases) {
        std::string line = FormatTimeStampLine(c.time);
        EXPECT_EQ(c.expected, line);
        // 22 characters up to the bracket, 8 of time and 14 after it, newline included.
        EXPECT_EQ(44u, line.size()) << line;
    }
}

TEST(TimeStampLine, WithoutTimeKeepsTheFrame)
{
    EXPECT_EQ("-----------Time Stamp[]------------\n", FormatTimeStampLineWithoutTime());
}

// The timer procedure's line reaches the console's pipe as one 8-bit record.
TEST(TimeStampTimerProc, SendsTheCurrentLineThroughTheConsolePrinter)
{
    wchar_t szPipe[96];
    swprintf(szPipe, 96, L"\\\\.\\pipe\\dolk-timestamp-test-%lu", GetCurrentProcessId());
    // Created before the printer runs, so that there is a pipe to open; overlapped, so that each
    // wait below can time out.
    HANDLE hPipe = CreateNamedPipeW(szPipe, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                    PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                    4096, 4096, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hPipe);
    yx_console_set_pipe_name(szPipe);

    __time64_t before = _time64(nullptr);
    TimeStampTimerProc(nullptr, WM_TIMER, 1, 0);
    __time64_t after = _time64(nullptr);

    // Bounded waits: a printer that never connects must fail the test, not hang it.
    OVERLAPPED ov = {};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD cb = 0;
    // A client that connected before this call makes it fail with ERROR_PIPE_CONNECTED, which
    // counts as success.
    bool bConnected = ConnectNamedPipe(hPipe, &ov) || GetLastError() == ERROR_PIPE_CONNECTED
                      || (GetLastError() == ERROR_IO_PENDING && WaitForSingleObject(ov.hEvent, 10000) == WAIT_OBJECT_0);
    char buffer[2048] = {};
    DWORD cbRead = 0;
    if (bConnected) {
        ResetEvent(ov.hEvent);
        if (ReadFile(hPipe, buffer, sizeof(buffer), &cbRead, &ov)
            || (GetLastError() == ERROR_IO_PENDING && WaitForSingleObject(ov.hEvent, 10000) == WAIT_OBJECT_0
                && GetOverlappedResult(hPipe, &ov, &cbRead, FALSE))) {
            ResetEvent(ov.hEvent);
            WriteFile(hPipe, "", 0, &cb, &ov);   // the empty reply the printer waits for
            WaitForSingleObject(ov.hEvent, 2000);
        }
    }
    // Cleanup precedes the assertions because a failing ASSERT returns from the test at once.
    CancelIoEx(hPipe, nullptr);
    DisconnectNamedPipe(hPipe);
    CloseHandle(hPipe);
    CloseHandle(ov.hEvent);
    yx_console_set_pipe_name(nullptr);
    ASSERT_TRUE(bConnected);

    // The text starts at byte 36, after the header; a read that timed out leaves cbRead 0 and
    // stops here.
    ASSERT_GE(cbRead, 36u);
    DWORD dwType = 0, cbText = 0;
    memcpy(&dwType, buffer + 4, 4);
    memcpy(&cbText, buffer + 32, 4);
    EXPECT_EQ(3u, dwType);
    ASSERT_EQ(44u, cbText);
    std::string text(buffer + 36, cbText);

    // The second may tick over during the call: either side of it is right.
    tm tmBefore = {}, tmAfter = {};
    _localtime64_s(&tmBefore, &before);
    _localtime64_s(&tmAfter, &after);
    EXPECT_TRUE(text == FormatTimeStampLine(tmBefore) || text == FormatTimeStampLine(tmAfter)) << text;
}

} // namespace
