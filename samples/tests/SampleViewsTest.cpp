// The two sample plug-ins, loaded from build/bin into the in-process host, driven through
// their controls against a real serial port: COM23 is the service's end of a pty pair and
// COM24 the device's (scripts/with-pty-pair makes them).
#include "CComConnectionView.h"
#include "CSendView.h"
#include "CSerialMonitorSerivce.h"
#include "PluginTestHost.h"
#include "ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

typedef CComConnectionView CV;
typedef CSendView SV;

CString SerialDir()
{
    WCHAR dir[MAX_PATH] = L"";
    ::GetEnvironmentVariableW(L"DOLK_TEST_SERIAL_DIR", dir, MAX_PATH);
    return dir;
}

CString BinFolder()
{
    WCHAR path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(::GetModuleHandleW(L"ZADudizoZaz.dll"), path, MAX_PATH);
    return FolderOfPath(CString(path, static_cast<int>(n)));
}

CString WindowText(HWND hWnd)
{
    WCHAR text[512] = L"";
    ::GetWindowTextW(hWnd, text, 512);
    return text;
}

std::string Narrow(const CString& s)
{
    return CW2Utf8(s);
}

// The service's settings, kept aside while a test changes them and put back afterwards.
const WCHAR SERVICE_KEY[] = L"Software\\YX\\SerialMonitorService";
const WCHAR SERVICE_KEY_SAVED[] = L"Software\\YX\\SerialMonitorService.saved-by-sample-tests";
const WCHAR SEND_KEY_SAVED[] = L"Software\\YX\\Send.saved-by-sample-tests";

class SampleViewsTest : public PluginHostTest
{
protected:
    CSerialMonitorSerivce m_service;
    HANDLE m_hDevice = INVALID_HANDLE_VALUE;
    std::unique_ptr<dolktest::CSavedRegistryKey> m_pSavedService, m_pSavedSend;

    void SetUp() override
    {
        if (SerialDir().IsEmpty())
            GTEST_SKIP() << "run through scripts/with-pty-pair";
        m_pSavedService.reset(new dolktest::CSavedRegistryKey(SERVICE_KEY, SERVICE_KEY_SAVED));
        m_pSavedSend.reset(new dolktest::CSavedRegistryKey(SV::HISTORY_KEY, SEND_KEY_SAVED));
        PluginHostTest::SetUp();
        // The device's bytes go to a pipe nobody serves: this test reads the device's end only.
        CString strPipe;
        strPipe.Format(L"\\\\.\\pipe\\dolk-samples-test-%lu", ::GetCurrentProcessId());
        m_service.SMS_SetLogPipeName(strPipe);
        ASSERT_NE(0, m_service.SMS_Init());
        SMS_CONFIG none = {};
        none.dwBaudRate = 115200;
        none.dwDataBits = 8;
        ASSERT_TRUE(m_service.SMS_SetConfig(&none));

        m_folder.AddCopy(BinFolder() + L"Com_Connection.dll", L"Com_Connection.dll");
        m_folder.AddCopy(BinFolder() + L"Send.dll", L"Send.dll");
        StartUp();
        ASSERT_EQ(2, m_lstTemplates.GetCount());
    }

    void TearDown() override
    {
        if (m_hDevice != INVALID_HANDLE_VALUE)
        {
            ::CloseHandle(m_hDevice);
            m_hDevice = INVALID_HANDLE_VALUE;
        }
        if (m_pApp)
            PluginHostTest::TearDown();
        m_service.SMS_Deinit();
        m_pSavedService.reset();
        m_pSavedSend.reset();
    }

    // The view of the template titled strTitle.
    HWND View(LPCWSTR strTitle)
    {
        for (int i = 0; i < m_lstTemplates.GetCount(); ++i)
            if (GetTemplateTitle(Template(i)) == strTitle)
            {
                POSITION pos = Template(i)->GetFirstDocPosition();
                CDocument* pDoc = Template(i)->GetNextDoc(pos);
                POSITION posView = pDoc->GetFirstViewPosition();
                return pDoc->GetNextView(posView)->GetSafeHwnd();
            }
        return nullptr;
    }

