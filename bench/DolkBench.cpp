// `make bench`: DOLK's data path, start-up and memory, side by side with the bench's own
// floors (BenchFloor.exe) measured in the same run, printed as one table of ratios.
// Figures only: it exits non-zero only when something could not be measured.
// Usage: DolkBench [--records N] [--memory-records N] [--rows pcdsi]
// (rows: pipe, console, device, start-up and memory, idle answer; the device row needs
// DOLK_BENCH_DEVICE_PORT and DOLK_SERIAL_PORT, which bench/run-bench.sh sets).
#include "DolkProcess.h"

#include <windows.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
const wchar_t PIPE_NAME[] = L"\\\\.\\pipe\\Default Log Window";
bool g_bFailed = false;

double Now()
{
    static LARGE_INTEGER s_freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(s_freq.QuadPart);
}

std::string Fmt(const char* format, double value)
{
    char buf[64];
    snprintf(buf, sizeof(buf), format, value);
    return buf;
}


std::wstring FloorExe()
{
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L'\\') + 1) + L"BenchFloor.exe";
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
};

// ---- clients --------------------------------------------------------------------------

bool SendRecord(const std::string& text)
{
    std::string msg(36, '\0');
    DWORD dwType = 3, cbText = static_cast<DWORD>(text.size());
    memcpy(&msg[4], &dwType, 4);
    memcpy(&msg[32], &cbText, 4);
    msg += text;
    DWORD start = GetTickCount();
    for (;;)
    {
        HANDLE h = CreateFileW(PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE)
        {
            DWORD cb = 0;
            BOOL bOk = WriteFile(h, msg.data(), static_cast<DWORD>(msg.size()), &cb, nullptr);
            CloseHandle(h);
            return bOk != FALSE;
        }
        if (GetTickCount() - start > 30000)
            return false;
        if (GetLastError() == ERROR_PIPE_BUSY)
            WaitNamedPipeW(PIPE_NAME, 50);
        else
            Sleep(1);
    }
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

LONGLONG OneFileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA fa;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &fa))
        return 0;
    return (static_cast<LONGLONG>(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow;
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
        return f.n() ? f.p99 : -1;
    }

private:
    dolktest::CWmNullProber m_probe;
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

void NoteP99(const char* what, double p99)
{
    g_nullP99.push_back(std::string(what) + " " + Fmt("%.1f", p99));
}

// ---- rows -----------------------------------------------------------------------------

void PipeRows(unsigned nRecords)
{
    for (unsigned nClients : { 1u, 4u, 16u })
    {
        double dDolk = -1, dFloor = -1, dBare = -1;
        {
            DolkProcess dolk;
            if (!StartDolk(dolk))
                return;
            CPinger ping(dolk.MainWindow());
            dDolk = Flood(nClients, nRecords, 100, false, dolk.LogPath(), dolk.Console());
            double p99 = ping.StopP99();
            if (nClients == 16)
                NoteP99("16-client flood", p99);
            dolk.Close();
        }
        std::wstring strDir = std::wstring(DOLK_TEST_DIR_W) + L"\\bench-floor-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(strDir.c_str(), nullptr);
        std::wstring strLog = strDir + L"\\floor.txt";
        DeleteFileW(strLog.c_str());
        {
            CProcess server;
            if (server.Start(L"\"" + FloorExe() + L"\" server \"" + PIPE_NAME + L"\" \"" + strLog + L"\"", strDir))
            {
                Sleep(300);
                dFloor = Flood(nClients, nRecords, 100, false, strLog, nullptr);
            }
        }
        DeleteFileW(strLog.c_str());
        {
            // Without the log work there is no file to wait on: the clients' own time counts.
            CProcess server;
            if (server.Start(L"\"" + FloorExe() + L"\" server \"" + PIPE_NAME + L"\" -", strDir))
            {
                Sleep(300);
                double t0 = Now();
                std::vector<std::thread> clients;
                for (unsigned c = 0; c < nClients; ++c)
                    clients.emplace_back([&, c] {
                        for (unsigned i = c; i < nRecords; i += nClients)
                            SendRecord(Line(100, c, i / nClients));
                    });
                for (std::thread& t : clients)
                    t.join();
                dBare = Now() - t0;
            }
        }
        RemoveDirectoryW(strDir.c_str());
        double rDolk = nRecords / dDolk, rFloor = nRecords / dFloor;
        g_rows.push_back({ nClients == 1 ? "Pipe records/s end to end (log + console), 1 client"
                                         : "same, " + std::to_string(nClients) + " clients",
                           Fmt("%.0f", rDolk),
                           Fmt("%.0f", rFloor) + " (bare server, log work; without it " + Fmt("%.0f", nRecords / dBare) + ")",
                           Fmt("%.2f", rDolk / rFloor), ">= 0.8" });
    }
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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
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
bool WriteDevice(const std::wstring& strPort, size_t cb)
{
    HANDLE h = CreateFileW((L"\\\\.\\" + strPort).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::string data;
    for (unsigned i = 0; data.size() < cb; ++i)
        data += Line(100, 7, i);
    data.resize(cb);
    data.back() = '\n';
    bool bOk = true;
    for (size_t off = 0; off < data.size() && bOk;)
    {
        DWORD n = static_cast<DWORD>(std::min<size_t>(65536, data.size() - off)), w = 0;
        bOk = WriteFile(h, data.data() + off, n, &w, nullptr) && w > 0;
        off += w;
    }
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
    const size_t cb = 1 << 20;
    const LONGLONG cbLog = cb + cb / 100;   // a carriage return before each of the line feeds
    double kbDolk = -1, kbFloor = -1;
    {
        DolkProcess dolk;
        if (!StartDolk(dolk))
            return;
        Sleep(1000);   // the service opens the port
        CPinger ping(dolk.MainWindow());
        LONGLONG cbStart = FileSize(dolk.LogPath());
        double t0 = Now();
        bool bOk = WriteDevice(devicePort, cb) && WaitForFileSize(dolk.LogPath(), cbStart + cbLog, 120);
        double d = Now() - t0;
        NoteP99("device flood", ping.StopP99());
        if (bOk)
            kbDolk = cb / 1024.0 / d;
        else
            fprintf(stderr, "device row: DOLK logged %lld of %lld bytes\n", FileSize(dolk.LogPath()) - cbStart, cbLog);
        dolk.Close();
    }
    std::wstring strDir = std::wstring(DOLK_TEST_DIR_W) + L"\\bench-floor-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(strDir.c_str(), nullptr);
    std::wstring strLog = strDir + L"\\floor.txt";
    DeleteFileW(strLog.c_str());
    {
        CProcess server, reader;
        if (server.Start(L"\"" + FloorExe() + L"\" server \"" + PIPE_NAME + L"\" \"" + strLog + L"\"", strDir) &&
            reader.Start(L"\"" + FloorExe() + L"\" comreader " + port + L" \"" + PIPE_NAME + L"\" 2011", strDir))
        {
            Sleep(500);
            double t0 = Now();
            if (WriteDevice(devicePort, cb) && WaitForFileSize(strLog, cbLog, 120))
                kbFloor = cb / 1024.0 / (Now() - t0);
        }
    }
    DeleteFileW(strLog.c_str());
    RemoveDirectoryW(strDir.c_str());
    if (kbDolk < 0 || kbFloor < 0)
        g_bFailed = true;
    g_rows.push_back({ "Device -> log + console, 1 MB written at full speed to the port",
                       Fmt("%.0f KB/s", kbDolk), Fmt("%.0f KB/s", kbFloor) + " (bare reader -> bare server, 2,011-byte records)",
                       Fmt("%.2f", kbDolk / kbFloor), ">= 0.7 and >= 1 MB/s" });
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
    g_rows.push_back({ "Window answers WM_NULL during floods, p99 (ms)", during, Fmt("%.1f ms idle", p99), "-",
                       "<= 50 ms in every row" });
}
}

int wmain(int argc, wchar_t** argv)
{
    unsigned nRecords = 3000, nMemoryRecords = 100000;
    std::wstring strRows = L"pcdsi";
    for (int i = 1; i + 1 < argc; ++i)
    {
        std::wstring a = argv[i];
        if (a == L"--records")
            nRecords = wcstoul(argv[++i], nullptr, 10);
        else if (a == L"--memory-records")
            nMemoryRecords = wcstoul(argv[++i], nullptr, 10);
        else if (a == L"--rows")
            strRows = argv[++i];
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    auto wanted = [&](wchar_t c) { return strRows.find(c) != std::wstring::npos; };
    if (wanted(L'p'))
        PipeRows(nRecords);
    if (wanted(L'c'))
        ConsoleRows(nRecords);
    if (wanted(L'd'))
        DeviceRow();
    if (wanted(L's'))
        StartupAndMemoryRows(nMemoryRecords);
    if (wanted(L'i'))
        IdlePing();

    printf("| Row | DOLK | Floor | Ratio | Goal |\n|---|---|---|---|---|\n");
    for (const CRow& r : g_rows)
        printf("| %s | %s | %s | %s | %s |\n", r.strRow.c_str(), r.strDolk.c_str(), r.strFloor.c_str(),
               r.strRatio.c_str(), r.strGoal.c_str());
    if (g_bFailed)
        fprintf(stderr, "bench: some figures could not be measured (see above)\n");
    return g_bFailed ? 1 : 0;
}
