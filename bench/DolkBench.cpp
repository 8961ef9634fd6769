// `make bench`: DOLK's data path, start-up and memory, side by side with the bench's own
// floors (BenchFloor.exe) measured in the same run, printed as one table of ratios.
// Figures only: it exits non-zero only when something could not be measured.
// Usage: DolkBench [--records N] [--memory-records N] [--rows pcdstixr]
// (rows: pipe, b: the pipe rows taken apart (not in the default set), console, device, start-up and memory, Terminal, idle answer, control channel,
// record log and forwarding; e: the flood from the first moment alone, which p also runs;
// the device, Terminal and control rows need DOLK_BENCH_DEVICE_PORT
// and DOLK_SERIAL_PORT, the forwarding row DOLK_TEST_SYSLOG_PORT, which bench/run-bench.sh sets).
#include "BenchFigures.h"
#include "DolkProcess.h"
#include "ControlBench.h"

#include <windows.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
const wchar_t PIPE_NAME[] = L"\\\\.\\pipe\\Default Log Window";
bool g_bFailed = false;

std::wstring FloorExe()
{
    return dolktest::TestBinDir() + L"BenchFloor.exe";
}

// ---- processes ------------------------------------------------------------------------

// The Unix process behind a Wine process: Wine keeps the Windows command line as the Unix
// one, so the process is started with a tag of its own as its last argument (DOLK ignores a
// bare word on its command line).
DWORD UnixPidOfTag(const std::string& tag)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(L"Z:\\proc\\*", &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    DWORD found = 0;
    do
    {
        if (fd.cFileName[0] < L'0' || fd.cFileName[0] > L'9')
            continue;
        std::wstring path = std::wstring(L"Z:\\proc\\") + fd.cFileName + L"\\cmdline";
        std::string cmdline = dolktest::ReadWholeFile(path);
        if (cmdline.find(tag) != std::string::npos)
            found = wcstoul(fd.cFileName, nullptr, 10);
    } while (found == 0 && FindNextFileW(h, &fd));
    FindClose(h);
    return found;
}

// RssAnon of a Unix process in MB: its private memory (GetProcessMemoryInfo from another
// process reports 0 under Wine 8).
double PrivateMb(DWORD dwUnixPid)
{
    std::wstring path = L"Z:\\proc\\" + std::to_wstring(dwUnixPid) + L"\\status";
    std::string text = dolktest::ReadWholeFile(path);
    if (text.empty())
        return -1;
    size_t at = text.find("RssAnon:");
    return at == std::string::npos ? -1 : atof(text.c_str() + at + 8) / 1024.0;
}

std::string NewTag()
{
    static int s_n = 0;
    return "benchtag" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(GetTickCount64()) + "x" + std::to_string(++s_n);
}

// A program started with a fresh tag in its environment.
struct CProcess
{
    PROCESS_INFORMATION pi = {};
    std::string strTag;

    bool Start(const std::wstring& strCmd, const std::wstring& strDir)
    {
        strTag = NewTag();
        std::wstring cmd = strCmd + L" " + std::wstring(strTag.begin(), strTag.end());
        STARTUPINFOW si = { sizeof(si) };
        return CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                              strDir.empty() ? nullptr : strDir.c_str(), &si, &pi) != FALSE;
    }
    void Stop()
    {
        if (pi.hProcess == nullptr)
            return;
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, 5000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        pi = {};
    }
    ~CProcess() { Stop(); }

    // Waits until a floor (BenchFloor.exe) says it listens or has its port open: it sets the
    // event named after its process id, which is there only once it has made it.
    bool WaitForFloorReady() const
    {
        const std::wstring name = L"DolkBenchFloor" + std::to_wstring(pi.dwProcessId);
        HANDLE hReady = nullptr;
        dolktest::WaitUntil([&] {
            hReady = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
            return hReady != nullptr || WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
        }, 10000, 5);
        const bool bReady = hReady != nullptr && WaitForSingleObject(hReady, 10000) == WAIT_OBJECT_0;
        if (hReady != nullptr)
            CloseHandle(hReady);
        if (!bReady)
            fprintf(stderr, "a floor did not get ready\n");
        return bReady;
    }
};

// DOLK's serial service opens its port a moment after the window shows: the port is open once
// a key typed into the console reaches the device's end, where it is read so that a flood
// starts clean.
bool WaitForPortOpen(const DolkProcess& dolk, const std::wstring& devicePort)
{
    HANDLE h = dolktest::OpenComPort(devicePort.c_str(), COMMTIMEOUTS{ 5, 0, 100, 0, 0 });
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::string got;
    for (int attempt = 0; attempt < 50 && got.empty(); ++attempt)
    {
        PostMessageW(dolk.Console(), WM_CHAR, L'?', 1);
        got = dolktest::ReadDevice(h, 1, 200);
    }
    CloseHandle(h);
    if (got.empty())
        fprintf(stderr, "DOLK did not open its port\n");
    return !got.empty();
}

// ---- clients --------------------------------------------------------------------------

// A type-3 record to whichever server holds the pipe's name now, DOLK's or the floor's.
bool SendRecord(const std::string& text)
{
    return SendLogRecord(3, static_cast<DWORD>(text.size()), text, 30000);
}

