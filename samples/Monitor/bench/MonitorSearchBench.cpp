// The Monitor's searches over 1,048,576 held rows, as its jobs run them, against a floor
// measured in the same run: a plain byte search (std::string_view::find, case kept) of the
// same rows' bytes lying in one buffer. Prints figures, asserts nothing. Rounds alternate
// between the floor and each search (A B A B); each figure is the median of three.
#include "MonitorSearch.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Runs f once on the calling thread and returns the wall-clock milliseconds it took. For the jobs
// this includes starting the thread, waiting for it and destroying the job, as these happen inside
// f.
double Millis(const std::function<void()>& f)
{
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&a);
    f();
    QueryPerformanceCounter(&b);
    return 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart);
}

// Takes a copy, so sorting leaves the caller's order alone. v must not be empty. With three values
// the index is 3 / 2 = 1, the middle one, so one slow round does not move the figure.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Sleep(0) only gives up the rest of the time slice. A sleep of whole milliseconds would add its
// own length to the time measured.
void WaitDone(const CMonitorJob& job)
{
    while (!job.IsDone())
        Sleep(0);
}

} // namespace

int main()
{
    std::unique_ptr<CMonitorRows> rows(new CMonitorRows());
    std::string all;
    // Row i's bytes lie in all from starts[i] up to, not including, starts[i + 1].
    std::vector<size_t> starts;
    for (DWORD i = 0; i < MONITOR_MAX_ROWS; ++i)
    {
        // The longest line is 59 characters (a seven-digit number, a two-digit rssi and channel,
        // and the line end), so nothing is cut off and n is the count of bytes in line.
        char line[96];
        int n = snprintf(line, sizeof(line), "I (%07lu) wifi: sta connected, rssi -%lu dBm, channel %lu\r\n",
                         static_cast<unsigned long>(i), static_cast<unsigned long>(i % 90),
                         static_cast<unsigned long>(i % 13));
        rows->Add(i, MS_DEVICE, 0, 0, 0, line, static_cast<size_t>(n));
        starts.push_back(all.size());
        all.append(line, static_cast<size_t>(n));
    }
    // One entry more than there are rows, so that the last row has an end too.
    starts.push_back(all.size());
    const size_t N = rows->Count();
    printf("Monitor search benchmark: %zu rows held, %zu bytes of text\n", N, all.size());

    // A needle that no row holds: every search looks at every row.
    const std::string needle = "no such text";
    // Takes up the floor's results and is read at the end of main, so the optimiser cannot drop
    // the searches as unused.
    size_t sink = 0;
    // Searches row by row, not the buffer in one go, so it makes one call for each row and no
    // match can span two rows.
    auto floor = [&] {
        for (size_t i = 0; i + 1 < starts.size(); ++i)
            sink += std::string_view(all.data() + starts[i], starts[i + 1] - starts[i]).find(needle) != std::string_view::npos;
    };
    // Returns the run for later. The inner lambda copies pattern and the flags, because references
    // to these parameters would dangle once this call returns. The text behind pattern must
    // outlive the run, as the literals in the table do.
    auto filter = [&](const wchar_t* pattern, bool bRegex, bool bCase) {
        return [&rows, pattern, bRegex, bCase] {
            CRowFilter f;
            std::wstring e;
            f.include.Set(pattern, bRegex, bCase, e);
            // There is no window to tell, so the loop below polls. The first pass ends at the rows
            // held now.
            CMonitorFilterJob job(*rows, nullptr, WM_APP, 1, f, rows->First(), rows->End());
            job.Start();
            std::vector<ULONGLONG> found;
            bool bPassed = false;
            // A filter job goes on to follow new rows after its first pass, so bPassed ends the
            // wait. IsDone covers a job that stopped early, for instance over a regex bound.
            while (!bPassed && !job.IsDone())
            {
                Sleep(0);
                job.Take(found, bPassed);
            }
            if (!job.Error().empty())
                printf("  (stopped: %ls)\n", job.Error().c_str());
        };
    };
    auto find = [&](const wchar_t* pattern, bool bRegex) {
        return [&rows, pattern, bRegex] {
            CTextMatcher m;
            std::wstring e;
            m.Set(pattern, bRegex, false, e);
            std::vector<ULONGLONG> list;
            list.reserve(rows->Count());
            for (ULONGLONG n = rows->First(); n < rows->End(); ++n)
                list.push_back(n);
            // Starts from the first row, forwards, on the text display. The job takes over the
            // list, whose building is part of the time measured.
            CMonitorFindJob job(*rows, nullptr, WM_APP, 1, m, std::move(list), 0, true, false);
            job.Start();
            WaitDone(job);
            if (!job.Error().empty())
                printf("  (stopped: %ls)\n", job.Error().c_str());
        };
    };
    struct Row
    {
        const char* name;
        std::function<void()> run;
    };
    // The rssi regex is the one search here that matches rows: row 88 has rssi -88 (88 % 90) and
    // channel 10 (88 % 13).
    const Row table[] = {
        { "filter, substring, any case", filter(L"No Such Text", false, false) },
        { "filter, substring, case", filter(L"no such text", false, true) },
        { "filter, substring, non-ASCII, any case", filter(L"no such t\u00E9xt", false, false) },
        { "find, substring (one pass, none found)", find(L"no such text", false) },
        { "filter, regex \"rssi -8\\d dBm, channel 1[0-2]$\"", filter(L"rssi -8\\d dBm, channel 1[0-2]$", true, false) },
        { "find, regex \"no such t.xt\"", find(L"no such t.xt", true) },
    };
    // Save: every row to a file as text, against writing the rows' bytes as they are.
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    const std::wstring path = std::wstring(dir) + L"monitor-bench.txt", raw = std::wstring(dir) + L"monitor-bench.raw";
    {
        std::vector<double> a, b;
        for (int round = 0; round < 3; ++round)
        {
            // The floor for the save: the same text written in pieces of 256 KiB, the last one
            // shorter. 600,000 bytes would go as 262,144, 262,144 and 75,712.
            a.push_back(Millis([&] {
                HANDLE h = CreateFileW(raw.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                DWORD n = 0;
                for (size_t at = 0; at < all.size(); at += 256 * 1024)
                    WriteFile(h, all.data() + at, static_cast<DWORD>(std::min<size_t>(256 * 1024, all.size() - at)), &n, nullptr);
                CloseHandle(h);
            }));
            b.push_back(Millis([&] {
                std::vector<ULONGLONG> list;
                for (ULONGLONG n = rows->First(); n < rows->End(); ++n)
                    list.push_back(n);
                CMonitorSaveJob job(*rows, nullptr, WM_APP, 1, path, false, false, std::move(list));
                job.Start();
                WaitDone(job);
            }));
        }
        double fa = Median(a), fb = Median(b);
        printf("%-52s %9.1f ms  floor (the raw bytes written) %5.1f ms  ratio %6.2f\n", "save, every row as text", fb, fa,
               fb / fa);
        DeleteFileW(path.c_str());
        DeleteFileW(raw.c_str());
    }
    for (const Row& r : table)
    {
        std::vector<double> a, b;
        for (int round = 0; round < 3; ++round)
        {
            // The floor is timed again beside each search, so a change in the machine's load
            // during the run falls on both sides of the ratio.
            a.push_back(Millis(floor));
            b.push_back(Millis(r.run));
        }
        double fa = Median(a), fb = Median(b);
        printf("%-52s %9.1f ms  floor (plain byte search) %7.1f ms  ratio %6.2f\n", r.name, fb, fa, fb / fa);
        fflush(stdout);
    }
    // No row holds the needle, so sink stays 0 and the exit code is 0. The comparison is there to
    // use sink.
    return sink == 12345 ? 1 : 0;
}
