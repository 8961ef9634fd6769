// The control channel's rows of `make bench` (DolkBench --rows x):
//   send then expect: `dolk-ctl send --expect` against a device that echoes, beside a bare
//     program that writes the port and reads the echo itself (CtlFloor.exe), each a
//     process per round trip, median of 21;
//   follow in a flood: `dolk-ctl follow --device --format jsonl` through the device row's
//     1 MB flood, its last entry's arrival against the same flood reaching DOLK's log.
#include "BenchFigures.h"
#include "ControlBench.h"
#include "DolkProcess.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

HANDLE OpenPort(const std::wstring& port)
{
    HANDLE h = CreateFileW((L"\\\\.\\" + port).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return h;
    // One byte at a time returns as soon as it is there (Wine waits the whole time-out only
    // when fewer bytes than asked arrive).
    COMMTIMEOUTS to = { MAXDWORD, MAXDWORD, 100, 0, 0 };
    SetCommTimeouts(h, &to);
    return h;
}

// The device: echoes every byte it gets until stopped.
class CEchoDevice
{
public:
    bool Start(const std::wstring& port)
    {
        m_h = OpenPort(port);
        if (m_h == INVALID_HANDLE_VALUE)
            return false;
        m_thread = std::thread([this]() {
            char c;
            DWORD n = 0;
            while (!m_bStop)
                if (ReadFile(m_h, &c, 1, &n, nullptr) && n == 1)
                    WriteFile(m_h, &c, 1, &n, nullptr);
        });
        return true;
    }
    ~CEchoDevice()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
    std::atomic<bool> m_bStop{ false };
    std::thread m_thread;
};

// Runs a console program to its end; its exit code, or -1. hOut: its standard output, else
// NUL. Its output never goes to a console, as a script captures it: under Wine the first
// write to a console costs about 60 ms, which would swamp what the rows compare.
int Run(const std::wstring& cmd, DWORD dwTimeoutMs, HANDLE hOut = nullptr, PROCESS_INFORMATION* pKeep = nullptr)
{
    SECURITY_ATTRIBUTES sa = { sizeof(sa), nullptr, TRUE };
    HANDLE hNul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si = { sizeof(si) };
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = hOut != nullptr ? hOut : hNul;
    si.hStdError = hNul;
    si.hStdInput = hNul;
    PROCESS_INFORMATION pi = {};
    std::wstring line = cmd;
    const BOOL bStarted = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    if (hNul != INVALID_HANDLE_VALUE)
        CloseHandle(hNul);
    if (!bStarted)
        return -1;
    if (pKeep != nullptr)
    {
        *pKeep = pi;
        return 0;
    }
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, dwTimeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(code);
}

using dolktest::ReadWholeFile;

// Runs N round trips, each a process of its own run to its end, and times each one in ms;
// command gives a trip's command line for its tag. A trip that fails sets bFailed.
std::vector<double> TimedTrips(int n, const std::function<std::wstring(const std::wstring&)>& command, bool& bFailed)
{
    std::vector<double> ms;
    for (int i = 0; i < n; ++i)
    {
        const double t0 = Now();
        if (Run(command(L"ping" + std::to_wstring(i)), 30000) != 0)
            bFailed = true;
        ms.push_back((Now() - t0) * 1000);
    }
    return ms;
}

void SendRoundTrips(const std::wstring& devicePort, std::vector<std::vector<std::string>>& rows, bool& bFailed)
{
    const int N = 21;
    const std::wstring ctl = std::wstring(DOLK_BIN_DIR_W) + L"\\dolk-ctl.exe";
    std::vector<double> dolkMs, floorMs;
    CEchoDevice device;
    if (!device.Start(devicePort))
    {
        fprintf(stderr, "control rows: cannot open the device's end %ls\n", devicePort.c_str());
        bFailed = true;
        return;
    }
    {
        DolkProcess dolk;
        // The service opens the port a moment after the window shows.
        bool bWarm = dolk.Start();
        for (int i = 0; bWarm && i < 100; ++i)
        {
            if (Run(L"\"" + ctl + L"\" --wait 20000 send --line-end none warm --expect warm", 30000) == 0)
                break;
            bWarm = i < 99;
            Sleep(100);
        }
        if (!bWarm)
        {
            fprintf(stderr, "control rows: dolk-ctl could not reach the device through DOLK\n");
            bFailed = true;
            return;
        }
        dolkMs = TimedTrips(N, [&](const std::wstring& tag) {
            return L"\"" + ctl + L"\" send --line-end none " + tag + L" --expect " + tag;
        }, bFailed);
        dolk.Close();
    }
    // The floor opens the port DOLK had: Wine would split a pty's bytes between two readers.
    WCHAR port[32] = L"";
    GetEnvironmentVariableW(L"DOLK_SERIAL_PORT", port, 32);
    const std::wstring floorExe = dolktest::TestBinDir() + L"CtlFloor.exe";
    floorMs = TimedTrips(N, [&](const std::wstring& tag) { return L"\"" + floorExe + L"\" " + port + L" " + tag; },
                         bFailed);
    const double d = Median(dolkMs), f = Median(floorMs);
    rows.push_back({ "Send then expect round trip on the pty, a process per trip (median of 21, ms)",
                     Fmt("%.1f ms", d), Fmt("%.1f ms", f) + " (a bare program writes the port and reads the echo)",
                     Fmt("%.2f", d / f), "<= 2" });
}

bool WriteDevice(const std::wstring& devicePort, const std::string& data)
{
    HANDLE h = dolktest::OpenComPort(devicePort.c_str());
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool bOk = dolktest::WriteDevice(h, data);
    CloseHandle(h);
    return bOk;
}

void FollowFlood(const std::wstring& devicePort, std::vector<std::vector<std::string>>& rows, bool& bFailed)
{
    // The device row's flood: 1 MB of 100-byte lines, the last one a marker.
    std::string data;
    for (unsigned i = 0; data.size() < (1u << 20) - 100; ++i)
    {
        char line[128];
        snprintf(line, sizeof(line), "%08u %s\n", i, std::string(90, static_cast<char>('a' + i % 26)).c_str());
        data += line;
    }
    data += "END-OF-THE-FLOOD\n";
    const LONGLONG cbLog = static_cast<LONGLONG>(data.size() + std::count(data.begin(), data.end(), '\n'));
    const std::wstring ctl = std::wstring(DOLK_BIN_DIR_W) + L"\\dolk-ctl.exe";
    DolkProcess dolk;
    if (!dolk.Start() || Run(L"\"" + ctl + L"\" --wait 20000 status", 30000) != 0)
    {
        bFailed = true;
        return;
    }
    const std::wstring outPath = dolk.Folder() + L"\\follow.jsonl";
    SECURITY_ATTRIBUTES sa = { sizeof(sa), nullptr, TRUE };
    HANDLE hOut = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS, 0, nullptr);
    PROCESS_INFORMATION follower = {};
    if (hOut == INVALID_HANDLE_VALUE || Run(L"\"" + ctl + L"\" follow --device --format jsonl", 0, hOut, &follower) != 0)
    {
        bFailed = true;
        return;
    }
    // The follower is in place once the status counts it.
    const std::wstring statusPath = dolk.Folder() + L"\\status.txt";
    for (int i = 0; i < 500; ++i)
    {
        HANDLE hs = CreateFileW(statusPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
        Run(L"\"" + ctl + L"\" status --format jsonl", 30000, hs);
        CloseHandle(hs);
        if (ReadWholeFile(statusPath).find("\"followers\":1") != std::string::npos)
            break;
        Sleep(20);
    }
    const LONGLONG cbStart = OneFileSize(dolk.LogPath());
    const double t0 = Now();
    double tLog = -1, tFollow = -1;
    if (WriteDevice(devicePort, data))
    {
        while (Now() - t0 < 120 && (tLog < 0 || tFollow < 0))
        {
            if (tLog < 0 && OneFileSize(dolk.LogPath()) >= cbStart + cbLog)
                tLog = Now() - t0;
            if (tFollow < 0 && ReadWholeFile(outPath).find("END-OF-THE-FLOOD") != std::string::npos)
                tFollow = Now() - t0;
            Sleep(5);
        }
    }
    TerminateProcess(follower.hProcess, 0);
    WaitForSingleObject(follower.hProcess, 5000);
    CloseHandle(follower.hProcess);
    CloseHandle(follower.hThread);
    CloseHandle(hOut);
    const std::string out = ReadWholeFile(outPath);
    const bool bLost = out.find("{\"lost\":") != std::string::npos;
    dolk.Close();
    if (tLog < 0 || tFollow < 0)
    {
        fprintf(stderr, "control rows: the flood did not reach %s\n", tLog < 0 ? "the log" : "the follower");
        bFailed = true;
        return;
    }
    rows.push_back({ "follow --format jsonl through the 1 MB device flood: last entry vs the log's last byte",
                     Fmt("%.0f KB/s", 1024 / tFollow) + (bLost ? ", entries LOST" : ", none lost"),
                     Fmt("%.0f KB/s", 1024 / tLog) + " (DOLK's daily log, same flood)", Fmt("%.2f", tLog / tFollow),
                     ">= 0.9, none lost" });
}

} // namespace

void ControlRows(std::vector<std::vector<std::string>>& rows, bool& bFailed)
{
    WCHAR devicePort[32] = L"";
    GetEnvironmentVariableW(L"DOLK_BENCH_DEVICE_PORT", devicePort, 32);
    if (!devicePort[0])
    {
        fprintf(stderr, "control rows: DOLK_BENCH_DEVICE_PORT is not set\n");
        bFailed = true;
        return;
    }
    SendRoundTrips(devicePort, rows, bFailed);
    FollowFlood(devicePort, rows, bFailed);
}
