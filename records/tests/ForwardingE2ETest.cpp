// The record log and the syslog forwarding of the real dolk.exe, against real collectors
// (Debian's rsyslogd, started by scripts/with-rsyslog) and checked by Python's JSON parser.
#include "DolkProcess.h"
#include "ProcessTestSupport.h"

#include "DolkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The tests and DOLK meet in these keys under HKEY_CURRENT_USER, so both must run as the same
// user. ClearSettings deletes both trees with whatever they held.
const wchar_t FORWARDING_KEY[] = L"Software\\YX\\DOLK\\Forwarding";
const wchar_t LOGS_KEY[] = L"Software\\YX\\DOLK\\Logs";
// The literal is split before the "e" because a hex escape takes every hex digit that follows:
// "\x9Fe" would be read as one number. The text mixes ASCII with two-byte and three-byte UTF-8
// sequences.
const char UTF8_TEXT[] = "Gr\xC3\xBC\xC3\x9F" "e, \xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC, "
                         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

// Returns an empty string for a variable that is unset, empty or too long. When the buffer is too
// small the call returns the size it needs, which is at least 1024, and the buffer is not used.
std::wstring Env(const wchar_t* pszName)
{
    wchar_t sz[1024];
    const DWORD n = GetEnvironmentVariableW(pszName, sz, 1024);
    return n > 0 && n < 1024 ? std::wstring(sz, n) : std::wstring();
}

// Cuts each UTF-16 unit to its low byte, so only ASCII comes through: U+65E5 would become the
// single byte E5. It serves for failure messages, ports and paths that are plain ASCII.
std::string Narrow(const std::wstring& s)
{
    return std::string(s.begin(), s.end());
}

// Writes all four values on each call, so an argument left out resets what an earlier call had
// set. An empty target turns the forwarding off. The ASSERT leaves only this function; the calling
// test goes on.
void SetForwarding(const std::wstring& strTarget, const std::wstring& strCAFile = std::wstring(),
                   const std::wstring& strSources = std::wstring(), DWORD nSpoolMB = 0)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, FORWARDING_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    auto str = [&](const wchar_t* pszName, const std::wstring& v) {
        // The size of a REG_SZ value is in bytes and includes the terminator, so an empty string
        // is stored as 2 bytes.
        RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                       static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
    };
    str(L"Target", strTarget);
    str(L"CAFile", strCAFile);
    str(L"Sources", strSources);
    RegSetValueExW(hKey, L"SpoolMB", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nSpoolMB), sizeof(nSpoolMB));
    RegCloseKey(hKey);
}

// Deleting the whole tree also removes the State subkey, so ReadState cannot return the words of
// an earlier test. A key that does not exist is fine, as the results are not looked at.
void ClearSettings()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, FORWARDING_KEY);
    RegDeleteTreeW(HKEY_CURRENT_USER, LOGS_KEY);
}

struct FORWARD_STATE
{
    std::wstring strText;
    DWORD nWaiting = 0;
};

// Returns an empty text and 0 while DOLK has not written its state yet, so callers poll this
// inside WaitUntil. Text and count come from two separate reads and may belong to different
// moments.
FORWARD_STATE ReadState()
{
    FORWARD_STATE s;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(FORWARDING_KEY) + L"\\State").c_str(), 0, KEY_READ, &hKey)
        != ERROR_SUCCESS)
        return s;
    wchar_t sz[1024] = {};
    // Leaves the last of the zeroed characters untouched (2046 of 2048 bytes), because a registry
    // string may be stored without its terminator.
    DWORD cb = sizeof(sz) - 2;
    RegQueryValueExW(hKey, L"Text", nullptr, nullptr, reinterpret_cast<BYTE*>(sz), &cb);
    s.strText = sz;
    cb = sizeof(s.nWaiting);
    RegQueryValueExW(hKey, L"Waiting", nullptr, nullptr, reinterpret_cast<BYTE*>(&s.nWaiting), &cb);
    RegCloseKey(hKey);
    return s;
}

using dolktest::ReadWholeFile;

// Replaces an existing file. Empty data makes an empty file, which is what Control uses as its
// request. A short write counts as failure.
bool WriteAll(const std::wstring& strPath, const std::string& data)
{
    HANDLE h = CreateFileW(strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD cb = 0;
    const bool bOk = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &cb, nullptr) && cb == data.size();
    CloseHandle(h);
    return bOk;
}

// One message as the collector wrote it: APP-NAME|PROCID|MSGID|STRUCTURED-DATA|MSG.
struct Received
{
    std::string strApp, strProcId, strMsgId, strData, strText;
    bool bBom = false;
};

