// The Plot view in the real dolk.exe, with COM31 (DOLK's port) and COM32 (the device's end)
// on one pty pair (scripts/with-pty-pair). The device prints named and CSV lines; what the
// view makes of them is read back through its own export dialog (the CSV's bytes, the PNG's
// pixels), its legend boxes, its cursor readout and its status line.
#include "DolkProcess.h"
#include "E2EText.h"
#include "CPlotView.h"
#include "PngCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// COM32, the device's end of the pair.
HANDLE OpenDevice() { return dolktest::OpenComPort(L"COM32", { 5, 0, 500, 0, 5000 }); }

void DeviceWrite(HANDLE h, const std::string& s) { dolktest::WriteDevice(h, s); }

struct Image
{
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;

    // Pixels of colour c in columns [x0, x1).
    size_t Count(COLORREF c, uint32_t x0 = 0, uint32_t x1 = UINT32_MAX) const
    {
        size_t n = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = x0; x < std::min(x1, w); ++x)
            {
                const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                n += p[0] == GetRValue(c) && p[1] == GetGValue(c) && p[2] == GetBValue(c);
            }
        return n;
    }
};

class PlotRun
{
public:
    bool Start()
    {
        if (!m_dolk.Start())
            return false;
        if (!WaitUntil([&] {
                m_hView = FindViewByItems(m_dolk.MainWindow(), CPlotView::IDC_CANVAS, CPlotView::IDC_SAVE_PNG);
                return m_hView != nullptr;
            }, 10000))
            return false;
        // The pointer away from the canvas: Wine sends a window under it a mouse move of
        // its own when windows come and go (the export dialogs), which would move the cursor.
        SetCursorPos(0, 0);
        // In front, so that the canvas has its real size.
        return BringViewToFront(m_dolk.MainWindow(), m_hView);
    }

    DolkProcess& Dolk() { return m_dolk; }
    HWND View() const { return m_hView; }
    HWND Item(UINT id) const { return GetDlgItem(m_hView, id); }
    std::string Text(UINT id) const { return Narrow(WindowText(Item(id))); }
    std::string Status() const { return Text(CPlotView::IDC_STATUS); }
    void Click(UINT id) { PostMessageW(Item(id), BM_CLICK, 0, 0); }

    bool HasSeries(const std::string& name) const
    {
        for (UINT i = 0; i < PLOT_MAX_SERIES; ++i)
            if (Text(CPlotView::IDC_SERIES_FIRST + i) == name)
                return true;
        return false;
    }

    bool WaitSamples(const std::string& n, DWORD ms = 10000)
    {
        return WaitUntil([&] { return Status().find(n + " samples") == 0; }, ms);
    }

