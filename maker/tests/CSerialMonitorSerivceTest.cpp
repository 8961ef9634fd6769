// Runs under scripts/with-pty-pair: COM21 (the service's port) and COM22 (the device) are the two
// ends of a pty pair, and DOLK_TEST_SERIAL_DIR holds the plug files.
#include "CSerialMonitorSerivce.h"

#include "LogPipeClient.h"
#include "SerialSettings.h"
#include "SameText.h"
#include "TestPipeServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

const wchar_t* const SERVICE_PORT = L"COM21";
// Written as a device path because a bare COM22 does not open; port numbers from 10 up need this
// prefix.
const wchar_t* const DEVICE_PATH = L"\\\\.\\COM22";

// Values run from 1 to 251 and skip zero, which the service does not forward. With seed 0 the text
// starts 1, 8, 15, and index 36 gives 252 % 251 + 1 = 2. The sequence repeats after 251 bytes, so
// a lost or doubled stretch shows as a mismatch unless its length is a multiple of 251. The seed
// shifts the start, which tells one test's bytes from another's.
std::string Pattern(size_t n, unsigned seed = 0)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + seed) % 251 + 1);
    return s;
}

// The far end of the pty pair, playing the device.
class CTestDevice
{
public:
    ~CTestDevice() { Close(); }

    bool Open()
    {
        // Lets a test open the device again without leaking the handle it had.
        Close();
        m_h = CreateFileW(DEVICE_PATH, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
        if (m_h == INVALID_HANDLE_VALUE)
            return false;
        // A read ends after a 5 ms gap between bytes or 100 ms in total, so Read gets back to its
        // own deadline. The two zeros at the end give writes no time-out: Write blocks for as long
        // as the other side takes nothing, which the full-queue test needs.
        COMMTIMEOUTS to = {5, 0, 100, 0, 0};
        SetCommTimeouts(m_h, &to);
        return true;
    }
    void Close()
    {
        if (m_h != INVALID_HANDLE_VALUE) {
            CloseHandle(m_h);
            m_h = INVALID_HANDLE_VALUE;
        }
    }
    bool Write(const std::string& s)
    {
        // WriteFile may take only part of the text, so the loop goes on from what was accepted.
        size_t done = 0;
        while (done < s.size()) {
            DWORD n = 0;
            if (!WriteFile(m_h, s.data() + done, static_cast<DWORD>(s.size() - done), &n, NULL))
                return false;
            done += n;
        }
        return true;
    }
    // Returns what has arrived once there are at least want bytes or the time is up. The result
    // can be shorter than want, and also longer, since a single ReadFile may bring up to 4096
    // bytes; comparing it whole therefore also catches surplus bytes. The deadline is looked at
    // between reads, so the call can overrun it by about one read time-out.
    std::string Read(size_t want, DWORD timeoutMs)
    {
        std::string got;
        const ULONGLONG start = GetTickCount64();
        while (got.size() < want && GetTickCount64() - start < timeoutMs) {
            char buf[4096];
            DWORD n = 0;
            if (!ReadFile(m_h, buf, sizeof(buf), &n, NULL) && GetLastError() != ERROR_TIMEOUT)
                break;
            got.append(buf, n);
        }
        return got;
    }

    // Bytes that reached this end and wait to be read.
    DWORD Waiting() const
    {
        COMSTAT st = {};
        DWORD errors = 0;
        return ClearCommError(m_h, &errors, &st) ? st.cbInQue : 0;
    }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
};

// Asks scripts/with-pty-pair to take the pty pair away or bring it back, and waits until it has.
bool Plug(const wchar_t* request, const wchar_t* ack)
{
    WCHAR dir[MAX_PATH];
    // Without the variable there is nobody to ask, so the caller's assertion fails at once and
    // does not sit out the wait.
    if (GetEnvironmentVariableW(L"DOLK_TEST_SERIAL_DIR", dir, MAX_PATH) == 0)
        return false;
    std::wstring req = std::wstring(dir) + L"\\" + request, done = std::wstring(dir) + L"\\" + ack;
    // An acknowledgement left from an earlier request would end the wait below before anything had
    // happened, so it goes before the request is made.
    DeleteFileW(done.c_str());
    // The file's existence is the request; nothing is written into it.
    HANDLE h = CreateFileW(req.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    // 500 rounds of 10 ms give the script about five seconds to answer.
    for (int i = 0; i < 500; ++i) {
        if (GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES) {
            DeleteFileW(done.c_str());
            return true;
        }
        Sleep(10);
    }
    return false;
}

// Polls condition every pollMs until it holds or timeoutMs have passed.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs, DWORD pollMs = 10)
{
    const ULONGLONG start = GetTickCount64();
    while (!condition()) {
        if (GetTickCount64() - start >= timeoutMs)
            return false;
        Sleep(pollMs);
    }
    return true;
}

bool WaitForState(const CSerialMonitorSerivce& s, SMS_STATE want, DWORD timeoutMs)
{
    return WaitFor([&] { return s.SMS_GetState(nullptr, 0) == want; }, timeoutMs);
}

std::wstring Reason(const CSerialMonitorSerivce& s)
{
    WCHAR buf[160];
    s.SMS_GetState(buf, 160);
    return buf;
}

// Gives a test a pipe server, a service that is not started yet, and a closed device end. The port
// comes from the environment and everything else from the defaults, because the stored settings
// are removed before and after. Tests that need a live port call StartConnected; the others call
// SMS_Init themselves after changing the setup.
class SerialService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This is the key the service itself uses, so a run removes the settings stored for the
        // current user.
        RegDeleteTreeW(HKEY_CURRENT_USER, SMS_SETTINGS_KEY);
        SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", SERVICE_PORT);
        // NULL deletes the variable, so a rate set in the surrounding shell cannot reach the
        // tests.
        SetEnvironmentVariableW(L"DOLK_SERIAL_BAUD", NULL);
        ASSERT_TRUE(m_server.Start());
        // The name is handed over before SMS_Init, so the service has this server's pipe from its
        // start.
        m_service.SMS_SetLogPipeName(m_server.Name().c_str());
    }
    void TearDown() override
    {
        // The service stops before its port variable and its settings go away, so it does not
        // react to their removal.
        m_service.SMS_Deinit();
        SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", NULL);
        RegDeleteTreeW(HKEY_CURRENT_USER, SMS_SETTINGS_KEY);
    }
    void StartConnected()
    {
        ASSERT_NE(0, m_service.SMS_Init());
        ASSERT_TRUE(WaitForState(m_service, SMS_STATE_CONNECTED, 3000)) << Reason(m_service);
        // The device end is opened once the service holds its own end, so what a test writes next
        // has a reader.
        ASSERT_TRUE(m_device.Open());
    }
    int SendByte(BYTE b)
    {
        // The odd start value shows whether SMS_Send fills in the count in both outcomes: 1 for a
        // byte sent, 0 for a refusal.
        DWORD n = 99;
        int r = m_service.SMS_Send(&b, 1, &n, 100, SMS_PORT_CURRENT);
        EXPECT_EQ(r != 0 ? 1u : 0u, n);
        return r;
    }