    // The connection view makes its controls just after it is created, from the message loop.
    HWND FilledConnectionView()
    {
        HWND hView = View(L"Com_Connection");
        if (hView != nullptr)
            WaitFor([&] { return ::GetDlgItem(hView, CV::IDC_PORT) != nullptr; });
        return hView;
    }

    // Pumps messages until pred holds or ms pass.
    template <class Pred>
    bool WaitFor(Pred pred, DWORD ms = 5000)
    {
        ULONGLONG end = ::GetTickCount64() + ms;
        while (!pred())
        {
            if (::GetTickCount64() > end)
                return false;
            Pump();
            ::Sleep(10);
        }
        return true;
    }

    bool WaitForFile(LPCWSTR name)
    {
        CString strPath = SerialDir() + L"\\" + name;
        bool ok = WaitFor([&] { return ::GetFileAttributesW(strPath) != INVALID_FILE_ATTRIBUTES; }, 10000);
        ::DeleteFileW(strPath);
        return ok;
    }

    void Signal(LPCWSTR name)
    {
        HANDLE h = ::CreateFileW(SerialDir() + L"\\" + name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ::CloseHandle(h);
    }

    void Click(HWND hView, UINT nID)
    {
        ::SendMessageW(::GetDlgItem(hView, nID), BM_CLICK, 0, 0);
    }

    static bool SelectComboItem(HWND hCombo, const CString& strPrefix)
    {
        int n = static_cast<int>(::SendMessageW(hCombo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
        {
            WCHAR text[256] = L"";
            ::SendMessageW(hCombo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            CString s = text;
            if (s.Left(strPrefix.GetLength()) == strPrefix || s.Find(L"(" + strPrefix + L")") >= 0)
            {
                ::SendMessageW(hCombo, CB_SETCURSEL, i, 0);
                return true;
            }
        }
        return false;
    }

    void ConnectService()
    {
        SMS_CONFIG config = {};
        wcscpy_s(config.szPortName, L"COM23");
        config.dwBaudRate = 9600;
        config.dwDataBits = 8;
        ASSERT_TRUE(m_service.SMS_SetConfig(&config));
        m_service.SMS_Connect();
        ASSERT_TRUE(WaitFor([&] { return m_service.SMS_GetState(nullptr, 0) == SMS_STATE_CONNECTED; }));
    }

    void OpenDevice()
    {
        m_hDevice = ::CreateFileW(L"\\\\.\\COM24", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, m_hDevice);
        DCB dcb = { sizeof(DCB) };
        ::GetCommState(m_hDevice, &dcb);
        dcb.BaudRate = 9600;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        ::SetCommState(m_hDevice, &dcb);
        COMMTIMEOUTS to = { MAXDWORD, 0, 0, 0, 0 };
        ::SetCommTimeouts(m_hDevice, &to);
    }

    // What the device received within ms, pumping the host's messages meanwhile; stops early
    // once nExpected bytes are in.
    std::string ReadDevice(size_t nExpected, DWORD ms = 5000)
    {
        std::string got;
        WaitFor([&] {
            char buf[512];
            DWORD cb = 0;
            while (::ReadFile(m_hDevice, buf, sizeof(buf), &cb, nullptr) && cb > 0)
                got.append(buf, cb);
            return got.size() >= nExpected;
        }, ms);
        return got;
    }
};

TEST_F(SampleViewsTest, ComConnectionIsInFrontAndConnectsToTheChosenPort)
{
    HWND hView = FilledConnectionView();
    ASSERT_NE(nullptr, hView);
    EXPECT_EQ(GetTemplateTitle(Template(ActiveTemplate())), CString(L"Com_Connection"));
    HWND hState = ::GetDlgItem(hView, CV::IDC_STATE);
    EXPECT_TRUE(WaitFor([&] { return WindowText(hState) == L"No port chosen"; })) << Narrow(WindowText(hState));

    // The port list offers the pty's end by its name, once its probe, off the window's
    // thread, is in.
    ASSERT_TRUE(WaitFor([&] { return SelectComboItem(::GetDlgItem(hView, CV::IDC_PORT), L"COM23"); }));
    ASSERT_TRUE(SelectComboItem(::GetDlgItem(hView, CV::IDC_BAUD), L"19200"));
    ASSERT_TRUE(SelectComboItem(::GetDlgItem(hView, CV::IDC_STOPBITS), L"2"));
    Click(hView, CV::IDC_CONNECT);
    const CString strConnected = L"Connected to COM23 at 19200 baud, 8N2";
    EXPECT_TRUE(WaitFor([&] { return WindowText(hState) == strConnected; })) << Narrow(WindowText(hState));

    // The choice is the service's configuration, kept in its settings.
    SMS_CONFIG config = {};
    ASSERT_TRUE(m_service.SMS_GetConfig(&config));
    EXPECT_STREQ(L"COM23", config.szPortName);
    EXPECT_EQ(19200u, config.dwBaudRate);
    EXPECT_EQ(8u, config.dwDataBits);
    EXPECT_EQ(static_cast<DWORD>(TWOSTOPBITS), config.dwStopBits);

    // The device goes away: the view says so; it comes back: the service reconnects by itself.
    Signal(L"unplug");
    ASSERT_TRUE(WaitForFile(L"unplugged"));
    EXPECT_TRUE(WaitFor([&] {
        CString s = WindowText(hState);
        return s.Left(22) == L"Waiting for the device" || s.Left(5) == L"Error";
    }, 10000)) << Narrow(WindowText(hState));
    Signal(L"replug");
    ASSERT_TRUE(WaitForFile(L"replugged"));
    EXPECT_TRUE(WaitFor([&] { return WindowText(hState) == strConnected; }, 10000)) << Narrow(WindowText(hState));

    Click(hView, CV::IDC_DISCONNECT);
    EXPECT_TRUE(WaitFor([&] { return WindowText(hState) == L"Disconnected"; })) << Narrow(WindowText(hState));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hView, CV::IDC_DISCONNECT)));

    // A view opened again shows the stored choice.
    CWnd::FromHandle(hView)->GetParentFrame()->SendMessage(WM_CLOSE);
    Pump();
    ASSERT_EQ(nullptr, View(L"Com_Connection"));
    for (int i = 0; i < 2; ++i)
        if (Template(i)->GetFirstDocPosition() == nullptr)
            ActivateViewCommand(m_lstTemplates, FIRST + i);
    hView = FilledConnectionView();
    ASSERT_NE(nullptr, hView);
    // The probe's list is in (the pty pair is two ports): the stored choice outlives it.
    EXPECT_TRUE(WaitFor([&] { return ::SendDlgItemMessageW(hView, CV::IDC_PORT, CB_GETCOUNT, 0, 0) >= 2; }));
    EXPECT_STREQ(L"19200", WindowText(::GetDlgItem(hView, CV::IDC_BAUD)).GetString());
    EXPECT_STREQ(L"2", WindowText(::GetDlgItem(hView, CV::IDC_STOPBITS)).GetString());
    EXPECT_GE(WindowText(::GetDlgItem(hView, CV::IDC_PORT)).Find(L"COM23"), 0)
        << Narrow(WindowText(::GetDlgItem(hView, CV::IDC_PORT)));

    // A configuration set elsewhere shows in the lists at the next state poll.
    ASSERT_TRUE(m_service.SMS_GetConfig(&config));
    config.dwBaudRate = 57600;
    ASSERT_TRUE(m_service.SMS_SetConfig(&config));
    EXPECT_TRUE(WaitFor([&] { return WindowText(::GetDlgItem(hView, CV::IDC_BAUD)) == L"57600"; }));

    // Values the lists have no entry for leave those lists with no choice, not the previous one.
    config.szPortName[0] = L'\0';
    config.dwBaudRate = 0;
    config.dwParity = 99;
    config.dwStopBits = 99;
    config.dwFlowControl = 99;
    ASSERT_TRUE(m_service.SMS_SetConfig(&config));
    auto noChoice = [&](int id) { return ::SendDlgItemMessageW(hView, id, CB_GETCURSEL, 0, 0) == CB_ERR; };
    EXPECT_TRUE(WaitFor([&] { return noChoice(CV::IDC_PORT); }));
    for (int id : { CV::IDC_BAUD, CV::IDC_PARITY, CV::IDC_STOPBITS, CV::IDC_FLOW })
        EXPECT_TRUE(noChoice(id)) << id;
    EXPECT_FALSE(noChoice(CV::IDC_DATABITS));
}

// Wine's pty has no modem lines: the requests reach the port, and its refusal is what shows.
// The port list follows the ports without a press on Refresh: a device that goes away leaves
// it, and one that comes (back) joins it; a device-change notice starts a new look at once.
TEST_F(SampleViewsTest, ComConnectionPortListFollowsPortsThatComeAndGo)
{
    HWND hView = FilledConnectionView();
    ASSERT_NE(nullptr, hView);
    HWND hPort = ::GetDlgItem(hView, CV::IDC_PORT);
    auto offered = [&](LPCWSTR name) {
        int n = static_cast<int>(::SendMessageW(hPort, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
        {
            WCHAR text[256] = L"";
            ::SendMessageW(hPort, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            if (wcsstr(text, name) != nullptr)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitFor([&] { return offered(L"COM24"); }));
    Signal(L"unplug");
    ASSERT_TRUE(WaitForFile(L"unplugged"));
    EXPECT_TRUE(WaitFor([&] { return !offered(L"COM24"); }, 10000)) << "an unplugged device stays listed";
    Signal(L"replug");
    ASSERT_TRUE(WaitForFile(L"replugged"));
    EXPECT_TRUE(WaitFor([&] { return offered(L"COM24"); }, 10000)) << "a device that came back is not listed";

    CV* pView = dynamic_cast<CV*>(CWnd::FromHandle(hView));
    ASSERT_NE(nullptr, pView);
    ASSERT_TRUE(WaitFor([&] { return !pView->IsFindingPorts(); }));
    ::SendMessageW(hView, WM_DEVICECHANGE, 0x0018 /* DBT_CONFIGCHANGED */, 0);
    EXPECT_FALSE(pView->IsFindingPorts()) << "not a change of devices";
    ::SendMessageW(hView, WM_DEVICECHANGE, 0x0007 /* DBT_DEVNODES_CHANGED */, 0);
    EXPECT_TRUE(pView->IsFindingPorts());
    EXPECT_TRUE(WaitFor([&] { return !pView->IsFindingPorts(); }));
}

TEST_F(SampleViewsTest, ComConnectionTypedBaudLinesBreakAndCounters)
{
    HWND hView = FilledConnectionView();
    ASSERT_NE(nullptr, hView);
    HWND hState = ::GetDlgItem(hView, CV::IDC_STATE);
    HWND hLines = ::GetDlgItem(hView, CV::IDC_LINES_STATUS);
    // The port list fills once its probe, off the window's thread, is in.
    ASSERT_TRUE(WaitFor([&] { return SelectComboItem(::GetDlgItem(hView, CV::IDC_PORT), L"COM23"); }));

    ::SetWindowTextW(::GetDlgItem(hView, CV::IDC_BAUD), L"fast");
    Click(hView, CV::IDC_CONNECT);
    EXPECT_STREQ(L"Baud rate: type a whole number of bits per second, such as 115200", WindowText(hState).GetString());
    SMS_CONFIG config = {};
    ASSERT_TRUE(m_service.SMS_GetConfig(&config));
    EXPECT_STREQ(L"", config.szPortName) << "nothing was applied";

    struct { LPCWSTR typed; LPCWSTR state; } rates[] = {
        { L"250000", L"Error: COM23 does not accept 250000 baud (it would run at 38400)" },
        { L"1000000", L"Connected to COM23 at 1000000 baud, 8N1" },
    };
    for (const auto& r : rates)
    {
        ::SetWindowTextW(::GetDlgItem(hView, CV::IDC_BAUD), r.typed);
        Click(hView, CV::IDC_CONNECT);
        EXPECT_TRUE(WaitFor([&] { return WindowText(hState) == r.state; })) << Narrow(WindowText(hState));
    }

    // DTR off: kept in the settings, refused by the pty, and said so.
    HWND hDtr = ::GetDlgItem(hView, CV::IDC_DTR);
    EXPECT_EQ(BST_CHECKED, ::SendMessageW(hDtr, BM_GETCHECK, 0, 0));
    Click(hView, CV::IDC_DTR);
    EXPECT_STREQ(L"DTR not cleared: this port has no modem lines (error 50); the choice is kept for the next connect",
                 WindowText(hLines).GetString());
    EXPECT_FALSE(m_service.SMS_GetOutputLine(SMS_LINE_DTR));
    EXPECT_TRUE(WaitFor([&] { return WindowText(::GetDlgItem(hView, CV::IDC_CTS)) == L"CTS ?"; }));
    // "?" also stands while the port is still being opened: wait for the poll that reads it.
    HWND hInputs = ::GetDlgItem(hView, CV::IDC_INPUTS_STATUS);
    EXPECT_TRUE(WaitFor([&] { return WindowText(hInputs) == L"Input lines unknown: this port has no modem lines (error 50)"; }))
        << Narrow(WindowText(hInputs));

    // The break runs off the window's thread: the view answers while it lasts.
    ::SetWindowTextW(::GetDlgItem(hView, CV::IDC_BREAK_MS), L"300");
    Click(hView, CV::IDC_BREAK);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hView, CV::IDC_BREAK)));
    EXPECT_TRUE(WaitFor([&] { return WindowText(hLines) == L"Break of 300 ms sent"; })) << Narrow(WindowText(hLines));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hView, CV::IDC_BREAK)));

    // Counters: bytes from the device and to it.
    OpenDevice();
    DWORD cb = 0;
    ::WriteFile(m_hDevice, "hello", 5, &cb, nullptr);
    BYTE b = 'k';
    ASSERT_NE(0, m_service.SMS_Send(&b, 1, nullptr, 1000, SMS_PORT_CURRENT));
    HWND hCounters = ::GetDlgItem(hView, CV::IDC_COUNTERS);
    EXPECT_TRUE(WaitFor([&] { return WindowText(hCounters) == L"RX 5 bytes, TX 1 bytes"; })) << Narrow(WindowText(hCounters));
    EXPECT_EQ("k", ReadDevice(1));
}