// A line of exactly cb bytes, the last a line feed; unbroken when bUnbroken.
std::string Line(size_t cb, unsigned nClient, unsigned nSeq, bool bUnbroken = false)
{
    std::string head = "c" + std::to_string(nClient) + (bUnbroken ? "r" : " r") + std::to_string(nSeq) + (bUnbroken ? "" : " ");
    std::string line = head;
    const char filler[] = "the quick brown fox jumps over the lazy dog ";
    while (line.size() < cb - 1)
        line += bUnbroken ? static_cast<char>('a' + line.size() % 26) : filler[line.size() % (sizeof(filler) - 1)];
    line.resize(cb - 1);
    return line + "\n";
}

size_t LogBytesOf(const std::string& line)
{
    return line.size() + static_cast<size_t>(std::count(line.begin(), line.end(), '\n'));
}

// The bytes logged: for one of DOLK's daily logs, all of its folder's daily logs together, so
// that a run across midnight, when the records go on in the next day's file, still adds up.
LONGLONG FileSize(const std::wstring& path)
{
    size_t nSlash = path.find_last_of(L"\\/");
    std::wstring strFolder = nSlash == std::wstring::npos ? std::wstring(L".") : path.substr(0, nSlash);
    std::wstring strName = nSlash == std::wstring::npos ? path : path.substr(nSlash + 1);
    if (strName.compare(0, 7, L"RuRIdo_") != 0)
        return OneFileSize(path);
    LONGLONG cb = 0;
    for (const std::wstring& strLog : DailyLogFiles(strFolder))
        cb += OneFileSize(strLog);
    return cb;
}

bool WaitForFileSize(const std::wstring& path, LONGLONG cb, double dTimeout)
{
    double t0 = Now();
    while (FileSize(path) < cb)
    {
        if (Now() - t0 > dTimeout)
            return false;
        Sleep(1);
    }
    return true;
}

// Pings a window with WM_NULL every 5 ms while it runs; the answers' p99 in ms.
class CPinger
{
public:
    explicit CPinger(HWND hWnd) : m_probe(hWnd, 5, 10000) {}
    double StopP99()
    {
        dolktest::ProbeFigures f = m_probe.Stop();
        m_dMax = f.n() ? f.max : -1;
        return f.n() ? f.p99 : -1;
    }
    // The slowest answer, once stopped.
    double Max() const { return m_dMax; }

private:
    dolktest::CWmNullProber m_probe;
    double m_dMax = -1;
};

// nClients threads send nRecords between them, each record a line of cbLine bytes; the
// seconds until the log holds them all (and, with hConsole, until the console has them).
double Flood(unsigned nClients, unsigned nRecords, size_t cbLine, bool bUnbroken, const std::wstring& strLog,
             HWND hConsole)
{
    LONGLONG cbStart = FileSize(strLog);
    LONGLONG cbExpected = 0;
    for (unsigned c = 0; c < nClients; ++c)
        for (unsigned i = c; i < nRecords; i += nClients)
            cbExpected += static_cast<LONGLONG>(LogBytesOf(Line(cbLine, c, i / nClients, bUnbroken)));
    std::atomic<bool> bOk{ true };
    double t0 = Now();
    std::vector<std::thread> clients;
    for (unsigned c = 0; c < nClients; ++c)
        clients.emplace_back([&, c] {
            for (unsigned i = c; i < nRecords; i += nClients)
                if (!SendRecord(Line(cbLine, c, i / nClients, bUnbroken)))
                    bOk = false;
        });
    for (std::thread& t : clients)
        t.join();
    if (!bOk || !WaitForFileSize(strLog, cbStart + cbExpected, 60))
    {
        fprintf(stderr, "flood of %u records by %u clients: not all logged\n", nRecords, nClients);
        g_bFailed = true;
        return -1;
    }
    if (hConsole)
    {
        DWORD_PTR n = 0;
        SendMessageTimeoutW(hConsole, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 30000, &n);
    }
    return Now() - t0;
}

// Waits until the window answers WM_NULL within 5 ms five times running (at most 5 s): the
// views make their controls from the message loop once the main window is up, and a flood
// row measures DOLK running, not DOLK starting (the start-up row measures that).
void WaitUntilSettled(HWND hWnd)
{
    const double tEnd = Now() + 5.0;
    for (int nQuick = 0; nQuick < 5 && Now() < tEnd; Sleep(20))
    {
        double t0 = Now();
        DWORD_PTR r = 0;
        SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
        nQuick = Now() - t0 < 0.005 ? nQuick + 1 : 0;
    }
}

bool StartDolk(DolkProcess& dolk)
{
    if (dolk.Start())
    {
        WaitUntilSettled(dolk.MainWindow());
        return true;
    }
    fprintf(stderr, "dolk.exe did not start\n");
    g_bFailed = true;
    return false;
}

struct CRow
{
    std::string strRow, strDolk, strFloor, strRatio, strGoal;
};
std::vector<CRow> g_rows;
std::vector<std::string> g_nullP99;

void NoteP99(const char* what, double p99, double dMax = -1)
{
    g_nullP99.push_back(std::string(what) + " " + Fmt("%.1f", p99) + (dMax >= 0 ? " (max " + Fmt("%.0f", dMax) + ")" : ""));
}

// ---- rows -----------------------------------------------------------------------------

// The floor of the pipe rows: a bare server on a completion port, as many threads as DOLK's.
const unsigned FLOOR_THREADS = 4;