    // Members are destroyed in reverse order: the device goes first, then the service, and the
    // pipe server it writes to goes last.
    CTestPipeServer m_server;
    CSerialMonitorSerivce m_service;
    CTestDevice m_device;
};

} // namespace

TEST(SerialSettings, PortNamesAndDeviceSettings)
{
    // The number and the path are judged separately. "COM5x" and "LPT1" have no port number, yet
    // they still get a device path, because SmsDevicePath checks only for an empty name and a
    // leading backslash. The case of "com12" is kept.
    struct { const wchar_t* name; DWORD number; const wchar_t* path; } names[] = {
        {L"COM5", 5, L"\\\\.\\COM5"},
        {L"com12", 12, L"\\\\.\\com12"},
        {L"\\\\.\\COM3", 3, L"\\\\.\\COM3"},
        {L"COM", 0, L"\\\\.\\COM"},
        {L"COM5x", 0, L"\\\\.\\COM5x"},
        {L"LPT1", 0, L"\\\\.\\LPT1"},
        {L"", 0, L""},
    };
    for (const auto& c : names) {
        EXPECT_EQ(c.number, SmsPortNumber(c.name)) << c.name;
        EXPECT_EQ(std::wstring(c.path), SmsDevicePath(c.name)) << c.name;
    }

    SMS_CONFIG cfg;
    SmsDefaultConfig(&cfg);
    // Starts zeroed, so the nonzero values expected below can only come from the call.
    DCB dcb = {};
    const wchar_t* why = nullptr;
    cfg.dwParity = EVENPARITY;
    cfg.dwStopBits = TWOSTOPBITS;
    cfg.dwDataBits = 7;
    cfg.dwFlowControl = SMS_FLOW_RTSCTS;
    ASSERT_TRUE(SmsApplyConfigToDcb(cfg, &dcb, &why));
    EXPECT_EQ(115200u, dcb.BaudRate);
    EXPECT_EQ(7, dcb.ByteSize);
    EXPECT_EQ(EVENPARITY, dcb.Parity);
    EXPECT_EQ(TWOSTOPBITS, dcb.StopBits);
    EXPECT_TRUE(dcb.fParity);
    EXPECT_TRUE(dcb.fOutxCtsFlow);
    EXPECT_EQ(static_cast<DWORD>(RTS_CONTROL_HANDSHAKE), dcb.fRtsControl);
    EXPECT_FALSE(dcb.fOutX);

    // Each row spoils one field. Data bits are tried on both sides of 5 to 8; parity 5 and stop
    // bits 3 are the first values past SPACEPARITY and TWOSTOPBITS.
    struct { DWORD SMS_CONFIG::*field; DWORD value; const wchar_t* why; } bad[] = {
        {&SMS_CONFIG::dwBaudRate, 0, L"BaudRate"},
        {&SMS_CONFIG::dwDataBits, 4, L"DataBits"},
        {&SMS_CONFIG::dwDataBits, 9, L"DataBits"},
        {&SMS_CONFIG::dwParity, 5, L"Parity"},
        {&SMS_CONFIG::dwStopBits, 3, L"StopBits"},
        {&SMS_CONFIG::dwFlowControl, 3, L"FlowControl"},
    };
    for (const auto& c : bad) {
        // Without fresh defaults the bad value of an earlier row would remain, and the check,
        // which stops at the first bad field, could name that one.
        SmsDefaultConfig(&cfg);
        cfg.*c.field = c.value;
        EXPECT_FALSE(SmsApplyConfigToDcb(cfg, &dcb, &why)) << c.why;
        EXPECT_EQ(std::wstring(c.why), why);
    }
}