std::vector<Received> ReadCollector(const std::wstring& strPath)
{
    std::vector<Received> out;
    const std::string data = ReadWholeFile(strPath);
    size_t n = 0;
    // A last line without its newline is left out, since the collector may still be writing it.
    // The next poll picks it up whole.
    for (size_t nEnd; (nEnd = data.find('\n', n)) != std::string::npos; n = nEnd + 1)
    {
        const std::string line = data.substr(n, nEnd - n);
        Received r;
        std::string* fields[4] = { &r.strApp, &r.strProcId, &r.strMsgId, &r.strData };
        size_t nPos = 0;
        bool bOk = true;
        // Only the first four bars separate fields; whatever follows is text, so
        // "DOLK|12|device|-|a|b" has the text "a|b". A line with fewer than four bars is skipped
        // altogether.
        for (std::string* p : fields)
        {
            const size_t nBar = line.find('|', nPos);
            if (nBar == std::string::npos)
            {
                bOk = false;
                break;
            }
            *p = line.substr(nPos, nBar - nPos);
            nPos = nBar + 1;
        }
        if (!bOk)
            continue;
        r.strText = line.substr(nPos);
        // Syslog marks a UTF-8 message with a byte order mark. It is noted and then removed, so
        // that tests can compare the bare text. A text shorter than three bytes simply does not
        // match.
        r.bBom = r.strText.compare(0, 3, "\xEF\xBB\xBF") == 0;
        if (r.bBom)
            r.strText.erase(0, 3);
        out.push_back(r);
    }
    return out;
}

size_t CountWithMsgId(const std::vector<Received>& v, const char* pszMsgId)
{
    size_t n = 0;
    for (const Received& r : v)
        n += r.strMsgId == pszMsgId ? 1 : 0;
    return n;
}

// Asks scripts/with-rsyslog for something and waits for its answer file.
bool Control(const wchar_t* pszAsk, const wchar_t* pszAnswer, DWORD dwTimeoutMs = 30000)
{
    const std::wstring dir = Env(L"DOLK_TEST_SYSLOG_DIR");
    const std::wstring answer = dir + L"\\" + pszAnswer;
    // An answer left from an earlier request would end the wait at once, so it is deleted before
    // asking. It is deleted again afterwards for the next request.
    DeleteFileW(answer.c_str());
    if (!WriteAll(dir + L"\\" + pszAsk, std::string()))
        return false;
    const bool bOk = WaitUntil([&] { return GetFileAttributesW(answer.c_str()) != INVALID_FILE_ATTRIBUTES; }, dwTimeoutMs);
    DeleteFileW(answer.c_str());
    return bOk;
}

// Runs check_record_log.py over the folder's record logs; returns its output, "" on success.
std::string CheckWithPython(const std::wstring& strFolder, const std::string& expected)
{
    const std::wstring dir = Env(L"DOLK_TEST_SYSLOG_DIR");
    // The tick count in the name keeps the expected records of one check apart from those of
    // another.
    const std::wstring strExpected = dir + L"\\expected-" + std::to_wstring(GetTickCount64()) + L".txt";
    if (!WriteAll(strExpected, expected))
        return "cannot write the expected records";
    const std::wstring rc = dir + L"\\check-json.rc";
    // The .rc file is the sign that the check is done, so an old one has to go before the request
    // is written. The output is read only after the new one appears.
    DeleteFileW(rc.c_str());
    // The request is two lines: the folder to check, then the file of expected records.
    if (!WriteAll(dir + L"\\check-json", Narrow(strFolder) + "\n" + Narrow(strExpected) + "\n"))
        return "cannot ask for the check";
    if (!WaitUntil([&] { return GetFileAttributesW(rc.c_str()) != INVALID_FILE_ATTRIBUTES; }, 60000))
        return "the check did not run";
    const std::string strRc = ReadWholeFile(rc);
    const std::string strOut = ReadWholeFile(dir + L"\\check-json.out");
    DeleteFileW(rc.c_str());
    printf("check_record_log.py: %s", strOut.c_str());
    return strRc.compare(0, 1, "0") == 0 ? std::string() : strOut;
}

std::string Hex(const std::string& bytes)
{
    std::string s;
    char sz[3];
    // Going through the bytes as unsigned char matters: a negative char would be widened with its
    // sign, and E6 would print as ffffffe6 instead of e6.
    for (unsigned char c : bytes)
    {
        snprintf(sz, sizeof(sz), "%02x", c);
        s += sz;
    }
    return s;
}

// A client process: dolk-log sending one 8-bit record per line of a file it is given.
class CLogClient
{
public:
    bool Start(const std::wstring& strFolder, const std::string& lines)
    {
        // Clients of one round can start within the same tick, so a counter is added to the tick
        // count to give each its own file.
        m_strFile = strFolder + L"\\client-" + std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++s_n) + L".txt";
        if (!WriteAll(m_strFile, lines))
            return false;
        std::wstring cmd = L"\"" + strFolder + L"\\dolk-log.exe\" --ansi --file \"" + m_strFile + L"\"";
        STARTUPINFOW si = { sizeof(si) };
        // CreateProcessW may write into its command line, so it gets the string's own buffer and
        // not a constant.
        return CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &m_pi)
               != FALSE;
    }
    DWORD Pid() const { return m_pi.dwProcessId; }
    // On a timeout this returns STILL_ACTIVE, which is not 0, so a caller that expects 0 fails for
    // a client that hangs as well as for one that reports an error.
    DWORD Wait()
    {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(m_pi.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_pi.hProcess, &code);
        return code;
    }
    // Deletes the client's input file but does not end the process. The object must therefore live
    // until Wait has returned, as SendRound sees to.
    ~CLogClient()
    {
        if (m_pi.hProcess != nullptr)
        {
            CloseHandle(m_pi.hProcess);
            CloseHandle(m_pi.hThread);
        }
        DeleteFileW(m_strFile.c_str());
    }

