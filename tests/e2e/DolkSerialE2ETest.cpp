// Runs with COM5 (DOLK's port) and COM6 (the device's end) on one pty pair (scripts/with-pty-pair).
#include "DolkProcess.h"
#include "CComConnectionView.h"
#include "CSendView.h"
#include "CSerialMonitorSerivce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
// COM6, the device's end. Reads return about 5 ms after the last byte (see the Wine notes on
// timeouts).
HANDLE OpenDevice() { return dolktest::OpenComPort(L"COM6", { 5, 0, 2000, 0, 1000 }); }

// A settings key moved aside while a test changes it, and put back afterwards.
using SavedKey = dolktest::CSavedRegistryKey;

// The serial service's settings, moved aside while a test chooses a port from the view.
class SavedSerialSettings : public SavedKey
{
public:
    SavedSerialSettings() : SavedKey(L"Software\\YX\\SerialMonitorService", L"Software\\YX\\SerialMonitorService.e2e-saved") {}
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

using dolktest::ReadDevice;

// The Com_Connection view once DOLK has made it; NULL after 10 s.
HWND WaitForConnectionView(const DolkProcess& dolk)
{
    HWND hView = nullptr;
    WaitUntil([&] {
        hView = FindViewByItems(dolk.MainWindow(), CComConnectionView::IDC_CONNECT, CComConnectionView::IDC_PORT);
        return hView != nullptr;
    }, 10000);
    return hView;
}

// Starts DOLK with no port from the environment, so that the view's choice is what counts,
// and gives its Com_Connection view with COM5 chosen; NULL, the failure said, otherwise.
HWND StartWithCom5Chosen(DolkProcess& dolk)
{
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", nullptr);
    if (!dolk.Start())
    {
        ADD_FAILURE() << "dolk.exe did not start";
        return nullptr;
    }
    HWND hView = WaitForConnectionView(dolk);
    if (hView == nullptr)
    {
        ADD_FAILURE() << "no Com_Connection view";
        return nullptr;
    }
    HWND hPort = GetDlgItem(hView, CComConnectionView::IDC_PORT);
    if (!WaitUntil([&] { return SelectComboPrefix(hPort, L"COM5"); }, 5000))
    {
        ADD_FAILURE() << "COM5 is not offered";
        return nullptr;
    }
    return hView;
}

// Types key into the console until the device gets it, since the service may still be opening
// the port; what the device got, empty if nothing came in 50 tries.
std::string TypeUntilTheDeviceGetsIt(const DolkProcess& dolk, HANDLE hDevice, wchar_t key)
{
    std::string got;
    for (int attempt = 0; attempt < 50 && got.empty(); ++attempt)
    {
        PostMessageW(dolk.Console(), WM_CHAR, key, 1);
        got = ReadDevice(hDevice, 1, 200);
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
    std::string got = TypeUntilTheDeviceGetsIt(dolk, hDevice, keys[0]);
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
    HANDLE hDevice = OpenDevice();
    ASSERT_NE(INVALID_HANDLE_VALUE, hDevice);

    DolkProcess dolk;
    HWND hView = StartWithCom5Chosen(dolk);
    ASSERT_NE(nullptr, hView);
    EXPECT_TRUE(IsWindowVisible(hView)) << "Com_Connection is the view in front";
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

// A device that floods: every byte reaches the log in order, and another client's records
// get through meanwhile.
TEST(DolkSerialEndToEnd, AFloodFromTheDeviceReachesTheLogWholeWhileOthersGetThrough)
{
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", L"COM5");
    HANDLE hDevice = OpenDevice();
    ASSERT_NE(INVALID_HANDLE_VALUE, hDevice);
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    // The port is open once a typed key arrives.
    ASSERT_EQ("?", TypeUntilTheDeviceGetsIt(dolk, hDevice, L'?'));

    std::string flood;
    for (size_t i = 0; flood.size() < 300000; ++i)
        flood += "line " + std::to_string(i) + " of the flood, some padding to make it longer\n";
    const DWORD tFlood = GetTickCount();
    std::thread device([&] {
        DWORD n = 0;
        for (size_t done = 0; done < flood.size(); done += n)
            if (!WriteFile(hDevice, flood.data() + done, static_cast<DWORD>(flood.size() - done), &n, nullptr))
                break;
    });
    DWORD worst = 0;
    int failed = 0;
    for (int i = 0; i < 20; ++i)
    {
        const std::string text = "~client " + std::to_string(i) + "\n";
        const DWORD t0 = GetTickCount();
        if (!SendLogRecord(3, static_cast<DWORD>(text.size()), text))
            ++failed;
        worst = std::max(worst, GetTickCount() - t0);
        Sleep(10);
    }
    device.join();

    // The log's line rule: a carriage return before every line feed.
    std::string want;
    for (char c : flood)
    {
        if (c == '\n')
            want += '\r';
        want += c;
    }
    // The flood's last line in the console means all of it arrived (the other clients' lines
    // may come after it). The log is read once DOLK has ended: a reader polling it would be a
    // viewer holding it open.
    const size_t lastLine = flood.rfind("line ", flood.size() - 2);
    std::wstring last(flood.begin() + lastLine, flood.end() - 1);
    last += L"\r\n";
    EXPECT_TRUE(WaitUntil([&] {
        const std::wstring text = dolk.ConsoleText();
        return text.find(last) != std::wstring::npos;
    }, 60000));
    const DWORD tAll = GetTickCount() - tFlood;
    EXPECT_TRUE(dolk.Close());
    std::string log = dolk.ReadLog();
    EXPECT_EQ(0, failed);
    printf("%zu device bytes in the console after %lu ms; another client's worst wait meanwhile: %lu ms\n",
           flood.size(), tAll, worst);
    for (int i = 0; i < 20; ++i)
    {
        const std::string line = "~client " + std::to_string(i) + "\r\n";
        const size_t at = log.find(line);
        EXPECT_NE(std::string::npos, at) << line;
        if (at != std::string::npos)
            log.erase(at, line.size());
    }
    size_t start = log.find(want.substr(0, 40)), i = 0;
    while (start != std::string::npos && start + i < log.size() && i < want.size() && log[start + i] == want[i])
        ++i;
    EXPECT_EQ(want.size(), i) << "the device's bytes, whole and in order; first difference at " << i << ": want \""
        << want.substr(i, 60) << "\", got \"" << (start == std::string::npos ? std::string("(start not found)") : log.substr(start + i, 60)) << "\"";
    EXPECT_EQ(std::string::npos, log.find("[DOLK]")) << "nothing was dropped";
    CloseHandle(hDevice);
}

// In the real dolk.exe: a typed baud rate, DTR and Break from Com_Connection reach the port
// or say why not; the Send view's line end, hex input, and a history that outlives the run.
TEST(DolkSerialEndToEnd, LineControlAndTheSendView)
{
    SavedSerialSettings saved;
    SavedKey savedSend(CSendView::HISTORY_KEY, L"Software\\YX\\Send.e2e-saved");
    HANDLE hDevice = OpenDevice();
    ASSERT_NE(INVALID_HANDLE_VALUE, hDevice);
    {
        DolkProcess dolk;
        HWND hView = StartWithCom5Chosen(dolk);
        ASSERT_NE(nullptr, hView);
        HWND hState = GetDlgItem(hView, CComConnectionView::IDC_STATE);
        HWND hLines = GetDlgItem(hView, CComConnectionView::IDC_LINES_STATUS);
        SendMessageW(GetDlgItem(hView, CComConnectionView::IDC_BAUD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"12345"));
        SendMessageW(GetDlgItem(hView, CComConnectionView::IDC_CONNECT), BM_CLICK, 0, 0);
        EXPECT_TRUE(WaitUntil([&] { return WindowText(hState) == L"Error: COM5 does not accept 12345 baud (it would run at 38400)"; }, 10000))
            << std::string(WindowText(hState).begin(), WindowText(hState).end());
        SendMessageW(GetDlgItem(hView, CComConnectionView::IDC_BAUD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"4000000"));
        SendMessageW(GetDlgItem(hView, CComConnectionView::IDC_CONNECT), BM_CLICK, 0, 0);
        EXPECT_TRUE(WaitUntil([&] { return WindowText(hState) == L"Connected to COM5 at 4000000 baud, 8N1"; }, 10000))
            << std::string(WindowText(hState).begin(), WindowText(hState).end());

        SendMessageW(GetDlgItem(hView, CComConnectionView::IDC_RTS), BM_CLICK, 0, 0);
        EXPECT_EQ(L"RTS not cleared: this port has no modem lines (error 50); the choice is kept for the next connect",
                  WindowText(hLines));
        SendMessageW(GetDlgItem(hView, CComConnectionView::IDC_BREAK), BM_CLICK, 0, 0);
        EXPECT_TRUE(WaitUntil([&] { return WindowText(hLines) == L"Break of 250 ms sent"; }, 5000));
        EXPECT_EQ(L"CTS ?", WindowText(GetDlgItem(hView, CComConnectionView::IDC_CTS)));

        HWND hSend = FindViewByItems(dolk.MainWindow(), CSendView::IDC_HEX, CSendView::IDC_SEND_TEXT);
        ASSERT_NE(nullptr, hSend);
        HWND hText = GetDlgItem(hSend, CSendView::IDC_TEXT);
        SendMessageW(hText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"AT+RESET"));
        SendMessageW(GetDlgItem(hSend, CSendView::IDC_SEND_TEXT), BM_CLICK, 0, 0);
        EXPECT_EQ("AT+RESET\r\n", ReadDevice(hDevice, 10, 5000));
        SendMessageW(GetDlgItem(hSend, CSendView::IDC_HEX), BM_CLICK, 0, 0);
        SendMessageW(hText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"48 69 0a"));
        ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(GetDlgItem(hSend, CSendView::IDC_SEND_TEXT)) != FALSE; }, 5000));
        SendMessageW(GetDlgItem(hSend, CSendView::IDC_SEND_TEXT), BM_CLICK, 0, 0);
        EXPECT_EQ("Hi\n", ReadDevice(hDevice, 3, 5000));
        EXPECT_TRUE(dolk.Close());
    }
    {
        // The next run remembers what was sent.
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        HWND hSend = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            hSend = FindViewByItems(dolk.MainWindow(), CSendView::IDC_HEX, CSendView::IDC_SEND_TEXT);
            return hSend != nullptr;
        }, 10000));
        HWND hText = GetDlgItem(hSend, CSendView::IDC_TEXT);
        SendMessageW(hText, WM_KEYDOWN, VK_UP, 0);
        EXPECT_EQ(L"48 69 0a", WindowText(hText));
        SendMessageW(hText, WM_KEYDOWN, VK_UP, 0);
        EXPECT_EQ(L"AT+RESET", WindowText(hText));
        EXPECT_TRUE(dolk.Close());
    }
    CloseHandle(hDevice);
}