TEST(SerialSettings, RegistryWithEnvironmentOverThem)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, SMS_SETTINGS_KEY);
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", NULL);
    SetEnvironmentVariableW(L"DOLK_SERIAL_BAUD", NULL);
    // This object is not started: reading and setting the configuration must work without
    // SMS_Init.
    CSerialMonitorSerivce svc;
    SMS_CONFIG cfg;
    ASSERT_TRUE(svc.SMS_GetConfig(&cfg));
    EXPECT_STREQ(L"", cfg.szPortName);
    EXPECT_EQ(115200u, cfg.dwBaudRate);

    // Three fields leave their defaults. The environment below overrides two of them, and parity,
    // which has no variable, must show through from the registry.
    SMS_CONFIG want = cfg;
    wcscpy(want.szPortName, L"COM7");
    want.dwBaudRate = 9600;
    want.dwParity = ODDPARITY;
    ASSERT_TRUE(SmsWriteSettings(want));
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", L"COM9");
    SetEnvironmentVariableW(L"DOLK_SERIAL_BAUD", L"57600");
    ASSERT_TRUE(svc.SMS_GetConfig(&cfg));
    EXPECT_STREQ(L"COM9", cfg.szPortName);
    EXPECT_EQ(57600u, cfg.dwBaudRate);
    EXPECT_EQ(static_cast<DWORD>(ODDPARITY), cfg.dwParity);

    // Parsing stops at the f, so the 9600 from the registry comes back into view, not the 57600
    // read a moment ago.
    SetEnvironmentVariableW(L"DOLK_SERIAL_BAUD", L"fast");
    ASSERT_TRUE(svc.SMS_GetConfig(&cfg));
    EXPECT_EQ(9600u, cfg.dwBaudRate) << "a baud rate that is no number is ignored";

    // Setting the configuration stores it and sets the environment aside for this object.
    wcscpy(want.szPortName, L"COM8");
    ASSERT_TRUE(svc.SMS_SetConfig(&want));
    // Both variables are still set here, COM9 among them, so getting COM8 proves that they no
    // longer count for this object.
    ASSERT_TRUE(svc.SMS_GetConfig(&cfg));
    EXPECT_STREQ(L"COM8", cfg.szPortName);
    EXPECT_EQ(9600u, cfg.dwBaudRate);
    // Reads the registry directly, since SMS_GetConfig alone could not tell a stored value from
    // one kept in memory.
    WCHAR stored[64] = {};
    DWORD cb = sizeof(stored);
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, SMS_SETTINGS_KEY, L"PortName", RRF_RT_REG_SZ, NULL, stored, &cb));
    EXPECT_STREQ(L"COM8", stored);

    // These tests have no fixture, so the variables and the key are cleared by hand for whatever
    // runs next.
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", NULL);
    SetEnvironmentVariableW(L"DOLK_SERIAL_BAUD", NULL);
    RegDeleteTreeW(HKEY_CURRENT_USER, SMS_SETTINGS_KEY);
}