void PipeRows(unsigned nRecords)
{
    for (unsigned nClients : { 1u, 4u, 16u, 64u })
    {
        double dDolk = -1, dFloor = -1;
        {
            DolkProcess dolk;
            if (!StartDolk(dolk))
                return;
            CPinger ping(dolk.MainWindow());
            dDolk = Flood(nClients, nRecords, 100, false, dolk.LogPath(), dolk.Console());
            double p99 = ping.StopP99();
            NoteP99((std::to_string(nClients) + "-client flood").c_str(), p99, ping.Max());
            dolk.Close();
        }
        std::wstring strDir = std::wstring(DOLK_TEST_DIR_W) + L"\\bench-floor-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(strDir.c_str(), nullptr);
        std::wstring strLog = strDir + L"\\floor.txt";
        DeleteFileW(strLog.c_str());
        {
            CProcess server;
            if (server.Start(L"\"" + FloorExe() + L"\" cpserver \"" + PIPE_NAME + L"\" \"" + strLog + L"\" " +
                             std::to_wstring(FLOOR_THREADS), strDir) && server.WaitForFloorReady())
            {
                dFloor = Flood(nClients, nRecords, 100, false, strLog, nullptr);
            }
        }
        DeleteFileW(strLog.c_str());
        RemoveDirectoryW(strDir.c_str());
        double rDolk = nRecords / dDolk, rFloor = nRecords / dFloor;
        g_rows.push_back({ nClients == 1 ? "Pipe records/s end to end (log + console), 1 client"
                                         : "same, " + std::to_string(nClients) + " clients",
                           Fmt("%.0f", rDolk),
                           Fmt("%.0f", rFloor) + " (bare completion-port server, 128 instances, " +
                               std::to_string(FLOOR_THREADS) + " threads, same log work)",
                           Fmt("%.2f", rDolk / rFloor), ">= 0.8" });
    }
}

// The pipe rows taken apart: the bare completion-port server, DOLK's own pipe path in a bare
// console program (BenchPipeHost) with one more piece at each stage, and dolk.exe itself,
// one after the other at each client count, in rounds that repeat the whole order (A B A B),
// each stage's ratio to the floor of its own round. Printed as its own table.
double FloorFlood(const std::wstring& strCmd, const std::wstring& strDir, const std::wstring& strLog,
                  unsigned nClients, unsigned nRecords)
{
    CreateDirectoryW(strDir.c_str(), nullptr);
    double d = -1;
    {
        CProcess server;
        if (server.Start(strCmd, strDir) && server.WaitForFloorReady())
            d = Flood(nClients, nRecords, 100, false, strLog, nullptr);
    }
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW((strDir + L"\\*").c_str(), &fd);
    if (hFind != INVALID_HANDLE_VALUE)
    {
        do
            DeleteFileW((strDir + L"\\" + fd.cFileName).c_str());
        while (FindNextFileW(hFind, &fd));
        FindClose(hFind);
    }
    RemoveDirectoryW(strDir.c_str());
    return d;
}

void PipeBisectRows(unsigned nRecords, unsigned nRounds)
{
    const char* const stages[] = { "server", "writer", "publish", "records" };
    const std::wstring strDir = std::wstring(DOLK_TEST_DIR_W) + L"\\bench-bisect-" + std::to_wstring(GetCurrentProcessId());
    printf("| Clients | Round | Floor records/s | server | + log writer | + stream publish | + record log | dolk.exe |\n"
           "|---|---|---|---|---|---|---|---|\n");
    for (unsigned nClients : { 1u, 4u, 16u, 64u })
        for (unsigned nRound = 1; nRound <= nRounds; ++nRound)
        {
            const double dFloor = FloorFlood(L"\"" + FloorExe() + L"\" cpserver \"" + PIPE_NAME + L"\" \"" + strDir +
                                                 L"\\floor.txt\" " + std::to_wstring(FLOOR_THREADS),
                                             strDir, strDir + L"\\floor.txt", nClients, nRecords);
            std::string line = "| " + std::to_string(nClients) + " | " + std::to_string(nRound) + " | " +
                               Fmt("%.0f", nRecords / dFloor);
            for (const char* stage : stages)
            {
                const std::wstring strStage(stage, stage + strlen(stage));
                const std::wstring strLog = strStage == L"server" ? strDir + L"\\floor.txt" : TodaysLogPath(strDir);
                const double d = FloorFlood(L"\"" + dolktest::TestBinDir() + L"BenchPipeHost.exe\" " + strStage +
                                                L" \"" + strDir + L"\"",
                                            strDir, strLog, nClients, nRecords);
                line += " | " + Fmt("%.2f", dFloor / d);
            }
            double dDolk = -1;
            {
                DolkProcess dolk;
                if (!StartDolk(dolk))
                    return;
                dDolk = Flood(nClients, nRecords, 100, false, dolk.LogPath(), dolk.Console());
                dolk.Close();
            }
            printf("%s | %s |\n", line.c_str(), Fmt("%.2f", dFloor / dDolk).c_str());
        }
}

// A 16-client flood (16 x 400 records) that starts as soon as the main window shows, while
// the views still make their controls and fill in: the window's answers meanwhile.
void EarlyFloodRow(unsigned nRecords)
{
    DolkProcess dolk;
    if (!dolk.Start())
    {
        g_bFailed = true;
        return;
    }
    CPinger ping(dolk.MainWindow());
    const double t0 = Now();
    Flood(16, nRecords, 100, false, dolk.LogPath(), dolk.Console());
    const double dFlood = Now() - t0;
    double p99 = ping.StopP99();
    NoteP99("16-client flood from the first moment", p99, ping.Max());
    dolk.Close();
    // The same first moments without a flood: what the start itself holds the window for.
    DolkProcess quiet;
    if (!quiet.Start())
    {
        g_bFailed = true;
        return;
    }
    CPinger pingQuiet(quiet.MainWindow());
    Sleep(static_cast<DWORD>(dFlood * 1000));
    p99 = pingQuiet.StopP99();
    NoteP99("the same first moments without a flood", p99, pingQuiet.Max());
    quiet.Close();
}

