// Runs with COM5 (DOLK's port) and COM6 (the device's end) on one pty pair: with-serial.sh.
#include "DolkProcess.h"

#include <gtest/gtest.h>

namespace
{
HANDLE OpenDevice()
{
    HANDLE h = CreateFileW(L"\\\\.\\COM6", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return h;
    // Reads return about 5 ms after the last byte (see the Wine notes on timeouts).
    COMMTIMEOUTS to = { 5, 0, 2000, 0, 1000 };
    SetCommTimeouts(h, &to);
    return h;
}

std::string ReadDevice(HANDLE h, size_t want, DWORD dwTimeoutMs)
{
    std::string got;
    DWORD start = GetTickCount();
    while (got.size() < want && GetTickCount() - start < dwTimeoutMs)
    {
        char buf[256];
        DWORD n = 0;
        if (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n > 0)
            got.append(buf, n);
    }
    return got;
}
}

TEST(DolkSerialEndToEnd, KeysReachTheDeviceAndItsAnswerReachesConsoleAndLog)
{
    HANDLE hDevice = OpenDevice();
    ASSERT_NE(INVALID_HANDLE_VALUE, hDevice);

    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());

    // Keys typed into the console go to the device byte for byte, Ctrl+C and a wide
    // character cut to its low byte included.
    std::wstring keys = L"AT+X\r\x0003\x4E2D";
    std::string expected = "AT+X\r\x03\x2D";
    // The service may still be opening the port: retry the first key until it arrives.
    std::string got;
    for (int attempt = 0; attempt < 50 && got.empty(); ++attempt)
    {
        PostMessageW(dolk.Console(), WM_CHAR, keys[0], 1);
        got = ReadDevice(hDevice, 1, 200);
    }
    ASSERT_EQ("A", got);
    for (size_t i = 1; i < keys.size(); ++i)
        PostMessageW(dolk.Console(), WM_CHAR, keys[i], 1);
    EXPECT_EQ(expected.substr(1), ReadDevice(hDevice, expected.size() - 1, 5000));

    // What the device sends appears in the console and in the log.
    const char answer[] = "OK\r\nready\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(hDevice, answer, sizeof(answer) - 1, &written, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return dolk.ConsoleText().find(L"OK\r\nready\r\n") != std::wstring::npos; }, 10000))
        << "console: " << std::string(dolk.ConsoleText().begin(), dolk.ConsoleText().end());
    EXPECT_TRUE(dolk.Close());
    EXPECT_NE(std::string::npos, dolk.ReadLog().find("OK\r\nready\r\n"));
    CloseHandle(hDevice);
}