private:
    static int s_n;
    PROCESS_INFORMATION m_pi = {};
    std::wstring m_strFile;
};
int CLogClient::s_n = 0;

// The device's end of DOLK's serial port (scripts/with-pty-pair), when the test has one.
class CDevice
{
public:
    // Without DOLK_TEST_DEVICE_PORT the handle stays invalid. A test then leaves out its device
    // part, while a port that is set but cannot be opened is a failure there.
    CDevice()
    {
        const std::wstring port = Env(L"DOLK_TEST_DEVICE_PORT");
        if (!port.empty())
            m_h = dolktest::OpenComPort(port.c_str());
    }
    ~CDevice()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }
    bool IsOpen() const { return m_h != INVALID_HANDLE_VALUE; }
    bool Write(const std::string& s) { return dolktest::WriteDevice(m_h, s); }
    // Writes probe lines until DOLK shows one: its serial service has the port open.
    bool WaitForDolk(DolkProcess& dolk)
    {
        // Up to 100 probes with 300 ms of waiting after each, so about 30 s for DOLK to open the
        // port. The probes reach the collector too, which is why the test counts only texts that
        // begin with "dev ".
        for (int i = 0; i < 100; ++i)
        {
            if (!Write("probe\r\n"))
                return false;
            if (WaitUntil([&] { return dolk.ConsoleText().find(L"probe\r\n") != std::wstring::npos; }, 300))
                return true;
        }
        return false;
    }
    // Device lines "dev N", each followed by DOLK showing it.
    bool WriteLines(DolkProcess& dolk, int n)
    {
        // The numbers run on from call to call: the first 20 lines are 0 to 19, the next 20 to 39.
        // This lets the test check the order over all rounds and over a restart.
        for (int i = 0; i < n; ++i)
            if (!Write("dev " + std::to_string(m_nNext++) + "\r\n"))
                return false;
        // Waits for the last line of the batch only. The line end belongs to the search, so that
        // "dev 1" is not found in "dev 19".
        const std::wstring last = L"dev " + std::to_wstring(m_nNext - 1) + L"\r\n";
        return WaitUntil([&] { return dolk.ConsoleText().find(last) != std::wstring::npos; }, 10000);
    }
    int Written() const { return m_nNext; }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
    int m_nNext = 0;
};

// The text of record i of client c.
std::string RecordText(int c, int i)
{
    // The text names its client and its number, as in "c2 0007 ", so it is unique in a test and
    // sscanf can take it apart again.
    char sz[64];
    snprintf(sz, sizeof(sz), "c%d %04d ", c, i);
    return sz + std::string(UTF8_TEXT);
}

// Keeps account of what was sent: the next record number and the process ids of each client, and
// the total. The numbers go on over several rounds, so a test can compare all that arrived with
// one running sequence. Settings are cleared before each test, in case an earlier run left some,
// and after it.
class ForwardingE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test's body from running; TearDown still runs.
        if (Env(L"DOLK_TEST_SYSLOG_DIR").empty())
            GTEST_SKIP() << "run under scripts/with-rsyslog";
        ClearSettings();
    }
    void TearDown() override { ClearSettings(); }

    // Sends a round: nEach records from this process (client 0) and from nClients dolk-log
    // processes (clients 1..), all at once. Records what each client is, by its pid.
    void SendRound(DolkProcess& dolk, int nClients, int nEach)
    {
        std::vector<std::unique_ptr<CLogClient>> clients;
        for (int c = 1; c <= nClients; ++c)
        {
            std::string lines;
            for (int i = 0; i < nEach; ++i)
                lines += RecordText(c, m_next[c]++) + "\n";
            clients.emplace_back(new CLogClient);
            ASSERT_TRUE(clients.back()->Start(dolk.Folder(), lines));
            // A client number gets a new process in each round, so its ids are collected in a set.
            m_pidOf[c].insert(clients.back()->Pid());
        }
        // The clients are already running when this process sends its own records, so DOLK
        // receives from several senders at once.
        for (int i = 0; i < nEach; ++i)
        {
            const std::string text = RecordText(0, m_next[0]++) + "\n";
            ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(text.size()), text));
        }
        // Waiting here also keeps the input files until the clients have read them.
        for (auto& c : clients)
            ASSERT_EQ(c->Wait(), 0u);
        m_pidOf[0].insert(GetCurrentProcessId());
        // The 1 is this process: three clients with 100 records each make 400.
        m_nSent += nEach * (nClients + 1);
    }

    std::map<int, int> m_next;
    std::map<int, std::set<DWORD>> m_pidOf;
    size_t m_nSent = 0;
};

} // namespace