TEST_F(SerialService, WithoutPortOrDeviceItRunsAndBytesGoNowhere)
{
    CSerialMonitorSerivce never;
    never.SMS_Deinit();   // without SMS_Init
    EXPECT_EQ(nullptr, CSerialMonitorSerivce::GetActive());

    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", NULL);
    ASSERT_NE(0, m_service.SMS_Init());
    EXPECT_EQ(&m_service, CSerialMonitorSerivce::GetActive());
    EXPECT_TRUE(WaitForState(m_service, SMS_STATE_NO_PORT, 2000)) << Reason(m_service);
    // No port: the send fails at once, well inside the write time-out it was given.
    const DWORD SEND_TIMEOUT_MS = 5000;
    ULONGLONG t0 = GetTickCount64();
    BYTE b = 'a';
    DWORD nSent = 99;
    EXPECT_EQ(0, m_service.SMS_Send(&b, 1, &nSent, SEND_TIMEOUT_MS, SMS_PORT_CURRENT));
    EXPECT_EQ(0u, nSent);
    EXPECT_LT(GetTickCount64() - t0, SEND_TIMEOUT_MS / 2);
    m_service.SMS_Deinit();
    m_service.SMS_Deinit();
    EXPECT_EQ(SMS_STATE_STOPPED, m_service.SMS_GetState(nullptr, 0));
    EXPECT_EQ(nullptr, CSerialMonitorSerivce::GetActive());

    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", L"COM29");   // nothing there
    ASSERT_NE(0, m_service.SMS_Init());
    EXPECT_TRUE(WaitForState(m_service, SMS_STATE_WAITING, 2000)) << Reason(m_service);
    EXPECT_EQ(L"COM29 is not present", Reason(m_service));
    EXPECT_EQ(0, SendByte('a'));
}

TEST_F(SerialService, BytesTravelBothWays)
{
    StartConnected();
    std::string typed = "hello\r";
    // One call per byte, as a typed key would arrive; the carriage return must reach the device
    // unchanged.
    for (char c : typed)
        EXPECT_NE(0, SendByte(static_cast<BYTE>(c)));
    EXPECT_EQ(typed, m_device.Read(typed.size(), 2000));

    BYTE b = 'x';
    DWORD n = 0;
    EXPECT_NE(0, m_service.SMS_Send(&b, 1, &n, 100, 21)) << "the open port by its number";
    // n still holds 1 from the call before, so the 0 expected next has to be written by the
    // refused call.
    EXPECT_EQ(0, m_service.SMS_Send(&b, 1, &n, 100, 7)) << "some other port";
    EXPECT_EQ(0u, n);
    // Of the two sends only the first may arrive; a second x would make the text longer and fail
    // the comparison.
    EXPECT_EQ("x", m_device.Read(1, 2000));

    // Far more than one record holds, so the order across many records is tested, not just the
    // bytes within one.
    std::string said = Pattern(100000);
    ASSERT_TRUE(m_device.Write(said));
    ASSERT_TRUE(m_server.WaitForText(said.size(), 20000)) << m_server.Text().size();
    EXPECT_TRUE(SameText(said, m_server.Text()));
    for (const TestRecord& r : m_server.Records()) {
        EXPECT_EQ(3u, r.dwType);
        EXPECT_LE(r.cbMessage, 2047u);
        EXPECT_EQ(r.cbText, r.text.size());
    }
    EXPECT_EQ(said.size(), m_service.SMS_GetReceivedBytes());
}

TEST_F(SerialService, ZeroBytesFromTheDeviceDoNotCutOffWhatFollows)
{
    StartConnected();
    // A record's text ends at its first zero byte: the zeros are left out, the rest arrives.
    ASSERT_TRUE(m_device.Write(std::string("boot\0ok\n\0\0ready\n", 16)));
    // The device sent 16 bytes, three of them zero, so 13 must arrive. The length is passed to the
    // string above because its constructor would otherwise stop at the first zero.
    ASSERT_TRUE(m_server.WaitForText(13, 5000)) << m_server.Text().size();
    EXPECT_EQ("bootok\nready\n", m_server.Text());
    for (const TestRecord& r : m_server.Records())
        EXPECT_EQ(std::string::npos, r.text.find('\0'));
}

TEST_F(SerialService, ALongWriteHoldsUpAShortOneNoLongerThanItsTimeOut)
{
    StartConnected();
    // The device end does not read, so a large write fills the pty and waits out its time-out.
    std::string big(400000, 'x');
    std::thread writer([&] {
        DWORD n = 0;
        m_service.SMS_Send(reinterpret_cast<const BYTE*>(big.data()), static_cast<DWORD>(big.size()), &n, 3000,
                           SMS_PORT_CURRENT);
    });
    // The big write is under way once its first bytes reach the device's end.
    EXPECT_TRUE(WaitFor([&] { return m_device.Waiting() > 0; }, 5000));
    const ULONGLONG start = GetTickCount64();
    SendByte('k');    // a key typed meanwhile: it may not get through, but it must not wait
    const ULONGLONG took = GetTickCount64() - start;
    writer.join();
    EXPECT_LT(took, 600u);
    // Drain what the big write left in the pty, so the next test starts clean.
    while (!m_device.Read(65536, 300).empty()) {
    }
}