// The Send view in front, the service connected to the pty and the device's end open.
class SendViewTest : public SampleViewsTest
{
protected:
    HWND m_hView = nullptr;

    void SetUp() override
    {
        SampleViewsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ConnectService();
        OpenDevice();
        m_hView = View(L"Send");
        ASSERT_NE(nullptr, m_hView);
    }
};

TEST_F(SendViewTest, SendViewSendsTextWithItsLineEnds)
{
    HWND hView = m_hView;
    HWND hStatus = ::GetDlgItem(hView, SV::IDC_STATUS);

    ::SetWindowTextW(::GetDlgItem(hView, SV::IDC_TEXT), L"AB\r\nC\r\n");
    ::SendMessageW(::GetDlgItem(hView, SV::IDC_LINEEND), CB_SETCURSEL, SEND_LINE_END_LF, 0);
    Click(hView, SV::IDC_SEND_TEXT);
    EXPECT_EQ("AB\nC\n", ReadDevice(5));
    EXPECT_TRUE(WaitFor([&] { return WindowText(hStatus) == L"Sent 5 bytes"; })) << Narrow(WindowText(hStatus));

    // The last line gets its line end too.
    ::SetWindowTextW(::GetDlgItem(hView, SV::IDC_TEXT), L"AT+RESET");
    ::SendMessageW(::GetDlgItem(hView, SV::IDC_LINEEND), CB_SETCURSEL, SEND_LINE_END_CRLF, 0);
    Click(hView, SV::IDC_SEND_TEXT);
    EXPECT_EQ("AT+RESET\r\n", ReadDevice(10));
    EXPECT_TRUE(WaitFor([&] { return WindowText(hStatus) == L"Sent 10 bytes"; })) << Narrow(WindowText(hStatus));
}