TEST_F(ForwardingE2E, TcpEveryRecordOnceAndInOrderThroughAnOutageAndARestartMidSpool)
{
    const std::wstring strOut = Env(L"DOLK_TEST_SYSLOG_OUT");
    // The collector's file is shared with other tests, so what it already holds is counted first
    // and cut off in received().
    const size_t nBefore = ReadCollector(strOut).size();
    auto received = [&] {
        std::vector<Received> v = ReadCollector(strOut);
        v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(nBefore));
        return v;
    };
    SetForwarding(L"tcp://127.0.0.1:" + Env(L"DOLK_TEST_SYSLOG_PORT"));
    CDevice device;
    ASSERT_TRUE(device.IsOpen() || Env(L"DOLK_TEST_DEVICE_PORT").empty()) << "the device's end cannot be opened";
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    // A restart gives DOLK a new process id, and a device line may carry either one.
    std::set<DWORD> dolkPids = { dolk.ProcessId() };
    if (device.IsOpen())
    {
        ASSERT_TRUE(device.WaitForDolk(dolk));
    }

    SendRound(dolk, 3, 100);
    if (device.IsOpen())
    {
        ASSERT_TRUE(device.WriteLines(dolk, 20));
    }
    ASSERT_TRUE(WaitUntil([&] { return CountWithMsgId(received(), "pipe") >= m_nSent; }, 60000))
        << CountWithMsgId(received(), "pipe") << " of " << m_nSent;
    // The state is written at most every half second, so it may still tell the start.
    EXPECT_TRUE(WaitUntil([&] { return ReadState().strText.find(L"Connected to tcp://127.0.0.1:") != std::wstring::npos; },
                          10000))
        << Narrow(ReadState().strText);

    // The collector goes for 10 s; what comes meanwhile waits in the spool, and DOLK is
    // closed and started again while it does.
    // Stopped between rounds: plain syslog over TCP has no acknowledgement, so what a
    // collector had not read when it stopped cannot be known to be lost (see docs/record-log.md).
    ASSERT_TRUE(Control(L"stop", L"stopped"));
    // Taken once the collector is known to be down, so the 10 s below are all outage.
    const ULONGLONG tStopped = GetTickCount64();
    SendRound(dolk, 2, 100);
    if (device.IsOpen())
    {
        ASSERT_TRUE(device.WriteLines(dolk, 20));
    }
    // Every record of the round is in DOLK (its daily log) and what did not go waits.
    const std::string lastOfRound = RecordText(0, m_next[0] - 1);
    ASSERT_TRUE(WaitUntil([&] {
        return dolk.ReadLog().find(lastOfRound) != std::string::npos && ReadState().nWaiting > 0
               && ReadState().strText.find(L"Spooling") == 0;
    }, 30000)) << ReadState().nWaiting << " " << Narrow(ReadState().strText);
    // Closing while entries wait is the point here: they have to be in the spool on disk and go
    // out after the restart.
    ASSERT_TRUE(dolk.Close());
    ASSERT_TRUE(dolk.Restart());
    dolkPids.insert(dolk.ProcessId());
    if (device.IsOpen())
    {
        ASSERT_TRUE(device.WaitForDolk(dolk));
    }
    ASSERT_TRUE(WaitUntil([&] { return GetTickCount64() - tStopped >= 10000; }, 20000));
    ASSERT_TRUE(Control(L"start", L"started"));
    SendRound(dolk, 2, 100);
    if (device.IsOpen())
    {
        ASSERT_TRUE(device.WriteLines(dolk, 20));
    }
    ASSERT_TRUE(WaitUntil([&] { return CountWithMsgId(received(), "pipe") >= m_nSent; }, 90000))
        << CountWithMsgId(received(), "pipe") << " of " << m_nSent;
    ASSERT_TRUE(dolk.Close());
    // Rounds of 400, 300 and 300. The number is checked on its own so that the count of arrivals
    // below cannot agree with a wrong total.
    ASSERT_EQ(m_nSent, 1000u);

    // Each record once, each client's in its order, with its name, pid and text.
    const std::vector<Received> got = received();
    // The number each client's next record must have. A client seen for the first time starts at
    // 0, as map entries are created with that value.
    std::map<int, int> next;
    std::set<std::string> seen;
    size_t nPipe = 0;
    int nDevice = 0;
    for (const Received& r : got)
    {
        // Leaves out the probe lines, whose number depends on how long DOLK took to open the port.
        if (r.strMsgId == "device" && r.strText.compare(0, 4, "dev ") == 0)
        {
            EXPECT_EQ(r.strText, "dev " + std::to_string(nDevice++)) << "device lines once and in order";
            EXPECT_EQ(r.strApp, "DOLK");
            EXPECT_EQ(dolkPids.count(static_cast<DWORD>(std::stoul(r.strProcId))), 1u) << r.strProcId;
            EXPECT_EQ(r.strData, "[dolk@32473 port=\"" + Narrow(Env(L"DOLK_SERIAL_PORT")) + "\"]");
            continue;
        }
        if (r.strMsgId != "pipe")
            continue;
        ++nPipe;
        int c = -1, i = -1;
        ASSERT_EQ(sscanf(r.strText.c_str(), "c%d %d", &c, &i), 2) << r.strText;
        // insert reports false for a text seen before, so a record sent again after the outage is
        // told apart from one that is merely out of order.
        ASSERT_TRUE(seen.insert(r.strText).second) << "twice: " << r.strText;
        ASSERT_EQ(i, next[c]++) << "client " << c << " out of order";
        EXPECT_EQ(r.strText, RecordText(c, i));
        EXPECT_TRUE(r.bBom);
        EXPECT_EQ(r.strApp, c == 0 ? "ForwardingE2ETest" : "dolk-log") << r.strText;
        EXPECT_EQ(m_pidOf[c].count(static_cast<DWORD>(std::stoul(r.strProcId))), 1u) << r.strText;
        EXPECT_EQ(r.strData, "[dolk@32473 type=\"3\"]");
    }
    EXPECT_EQ(nPipe, 1000u);
    // Without a device both sides are 0.
    EXPECT_EQ(nDevice, device.Written());
    printf("%d device lines, %zu records\n", nDevice, nPipe);
    // Client 3 took part in the first round only and ends at 100; the other three end at 300.
    for (int c = 0; c <= 3; ++c)
        EXPECT_EQ(next[c], m_next[c]) << "client " << c;
}