// Milliseconds per record for nRecords lines of cbLine from one client.
double MsPerRecord(DolkProcess& dolk, unsigned nRecords, size_t cbLine, bool bUnbroken)
{
    double d = Flood(1, nRecords, cbLine, bUnbroken, dolk.LogPath(), dolk.Console());
    return d < 0 ? -1 : d * 1000.0 / nRecords;
}

void FillConsole(DolkProcess& dolk, size_t nChars)
{
    // 2,000-character lines (1,999 bytes and a line feed that becomes CR LF).
    for (unsigned i = 0; (i + 1) * 2001 <= nChars; ++i)
        SendRecord(Line(2000, 99, i));
    // Reading the text makes the console apply all of it now; the measured records then
    // start on a settled console instead of racing its catch-up.
    DWORD_PTR n = 0;
    SendMessageTimeoutW(dolk.Console(), WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 30000, &n);
    Sleep(500);
}

void ConsoleRows(unsigned nRecords)
{
    // Three rounds, the two sides taking turns, each side's median: one run of either side
    // varies by more than the difference sought on a shared machine.
    std::vector<double> v10k, v230k;
    for (int round = 0; round < 3; ++round)
    {
        for (size_t nHeld : { static_cast<size_t>(10000), static_cast<size_t>(230000) })
        {
            DolkProcess dolk;
            if (!StartDolk(dolk))
                return;
            FillConsole(dolk, nHeld);
            // With 230,000 held, the measured records take it past the trim at 240,000.
            (nHeld == 10000 ? v10k : v230k).push_back(MsPerRecord(dolk, nRecords, 20, false));
            dolk.Close();
        }
    }
    double ms10k = Median(v10k), ms230k = Median(v230k);
    g_rows.push_back({ "Console append cost with 230,000 characters held vs 10,000 (20-byte lines, ms per record end to end, median of 3)",
                       Fmt("%.3f ms", ms230k), Fmt("%.3f ms", ms10k), Fmt("%.2f", ms230k / ms10k), "<= 1.1" });

    double rShort = -1, rLong = -1;
    for (int pass = 0; pass < 2; ++pass)
    {
        DolkProcess dolk;
        if (!StartDolk(dolk))
            return;
        CPinger ping(dolk.MainWindow());
        unsigned n = pass == 0 ? nRecords : nRecords / 4;
        double d = Flood(1, n, pass == 0 ? 100 : 2000, pass == 1, dolk.LogPath(), dolk.Console());
        double p99 = ping.StopP99();
        (pass == 0 ? rShort : rLong) = n / d;
        if (pass == 1)
            NoteP99("long lines", p99);
        dolk.Close();
    }
    g_rows.push_back({ "One 2,000-byte record (one unbroken line) vs a 100-byte line (records/s)",
                       Fmt("%.0f", rLong), Fmt("%.0f", rShort), Fmt("%.2f", rLong / rShort), ">= 0.6" });
}

// Writes cb bytes of 100-byte lines to the device's end of the pty pair at full speed.
// Writes cb bytes of cbLine-byte lines to the device's end of the port; *pnLines gets the
// number of line feeds.
bool WriteDevice(const std::wstring& strPort, size_t cb, size_t cbLine, size_t* pnLines)
{
    HANDLE h = dolktest::OpenComPort(strPort.c_str());
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::string data;
    data.reserve(cb + cbLine);
    for (unsigned i = 0; data.size() < cb; ++i)
        data += Line(cbLine, 7, i);
    data.resize(cb);
    data.back() = '\n';
    *pnLines = static_cast<size_t>(std::count(data.begin(), data.end(), '\n'));
    const bool bOk = dolktest::WriteDevice(h, data);
    CloseHandle(h);
    return bOk;
}

void DeviceRow()
{
    WCHAR port[32] = L"", devicePort[32] = L"";
    GetEnvironmentVariableW(L"DOLK_SERIAL_PORT", port, 32);
    GetEnvironmentVariableW(L"DOLK_BENCH_DEVICE_PORT", devicePort, 32);
    if (!port[0] || !devicePort[0])
    {
        fprintf(stderr, "device row: DOLK_SERIAL_PORT and DOLK_BENCH_DEVICE_PORT are not set\n");
        g_bFailed = true;
        return;
    }
    const size_t cb = 10u << 20, cbLine = 80;
    size_t nLines = 0;
    double mbDolk = -1, mbFloor = -1;
    {
        DolkProcess dolk;
        if (!StartDolk(dolk) || !WaitForPortOpen(dolk, devicePort))
        {
            g_bFailed = true;
            return;
        }
        CPinger ping(dolk.MainWindow());
        LONGLONG cbStart = FileSize(dolk.LogPath());
        double t0 = Now();
        bool bOk = WriteDevice(devicePort, cb, cbLine, &nLines);
        // A carriage return before each line feed.
        const LONGLONG cbLog = static_cast<LONGLONG>(cb + nLines);
        bOk = bOk && WaitForFileSize(dolk.LogPath(), cbStart + cbLog, 300);
        if (bOk && dolk.Console())
        {
            // The console has it all once it answers a read of its text.
            DWORD_PTR n = 0;
            SendMessageTimeoutW(dolk.Console(), WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 30000, &n);
        }
        double d = Now() - t0;
        double p99 = ping.StopP99();
        NoteP99("device flood", p99, ping.Max());
        if (bOk)
            mbDolk = cb / 1048576.0 / d;
        else
            fprintf(stderr, "device row: DOLK logged %lld of %lld bytes\n", FileSize(dolk.LogPath()) - cbStart, cbLog);
        dolk.Close();
    }
    {
        CProcess reader;
        if (reader.Start(L"\"" + FloorExe() + L"\" comread " + port + L" " + std::to_wstring(cb), std::wstring()) &&
            reader.WaitForFloorReady())
        {
            double t0 = Now();
            if (WriteDevice(devicePort, cb, cbLine, &nLines) && WaitForSingleObject(reader.pi.hProcess, 120000) == WAIT_OBJECT_0)
                mbFloor = cb / 1048576.0 / (Now() - t0);
        }
    }
    if (mbDolk < 0 || mbFloor < 0)
        g_bFailed = true;
    g_rows.push_back({ "Device -> log + console, 10 MB of 80-byte lines written at full speed to the port",
                       Fmt("%.1f MB/s", mbDolk), Fmt("%.1f MB/s", mbFloor) + " (bare Wine COM reader, 4 KB reads)",
                       Fmt("%.2f", mbDolk / mbFloor), ">= 0.5 and >= 4 MB/s" });
}

