// Runs with COM5 (DOLK's port) and COM6 (the device's end) on one pty pair (scripts/with-pty-pair).
#include "DolkProcess.h"
#include "CComConnectionView.h"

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

// The serial service's settings, moved aside while a test chooses a port from the view.
class SavedSerialSettings
{
public:
    SavedSerialSettings() { Move(KEY, SAVED); }
    ~SavedSerialSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, KEY); Move(SAVED, KEY); }
private:
    static constexpr LPCWSTR KEY = L"Software\\YX\\SerialMonitorService";
    static constexpr LPCWSTR SAVED = L"Software\\YX\\SerialMonitorService.e2e-saved";
    static void Move(LPCWSTR from, LPCWSTR to)
    {
        HKEY hFrom = nullptr, hTo = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, from, 0, KEY_READ, &hFrom) != ERROR_SUCCESS)
            return;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, to, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hTo, nullptr) == ERROR_SUCCESS)
        {
            RegCopyTreeW(hFrom, nullptr, hTo);
            RegCloseKey(hTo);
        }
        RegCloseKey(hFrom);
        RegDeleteTreeW(HKEY_CURRENT_USER, from);
    }
};

bool SelectComboPrefix(HWND hCombo, const std::wstring& prefix)
{
    int n = static_cast<int>(SendMessageW(hCombo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
    {
        wchar_t text[256] = L"";
        SendMessageW(hCombo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        if (std::wstring(text).rfind(prefix, 0) == 0)
            return SendMessageW(hCombo, CB_SETCURSEL, i, 0) == i;
    }
    return false;
}

BOOL CALLBACK FindConnectionView(HWND hWnd, LPARAM lp)
{
    HWND hConnect = GetDlgItem(hWnd, CComConnectionView::IDC_CONNECT);
    if (hConnect != nullptr && GetDlgItem(hWnd, CComConnectionView::IDC_PORT) != nullptr)
    {
        *reinterpret_cast<HWND*>(lp) = hWnd;
        return FALSE;
    }
    return TRUE;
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

TEST(DolkSerialEndToEnd, ConnectingFromTheConnectionViewMakesTypedKeysArrive)
{
    SavedSerialSettings saved;
    // No port from the environment: the view's choice is what counts.
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", nullptr);
    HANDLE hDevice = OpenDevice();
    ASSERT_NE(INVALID_HANDLE_VALUE, hDevice);

    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    HWND hView = nullptr;
    ASSERT_TRUE(WaitUntil([&] { EnumChildWindows(dolk.MainWindow(), FindConnectionView, reinterpret_cast<LPARAM>(&hView)); return hView != nullptr; }, 10000));
    EXPECT_TRUE(IsWindowVisible(hView)) << "Com_Connection is the view in front";

    HWND hPort = GetDlgItem(hView, CComConnectionView::IDC_PORT);
    ASSERT_TRUE(WaitUntil([&] { return SelectComboPrefix(hPort, L"COM5"); }, 5000)) << "COM5 is not offered";
    ASSERT_TRUE(SelectComboPrefix(GetDlgItem(hView, CComConnectionView::IDC_BAUD), L"9600"));
    SendMessageW(GetDlgItem(hView, CComConnectionView::IDC_CONNECT), BM_CLICK, 0, 0);
    HWND hState = GetDlgItem(hView, CComConnectionView::IDC_STATE);
    ASSERT_TRUE(WaitUntil([&] { return WindowText(hState).rfind(L"Connected to COM5", 0) == 0; }, 10000));

    for (wchar_t ch : std::wstring(L"ping\r"))
        PostMessageW(dolk.Console(), WM_CHAR, ch, 1);
    EXPECT_EQ("ping\r", ReadDevice(hDevice, 5, 5000));
    EXPECT_TRUE(dolk.Close());
    CloseHandle(hDevice);
}
