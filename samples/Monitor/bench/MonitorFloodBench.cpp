// How the Monitor keeps up, in the real dolk.exe: prints figures, asserts nothing.
//   1. the floor: WM_NULL round trips to the idle window (the Monitor view in front)
//   2. a device flood that fills the Monitor with --lines rows (default 1,000,000)
//   3. filters applied to the rows held (the view reports how long each took)
//   4. a flood of --records pipe records (default 100,000) from --clients threads
// --front names the view in front (default Monitor; every view follows the stream, only the
// one in front paints).
// During 2 and 4 another thread sends WM_NULL every 10 ms and times the round trips.
// Run by run-monitor-bench.sh (a pty pair as COM29/COM30, DOLK on COM29).
#include "DolkProcess.h"
#include "E2EText.h"
#include "CMonitorView.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Figures = dolktest::ProbeFigures;
// Times WM_NULL round trips to the view every 10 ms until stopped.
using Prober = dolktest::CWmNullProber;

void Print(const char* what, const Figures& f, double floorP99)
{
    printf("%-44s %6zu probes  p50 %7.2f ms  p99 %7.2f ms  max %8.2f ms  p99/floor %6.1f  timeouts %zu\n", what, f.n(),
           f.p50, f.p99, f.max, floorP99 > 0 ? f.p99 / floorP99 : 0.0, f.timeouts);
    fflush(stdout);
}

// Stops the probe and prints its figures, titled by fmt with the run's seconds and its rate.
void PrintRun(const char* fmt, LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER freq, double dItems, Prober& probe,
              double floorP99)
{
    double s = static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart);
    Figures f = probe.Stop();
    char what[80];
    snprintf(what, sizeof(what), fmt, s, dItems / s);
    Print(what, f, floorP99);
}