    // Clicks a button that opens no dialog and returns once the view has handled the click.
    void Press(UINT id)
    {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(Item(id), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
    }

    // A span or Y range typed in: the view applies it once typing pauses, and then always
    // says so in its message line (emptied here first).
    void SetText(UINT id, const wchar_t* text)
    {
        SetWindowTextW(Item(CPlotView::IDC_MESSAGE), L"");
        SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        EXPECT_TRUE(WaitUntil([&] { return !Text(CPlotView::IDC_MESSAGE).empty(); }, 10000)) << "settings not applied";
    }

    // The device prints until the view has a sample, then the view is cleared: what
    // follows starts at sample 1 on a port that is open.
    bool WaitConnected(HANDLE hDevice)
    {
        for (int i = 0; i < 100; ++i)
        {
            DeviceWrite(hDevice, "probe=1\r\n");
            if (WaitUntil([&] { return Status().find("0 samples") != 0 && !Status().empty(); }, 200))
            {
                // Earlier probes may still be on their way; a line of a series of its own,
                // written after them, is in the legend once every one of them has come.
                DeviceWrite(hDevice, "sync=1\r\n");
                if (!WaitUntil([&] { return HasSeries("sync"); }, 10000))
                    return false;
                Click(CPlotView::IDC_CLEAR);
                return WaitSamples("0");
            }
        }
        return false;
    }

    void MoveCursor(int x)
    {
        RECT rc;
        GetClientRect(Item(CPlotView::IDC_CANVAS), &rc);
        // The readout is written by the next frame's paint (emptied here first).
        SetWindowTextW(Item(CPlotView::IDC_READOUT), L"");
        PostMessageW(Item(CPlotView::IDC_CANVAS), WM_MOUSEMOVE, 0, MAKELPARAM(x, rc.bottom / 2));
        EXPECT_TRUE(WaitUntil([&] { return !Text(CPlotView::IDC_READOUT).empty(); }, 10000)) << "no frame drew the cursor";
    }

    // Exports through the view's own dialog, as a user would; returns the file's bytes.
    std::string Export(bool bPng, const std::wstring& name)
    {
        std::wstring path = m_dolk.Folder() + L"\\" + name;
        DeleteFileW(path.c_str());
        SetWindowTextW(Item(CPlotView::IDC_MESSAGE), L"");
        Click(bPng ? CPlotView::IDC_SAVE_PNG : CPlotView::IDC_SAVE_CSV);
        std::string why;
        if (!SaveInDialog(m_dolk.ProcessId(), bPng ? L"Export the plot as PNG" : L"Export the samples as CSV", path, &why))
        {
            ADD_FAILURE() << why;
            return std::string();
        }
        EXPECT_TRUE(WaitUntil([&] { return Text(CPlotView::IDC_MESSAGE).find("Saved ") == 0; }, 10000))
            << Text(CPlotView::IDC_MESSAGE);
        return ReadFileBytes(path);
    }

    Image ExportPng(const std::wstring& name)
    {
        Image img;
        std::string png = Export(true, name);
        img.rgb = DecodePng(png, &img.w, &img.h);
        RECT rc;
        GetClientRect(Item(CPlotView::IDC_CANVAS), &rc);
        EXPECT_EQ(uint32_t(rc.right), img.w);
        EXPECT_EQ(uint32_t(rc.bottom), img.h);
        return img;
    }

private:
    DolkProcess m_dolk;
    HWND m_hView = nullptr;
};

// Checks the CSV line by line: the time field (a local time in [from, to], never going
// back), then every other byte against the expected line with "T" where the time goes.
void ExpectCsv(const std::string& csv, const std::vector<std::string>& lines, const std::string& from, const std::string& to)
{
    std::string rest = csv, previous;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE("line " + std::to_string(i));
        std::string line;
        ASSERT_TRUE(TakeCrlfLine(rest, line)) << "missing; the file: " << csv;
        const std::string& expect = lines[i];
        size_t t = expect.find(",T,");
        if (t == std::string::npos)
        {
            EXPECT_EQ(expect, line);
            continue;
        }
        ASSERT_GE(line.size(), t + 25) << line;
        std::string time = line.substr(t + 1, 23);
        EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})"))) << time;
        EXPECT_LE(from, time);
        EXPECT_GE(to, time);
        EXPECT_LE(previous, time) << "times go back";
        previous = time;
        EXPECT_EQ(expect, line.substr(0, t + 1) + "T" + line.substr(t + 24));
    }
    EXPECT_EQ("", rest) << "more lines than expected";
}

// DOLK with the Plot view in front, connected to the device's end (hDevice), which the view
// has heard from and then cleared.
class PlotEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hDevice = OpenDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, hDevice);
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.WaitConnected(hDevice)) << run.Status();
    }
    void TearDown() override
    {
        if (hDevice != INVALID_HANDLE_VALUE)
            CloseHandle(hDevice);
    }

    HANDLE hDevice = INVALID_HANDLE_VALUE;
    PlotRun run;
};

} // namespace