// Milliseconds from CreateProcess to a visible top-level window whose caption starts so.
double StartToWindow(CProcess& proc, const std::wstring& strCmd, const std::wstring& strDir, LPCWSTR szCaption)
{
    double t0 = Now();
    if (!proc.Start(strCmd, strDir))
        return -1;
    while (FindProcessWindow(proc.pi.dwProcessId, nullptr, szCaption) == nullptr)
    {
        if (Now() - t0 > 30)
            return -1;
        Sleep(1);
    }
    return (Now() - t0) * 1000.0;
}

void CloseAndWait(CProcess& proc, LPCWSTR szCaption)
{
    HWND h = FindProcessWindow(proc.pi.dwProcessId, nullptr, szCaption);
    if (h)
        PostMessageW(h, WM_CLOSE, 0, 0);
    WaitForSingleObject(proc.pi.hProcess, 10000);
    proc.Stop();
}

void StartupAndMemoryRows(unsigned nMemoryRecords)
{
    DolkProcess folder;   // a copy of build/bin to start from
    if (!StartDolk(folder))
        return;
    folder.Close();
    std::wstring strDolk = L"\"" + folder.Folder() + L"\\dolk.exe\"";
    std::wstring strMdi = L"\"" + FloorExe() + L"\" mdi";
    std::vector<double> tDolk, tMdi, mDolk, mMdi;
    for (int i = 0; i < 5; ++i)
    {
        for (int side = 0; side < 2; ++side)
        {
            CProcess proc;
            LPCWSTR szCaption = side == 0 ? L"Dolk" : L"Bench floor";
            double t = StartToWindow(proc, side == 0 ? strDolk : strMdi, side == 0 ? folder.Folder() : std::wstring(), szCaption);
            if (t < 0)
            {
                fprintf(stderr, "start-up: no window\n");
                g_bFailed = true;
                return;
            }
            (side == 0 ? tDolk : tMdi).push_back(t);
            Sleep(1000);
            double mb = PrivateMb(UnixPidOfTag(proc.strTag));
            (side == 0 ? mDolk : mMdi).push_back(mb);
            CloseAndWait(proc, szCaption);
        }
    }
    double sD = Median(tDolk), sM = Median(tMdi), pD = Median(mDolk), pM = Median(mMdi);
    g_rows.push_back({ "Start-up to a visible main window (median of 5)", Fmt("%.0f ms", sD),
                       Fmt("%.0f ms (a bare Win32 MDI program)", sM), Fmt("%.2f", sD / sM), "<= 1.5" });

    double mbStart = -1, mbAfter = -1;
    {
        DolkProcess dolk;
        std::string tag = NewTag();
        if (!dolk.Start(std::wstring(tag.begin(), tag.end())))
        {
            fprintf(stderr, "dolk.exe did not start\n");
            g_bFailed = true;
            return;
        }
        Sleep(1000);
        DWORD dwUnix = UnixPidOfTag(tag);
        mbStart = PrivateMb(dwUnix);
        Flood(4, nMemoryRecords, 100, false, dolk.LogPath(), dolk.Console());
        Sleep(1000);
        mbAfter = PrivateMb(dwUnix);
        dolk.Close();
    }
    if (mbStart < 0 || mbAfter < 0 || pD < 0 || pM < 0)
    {
        fprintf(stderr, "memory: /proc of the Wine process could not be read\n");
        g_bFailed = true;
    }
    g_rows.push_back({ "Memory after " + std::to_string(nMemoryRecords) + " records vs at start",
                       Fmt("%+.1f MB", mbAfter - mbStart), Fmt("%.1f MB at start", mbStart),
                       Fmt("%.2f", mbAfter / mbStart), "<= +10 MB after 1,000,000" });
    g_rows.push_back({ "Private memory at start vs a bare MDI program (RssAnon, median of 5)", Fmt("%.1f MB", pD),
                       Fmt("%.1f MB", pM), Fmt("%.2f", pD / pM), "<= 3" });
}

