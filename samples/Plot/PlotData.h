// The Plot view's data, without a window:
//   PLOT_VALUE, PlotParseLine  the numbers of one line of text and the names that label them
//   PlotNumberText             a value written back as the shortest text that reads as it
//   CPlotLines                 bytes as they arrive, cut into lines
//   CPlotStore                 up to PLOT_MAX_SERIES named series, one sample per line, bounded
//   PlotAutoRange, PlotTicks   the Y range of what is shown and the values its axis marks
#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

const size_t PLOT_MAX_SERIES = 8;
// Longer lines are cut: a device that never ends its lines cannot grow the view's memory.
const size_t PLOT_MAX_LINE = 4096;

// One number of a line. An unnamed value is named after its place among the line's
// unnamed values: "1", "2", ...
struct PLOT_VALUE
{
    std::string strName;
    double value;
};

// Reads the numbers of one line (its line end already taken off). Fields are separated by
// commas, semicolons, spaces or tabs; a field is a number, "name=number", "name:number", or
// a name followed by "=" or ":" and a number in the next field ("temp: 21.5"). Numbers are
// decimal with an optional sign, fraction and exponent, and finite; other words are passed
// over. Returns false (and clears out) when the line holds no number.
bool PlotParseLine(const char* p, size_t cb, std::vector<PLOT_VALUE>& out);

// The shortest text that reads back as v ("2.5", "-3", "1e-05").
std::string PlotNumberText(double v);

// Cuts bytes into lines at LF, CR or CR LF, across calls; empty lines are left out.
class CPlotLines
{
public:
    typedef std::function<void(ULONGLONG nTime, const std::string& line)> LINE_FN;

    void Feed(ULONGLONG nTime, const BYTE* p, size_t cb, const LINE_FN& fn);
    void Reset() { m_strPartial.clear(); }

private:
    std::string m_strPartial;
};

struct PLOT_SAMPLE
{
    ULONGLONG nNumber;                // 1, 2, 3, ... since the last Clear
    ULONGLONG nTime;                  // FILETIME (UTC) of the line's arrival
    double v[PLOT_MAX_SERIES];        // NaN where the line had no value for the series
};

// The samples of the lines that held a number, oldest first. A name not seen before takes
// the next free series; once all PLOT_MAX_SERIES are taken, values of other names are left
// out and counted. When nCapacity samples are held, the oldest goes.
class CPlotStore
{
public:
    explicit CPlotStore(size_t nCapacity = 100000);

    // Parses one line and adds it as a sample; a line with no number is counted as skipped.
    // Returns whether a sample was added.
    bool AddLine(ULONGLONG nTime, const std::string& line);
    bool Add(ULONGLONG nTime, const std::vector<PLOT_VALUE>& values);
    void Clear();

    size_t SeriesCount() const { return m_names.size(); }
    const std::string& SeriesName(size_t i) const { return m_names[i]; }
    size_t Size() const { return m_samples.size(); }
    const PLOT_SAMPLE& Sample(size_t i) const { return m_samples[i]; }   // 0 is the oldest held
    const PLOT_SAMPLE& Newest() const { return m_samples.back(); }
    ULONGLONG Total() const { return m_nNext - 1; }        // samples added since Clear
    ULONGLONG Skipped() const { return m_nSkipped; }       // lines without a number
    ULONGLONG Unplaced() const { return m_nUnplaced; }     // values of a ninth name or later
    size_t Capacity() const { return m_nCapacity; }

    // Index of the first sample held whose number is nNumber or later (Size() if none).
    size_t IndexOfNumber(ULONGLONG nNumber) const;
    // Index of the first sample held that arrived at nTime or later (Size() if none).
    size_t IndexOfTime(ULONGLONG nTime) const;

    // The samples held as CSV: "Sample,Time,<series names>", then one row per sample with
    // its number, timeText(its time) and its values (empty where it has none), CR LF ends.
    std::string Csv(const std::function<std::string(ULONGLONG)>& timeText) const;

private:
    size_t m_nCapacity;
    std::vector<std::string> m_names;
    std::deque<PLOT_SAMPLE> m_samples;
    ULONGLONG m_nNext = 1;
    ULONGLONG m_nSkipped = 0;
    ULONGLONG m_nUnplaced = 0;
    std::vector<PLOT_VALUE> m_parsed;   // kept between lines so a flood does not allocate per line
};

// The range [*pMin, *pMax] over the values of samples [from, to) of the series shown,
// widened a little so the lines do not touch the frame. False when none is a number.
bool PlotAutoRange(const CPlotStore& store, size_t from, size_t to, const bool* pShown, double* pMin, double* pMax);

// Round values (1, 2 or 5 times a power of ten apart) from min to max, about nWanted of them.
std::vector<double> PlotTicks(double min, double max, int nWanted);