TEST_F(PlotEndToEnd, NamedAndCsvLinesGiveSeriesReadBackThroughExportLegendCursorPauseAndRanges)
{

    const std::string from = LocalNow();
    DeviceWrite(hDevice, "t=1 a=2.5 b=-3\r\nhello\r\nt=2 a=3 b=-2.25\n4,5.5,6\r\nt:3, a:1e-3\r\nt=4 a=");
    // The fifth line's end comes in a read of its own.
    ASSERT_TRUE(run.WaitSamples("4")) << run.Status();
    DeviceWrite(hDevice, "7 b=8\r\n");
    ASSERT_TRUE(run.WaitSamples("5")) << run.Status();
    const std::string to = LocalNow();
    EXPECT_EQ(0u, run.Status().find("5 samples (5 held), 6 series | lines without a number: 1 |")) << run.Status();

    const std::vector<std::string> csv = {
        "Sample,Time,t,a,b,1,2,3", "1,T,1,2.5,-3,,,", "2,T,2,3,-2.25,,,", "3,T,,,,4,5.5,6", "4,T,3,0.001,,,,",
        "5,T,4,7,8,,,",
    };
    {
        SCOPED_TRACE("csv");
        ExpectCsv(run.Export(false, L"plot.csv"), csv, from, to);
    }

    // The legend: one box per series, in order, the rest hidden.
    const char* names[] = { "t", "a", "b", "1", "2", "3" };
    for (UINT i = 0; i < PLOT_MAX_SERIES; ++i)
    {
        HWND h = run.Item(CPlotView::IDC_SERIES_FIRST + i);
        EXPECT_EQ(i < 6, IsWindowVisible(h) != FALSE) << i;
        if (i < 6)
        {
            EXPECT_EQ(names[i], run.Text(CPlotView::IDC_SERIES_FIRST + i));
        }
    }

    // The cursor: the plot's left edge is the first sample, its right edge the last.
    RECT rcCanvas;
    GetClientRect(run.Item(CPlotView::IDC_CANVAS), &rcCanvas);
    run.MoveCursor(0);
    EXPECT_TRUE(std::regex_match(run.Text(CPlotView::IDC_READOUT),
                                 std::regex(R"(Sample 1 at \d\d:\d\d:\d\d\.\d{3} \(0\.000 s\): t=1 a=2\.5 b=-3 1=- 2=- 3=-)")))
        << run.Text(CPlotView::IDC_READOUT);
    run.MoveCursor(rcCanvas.right - 1);
    EXPECT_TRUE(std::regex_match(run.Text(CPlotView::IDC_READOUT),
                                 std::regex(R"(Sample 5 at \d\d:\d\d:\d\d\.\d{3} \([0-9.]+ s\): t=4 a=7 b=8 1=- 2=- 3=-)")))
        << run.Text(CPlotView::IDC_READOUT);

    // The PNG is the plot: each shown series' colour is in it; a series the legend hides is not.
    const COLORREF* colours = CPlotView::SERIES_COLOURS;
    Image all = run.ExportPng(L"all.png");
    for (int i = 0; i < 6; ++i)
        EXPECT_GT(all.Count(colours[i]), 10u) << "series " << names[i];
    EXPECT_EQ(0u, all.Count(colours[6]));
    run.Press(CPlotView::IDC_SERIES_FIRST);   // hides "t"
    Image noT = run.ExportPng(L"no-t.png");
    EXPECT_EQ(0u, noT.Count(colours[0]));
    EXPECT_GT(noT.Count(colours[1]), 10u);
    EXPECT_TRUE(std::regex_search(run.Text(CPlotView::IDC_READOUT), std::regex(R"(s\): a=7 b=8 1=- 2=- 3=-$)")))
        << run.Text(CPlotView::IDC_READOUT);
    run.Press(CPlotView::IDC_SERIES_FIRST);

    // A manual range above every value: no line in the plot's left half (the legend is at the right).
    run.Click(CPlotView::IDC_AUTO);
    run.SetText(CPlotView::IDC_YMIN, L"100");
    run.SetText(CPlotView::IDC_YMAX, L"200");
    EXPECT_EQ("Settings applied", run.Text(CPlotView::IDC_MESSAGE));
    Image above = run.ExportPng(L"above.png");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0u, above.Count(colours[i], 0, above.w / 2)) << "series " << names[i];
    EXPECT_GT(all.Count(colours[1], 0, all.w / 2), 0u);
    // A range that does not read is refused and the scale stays automatic.
    run.SetText(CPlotView::IDC_YMAX, L"50x");
    EXPECT_EQ(0u, run.Text(CPlotView::IDC_MESSAGE).find("The Y range needs two numbers")) << run.Text(CPlotView::IDC_MESSAGE);
    run.SetText(CPlotView::IDC_YMAX, L"-200");
    EXPECT_EQ(0u, run.Text(CPlotView::IDC_MESSAGE).find("The Y range needs two numbers")) << run.Text(CPlotView::IDC_MESSAGE);
    Image refused = run.ExportPng(L"refused.png");
    EXPECT_TRUE(refused.rgb == all.rgb) << "a refused range draws as automatic";
    run.Press(CPlotView::IDC_AUTO);

    // Pause: what arrives is kept (and exported) but the plot stands still until resumed.
    run.Press(CPlotView::IDC_PAUSE);
    EXPECT_EQ("Resume", run.Text(CPlotView::IDC_PAUSE));
    std::string before = run.Export(true, L"paused1.png");
    DeviceWrite(hDevice, "t=100 a=100 b=100\r\n");
    ASSERT_TRUE(run.WaitSamples("6")) << run.Status();
    EXPECT_NE(std::string::npos, run.Status().find("paused at sample 5")) << run.Status();
    EXPECT_TRUE(before == run.Export(true, L"paused2.png")) << "the plot moved while paused";
    EXPECT_NE(std::string::npos, run.Export(false, L"paused.csv").find("\r\n6,")) << "a sample that came while paused is kept";
    run.Press(CPlotView::IDC_PAUSE);
    EXPECT_EQ("&Pause", run.Text(CPlotView::IDC_PAUSE));
    EXPECT_FALSE(before == run.Export(true, L"resumed.png"));

    // Pipe records count only when chosen. Entries keep their order, so the device's line
    // after the first record shows that record was passed over.
    ASSERT_TRUE(SendLogRecord(3, 7, "rec=42\n"));
    DeviceWrite(hDevice, "t=5\r\n");
    ASSERT_TRUE(run.WaitSamples("7")) << run.Status();
    run.Press(CPlotView::IDC_RECORDS);
    ASSERT_TRUE(SendLogRecord(3, 12, "note\nrec=42"));
    ASSERT_TRUE(run.WaitSamples("8")) << run.Status();
    EXPECT_EQ(0u, run.Status().find("8 samples (8 held), 7 series | lines without a number: 2 |")) << run.Status();
    EXPECT_EQ("rec", run.Text(CPlotView::IDC_SERIES_FIRST + 6));

    // The time axis: the span is in seconds, and the left edge is still the first sample.
    SendMessageW(run.Item(CPlotView::IDC_X), CB_SETCURSEL, CPlotView::X_TIME, 0);
    SendMessageW(run.View(), WM_COMMAND, MAKEWPARAM(CPlotView::IDC_X, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(run.Item(CPlotView::IDC_X)));
    EXPECT_EQ("seconds", run.Text(CPlotView::IDC_SPAN_UNIT));
    EXPECT_EQ("10", run.Text(CPlotView::IDC_SPAN));
    // Long enough to hold every sample however slowly this run went.
    run.SetText(CPlotView::IDC_SPAN, L"100000");
    run.MoveCursor(1);
    run.MoveCursor(0);
    EXPECT_EQ(0u, run.Text(CPlotView::IDC_READOUT).find("Sample 1 at")) << run.Text(CPlotView::IDC_READOUT);

    // Clear starts again at sample 1 with no series.
    run.Click(CPlotView::IDC_CLEAR);
    ASSERT_TRUE(run.WaitSamples("0"));
    EXPECT_FALSE(IsWindowVisible(run.Item(CPlotView::IDC_SERIES_FIRST)));

    EXPECT_TRUE(run.Dolk().Close());
}