TEST_F(SerialService, ReconnectsWhenTheDeviceComesBack)
{
    StartConnected();
    ASSERT_TRUE(m_device.Write("before\n"));
    // The text must be through to the pipe before the port goes away, or its loss could be
    // mistaken for a reconnect fault.
    ASSERT_TRUE(m_server.WaitForText(7, 3000));

    // Closed before the pair is taken away; the old handle would be of no use with the pair that
    // comes back.
    m_device.Close();
    ASSERT_TRUE(Plug(L"unplug", L"unplugged"));
    EXPECT_TRUE(WaitForState(m_service, SMS_STATE_WAITING, 3000)) << Reason(m_service);
    // While the port is away a send has to fail; the z must not turn up later, which the last read
    // of this test would show.
    EXPECT_EQ(0, SendByte('z'));

    ASSERT_TRUE(Plug(L"replug", L"replugged"));
    ASSERT_TRUE(WaitForState(m_service, SMS_STATE_CONNECTED, 3000)) << Reason(m_service);
    ASSERT_TRUE(m_device.Open());
    std::string after = Pattern(20000, 3);
    ASSERT_TRUE(m_device.Write(after));
    // The server's text is kept across the reconnect: 7 bytes from before plus 20000 after it make
    // 20007.
    ASSERT_TRUE(m_server.WaitForText(7 + after.size(), 10000)) << m_server.Text().size();
    EXPECT_TRUE(SameText("before\n" + after, m_server.Text()));
    EXPECT_NE(0, SendByte('k'));
    EXPECT_EQ("k", m_device.Read(1, 2000));
}

TEST_F(SerialService, KeepsTheBytesWhileThePipeIsAbsent)
{
    m_server.Stop();
    StartConnected();
    std::string said = Pattern(50000, 11);
    const ULONGLONG nBefore = m_service.SMS_GetReceivedBytes();
    ASSERT_TRUE(m_device.Write(said));
    // Every byte read from the port while no pipe is there: they wait in the queue.
    ASSERT_TRUE(WaitForCondition([&] { return m_service.SMS_GetReceivedBytes() >= nBefore + said.size(); }, 10000))
        << m_service.SMS_GetReceivedBytes() - nBefore;
    CTestPipeServer late(m_server.Name());
    ASSERT_TRUE(late.Start());
    ASSERT_TRUE(late.WaitForText(said.size(), 20000)) << late.Text().size();
    EXPECT_TRUE(SameText(said, late.Text()));
    EXPECT_EQ(0u, m_service.SMS_GetDroppedBytes());
}

TEST_F(SerialService, AChattyDeviceLeavesRoomForOtherClients)
{
    StartConnected();
    std::atomic<bool> stop{false};
    size_t sent = 0;
    std::thread chatter([&] {
        std::string chunk = Pattern(4096, 5);
        while (!stop && sent < (1u << 20)) {
            if (!m_device.Write(chunk))
                break;
            sent += chunk.size();
        }
    });
    // The other client starts once the device's bytes flow.
    EXPECT_TRUE(WaitFor([&] { return m_service.SMS_GetReceivedBytes() > 0; }, 10000));
    ULONGLONG worst = 0;
    int failed = 0;
    for (int i = 0; i < 20; ++i) {
        ULONGLONG t0 = GetTickCount64();
        if (!YxSendLogRecord(3, "other", 5, 5000, m_server.Name().c_str()))
            ++failed;
        worst = std::max(worst, GetTickCount64() - t0);
        Sleep(20);
    }
    stop = true;
    chatter.join();
    EXPECT_EQ(0, failed);
    EXPECT_LT(worst, 1000u);
    ASSERT_TRUE(m_server.WaitForText(sent + 20 * 5, 60000)) << m_server.Text().size() << " of " << sent + 100;
    printf("device bytes %zu, other client's worst wait %llu ms\n", sent, worst);
}

TEST_F(SerialService, ConfigurationDisconnectAndConnect)
{
    StartConnected();
    SMS_CONFIG cfg;
    ASSERT_TRUE(m_service.SMS_GetConfig(&cfg));
    EXPECT_STREQ(SERVICE_PORT, cfg.szPortName);

    m_service.SMS_Disconnect();
    ASSERT_TRUE(WaitForState(m_service, SMS_STATE_DISCONNECTED, 2000));
    // Disconnecting by request must refuse bytes just as a missing device does.
    EXPECT_EQ(0, SendByte('d'));
    m_service.SMS_Connect();
    ASSERT_TRUE(WaitForState(m_service, SMS_STATE_CONNECTED, 2000)) << Reason(m_service);

    // Switching a connected service to a port that is not there must make it let go of the old one
    // and wait.
    wcscpy(cfg.szPortName, L"COM29");
    ASSERT_TRUE(m_service.SMS_SetConfig(&cfg));
    ASSERT_TRUE(WaitForState(m_service, SMS_STATE_WAITING, 2000)) << Reason(m_service);

    // The port is present again but the setting cannot go into a DCB, so this is an error that
    // names the field and not a wait.
    cfg.dwDataBits = 9;
    wcscpy(cfg.szPortName, SERVICE_PORT);
    ASSERT_TRUE(m_service.SMS_SetConfig(&cfg));
    ASSERT_TRUE(WaitForState(m_service, SMS_STATE_ERROR, 2000)) << Reason(m_service);
    EXPECT_EQ(L"COM21: invalid setting DataBits", Reason(m_service));

    // A corrected configuration must be enough to leave the error state, without stopping and
    // starting the service.
    cfg.dwDataBits = 8;
    cfg.dwBaudRate = 9600;
    ASSERT_TRUE(m_service.SMS_SetConfig(&cfg));
    ASSERT_TRUE(WaitForState(m_service, SMS_STATE_CONNECTED, 3000)) << Reason(m_service);
    EXPECT_EQ(L"COM21 at 9600 baud", Reason(m_service));

    // A change made in the registry by someone else is picked up too.
    cfg.dwBaudRate = 19200;
    // Goes straight to the registry, past the service, which has to notice the change by itself.
    ASSERT_TRUE(SmsWriteSettings(cfg));
    EXPECT_TRUE(WaitForState(m_service, SMS_STATE_CONNECTED, 3000));
    // The state cannot show the switch, since it is CONNECTED at 9600 as well; only the text tells
    // when the new rate is in use.
    ULONGLONG t0 = GetTickCount64();
    while (Reason(m_service) != L"COM21 at 19200 baud" && GetTickCount64() - t0 < 3000)
        Sleep(20);
    EXPECT_EQ(L"COM21 at 19200 baud", Reason(m_service));
}