// With a delay per character the sending takes its time on the worker: the view keeps
// answering, shows the progress, and Cancel stops it part way.
TEST_F(SendViewTest, SendViewPacesShowsProgressAndCancels)
{
    HWND hView = m_hView;
    HWND hStatus = ::GetDlgItem(hView, SV::IDC_STATUS);
    HWND hProgress = ::GetDlgItem(hView, SV::IDC_PROGRESS);

    ::SetWindowTextW(::GetDlgItem(hView, SV::IDC_TEXT), L"0123456789");
    ::SetWindowTextW(::GetDlgItem(hView, SV::IDC_CHARDELAY), L"40");
    ULONGLONG t0 = ::GetTickCount64();
    Click(hView, SV::IDC_SEND_TEXT);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hView, SV::IDC_SEND_TEXT)));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hView, SV::IDC_CANCEL)));
    bool bSawProgress = false;
    std::string got;
    WaitFor([&] {
        LRESULT pos = ::SendMessageW(hProgress, PBM_GETPOS, 0, 0);
        if (pos > 0 && pos < 1000 && WindowText(hStatus).Left(8) == L"Sending:")
            bSawProgress = true;
        return WindowText(hStatus) == L"Sent 12 bytes";
    });
    ULONGLONG elapsed = ::GetTickCount64() - t0;
    EXPECT_TRUE(bSawProgress);
    EXPECT_GE(elapsed, 11u * 40u - 20u);
    EXPECT_EQ("0123456789\r\n", ReadDevice(12));
    EXPECT_EQ(1000, ::SendMessageW(hProgress, PBM_GETPOS, 0, 0));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hView, SV::IDC_SEND_TEXT)));

    // Cancel part way: what went out is all the device gets.
    std::wstring text(60, L'x');
    ::SetWindowTextW(::GetDlgItem(hView, SV::IDC_TEXT), text.c_str());
    ::SetWindowTextW(::GetDlgItem(hView, SV::IDC_CHARDELAY), L"50");
    Click(hView, SV::IDC_SEND_TEXT);
    WaitFor([] { return false; }, 400);
    Click(hView, SV::IDC_CANCEL);
    ASSERT_TRUE(WaitFor([&] { return WindowText(hStatus).Left(16) == L"Cancelled after "; })) << Narrow(WindowText(hStatus));
    unsigned n = 0, total = 0;
    ASSERT_EQ(2, swscanf(WindowText(hStatus), L"Cancelled after %u of %u bytes", &n, &total));
    EXPECT_EQ(62u, total);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, 60u);
    EXPECT_EQ(n, ReadDevice(62, 500).size());
}