TEST_F(ForwardingE2E, PastTheSpoolsBoundTheOldestGoAndOneMessageSaysHowMany)
{
    const std::wstring strOut = Env(L"DOLK_TEST_SYSLOG_OUT");
    const size_t nBefore = ReadCollector(strOut).size();
    // Only pipe records are forwarded here, so that the dropped and the delivered ones add up to
    // N.
    SetForwarding(L"tcp://127.0.0.1:" + Env(L"DOLK_TEST_SYSLOG_PORT"), L"", L"pipe", 1);
    // The collector is stopped before DOLK starts, so nothing leaves the spool while it fills.
    ASSERT_TRUE(Control(L"stop", L"stopped"));
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    // About 2 MB of messages for a spool of 1 MB.
    const int N = 2000;
    for (int i = 0; i < N; ++i)
    {
        const std::string text = "spool " + std::to_string(i) + " " + std::string(1000, 'y') + "\n";
        ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(text.size()), text));
    }
    // The space after the number is part of the search, so a longer number that begins the same
    // does not match.
    const std::string last = "spool " + std::to_string(N - 1) + " ";
    ASSERT_TRUE(WaitUntil([&] { return dolk.ReadLog().find(last) != std::string::npos; }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return ReadState().nWaiting > 0 && ReadState().nWaiting < static_cast<DWORD>(N); }, 30000))
        << ReadState().nWaiting;
    ASSERT_TRUE(Control(L"start", L"started"));
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<Received> v = ReadCollector(strOut);
        return v.size() > nBefore && v.back().strText.compare(0, last.size(), last) == 0;
    }, 60000));
    ASSERT_TRUE(dolk.Close());

    std::vector<Received> got = ReadCollector(strOut);
    got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(nBefore));
    ASSERT_GE(got.size(), 2u);
    // The notice first, then the newest records, consecutive, each once.
    EXPECT_EQ(got[0].strMsgId, "dolk");
    EXPECT_EQ(got[0].strApp, "DOLK");
    unsigned long nDropped = 0;
    ASSERT_EQ(sscanf(got[0].strData.c_str(), "[dolk@32473 dropped=\"%lu\"]", &nDropped), 1) << got[0].strData;
    EXPECT_NE(got[0].strText.find(std::to_string(nDropped) + " entries were not forwarded"), std::string::npos)
        << got[0].strText;
    // The notice itself is not a record, hence the - 1. If 1000 were dropped, got would hold the
    // notice and 1000 records, and got[1] would be "spool 1000".
    EXPECT_EQ(nDropped + (got.size() - 1), static_cast<size_t>(N));
    for (size_t k = 1; k < got.size(); ++k)
        ASSERT_EQ(got[k].strText, "spool " + std::to_string(nDropped + k - 1) + " " + std::string(1000, 'y')) << k;
    EXPECT_LT(got.size() - 1, static_cast<size_t>(1100)) << "a megabyte holds about a thousand of them";
}