TEST_F(SerialService, ListsThePorts)
{
    SMS_PORT_INFO ports[64];
    int n = CSerialMonitorSerivce::SMS_EnumPorts(ports, 64);
    ASSERT_GE(n, 2);
    bool have21 = false, have22 = false;
    DWORD last = 0;
    // n counts the ports found and may exceed the array, so the index is bounded by both.
    for (int i = 0; i < n && i < 64; ++i) {
        DWORD num = SmsPortNumber(ports[i].szPortName);
        // Starting from 0 and demanding a strict increase also rules out a port listed twice and a
        // name without a number.
        EXPECT_GT(num, last) << "sorted by number";
        last = num;
        // A port with no description of its own gets its port name there, so the field is filled
        // in either case.
        EXPECT_NE(L'\0', ports[i].szFriendlyName[0]);
        have21 = have21 || num == 21;
        have22 = have22 || num == 22;
    }
    EXPECT_TRUE(have21);
    EXPECT_TRUE(have22);
    // With no array the call only counts, which lets a caller learn the size first.
    EXPECT_EQ(n, CSerialMonitorSerivce::SMS_EnumPorts(nullptr, 0));
}

TEST_F(SerialService, OutputLinesAreStoredAndReachThePort)
{
    // Before any port is open the choice is only stored.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_CONNECTED), m_service.SMS_SetOutputLine(SMS_LINE_DTR, FALSE));
    // The call above reported that no port is open, yet the choice must have been kept.
    EXPECT_FALSE(m_service.SMS_GetOutputLine(SMS_LINE_DTR));
    EXPECT_TRUE(m_service.SMS_GetOutputLine(SMS_LINE_RTS)) << "set by default";
    // 99 is neither on nor off, so the 0 must have been read from the registry.
    DWORD stored = 99, cb = sizeof(stored);
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, SMS_SETTINGS_KEY, L"DTR", RRF_RT_REG_DWORD, NULL, &stored, &cb));
    EXPECT_EQ(0u, stored);
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), m_service.SMS_SetOutputLine(7, TRUE));

    StartConnected();
    // Wine's pty has no modem lines: the driver's refusal is what shows the request got there.
    const DWORD NO_LINES = ERROR_NOT_SUPPORTED;
    // No line was set since the port opened, so this result can only come from the service
    // applying the stored choice on its own.
    EXPECT_EQ(NO_LINES, m_service.SMS_GetOutputLineResult(SMS_LINE_DTR)) << "applied at connect";
    EXPECT_EQ(NO_LINES, m_service.SMS_SetOutputLine(SMS_LINE_RTS, FALSE));
    EXPECT_EQ(NO_LINES, m_service.SMS_GetOutputLineResult(SMS_LINE_RTS));
    EXPECT_FALSE(m_service.SMS_GetOutputLine(SMS_LINE_RTS)) << "kept although the port refused it";
    // Starts nonzero to show that a failed call clears the status and does not leave old bits
    // behind.
    DWORD status = 0xFF;
    EXPECT_EQ(NO_LINES, m_service.SMS_GetModemStatus(&status));
    EXPECT_EQ(0u, status);

    // A break holds the line for the time asked; writes wait meanwhile.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), m_service.SMS_SendBreak(0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), m_service.SMS_SendBreak(SMS_MAX_BREAK_MS + 1));
    ULONGLONG t0 = GetTickCount64();
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), m_service.SMS_SendBreak(200));
    // 10 ms less than asked, because the tick count advances in coarse steps and can make the
    // break look shorter.
    EXPECT_GE(GetTickCount64() - t0, 190u);
    std::thread breaker([&] { m_service.SMS_SendBreak(300); });
    // Lets the other thread begin its break first. About 250 ms of it then remain, so the 150 ms
    // demanded below leaves room for a slow start.
    Sleep(50);
    t0 = GetTickCount64();
    const BYTE b = 'b';
    // The 1000 ms allowed outlast the rest of the break, so the byte must go through late and not
    // time out. The null count checks that this argument is optional.
    EXPECT_NE(0, m_service.SMS_Send(&b, 1, nullptr, 1000, SMS_PORT_CURRENT));
    breaker.join();
    EXPECT_GE(GetTickCount64() - t0, 150u) << "the byte waited for the end of the break";
    EXPECT_EQ("b", m_device.Read(1, 2000));

    // RTS/CTS drives RTS itself.
    SMS_CONFIG cfg;
    ASSERT_TRUE(m_service.SMS_GetConfig(&cfg));
    cfg.dwFlowControl = SMS_FLOW_RTSCTS;
    ASSERT_TRUE(m_service.SMS_SetConfig(&cfg));
    // Refused as soon as the configuration is set; the test does not wait for the port to be
    // opened with it.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), m_service.SMS_SetOutputLine(SMS_LINE_RTS, TRUE));

    m_service.SMS_Disconnect();
    ASSERT_TRUE(WaitForState(m_service, SMS_STATE_DISCONNECTED, 2000));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_CONNECTED), m_service.SMS_GetModemStatus(&status));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_CONNECTED), m_service.SMS_SendBreak(10));
    // The driver's earlier answer must not outlive the connection it came from.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_CONNECTED), m_service.SMS_GetOutputLineResult(SMS_LINE_DTR));
}