// Takes the count from the status line, or 0 when the line has none. "RX 16 B, TX 1 B | 5 rows
// held, 0 dropped" gives 5.
size_t RowsHeld(HWND hView)
{
    std::string s = Narrow(WindowText(GetDlgItem(hView, CMonitorView::IDC_STATUS)));
    size_t at = s.find(" rows held");
    if (at == std::string::npos)
        return 0;
    size_t from = s.rfind("| ", at);
    std::string n;
    // Starts after the last "| " before the count, so the byte counters are not read, and keeps
    // digits only, so "1,048,576" becomes 1048576.
    for (size_t i = from == std::string::npos ? 0 : from + 2; i < at; ++i)
        if (s[i] >= '0' && s[i] <= '9')
            n += s[i];
    return n.empty() ? 0 : std::stoul(n);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    size_t nLines = 1000000, nRecords = 100000, nClients = 4;
    std::wstring strFront = L"Monitor";
    for (int i = 1; i + 1 < argc; i += 2)
    {
        std::wstring a = argv[i];
        size_t v = wcstoul(argv[i + 1], nullptr, 10);
        if (a == L"--front") strFront = argv[i + 1];
        else if (a == L"--lines") nLines = v;
        else if (a == L"--records") nRecords = v;
        else if (a == L"--clients") nClients = v == 0 ? 1 : v;
    }

    HANDLE hDevice = dolktest::OpenComPort(L"COM30");
    if (hDevice == INVALID_HANDLE_VALUE)
    {
        fprintf(stderr, "COM30 (the device's end) does not open: %lu\n", GetLastError());
        return 2;
    }
    DolkProcess dolk;
    if (!dolk.Start())
    {
        fprintf(stderr, "dolk.exe did not start\n");
        return 2;
    }
    HWND hView = nullptr;
    WaitUntil([&] {
        hView = FindViewByItems(dolk.MainWindow(), CMonitorView::IDC_LIST, CMonitorView::IDC_FIND);
        return hView != nullptr;
    }, 10000);
    if (hView == nullptr)
    {
        fprintf(stderr, "no Monitor view\n");
        return 2;
    }
    HWND hClient = FindWindowExW(dolk.MainWindow(), nullptr, L"MDIClient", nullptr);
    for (UINT id = 57685; id < 57685 + 8; ++id)
    {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(dolk.MainWindow(), WM_COMMAND, id, 0, SMTO_ABORTIFHUNG, 5000, &r);
        HWND hActive = reinterpret_cast<HWND>(SendMessageW(hClient, WM_MDIGETACTIVE, 0, 0));
        if (hActive != nullptr && WindowText(hActive) == strFront)
            break;
    }
    WaitUntil([&] { return Narrow(WindowText(GetDlgItem(hView, CMonitorView::IDC_STATUS))).find("connected") != std::string::npos; },
              15000);
    printf("Monitor flood benchmark: %zu device lines, %zu records from %zu clients, the %ls view in front\n", nLines,
           nRecords, nClients, strFront.c_str());

    // 1. The floor.
    Prober idle(hView);
    Sleep(3000);
    Figures floor = idle.Stop();
    Print("idle (the floor)", floor, floor.p99);

    // 2. Device flood: numbered lines of 10 bytes.
    {
        Prober probe(hView);
        LARGE_INTEGER freq, a, b;
        QueryPerformanceFrequency(&freq);
        QueryPerformanceCounter(&a);
        std::string chunk;
        for (size_t i = 0; i < nLines; ++i)
        {
            char line[16];
            snprintf(line, sizeof(line), "n=%07zu\n", i % 10000000);
            chunk += line;
            if (chunk.size() >= 65530 || i + 1 == nLines)
            {
                dolktest::WriteDevice(hDevice, chunk);
                chunk.clear();
            }
        }
        size_t want = std::min<size_t>(nLines, MONITOR_MAX_ROWS);
        WaitUntil([&] { return RowsHeld(hView) >= want; }, 600000);
        QueryPerformanceCounter(&b);
        PrintRun("device flood (%.1f s, %.0f lines/s)", a, b, freq, static_cast<double>(nLines), probe, floor.p99);
        printf("  status: %s\n", Narrow(WindowText(GetDlgItem(hView, CMonitorView::IDC_STATUS))).c_str());
    }

    // 3. Filters on the rows held; the view says how long each took. A run types text into
    // the include or the find box, with the box's regex check set to bRegex.
    struct TextRun
    {
        const char* name;
        const wchar_t* text;
        bool bRegex;
    };
    auto setRegex = [](HWND hCheck, bool bRegex) {
        if ((SendMessageW(hCheck, BM_GETCHECK, 0, 0) == BST_CHECKED) != bRegex)
            SendMessageW(hCheck, BM_CLICK, 0, 0);
    };
    const TextRun runs[] = {
        { "include substring \"0999\"", L"0999", false },
        { "include substring, none match", L"no such text", false },
        { "include regex \"^n=0*42\\d$\"", L"^n=0*42\\d$", true },
        { "no filter", L"", false },
    };
    // The window is probed while each runs: the filter and the find run on threads of their
    // own, so the round trips stay near the floor's.
    HWND hRegex = GetDlgItem(hView, CMonitorView::IDC_FILTER_REGEX);
    auto message = [&] { return Narrow(WindowText(GetDlgItem(hView, CMonitorView::IDC_MESSAGE))); };
    for (const TextRun& r : runs)
    {
        setRegex(hRegex, r.bRegex);
        SendMessageW(GetDlgItem(hView, CMonitorView::IDC_MESSAGE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        Prober probe(hView);
        SendMessageW(GetDlgItem(hView, CMonitorView::IDC_INCLUDE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(r.text));
        WaitUntil([&] { return message().find("Showing") == 0 || message().find("Filter:") == 0; }, 300000);
        Figures f = probe.Stop();
        printf("filter %-36s %s\n", r.name, message().c_str());
        Print("  the window meanwhile", f, floor.p99);
    }
    const TextRun finds[] = {
        { "find substring, none match", L"no such text", false },
        { "find regex, none match", L"no such t.xt", true },
    };
    HWND hFindRegex = GetDlgItem(hView, CMonitorView::IDC_FIND_REGEX);
    for (const TextRun& r : finds)
    {
        setRegex(hFindRegex, r.bRegex);
        SendMessageW(GetDlgItem(hView, CMonitorView::IDC_FIND), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(r.text));
        Sleep(500);   // past the delay after typing
        SendMessageW(GetDlgItem(hView, CMonitorView::IDC_MESSAGE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        LARGE_INTEGER freq, a, b;
        QueryPerformanceFrequency(&freq);
        Prober probe(hView);
        QueryPerformanceCounter(&a);
        PostMessageW(GetDlgItem(hView, CMonitorView::IDC_FIND_NEXT), BM_CLICK, 0, 0);
        WaitUntil([&] { std::string m = message(); return m == "Not found" || m.find("Found") == 0 || m.find("Find:") == 0; }, 300000);
        QueryPerformanceCounter(&b);
        Figures f = probe.Stop();
        printf("%-43s %s (%.0f ms)\n", r.name, message().c_str(),
               1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart));
        Print("  the window meanwhile", f, floor.p99);
    }
    SendMessageW(GetDlgItem(hView, CMonitorView::IDC_FIND), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    fflush(stdout);

    // 4. The record flood.
    {
        Prober probe(hView);
        std::atomic<size_t> next{ 0 }, failed{ 0 };
        LARGE_INTEGER freq, a, b;
        QueryPerformanceFrequency(&freq);
        QueryPerformanceCounter(&a);
        std::vector<std::thread> clients;
        for (size_t c = 0; c < nClients; ++c)
            clients.emplace_back([&] {
                for (size_t i = next++; i < nRecords; i = next++)
                {
                    std::string text = "flood record " + std::to_string(i) + " of the benchmark, some text to show\n";
                    if (!SendLogRecord(3, static_cast<DWORD>(text.size()), text, 30000))
                        ++failed;
                }
            });
        for (std::thread& t : clients)
            t.join();
        QueryPerformanceCounter(&b);
        PrintRun("record flood (%.1f s, %.0f records/s)", a, b, freq, static_cast<double>(nRecords), probe, floor.p99);
        printf("  %zu records not sent\n", failed.load());
        Sleep(1000);
        printf("  status: %s\n", Narrow(WindowText(GetDlgItem(hView, CMonitorView::IDC_STATUS))).c_str());
    }
    dolk.Close(30000);
    CloseHandle(hDevice);
    return 0;
}