// The Terminal view of a running DOLK, brought to the front so that it draws what it reads.
HWND FrontTerminal(DolkProcess& dolk)
{
    // The views are made just after the main window shows: wait for the Terminal's.
    HWND hView = nullptr;
    dolktest::WaitUntil([&] {
        EnumChildWindows(dolk.MainWindow(), [](HWND h, LPARAM lp) -> BOOL {
            if (GetPropW(h, L"DolkTerminalView") == nullptr)
                return TRUE;
            *reinterpret_cast<HWND*>(lp) = h;
            return FALSE;
        }, reinterpret_cast<LPARAM>(&hView));
        return hView != nullptr;
    }, 10000);
    HWND hClient = FindWindowExW(dolk.MainWindow(), nullptr, L"MDIClient", nullptr);
    for (UINT id = 57685; hView != nullptr && id < 57685 + 10; ++id)
    {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(dolk.MainWindow(), WM_COMMAND, id, 0, SMTO_NORMAL, 5000, &r);
        HWND hActive = reinterpret_cast<HWND>(SendMessageW(hClient, WM_MDIGETACTIVE, 0, 0));
        if (hActive != nullptr && IsChild(hActive, hView))
            return hView;
    }
    return nullptr;
}

// Lines of 80 characters and CR LF; with bSgr every word has colours of its own (8, 256 and
// 24-bit ones and attributes), as a colourful logger prints.
std::string TerminalLines(size_t cb, bool bSgr)
{
    std::string data;
    char buf[256];
    for (unsigned i = 0; data.size() < cb; ++i)
    {
        if (!bSgr)
        {
            snprintf(buf, sizeof(buf), "%07u I (%u) wifi: connected to ap SSID:bench-network channel:6 rssi:-42 ok.", i,
                     i * 7 % 100000);
            std::string line = buf;
            line.resize(80, '.');
            data += line + "\r\n";
            continue;
        }
        snprintf(buf, sizeof(buf),
                 "\x1b[0;3%um%07u\x1b[0m \x1b[1;9%umI\x1b[22m (\x1b[38;5;%um%u\x1b[39m) \x1b[4mwifi\x1b[24m: "
                 "\x1b[38;2;%u;%u;40mconnected\x1b[0m \x1b[7m ap \x1b[27m \x1b[48;5;%umrssi:-42\x1b[49m\r\n",
                 i % 8, i, i % 8, 16 + i % 216, i * 7 % 100000, i % 256, (i * 3) % 256, 232 + i % 24);
        data += buf;
    }
    return data;
}

// Writes data to the device's end, then asks for a status report: its answer comes back only
// once the Terminal has handled every byte before it. The seconds that took, or -1.
double FloodTerminal(const std::wstring& strPort, const std::string& data)
{
    HANDLE h = dolktest::OpenComPort(strPort.c_str(), COMMTIMEOUTS{ 5, 0, 100, 0, 0 });
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    PurgeComm(h, PURGE_RXCLEAR);
    std::string all = data + "\x1b[5n";
    double t0 = Now();
    bool bOk = dolktest::WriteDevice(h, all);
    std::string got;
    while (bOk && got.find("\x1b[0n") == std::string::npos)
    {
        if (Now() - t0 > 300)
            bOk = false;
        char buf[64];
        DWORD n = 0;
        if (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n > 0)
            got.append(buf, n);
    }
    double d = Now() - t0;
    CloseHandle(h);
    return bOk ? d : -1;
}