TEST_F(SerialService, CountsBytesBothWays)
{
    StartConnected();
    // The checks compare differences with this snapshot, so bytes counted earlier do not matter.
    SMS_COUNTERS before;
    m_service.SMS_GetCounters(&before);
    const std::string typed = "count me";
    DWORD n = 0;
    ASSERT_NE(0, m_service.SMS_Send(reinterpret_cast<const BYTE*>(typed.data()), static_cast<DWORD>(typed.size()), &n,
                                    1000, SMS_PORT_CURRENT));
    EXPECT_EQ(typed, m_device.Read(typed.size(), 2000));
    // The literal is split so that the 7 is not read as part of the octal escape: "\07" would be
    // one byte. The device thus sends 7 bytes, and 6 of them reach the pipe.
    ASSERT_TRUE(m_device.Write(std::string("12345\0" "7", 7)));
    ASSERT_TRUE(m_server.WaitForText(6, 3000));
    SMS_COUNTERS after;
    m_service.SMS_GetCounters(&after);
    EXPECT_EQ(before.nTxBytes + 8, after.nTxBytes);
    EXPECT_EQ(before.nRxBytes + 7, after.nRxBytes) << "the zero byte was received, though not forwarded";
    EXPECT_EQ(0u, after.nDroppedBytes);
}

TEST_F(SerialService, AnyBaudRateThePortTakesAndAClearRefusalOtherwise)
{
    StartConnected();
    SMS_CONFIG cfg;
    ASSERT_TRUE(m_service.SMS_GetConfig(&cfg));
    // Wine's pty takes the rates Linux has a constant for; it reports 38400 for the others.
    struct { DWORD dwBaud; SMS_STATE state; const wchar_t* reason; } cases[] = {
        {1000000, SMS_STATE_CONNECTED, L"COM21 at 1000000 baud"},
        {110, SMS_STATE_CONNECTED, L"COM21 at 110 baud"},
        {12345, SMS_STATE_ERROR, L"COM21 does not accept 12345 baud (it would run at 38400)"},
        {250000, SMS_STATE_ERROR, L"COM21 does not accept 250000 baud (it would run at 38400)"},
        {0, SMS_STATE_ERROR, L"COM21: invalid setting BaudRate"},
        {115200, SMS_STATE_CONNECTED, L"COM21 at 115200 baud"},
    };
    // The cases share one running service, so they also check the way from an error back to a
    // connection.
    for (const auto& c : cases) {
        cfg.dwBaudRate = c.dwBaud;
        ASSERT_TRUE(m_service.SMS_SetConfig(&cfg));
        const ULONGLONG t0 = GetTickCount64();
        // State and reason are awaited together: 12345 and 250000 both end in the error state, and
        // the state alone would match at once with the text of the case before.
        while ((m_service.SMS_GetState(nullptr, 0) != c.state || Reason(m_service) != c.reason)
               && GetTickCount64() - t0 < 3000)
            Sleep(10);
        EXPECT_EQ(c.state, m_service.SMS_GetState(nullptr, 0)) << c.dwBaud;
        EXPECT_EQ(c.reason, Reason(m_service)) << c.dwBaud;
    }
}