TEST_F(SendViewTest, SendViewSendsAFileAsItIs)
{
    HWND hView = m_hView;

    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    CString strFile = m_folder.Path() + L"bytes.bin";
    HANDLE h = ::CreateFileW(strFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD cb = 0;
    ::WriteFile(h, bytes.data(), 256, &cb, nullptr);
    ::CloseHandle(h);

    // Chosen through the view's open dialog: the dialog is modal on this thread, so another
    // thread types the name and presses OK.
    const DWORD dwThread = ::GetCurrentThreadId();
    std::thread chooser([&] {
        HWND hDlg = nullptr;
        for (int i = 0; i < 500 && hDlg == nullptr; ++i)
        {
            ::Sleep(20);
            ::EnumThreadWindows(dwThread, [](HWND h, LPARAM lp) {
                WCHAR cls[16] = L"";
                ::GetClassNameW(h, cls, 16);
                if (wcscmp(cls, L"#32770") != 0 || !::IsWindowVisible(h))
                    return TRUE;
                *reinterpret_cast<HWND*>(lp) = h;
                return FALSE;
            }, reinterpret_cast<LPARAM>(&hDlg));
        }
        if (hDlg == nullptr)
            return;
        // The name box: the combo box cmb13 (whose edit takes the text) or the edit edt1.
        HWND hName = ::GetDlgItem(hDlg, 0x47C);
        if (hName == nullptr)
            hName = ::GetDlgItem(hDlg, 0x480);
        ::SendMessageW(hName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(strFile.GetString()));
        ::PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(hDlg, IDOK)));
        // A dialog that did not take the name is cancelled, so the test fails rather than hangs.
        for (int i = 0; i < 50 && ::IsWindow(hDlg); ++i)
            ::Sleep(100);
        if (::IsWindow(hDlg))
            ::PostMessageW(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    Click(hView, SV::IDC_BROWSE);
    chooser.join();
    ASSERT_STREQ(strFile.GetString(), WindowText(::GetDlgItem(hView, SV::IDC_FILE)).GetString());
    Click(hView, SV::IDC_SEND_FILE);
    EXPECT_EQ(bytes, ReadDevice(256));
    HWND hStatus = ::GetDlgItem(hView, SV::IDC_STATUS);
    EXPECT_TRUE(WaitFor([&] { return WindowText(hStatus) == L"Sent 256 bytes"; })) << Narrow(WindowText(hStatus));
    HWND hProgress = ::GetDlgItem(hView, SV::IDC_PROGRESS);
    EXPECT_EQ(1000, ::SendMessageW(hProgress, PBM_GETPOS, 0, 0));

    // A file that is not there is reported, nothing is sent, and the bar no longer reads full.
    ::SetWindowTextW(::GetDlgItem(hView, SV::IDC_FILE), m_folder.Path() + L"missing.bin");
    Click(hView, SV::IDC_SEND_FILE);
    EXPECT_STREQ(L"Cannot open the file", WindowText(hStatus).GetString());
    EXPECT_EQ(0, ::SendMessageW(hProgress, PBM_GETPOS, 0, 0));
}

TEST_F(SampleViewsTest, SendViewReportsWhenNotConnected)
{
    HWND hView = View(L"Send");
    ASSERT_NE(nullptr, hView);
    HWND hStatus = ::GetDlgItem(hView, SV::IDC_STATUS);
    ::SetWindowTextW(::GetDlgItem(hView, SV::IDC_TEXT), L"hello");
    Click(hView, SV::IDC_SEND_TEXT);
    EXPECT_TRUE(WaitFor([&] { return WindowText(hStatus).Left(31) == L"Stopped after 0 of 7 bytes: not"; }))
        << Narrow(WindowText(hStatus));
}

TEST_F(SendViewTest, SendViewHexInputAndHistory)
{
    HWND hView = m_hView;
    HWND hStatus = ::GetDlgItem(hView, SV::IDC_STATUS);
    HWND hText = ::GetDlgItem(hView, SV::IDC_TEXT);

    ::SetWindowTextW(hText, L"plain");
    Click(hView, SV::IDC_SEND_TEXT);
    EXPECT_EQ("plain\r\n", ReadDevice(7));
    ::SendMessageW(::GetDlgItem(hView, SV::IDC_HEX), BM_SETCHECK, BST_CHECKED, 0);
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowEnabled(::GetDlgItem(hView, SV::IDC_SEND_TEXT)); }));
    ::SetWindowTextW(hText, L"41 42 00 0D 0A");
    Click(hView, SV::IDC_SEND_TEXT);
    EXPECT_EQ(std::string("AB\0\r\n", 5), ReadDevice(5)) << "the bytes as written, no line end added";
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowEnabled(::GetDlgItem(hView, SV::IDC_SEND_TEXT)); }));

    ::SetWindowTextW(hText, L"41 4G");
    Click(hView, SV::IDC_SEND_TEXT);
    EXPECT_STREQ(L"Not a hex digit at position 5: 'G'", WindowText(hStatus).GetString());
    EXPECT_EQ("", ReadDevice(1, 300));

    // Up on the first line walks back through what was sent; Down comes back to the draft.
    ::SetWindowTextW(hText, L"draft");
    ::SendMessageW(hText, WM_KEYDOWN, VK_UP, 0);
    EXPECT_STREQ(L"41 42 00 0D 0A", WindowText(hText).GetString());
    ::SendMessageW(hText, WM_KEYDOWN, VK_UP, 0);
    EXPECT_STREQ(L"plain", WindowText(hText).GetString());
    ::SendMessageW(hText, WM_KEYDOWN, VK_DOWN, 0);
    ::SendMessageW(hText, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_STREQ(L"draft", WindowText(hText).GetString());

    // Kept for the next run, oldest first.
    WCHAR raw[128] = {};
    DWORD cb = sizeof(raw);
    ASSERT_EQ(ERROR_SUCCESS, ::RegGetValueW(HKEY_CURRENT_USER, SV::HISTORY_KEY, SV::HISTORY_VALUE, RRF_RT_REG_MULTI_SZ,
                                            nullptr, raw, &cb));
    EXPECT_EQ(std::wstring(L"plain\0" L"41 42 00 0D 0A\0\0", 22), std::wstring(raw, cb / sizeof(WCHAR)));
}