// A flood from the device: every line arrives as a sample, and the window keeps answering.
// The round trips and the frame rate are printed, not asserted.
TEST_F(PlotEndToEnd, FloodKeepsEveryLineAndTheWindowAnswering)
{
    // Every sample held is in view: the most a frame can cost.
    run.SetText(CPlotView::IDC_SPAN, L"100000");
    ASSERT_EQ("Settings applied", run.Text(CPlotView::IDC_MESSAGE));

    const int N = 600000;
    std::string flood;
    for (int i = 1; i <= N; ++i)
        flood += "i=" + std::to_string(i) + ",s=" + std::to_string((i * 37) % 1000 - 500) + "\r\n";
    // The round trips of an idle second are the floor of those during the flood.
    dolktest::CWmNullProber idle(run.View());
    Sleep(1000);
    dolktest::ProbeFigures floor = idle.Stop();

    dolktest::CWmNullProber prober(run.View());
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&a);
    DeviceWrite(hDevice, flood);
    std::string fps;
    bool bAll = WaitUntil([&] {
        std::string s = run.Status();
        size_t at = s.find(" frames/s");
        if (at != std::string::npos && s.find("0 samples") != 0)
            fps = s.substr(s.rfind("| ", at) + 2, at - s.rfind("| ", at) - 2);
        return s.find("600,000 samples") == 0;
    }, 120000);
    QueryPerformanceCounter(&b);
    dolktest::ProbeFigures busy = prober.Stop();
    EXPECT_TRUE(bAll) << run.Status();
    EXPECT_EQ(0u, busy.timeouts);

    double seconds = double(b.QuadPart - a.QuadPart) / double(freq.QuadPart);
    printf("flood: %d lines (%zu bytes) in %.2f s, %.0f lines/s; last frame rate shown %s frames/s\n", N, flood.size(),
           seconds, N / seconds, fps.c_str());
    printf("WM_NULL idle: %zu probes p50 %.2f ms p99 %.2f ms | flood: %zu probes p50 %.2f ms p99 %.2f ms max %.2f ms "
           "(p99/idle p99 %.1f)\n",
           floor.n(), floor.p50, floor.p99, busy.n(), busy.p50, busy.p99, busy.max,
           floor.p99 > 0 ? busy.p99 / floor.p99 : 0.0);
    printf("status: %s\n", run.Status().c_str());
    fflush(stdout);

    // The newest sample is the last line.
    RECT rc;
    GetClientRect(run.Item(CPlotView::IDC_CANVAS), &rc);
    run.MoveCursor(rc.right - 1);
    EXPECT_EQ(0u, run.Text(CPlotView::IDC_READOUT).find("Sample 600000 at")) << run.Text(CPlotView::IDC_READOUT);
    EXPECT_TRUE(std::regex_search(run.Text(CPlotView::IDC_READOUT), std::regex(" i=600000 s=-500$")))
        << run.Text(CPlotView::IDC_READOUT);

    EXPECT_TRUE(run.Dolk().Close());
}