TEST_F(ForwardingE2E, TheRecordLogHoldsEveryByteAsSentInTheFileOfItsArrivalDay)
{
    // Run with the clock started shortly before midnight of 2027-01-02 (libfaketime, set by
    // scripts/with-rsyslog from DOLK_TEST_FAKETIME; each process's clock starts on its own).
    if (Env(L"DOLK_TEST_FAKETIME").empty())
        GTEST_SKIP() << "needs DOLK_TEST_FAKETIME";
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());

    std::string expected;
    const std::string pid = std::to_string(GetCurrentProcessId());
    // Each record is also noted as its type, the sender's pid and its bytes in hex, which is what
    // the Python check compares the files with.
    auto send3 = [&](const std::string& text) {
        ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(text.size()), text));
        expected += "3 " + pid + " " + Hex(text) + "\n";
    };
    std::string all;
    // Holds the byte values 1 to 255; zero is left out.
    for (int i = 1; i < 256; ++i)
        all += static_cast<char>(i);
    send3(all);
    // all[i] is the byte i + 1, so this part starts at 81. After E2 the bytes 81 82 complete a
    // valid sequence, and 83 and those after it belong to none: valid and invalid UTF-8 side by
    // side.
    send3(std::string("\xE2") + all.substr(0x80) + "\n");
    send3(std::string(UTF8_TEXT) + "\r\n");
    const std::wstring wide = L"\u00e9\U0001F600 \u65e5\n";
    // For type 2 the length counts UTF-16 units while the data is in bytes. This text has 6 units,
    // as the emoji takes two, and so 12 bytes.
    ASSERT_TRUE(SendLogRecord(2, static_cast<DWORD>(wide.size()), std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)));
    expected += "2 " + pid + " " + Hex(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)) + "\n";
    // Records go on until the next day's record log has some.
    const std::wstring strNext = dolk.Folder() + L"\\RuRIdo_20270103.jsonl";
    int n = 0;
    // At most 400 records with 20 ms between them, so at least 8 s for the clock to pass midnight
    // before the test gives up.
    for (; n < 400 && GetFileAttributesW(strNext.c_str()) == INVALID_FILE_ATTRIBUTES; ++n)
    {
        send3("tick " + std::to_string(n) + "\n");
        Sleep(20);
    }
    // These are sent once the new file exists, so it is sure to get more than the record that
    // opened it.
    for (int k = 0; k < 5; ++k)
        send3("after " + std::to_string(k) + "\n");
    // DOLK is closed before the check, so that Python reads finished files.
    ASSERT_TRUE(dolk.Close());
    ASSERT_NE(GetFileAttributesW((dolk.Folder() + L"\\RuRIdo_20270102.jsonl").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_NE(GetFileAttributesW(strNext.c_str()), INVALID_FILE_ATTRIBUTES) << "the clock did not pass midnight";
    const std::string strProblems = CheckWithPython(dolk.Folder(), expected);
    EXPECT_EQ(strProblems, "");
}

TEST_F(ForwardingE2E, ACollectorThatNeverReadsHoldsUpNothingButTheForwarding)
{
    SetForwarding(L"tcp://127.0.0.1:" + Env(L"DOLK_TEST_SYSLOG_SINK_PORT"));
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    // More than any socket buffer takes: 6 MB.
    const int N = 3000;
    for (int i = 0; i < N; ++i)
    {
        std::string text = "big " + std::to_string(i) + " " + std::string(1990, 'x') + "\n";
        ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(text.size()), text)) << i;
    }
    // The window answers, every record is in the daily log, the rest waits in the spool.
    DWORD_PTR nLength = 0;
    // Sent to DOLK's window from outside, this returns only when its thread handles messages. A
    // window that hangs gives 0 instead of blocking the test.
    EXPECT_TRUE(SendMessageTimeoutW(dolk.Console(), WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &nLength));
    EXPECT_TRUE(WaitUntil([&] { return dolk.ReadLog().find("big " + std::to_string(N - 1) + " ") != std::string::npos; }, 30000));
    EXPECT_TRUE(WaitUntil([&] {
        const FORWARD_STATE s = ReadState();
        return s.nWaiting > 100 && s.strText.find(L"does not take") != std::wstring::npos;
    }, 30000)) << ReadState().nWaiting << " " << Narrow(ReadState().strText);
    const ULONGLONG t0 = GetTickCount64();
    // The forwarder is stuck with a peer that takes nothing, and closing must not wait for it.
    EXPECT_TRUE(dolk.Close(20000));
    EXPECT_LT(GetTickCount64() - t0, 20000u);
}

