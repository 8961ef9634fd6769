// The Plot's logic without a window:
//   PlotParseLine   the numbers of one line of text, named or by position
//   CPlotData       up to PLOT_MAX_SERIES series over the last PLOT_MAX_SAMPLES lines
//   PlotCsv         the samples as CSV
//   PlotPng         a 32-bit top-down pixel buffer as PNG bytes
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

const size_t PLOT_MAX_SERIES = 8;
const size_t PLOT_MAX_SAMPLES = 100000;

// "t=1 a=2.5 b=-3", "x:4, y:5": named values. "1,2.5,-3", "1 2 3", "1\t2": values named by
// their position ("1", "2", ...). A line may mix both. Returns false when it holds no number.
bool PlotParseLine(const std::string& line, std::vector<std::pair<std::string, double>>& values);

struct PLOT_SAMPLE
{
    ULONGLONG nIndex;              // the line's number among those that held a number, from 1
    ULONGLONG nTime;               // FILETIME, UTC
    double v[PLOT_MAX_SERIES];     // NaN where the line had no value of that series
};

class CPlotData
{
public:
    // Adds the line's values; returns false (and counts it) when it holds no number.
    // Values of a ninth and later name are left out.
    bool AddLine(ULONGLONG nTime, const std::string& line);
    void Clear();

    const std::deque<PLOT_SAMPLE>& Samples() const { return m_samples; }
    const std::vector<std::string>& Names() const { return m_names; }
    ULONGLONG Skipped() const { return m_nSkipped; }
    // The smallest and largest value of the series in shown (all when empty); false if none.
    bool Range(const std::vector<bool>& shown, double& lo, double& hi) const;

private:
    std::deque<PLOT_SAMPLE> m_samples;
    std::vector<std::string> m_names;
    ULONGLONG m_nNext = 1, m_nSkipped = 0;
};

// "Sample,Time,<names>" then one line per sample: its number, the milliseconds since the
// first sample held, and the values (%.10g; empty where absent). CR LF line ends.
std::string PlotCsv(const CPlotData& data);

// Encodes width x height pixels (0x00RRGGBB per pixel, rows top-down) as a PNG (RGB, 8 bits).
std::string PlotPng(const DWORD* pPixels, int width, int height);
