// Pipe records/s end to end: the real dolk.exe (log and console) against a bare server of
// this program's own that speaks the same protocol and does the same per-record log work,
// with no window, each with 1, 4 and 16 client processes, in one run. Prints figures only;
// the exit code is non-zero only when something could not be measured.
//   PipeBench [--records N]     N records per client and run (default 2000)
// Child modes: --bare FOLDER (the bare server), --server FOLDER (DOLK's pipe server and log
// without the window), --client ID COUNT (one sender).
#include "StressHarness.h"
#include "CDailyLog.h"
#include "CLogPipeServer.h"
#include "CLogWriter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
bool Send(const std::string& msg)
{
    return SendMessageBytes(msg, 30000) == 0;
}

// 100-byte records, one line each.
std::string BenchLine(unsigned id, unsigned seq)
{
    char sz[64];
    snprintf(sz, sizeof(sz), "B%u-%u ", id, seq);
    std::string s = sz;
    while (s.size() < 63)
        s += static_cast<char>('a' + (s.size() + seq) % 26);
    return s + "\n";
}

int ClientMain(unsigned id, unsigned count)
{
    for (unsigned seq = 0; seq < count; ++seq)
        if (!Send(TextRecord(BenchLine(id, seq))))
            return 1;
    return 0;
}

const int BARE_THREADS = 1;