void TerminalRows()
{
    WCHAR port[32] = L"", devicePort[32] = L"";
    GetEnvironmentVariableW(L"DOLK_SERIAL_PORT", port, 32);
    GetEnvironmentVariableW(L"DOLK_BENCH_DEVICE_PORT", devicePort, 32);
    const size_t cb = 4 << 20;
    std::string plain = TerminalLines(cb, false), sgr = TerminalLines(cb, true);
    double dPlain = -1, dSgr = -1, dFloor = -1;
    {
        DolkProcess dolk;
        if (!port[0] || !StartDolk(dolk) || FrontTerminal(dolk) == nullptr)
        {
            fprintf(stderr, "terminal rows: no Terminal view\n");
            g_bFailed = true;
            return;
        }
        if (!WaitForPortOpen(dolk, devicePort))
        {
            g_bFailed = true;
            return;
        }
        HWND hView = FrontTerminal(dolk);
        // The screen must end with the flood's last line, or bytes went missing on the way.
        auto shows = [&](const std::string& data) {
            size_t end = data.rfind("\r\n", data.size() - 3);
            std::string last;
            for (size_t i = end + 2; i < data.size() && last.size() < 7; ++i)
            {
                if (data[i] == '\x1b')
                    while (i < data.size() && !isalpha(static_cast<unsigned char>(data[i])))
                        ++i;   // an SGR sequence, up to its final letter
                else
                    last += data[i];
            }
            std::wstring text(1 << 16, L'\0');
            DWORD_PTR n = 0;
            SendMessageTimeoutW(hView, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_NORMAL, 10000, &n);
            text.resize(n);
            return text.find(std::wstring(last.begin(), last.end())) != std::wstring::npos;
        };
        // A flood's seconds, its answers' p99 noted; -1 where it did not all arrive.
        auto flood = [&](const std::string& data, const char* what) {
            double d = -1;
            {
                CPinger ping(dolk.MainWindow());
                d = FloodTerminal(devicePort, data);
                NoteP99((std::string("Terminal, ") + what + " lines").c_str(), ping.StopP99());
            }
            if (d > 0 && !shows(data))
            {
                fprintf(stderr, "terminal rows: the %s flood's last line is not on the screen\n", what);
                d = -1;
            }
            return d;
        };
        dPlain = flood(plain, "plain");
        dSgr = flood(sgr, "SGR");
        dolk.Close();
    }
    // The floor: the bare COM reader into the bare server, the same plain lines.
    std::wstring strDir = std::wstring(DOLK_TEST_DIR_W) + L"\\bench-term-floor-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(strDir.c_str(), nullptr);
    std::wstring strLog = strDir + L"\\floor.txt";
    DeleteFileW(strLog.c_str());
    {
        CProcess server, reader;
        if (server.Start(L"\"" + FloorExe() + L"\" server \"" + PIPE_NAME + L"\" \"" + strLog + L"\"", strDir) &&
            reader.Start(L"\"" + FloorExe() + L"\" comreader " + port + L" \"" + PIPE_NAME + L"\" 2011", strDir) &&
            server.WaitForFloorReady() && reader.WaitForFloorReady())
        {
            HANDLE h = dolktest::OpenComPort(devicePort);
            double t0 = Now();
            bool bOk = h != INVALID_HANDLE_VALUE && dolktest::WriteDevice(h, plain);
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
            if (bOk && WaitForFileSize(strLog, static_cast<LONGLONG>(plain.size()), 120))
                dFloor = Now() - t0;
        }
    }
    DeleteFileW(strLog.c_str());
    RemoveDirectoryW(strDir.c_str());
    if (dPlain < 0 || dSgr < 0 || dFloor < 0)
    {
        fprintf(stderr, "terminal rows: a flood did not complete\n");
        g_bFailed = true;
    }
    double kbPlain = plain.size() / 1024.0 / dPlain, kbSgr = sgr.size() / 1024.0 / dSgr, kbFloor = plain.size() / 1024.0 / dFloor;
    std::string floor = Fmt("%.0f KB/s", kbFloor) + " (bare COM reader -> bare server)";
    g_rows.push_back({ "Device -> Terminal, 4 MB of plain 80-character lines", Fmt("%.0f KB/s", kbPlain), floor,
                       Fmt("%.2f", kbPlain / kbFloor), ">= 0.5" });
    g_rows.push_back({ "Device -> Terminal, 4 MB of SGR-heavy lines", Fmt("%.0f KB/s", kbSgr), floor,
                       Fmt("%.2f", kbSgr / kbFloor), "-" });

    // Memory with the scrollback at its largest choice, filled and then pushed on.
    HKEY hKey = nullptr;
    DWORD n = 100000;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\YX\\Terminal", 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr);
    RegSetValueExW(hKey, L"Scrollback", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof(n));
    double mb0 = -1, mb1 = -1, mb2 = -1;
    {
        DolkProcess dolk;
        std::string tag = NewTag();
        if (dolk.Start(std::wstring(tag.begin(), tag.end())) && FrontTerminal(dolk) != nullptr)
        {
            WaitUntilSettled(dolk.MainWindow());
            Sleep(1000);
            DWORD dwUnix = UnixPidOfTag(tag);
            mb0 = PrivateMb(dwUnix);
            std::string lines = TerminalLines(110000 * 82, false);
            if (FloodTerminal(devicePort, lines) > 0)
            {
                Sleep(500);
                mb1 = PrivateMb(dwUnix);
                if (FloodTerminal(devicePort, TerminalLines(50000 * 82, false)) > 0)
                {
                    Sleep(500);
                    mb2 = PrivateMb(dwUnix);
                }
            }
            dolk.Close();
        }
    }
    RegDeleteValueW(hKey, L"Scrollback");
    RegCloseKey(hKey);
    if (mb0 < 0 || mb1 < 0 || mb2 < 0)
    {
        fprintf(stderr, "terminal memory: not measured\n");
        g_bFailed = true;
    }
    g_rows.push_back({ "Memory of a full 100,000-line Terminal scrollback (80-character lines), then 50,000 lines more",
                       Fmt("%+.1f MB", mb1 - mb0) + Fmt(", then %+.1f MB", mb2 - mb1), Fmt("%.1f MB at start", mb0),
                       Fmt("%.2f", mb1 / mb0), "no growth past the bound" });
}