// Not a check: the picture of the view in the README (docs/plot.png), made by
// samples/Plot/tests/plot-screenshot.sh, which names a folder in DOLK_PLOT_SCREENSHOT: the
// test makes "ready" there when the view shows its lines and waits for "taken".
TEST_F(PlotEndToEnd, DISABLED_Screenshot)
{
    wchar_t path[MAX_PATH] = L"";
    ASSERT_NE(0u, GetEnvironmentVariableW(L"DOLK_PLOT_SCREENSHOT", path, MAX_PATH));
    ShowWindow(run.Dolk().MainWindow(), SW_MAXIMIZE);
    std::string lines = "temperature and pressure\r\n";
    for (int i = 0; i < 400; ++i)
    {
        char buf[160];
        snprintf(buf, sizeof(buf), "t=%d temp=%.2f, pressure:%.2f, duty=%d\r\n", i, 21.5 + 3 * std::sin(i / 25.0),
                 18 + 6 * std::cos(i / 40.0) + 0.8 * std::sin(i / 3.0), (i / 50) % 2 == 0 ? 5 : 15);
        lines += buf;
    }
    DeviceWrite(hDevice, lines);
    ASSERT_TRUE(run.WaitSamples("400")) << run.Status();
    run.Click(CPlotView::IDC_SERIES_FIRST);   // "t" only counts
    RECT rc;
    GetClientRect(run.Item(CPlotView::IDC_CANVAS), &rc);
    run.MoveCursor(rc.right * 2 / 3);
    Sleep(500);

    // The script takes the picture from the X display, which this side cannot read back.
    std::wstring dir = path;
    HANDLE hReady = CreateFileW((dir + L"\\ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hReady);
    CloseHandle(hReady);
    EXPECT_TRUE(WaitUntil([&] { return GetFileAttributesW((dir + L"\\taken").c_str()) != INVALID_FILE_ATTRIBUTES; }, 60000));
    EXPECT_TRUE(run.Dolk().Close());
}

// A long series name is not cut: each legend box is as wide as its name, and the boxes follow
// each other without overlapping. (The dialog font draws these lower-case letters at no less
// than 4 pixels each; the box adds its check mark's width.)
TEST_F(PlotEndToEnd, LegendBoxesHoldTheirWholeNames)
{
    const std::string names[] = { "t", "chamber_pressure_left_inlet", "duty" };
    DeviceWrite(hDevice, "t=1 chamber_pressure_left_inlet=2 duty=3\r\n");
    ASSERT_TRUE(run.WaitSamples("1")) << run.Status();
    ASSERT_TRUE(WaitUntil([&] { return run.Text(CPlotView::IDC_SERIES_FIRST + 2) == "duty"; }, 5000));
    int nRight = -1;
    for (UINT i = 0; i < 3; ++i)
    {
        RECT rc = {};
        GetWindowRect(run.Item(CPlotView::IDC_SERIES_FIRST + i), &rc);
        EXPECT_GE(rc.right - rc.left, GetSystemMetrics(SM_CXMENUCHECK) + 4 * static_cast<int>(names[i].size()))
            << names[i];
        EXPECT_GE(rc.left, nRight) << names[i] << " overlaps the box before it";
        nRight = rc.right;
    }
}