namespace
{
// Every byte value but zero, CR LF and lone CRs among them, in lines of about 80 bytes, and
// zeros the service leaves out; the last line says the flood is over.
std::string DeviceFlood(size_t cbAbout)
{
    std::string flood;
    for (unsigned i = 0; flood.size() < cbAbout; ++i)
    {
        std::string line = "dev " + std::to_string(i) + ":";
        for (unsigned k = 0; line.size() < 78; ++k)
            line += static_cast<char>(1 + (i * 7 + k * 13) % 255);
        line += i % 5 == 0 ? "\r\n" : "\n";
        if (i % 11 == 0)
            line.insert(10, 1, '\0');
        flood += line;
    }
    return flood + "flood-end-marker\n";
}

// The log's bytes for device bytes: zeros left out, CR dropped, LF as CR LF.
std::string LoggedAs(const std::string& device)
{
    std::string want;
    for (char c : device)
    {
        if (c == '\0' || c == '\r')
            continue;
        if (c == '\n')
            want += '\r';
        want += c;
    }
    return want;
}

// Floods the device's end, waits until DOLK's console shows the end, closes DOLK, and gives
// its log.
std::string FloodAndReadLog(DolkProcess& dolk, HANDLE hDevice, const std::string& flood, const std::string& client)
{
    std::atomic<size_t> nWritten{ 0 };
    std::thread device([&] {
        DWORD n = 0;
        for (size_t done = 0; done < flood.size(); done += n, nWritten = done)
            if (!WriteFile(hDevice, flood.data() + done, static_cast<DWORD>(std::min<size_t>(flood.size() - done, 4096)), &n, nullptr))
                break;
    });
    // A pipe client's record in the middle of the flood, once its first pieces are written.
    WaitUntil([&] { return nWritten > 0; }, 10000, 1);
    SendLogRecord(3, static_cast<DWORD>(client.size()), client);
    device.join();
    bool bEnded = WaitUntil([&] { return dolk.ConsoleText().find(L"flood-end-marker\r\n") != std::wstring::npos; }, 60000);
    EXPECT_TRUE(bEnded) << "the flood's end never reached the console";
    EXPECT_TRUE(dolk.Close());
    std::string log = dolk.ReadLog();
    // The client's line stands between two device records: take it out to compare.
    const size_t at = log.find(client.substr(0, client.size() - 1) + "\r\n");
    EXPECT_NE(std::string::npos, at) << "the pipe client's record is missing";
    if (at != std::string::npos)
        log.erase(at, client.size() + 1);
    return log;
}
}