TEST_F(ForwardingE2E, TlsWithTheRightCaDeliversAndAnotherCaIsRefusedWithoutLoss)
{
    const std::wstring strOut = Env(L"DOLK_TEST_SYSLOG_TLS_OUT");
    const std::wstring strTarget = L"tls://localhost:" + Env(L"DOLK_TEST_SYSLOG_TLS_PORT");
    // Without a CA file the system's store decides, and it does not know the test's CA.
    SetForwarding(strTarget, L"", L"pipe");
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(RecordText(0, 0).size() + 1), RecordText(0, 0) + "\n"));
    ASSERT_TRUE(WaitUntil([&] { return ReadState().strText.find(L"not signed by a trusted authority") != std::wstring::npos; }, 30000))
        << Narrow(ReadState().strText);
    // This test compares whole counts without a baseline, so it needs the TLS collector's file to
    // be empty when it starts.
    EXPECT_EQ(ReadCollector(strOut).size(), 0u);

    // DOLK keeps running and has to notice the new setting by itself. Record 0, refused before,
    // waits in the spool and makes 50 together with the 49 sent now.
    SetForwarding(strTarget, Env(L"DOLK_TEST_SYSLOG_CA"), L"pipe");
    for (int i = 1; i < 50; ++i)
    {
        const std::string text = RecordText(0, i) + "\n";
        ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(text.size()), text));
    }
    ASSERT_TRUE(WaitUntil([&] { return ReadCollector(strOut).size() >= 50; }, 30000))
        << ReadCollector(strOut).size() << "; " << Narrow(ReadState().strText);

    // A CA that did not sign the collector's certificate: refused, said in words, kept.
    SetForwarding(strTarget, Env(L"DOLK_TEST_SYSLOG_OTHER_CA"), L"pipe");
    // Records sent before the change is seen would still go over the trusted connection.
    ASSERT_TRUE(WaitUntil([&] { return ReadState().strText.find(L"Connected") == std::wstring::npos; }, 30000));
    for (int i = 50; i < 70; ++i)
    {
        const std::string text = RecordText(0, i) + "\n";
        ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(text.size()), text));
    }
    ASSERT_TRUE(WaitUntil([&] { return ReadState().strText.find(L"not signed by a trusted authority") != std::wstring::npos; }, 30000))
        << Narrow(ReadState().strText);
    // Records 50 to 69 are the 20 that must wait. The collector's count staying at 50 shows that
    // none of them got through.
    ASSERT_TRUE(WaitUntil([&] { return ReadState().nWaiting >= 20; }, 30000)) << ReadState().nWaiting;
    EXPECT_EQ(ReadCollector(strOut).size(), 50u);

    SetForwarding(strTarget, Env(L"DOLK_TEST_SYSLOG_CA"), L"pipe");
    ASSERT_TRUE(WaitUntil([&] { return ReadCollector(strOut).size() >= 70; }, 30000)) << Narrow(ReadState().strText);
    ASSERT_TRUE(dolk.Close());
    const std::vector<Received> got = ReadCollector(strOut);
    ASSERT_EQ(got.size(), 70u);
    // The order 0 to 69 without a gap or a repeat shows that both refusals lost nothing and sent
    // nothing twice.
    for (int i = 0; i < 70; ++i)
    {
        EXPECT_EQ(got[i].strText, RecordText(0, i));
        EXPECT_EQ(got[i].strMsgId, "pipe");
        EXPECT_EQ(got[i].strApp, "ForwardingE2ETest");
    }
}

TEST_F(ForwardingE2E, UdpDeliversEachRecordAsADatagram)
{
    const std::wstring strOut = Env(L"DOLK_TEST_SYSLOG_OUT");
    const size_t nBefore = ReadCollector(strOut).size();
    SetForwarding(L"udp://127.0.0.1:" + Env(L"DOLK_TEST_SYSLOG_PORT"), L"", L"pipe");
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    for (int i = 0; i < 30; ++i)
    {
        const std::string text = "udp " + RecordText(0, i) + "\n";
        ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(text.size()), text));
    }
    ASSERT_TRUE(WaitUntil([&] { return ReadCollector(strOut).size() >= nBefore + 30; }, 30000));
    ASSERT_TRUE(dolk.Close());
    const std::vector<Received> got = ReadCollector(strOut);
    // The records of this test begin at nBefore, so subtracting it gives the number each text was
    // built with.
    for (size_t i = nBefore; i < got.size(); ++i)
        EXPECT_EQ(got[i].strText, "udp " + RecordText(0, static_cast<int>(i - nBefore)));
}