// A small queue (DOLK_SERIAL_QUEUE_BYTES) and a pipe that is away for a while: with flow
// control the device is held back and nothing is lost; without it the excess is dropped
// and one line stands where it went.
TEST_F(SerialService, AFullQueueHoldsTheDeviceBackOrMarksTheDrop)
{
    m_server.Stop();
    SetEnvironmentVariableW(L"DOLK_SERIAL_QUEUE_BYTES", L"20000");
    const std::string said = Pattern(200000, 17);
    for (DWORD flow : {SMS_FLOW_RTSCTS, SMS_FLOW_NONE}) {
        CSerialMonitorSerivce svc;
        CTestPipeServer late(CTestPipeServer::UniqueName());
        svc.SMS_SetLogPipeName(late.Name().c_str());
        SMS_CONFIG cfg;
        SmsDefaultConfig(&cfg);
        wcscpy(cfg.szPortName, SERVICE_PORT);
        cfg.dwFlowControl = flow;
        ASSERT_TRUE(SmsWriteSettings(cfg));
        ASSERT_NE(0, svc.SMS_Init());
        ASSERT_TRUE(WaitForState(svc, SMS_STATE_CONNECTED, 3000)) << Reason(svc);
        CTestDevice device;
        ASSERT_TRUE(device.Open());
        std::thread writer([&] { device.Write(said); });
        // The pipe comes once the queue is full: without flow control bytes are dropped; with
        // it the reader holds back, and what it has read stops growing.
        ULONGLONG last = 0;
        auto full = [&] {
            if (flow == SMS_FLOW_NONE)
                return svc.SMS_GetDroppedBytes() > 0;
            ULONGLONG now = svc.SMS_GetReceivedBytes();
            bool bStill = now > 0 && now == last;
            last = now;
            return bStill;
        };
        EXPECT_TRUE(WaitFor(full, 30000, 300)) << svc.SMS_GetReceivedBytes();
        ASSERT_TRUE(late.Start());
        writer.join();
        if (flow == SMS_FLOW_RTSCTS) {
            ASSERT_TRUE(late.WaitForText(said.size(), 30000)) << late.Text().size();
            EXPECT_TRUE(SameText(said, late.Text()));
            EXPECT_EQ(0u, svc.SMS_GetDroppedBytes());
        } else {
            const ULONGLONG dropped = svc.SMS_GetDroppedBytes();
            ASSERT_GT(dropped, 0u);
            const std::string notice = "\n[DOLK] " + std::to_string(dropped)
                + " bytes from the device dropped here: they came faster than the log pipe took them\n";
            ASSERT_TRUE(late.WaitForText(said.size() - dropped + notice.size(), 30000)) << late.Text().size();
            const std::string got = late.Text();
            const size_t at = got.find(notice);
            ASSERT_NE(std::string::npos, at);
            EXPECT_TRUE(SameText(said.substr(0, at) + notice + said.substr(at + dropped), got));
        }
        svc.SMS_Deinit();
    }
    SetEnvironmentVariableW(L"DOLK_SERIAL_QUEUE_BYTES", NULL);
}

// A port the system knows as a device shows its friendly name: the name SetupAPI gives, which
// the system keeps under the device's key in Enum. Here a device node written for the test,
// naming COM21 (there as a pty).
TEST_F(SerialService, APortShowsTheSystemsFriendlyName)
{
    const wchar_t* NODE = L"SYSTEM\\CurrentControlSet\\Enum\\DOLKTEST\\SERIAL\\1";
    HKEY hNode = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, NODE, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hNode, nullptr));
    auto setString = [](HKEY h, LPCWSTR name, LPCWSTR value) {
        RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>((wcslen(value) + 1) * sizeof(WCHAR)));
    };
    setString(hNode, L"ClassGUID", L"{4d36e978-e325-11ce-bfc1-08002be10318}");
    setString(hNode, L"Class", L"Ports");
    setString(hNode, L"FriendlyName", L"USB Serial Device (COM21)");
    HKEY hParams = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(hNode, L"Device Parameters", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hParams, nullptr));
    setString(hParams, L"PortName", L"COM21");
    RegCloseKey(hParams);
    RegCloseKey(hNode);

    SMS_PORT_INFO ports[64];
    int n = CSerialMonitorSerivce::SMS_EnumPorts(ports, 64);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\DOLKTEST");
    std::wstring friendly21, friendly22;
    for (int i = 0; i < n && i < 64; ++i) {
        if (SmsPortNumber(ports[i].szPortName) == 21)
            friendly21 = ports[i].szFriendlyName;
        if (SmsPortNumber(ports[i].szPortName) == 22)
            friendly22 = ports[i].szFriendlyName;
    }
    EXPECT_EQ(L"USB Serial Device (COM21)", friendly21);
    EXPECT_EQ(L"COM22", friendly22) << "a port without a device node shows its name";
}