TEST_F(SendViewTest, SendViewRepeatsUntilStopped)
{
    HWND hView = m_hView;
    HWND hStatus = ::GetDlgItem(hView, SV::IDC_STATUS);

    ::SetWindowTextW(::GetDlgItem(hView, SV::IDC_TEXT), L"ping");
    ::SendMessageW(::GetDlgItem(hView, SV::IDC_LINEEND), CB_SETCURSEL, SEND_LINE_END_LF, 0);
    ::SendMessageW(::GetDlgItem(hView, SV::IDC_REPEAT), BM_SETCHECK, BST_CHECKED, 0);
    ::SetWindowTextW(::GetDlgItem(hView, SV::IDC_REPEAT_MS), L"0");
    Click(hView, SV::IDC_SEND_TEXT);
    EXPECT_STREQ(L"Repeat every: give a number of milliseconds from 1 to 3600000", WindowText(hStatus).GetString());
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hView, SV::IDC_CANCEL))) << "nothing started";

    ::SetWindowTextW(::GetDlgItem(hView, SV::IDC_REPEAT_MS), L"100");
    Click(hView, SV::IDC_SEND_TEXT);
    EXPECT_TRUE(WaitFor([&] { return WindowText(hStatus).Left(14) == L"Sending round "; }, 1000))
        << Narrow(WindowText(hStatus));
    std::string got = ReadDevice(SIZE_MAX, 550);
    Click(hView, SV::IDC_CANCEL);
    ASSERT_TRUE(WaitFor([&] { return WindowText(hStatus).Left(14) == L"Stopped after "; })) << Narrow(WindowText(hStatus));
    got += ReadDevice(SIZE_MAX, 200);
    unsigned rounds = 0;
    ASSERT_EQ(1, swscanf(WindowText(hStatus), L"Stopped after %u rounds of 5 bytes", &rounds)) << Narrow(WindowText(hStatus));
    EXPECT_GE(rounds, 4u);
    EXPECT_LE(rounds, 8u);
    std::string want;
    for (unsigned i = 0; i < rounds; ++i)
        want += "ping\n";
    EXPECT_EQ(want, got);
}

} // namespace

// Alt+letter in a view goes to one control only: no two controls of a view share a mnemonic.
TEST_F(SampleViewsTest, NoTwoControlsOfAViewShareAMnemonic)
{
    for (LPCWSTR title : { L"Com_Connection", L"Send" })
    {
        HWND hView = View(title);
        ASSERT_NE(nullptr, hView) << Narrow(title);
        std::map<wchar_t, std::wstring> seen;
        for (HWND h = ::GetWindow(hView, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
        {
            const std::wstring text = WindowText(h).GetString();
            for (size_t i = 0; i + 1 < text.size(); ++i)
            {
                if (text[i] != L'&')
                    continue;
                if (text[i + 1] == L'&')
                {
                    ++i;
                    continue;
                }
                const wchar_t ch = static_cast<wchar_t>(towlower(text[i + 1]));
                EXPECT_TRUE(seen.emplace(ch, text).second)
                    << Narrow(title) << ": \"" << Narrow(text.c_str()) << "\" and \"" << Narrow(seen[ch].c_str()) << "\"";
                break;
            }
        }
    }
    EXPECT_STREQ(L"&Break", WindowText(::GetDlgItem(View(L"Com_Connection"), CV::IDC_BREAK)).GetString());
}