// The forwarder keeps a thread only while a target is set; a target set while DOLK runs
// starts it, and entries logged before then are not sent.
TEST_F(ForwardingE2E, ATargetSetWhileRunningStartsTheForwardingAndClearingItEndsItsThread)
{
    const std::wstring strOut = Env(L"DOLK_TEST_SYSLOG_OUT");
    const size_t nBefore = ReadCollector(strOut).size();
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    const std::string early = "early " + RecordText(0, 0) + "\n";
    ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(early.size()), early));
    // The early record must be through DOLK before the target is set; otherwise it could be
    // forwarded with the later ones.
    ASSERT_TRUE(WaitUntil([&] { return dolk.ReadLog().find("early ") != std::string::npos; }, 30000));
    EXPECT_EQ(ReadState().strText, L"Forwarding is off");
    const DWORD dwPid = dolk.ProcessId();
    // The threads with forwarding off, against which the new one is found below.
    const std::vector<DWORD> off = dolktest::ThreadIds(dwPid);
    ASSERT_FALSE(off.empty());

    SetForwarding(L"udp://127.0.0.1:" + Env(L"DOLK_TEST_SYSLOG_PORT"), L"", L"pipe");
    // Either state shows that the new target has been taken up.
    ASSERT_TRUE(WaitUntil([&] { return ReadState().strText.compare(0, 9, L"Connected") == 0
                                       || ReadState().strText.compare(0, 8, L"Spooling") == 0; }, 30000))
        << Narrow(ReadState().strText);
    // DOLK runs threads that live a moment (the stream's notices): the forwarder's is the one
    // new thread that stays.
    std::vector<DWORD> added;
    // The predicate stores its last result in added, so after the wait it holds exactly the one
    // thread that was found.
    ASSERT_TRUE(WaitUntil([&] { return (added = dolktest::ThreadsSince(off, dwPid)).size() == 1; }, 10000))
        << added.size() << " threads more than with forwarding off";
    const DWORD dwForwarder = added[0];
    for (int i = 0; i < 10; ++i)
    {
        const std::string text = "late " + RecordText(0, i) + "\n";
        ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(text.size()), text));
    }
    ASSERT_TRUE(WaitUntil([&] { return ReadCollector(strOut).size() >= nBefore + 10; }, 30000));

    SetForwarding(L"");
    auto running = [&](DWORD dwTid) {
        const std::vector<DWORD> now = dolktest::ThreadIds(dwPid);
        // binary_search needs the ids in ascending order, so this relies on ThreadIds returning
        // them sorted.
        return std::binary_search(now.begin(), now.end(), dwTid);
    };
    ASSERT_TRUE(WaitUntil([&] { return ReadState().strText == L"Forwarding is off" && !running(dwForwarder); }, 30000))
        << Narrow(ReadState().strText) << (running(dwForwarder) ? ", the forwarder's thread still runs" : "");
    ASSERT_TRUE(dolk.Close());
    const std::vector<Received> got = ReadCollector(strOut);
    // The exact count also rules out the early record, which would make it 11.
    ASSERT_EQ(got.size(), nBefore + 10);
    for (size_t i = nBefore; i < got.size(); ++i)
        EXPECT_EQ(got[i].strText, "late " + RecordText(0, static_cast<int>(i - nBefore)));
}

TEST_F(ForwardingE2E, RetentionAtStartDeletesOnlyDolksOwnOldLogs)
{
    DolkProcess dolk;
    // This first run only provides the folder. The old files are put there while DOLK is closed,
    // so the restart finds them at its start.
    ASSERT_TRUE(dolk.Start());
    ASSERT_TRUE(dolk.Close());
    auto nameDaysAgo = [](int nDays, const wchar_t* pszExt) {
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        ULONGLONG n = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        // A FILETIME counts units of 100 ns, so a day is 86400 times 10,000,000 of them. The days
        // are taken off in UTC, and the result is turned into local time for the date in the name.
        n -= static_cast<ULONGLONG>(nDays) * 86400ull * 10000000ull;
        ft = { static_cast<DWORD>(n), static_cast<DWORD>(n >> 32) };
        FILETIME ftLocal;
        FileTimeToLocalFileTime(&ft, &ftLocal);
        SYSTEMTIME st;
        FileTimeToSystemTime(&ftLocal, &st);
        wchar_t sz[64];
        swprintf(sz, 64, L"RuRIdo_%04u%02u%02u%ls", st.wYear, st.wMonth, st.wDay, pszExt);
        return std::wstring(sz);
    };
    const std::vector<std::wstring> old = { nameDaysAgo(40, L".txt"), nameDaysAgo(40, L".jsonl") };
    // Two files are young enough at 10 days. The other two do not have the name of a log: one has
    // a further extension, the other a different name.
    const std::vector<std::wstring> kept = { nameDaysAgo(10, L".txt"), nameDaysAgo(10, L".jsonl"),
                                             nameDaysAgo(40, L".txt") + L".bak", L"notes.txt" };
    for (const std::vector<std::wstring>* p : { &old, &kept })
        for (const std::wstring& name : *p)
            ASSERT_TRUE(WriteAll(dolk.Folder() + L"\\" + name, "old\r\n")) << Narrow(name);
    DWORD nDays = 30;
    // Set before the restart, because the retention under test runs at the start. With 30 days to
    // keep, the files of 40 days go and those of 10 stay.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, LOGS_KEY, L"KeepDays", REG_DWORD, &nDays, sizeof(nDays)), ERROR_SUCCESS);
    ASSERT_TRUE(dolk.Restart());
    auto exists = [&](const std::wstring& name) {
        return GetFileAttributesW((dolk.Folder() + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    EXPECT_TRUE(WaitUntil([&] { return !exists(old[0]) && !exists(old[1]); }, 10000));
    // The kept files are looked at only after DOLK has closed, so a deletion that came late would
    // still be seen.
    ASSERT_TRUE(dolk.Close());
    for (const std::wstring& name : kept)
        EXPECT_TRUE(exists(name)) << Narrow(name);
}