// The serial service inside DOLK hands its records to the log writer without the pipe; one
// outside DOLK (here, this test's own) sends them through the pipe. The same flood must give
// the same log either way.
TEST(DolkSerialEndToEnd, TheSameDeviceFloodLogsTheSameInsideDolkAndThroughThePipe)
{
    const std::string flood = DeviceFlood(600000);
    const std::string want = LoggedAs(flood);

    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", L"COM5");
    HANDLE hDevice = OpenDevice();
    ASSERT_NE(INVALID_HANDLE_VALUE, hDevice);
    std::string logInside;
    {
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        ASSERT_EQ("?", TypeUntilTheDeviceGetsIt(dolk, hDevice, L'?'));
        logInside = FloodAndReadLog(dolk, hDevice, flood, "~inside\n");
    }

    std::string logOutside;
    {
        // DOLK's own service waits for a port that is not there; ours reads COM5.
        SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", L"COM59");
        DolkProcess dolk;
        ASSERT_TRUE(dolk.Start());
        SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", L"COM5");
        CSerialMonitorSerivce service;
        ASSERT_NE(0, service.SMS_Init());
        ASSERT_TRUE(WaitUntil([&] { return service.SMS_GetState(nullptr, 0) == SMS_STATE_CONNECTED; }, 10000));
        logOutside = FloodAndReadLog(dolk, hDevice, flood, "~outside\n");
        service.SMS_Deinit();
    }
    CloseHandle(hDevice);
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", L"COM5");

    EXPECT_EQ(std::string::npos, logInside.find("[DOLK]")) << "device bytes were dropped inside DOLK";
    EXPECT_EQ(std::string::npos, logOutside.find("[DOLK]")) << "device bytes were dropped through the pipe";
    EXPECT_TRUE(logInside == logOutside) << "the two ways logged differently (" << logInside.size() << " and "
                                         << logOutside.size() << " bytes)";
    EXPECT_TRUE(logInside == want) << "inside DOLK: " << logInside.size() << " bytes logged, " << want.size() << " expected";
}