// The floor: one instance served by one thread, blocking calls; per record the same log work as
// DOLK (the log's line rule, one append to the day's file held open). No window.
int BareMain(const std::wstring& folder)
{
    HANDLE hLog = CreateFileW(TodaysLogPath(folder).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hLog == INVALID_HANDLE_VALUE)
        return 1;
    SetFilePointer(hLog, 0, nullptr, FILE_END);
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    auto serve = [&] {
        HANDLE hPipe = CreateNamedPipeW(PIPE_PATH, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                        BARE_THREADS, LOG_PIPE_READ_SIZE, 0, 5000, nullptr);
        std::vector<BYTE> buffer(LOG_PIPE_BUFFER_SIZE);
        for (;;)
        {
            if (!ConnectNamedPipe(hPipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
            {
                DisconnectNamedPipe(hPipe);
                continue;
            }
            std::fill(buffer.begin(), buffer.end(), 0);
            DWORD cbRead = 0, cbReply = 0;
            if (!ReadFile(hPipe, buffer.data(), LOG_PIPE_READ_SIZE, &cbRead, nullptr) && GetLastError() != ERROR_MORE_DATA)
                cbRead = 0;
            WriteFile(hPipe, nullptr, 0, &cbReply, nullptr);
            DisconnectNamedPipe(hPipe);
            if (!IsAcceptedRecordSize(cbRead))
                continue;
            std::string bytes = LogBytesForRecord(buffer.data());
            EnterCriticalSection(&cs);
            DWORD cb = 0;
            WriteFile(hLog, bytes.data(), static_cast<DWORD>(bytes.size()), &cb, nullptr);
            LeaveCriticalSection(&cs);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < BARE_THREADS; ++i)
        threads.emplace_back(serve);
    for (auto& t : threads)
        t.join();
    return 0;
}

// DOLK's own pipe server and log writer, with no output: what the server side costs
// without the window.
class CWriterSink : public CLogPipeSink
{
public:
    explicit CWriterSink(CLogWriter& writer) : m_writer(writer) {}
    void OnLogPipeRecord(const BYTE* pBuffer, DWORD cbRead, DWORD dwPid) override { m_writer.Queue(pBuffer, cbRead, dwPid); }

private:
    CLogWriter& m_writer;
};

int ServerMain(const std::wstring& folder)
{
    HANDLE hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hPipe = CreateLogPipeInstance(TRUE);
    if (hPipe == INVALID_HANDLE_VALUE)
        return 1;
    CLogWriter writer(nullptr, folder + L"\\");
    if (!writer.Start())
        return 1;
    CWriterSink sink(writer);
    CLogPipeServer server(hPipe, INVALID_HANDLE_VALUE, hStop, sink);
    server.Run();
    return 0;
}

bool LogHas(const std::wstring& path, const std::string& tail)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    GetFileSizeEx(h, &size);
    std::string data(static_cast<size_t>(std::min<LONGLONG>(size.QuadPart, 4096)), '\0');
    LARGE_INTEGER at;
    at.QuadPart = size.QuadPart - static_cast<LONGLONG>(data.size());
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    DWORD cb = 0;
    if (!data.empty())
        ReadFile(h, &data[0], static_cast<DWORD>(data.size()), &cb, nullptr);
    CloseHandle(h);
    return data.find(tail) != std::string::npos;
}

// Runs nClients senders against whatever serves the pipe, then waits until a marker is in
// the log at logPath: records/s over the whole, or 0 when something failed.
double MeasureRate(unsigned nClients, unsigned nPerClient, const std::wstring& logPath, unsigned nRun)
{
    std::vector<Child> clients(nClients);
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    for (unsigned i = 0; i < nClients; ++i)
        if (!clients[i].Start(L"--client " + std::to_wstring(i) + L" " + std::to_wstring(nPerClient)))
            return 0;
    for (auto& c : clients)
        if (c.Wait(600000) != 0)
            return 0;
    std::string marker = "bench-end-" + std::to_string(nRun);
    if (!Send(TextRecord(marker + "\n")))
        return 0;
    if (!WaitUntil([&] { return LogHas(logPath, marker + "\r\n"); }, 60000))
        return 0;
    QueryPerformanceCounter(&t1);
    double s = static_cast<double>(t1.QuadPart - t0.QuadPart) / freq.QuadPart;
    return (nClients * nPerClient + 1) / s;
}

}

int wmain(int argc, wchar_t** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"--client" && argc > 3)
        return ClientMain(wcstoul(argv[2], nullptr, 10), wcstoul(argv[3], nullptr, 10));
    if (mode == L"--bare" && argc > 2)
        return BareMain(argv[2]);
    if (mode == L"--server" && argc > 2)
        return ServerMain(argv[2]);
    unsigned nPerClientTotal = 2000;
    if (mode == L"--records" && argc > 2)
        nPerClientTotal = wcstoul(argv[2], nullptr, 10);

    const unsigned counts[] = { 1, 4, 16 };
    double dolkRate[3] = {}, bareRate[3] = {}, serverRate[3] = {}, p99 = 0;
    bool bOk = true;
    unsigned nRun = 0;
    {
        DolkProcess dolk;
        if (!dolk.Start())
        {
            fprintf(stderr, "PipeBench: dolk.exe did not come up\n");
            return 2;
        }
        // DOLK's console costs per record, so every run sends the same records in total.
        for (int i = 0; i < 3; ++i)
        {
            // While DOLK is flooded: the round trip of WM_NULL to its main window, every 10 ms.
            std::unique_ptr<dolktest::CWmNullProber> watch(counts[i] == 16 ? new dolktest::CWmNullProber(dolk.MainWindow()) : nullptr);
            dolkRate[i] = MeasureRate(counts[i], nPerClientTotal / counts[i], dolk.LogPath(), ++nRun);
            if (watch)
                p99 = watch->Stop().p99;
            bOk = bOk && dolkRate[i] > 0;
        }
        dolk.Close();
    }
    // The floor, then DOLK's server without its window, each in a folder of its own.
    for (int pass = 0; pass < 2; ++pass)
    {
        wchar_t szTemp[MAX_PATH];
        GetTempPathW(MAX_PATH, szTemp);
        std::wstring folder = std::wstring(szTemp) + L"pipebench-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(pass);
        CreateDirectoryW(folder.c_str(), nullptr);
        std::wstring logPath = TodaysLogPath(folder);
        DeleteFileW(logPath.c_str());
        Child server;
        if (!server.Start((pass == 0 ? L"--bare \"" : L"--server \"") + folder + L"\""))
            return 2;
        double* rates = pass == 0 ? bareRate : serverRate;
        for (int i = 0; i < 3; ++i)
        {
            rates[i] = MeasureRate(counts[i], nPerClientTotal / counts[i], logPath, ++nRun);
            bOk = bOk && rates[i] > 0;
        }
        server.Kill();
        DeleteFileW(logPath.c_str());
        RemoveDirectoryW(folder.c_str());
    }

    printf("%-52s %10s %10s %7s   %s\n", "Row", "DOLK", "Floor", "Ratio", "DOLK's server alone (ratio)");
    for (int i = 0; i < 3; ++i)
        printf("Pipe records/s end to end (log + console), %2u client%s %10.0f %10.0f %7.2f   %10.0f (%.2f)\n", counts[i],
               counts[i] == 1 ? " " : "s", dolkRate[i], bareRate[i], bareRate[i] > 0 ? dolkRate[i] / bareRate[i] : 0.0,
               serverRate[i], bareRate[i] > 0 ? serverRate[i] / bareRate[i] : 0.0);
    printf("Window answers WM_NULL during the 16-client run, p99 %.1f ms\n", p99);
    printf("(%u records per run, 100-byte lines; the floor is a bare server of this program: same protocol, same "
           "per-record log work, one instance, no window)\n", nPerClientTotal);
    return bOk ? 0 : 1;
}