void IdlePing()
{
    DolkProcess dolk;
    if (!StartDolk(dolk))
        return;
    Sleep(500);
    CPinger ping(dolk.MainWindow());
    Sleep(2000);
    double p99 = ping.StopP99();
    dolk.Close();
    std::string during;
    for (const std::string& s : g_nullP99)
        during += (during.empty() ? "" : "; ") + s;
    g_rows.push_back({ "Window answers WM_NULL during floods, p99 (max) in ms", during, Fmt("%.1f ms idle", p99), "-",
                       "p99 <= 50 ms and max <= 200 ms in every row" });
}
// The record log and the forwarding are set per user; the rows set them for each run.
void SetRecordSettings(bool bRecordLog, const std::wstring& strTarget)
{
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\YX\\DOLK\\Logs", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey,
                        nullptr) == ERROR_SUCCESS)
    {
        const DWORD dw = bRecordLog ? 1 : 0;
        RegSetValueExW(hKey, L"RecordLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), sizeof(dw));
        RegCloseKey(hKey);
    }
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\YX\\DOLK\\Forwarding", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &hKey, nullptr) == ERROR_SUCCESS)
    {
        RegSetValueExW(hKey, L"Target", 0, REG_SZ, reinterpret_cast<const BYTE*>(strTarget.c_str()),
                       static_cast<DWORD>((strTarget.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(hKey);
    }
}

// Messages of pipe records in the collector's file (APP-NAME|PROCID|MSGID|...).
size_t CountPipeMessages(const std::wstring& strPath)
{
    const std::string data = dolktest::ReadWholeFile(strPath);
    size_t n = 0;
    for (size_t nPos = 0; (nPos = data.find("|pipe|", nPos)) != std::string::npos; ++nPos)
        ++n;
    return n;
}

// The 1-client pipe row three ways, taking turns over three rounds: with the record log and
// the forwarding both off (the floor), with the record log on, and with the record log and
// TCP forwarding to a real collector (rsyslogd, started by bench/run-bench.sh) on.
void RecordRows(unsigned nRecords)
{
    wchar_t szPort[16] = {}, szOut[MAX_PATH] = {};
    GetEnvironmentVariableW(L"DOLK_TEST_SYSLOG_PORT", szPort, 16);
    GetEnvironmentVariableW(L"DOLK_TEST_SYSLOG_OUT", szOut, MAX_PATH);
    const bool bCollector = szPort[0] != 0 && szOut[0] != 0;
    if (!bCollector)
        fprintf(stderr, "record rows: DOLK_TEST_SYSLOG_PORT is not set; the forwarding row is left out\n");
    std::vector<double> off, logOn, forwardOn;
    size_t nForwarded = 0, nCollectorBefore = bCollector ? CountPipeMessages(szOut) : 0;
    for (int nRound = 0; nRound < 3; ++nRound)
    {
        for (int nWay = 0; nWay < (bCollector ? 3 : 2); ++nWay)
        {
            SetRecordSettings(nWay != 0, nWay == 2 ? L"tcp://127.0.0.1:" + std::wstring(szPort) : L"");
            DolkProcess dolk;
            if (!StartDolk(dolk))
                break;
            const double d = Flood(1, nRecords, 100, false, dolk.LogPath(), dolk.Console());
            if (d > 0)
                (nWay == 0 ? off : nWay == 1 ? logOn : forwardOn).push_back(nRecords / d);
            dolk.Close();
        }
    }
    SetRecordSettings(true, L"");
    if (bCollector)
    {
        // Every forwarded record reached the collector before the rows count.
        const size_t nWant = nCollectorBefore + forwardOn.size() * nRecords;
        WaitUntil([&] { return CountPipeMessages(szOut) >= nWant; }, 30000);
        nForwarded = CountPipeMessages(szOut) - nCollectorBefore;
    }
    const double rOff = Median(off), rLog = Median(logOn), rForward = Median(forwardOn);
    g_rows.push_back({ "Pipe records/s, 1 client, with the record log (median of 3)", Fmt("%.0f", rLog),
                       Fmt("%.0f", rOff) + " (record log and forwarding off)", Fmt("%.2f", rLog / rOff), ">= 0.8" });
    if (bCollector)
        g_rows.push_back({ "same, with the record log and TCP forwarding to rsyslogd (median of 3)", Fmt("%.0f", rForward),
                           Fmt("%.0f", rOff) + " (both off); the collector got " + std::to_string(nForwarded) + " of "
                               + std::to_string(forwardOn.size() * nRecords),
                           Fmt("%.2f", rForward / rOff), ">= 0.8" });
}

}

int wmain(int argc, wchar_t** argv)
{
    unsigned nRecords = 3000, nMemoryRecords = 100000, nBisectRounds = 2;
    std::wstring strRows = L"pcdstixr";
    for (int i = 1; i + 1 < argc; ++i)
    {
        std::wstring a = argv[i];
        if (a == L"--records")
            nRecords = wcstoul(argv[++i], nullptr, 10);
        else if (a == L"--memory-records")
            nMemoryRecords = wcstoul(argv[++i], nullptr, 10);
        else if (a == L"--bisect-rounds")
            nBisectRounds = wcstoul(argv[++i], nullptr, 10);
        else if (a == L"--rows")
            strRows = argv[++i];
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    auto wanted = [&](wchar_t c) { return strRows.find(c) != std::wstring::npos; };
    if (wanted(L'p'))
    {
        PipeRows(nRecords);
        EarlyFloodRow(16 * 400);
    }
    else if (wanted(L'e'))
        EarlyFloodRow(16 * 400);
    if (wanted(L'b'))
        PipeBisectRows(nRecords, nBisectRounds);
    if (wanted(L'c'))
        ConsoleRows(nRecords);
    if (wanted(L'd'))
        DeviceRow();
    if (wanted(L's'))
        StartupAndMemoryRows(nMemoryRecords);
    if (wanted(L't'))
        TerminalRows();
    if (wanted(L'i'))
        IdlePing();
    if (wanted(L'x'))
    {
        std::vector<std::vector<std::string>> rows;
        ControlRows(rows, g_bFailed);
        for (const auto& r : rows)
            g_rows.push_back({ r[0], r[1], r[2], r[3], r[4] });
    }
    if (wanted(L'r'))
        RecordRows(nRecords);

    printf("| Row | DOLK | Floor | Ratio | Goal |\n|---|---|---|---|---|\n");
    for (const CRow& r : g_rows)
        printf("| %s | %s | %s | %s | %s |\n", r.strRow.c_str(), r.strDolk.c_str(), r.strFloor.c_str(),
               r.strRatio.c_str(), r.strGoal.c_str());
    if (g_bFailed)
        fprintf(stderr, "bench: some figures could not be measured (see above)\n");
    return g_bFailed ? 1 : 0;
}
