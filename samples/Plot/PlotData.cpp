#include "PlotData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool IsSeparator(char c)
{
    return c == ',' || c == ';' || c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Strict decimal syntax first, so that words such as "inf", "nan", "0x10" or "5V" are not
// numbers; then strtod, which the "C" locale of the run time reads with a dot.
bool ParseNumber(const char* p, size_t cb, double* pValue)
{
    size_t i = 0, nDigits = 0;
    if (i < cb && (p[i] == '+' || p[i] == '-'))
        ++i;
    while (i < cb && IsDigit(p[i]))
        ++i, ++nDigits;
    if (i < cb && p[i] == '.')
    {
        ++i;
        while (i < cb && IsDigit(p[i]))
            ++i, ++nDigits;
    }
    if (nDigits == 0)
        return false;
    if (i < cb && (p[i] == 'e' || p[i] == 'E'))
    {
        ++i;
        if (i < cb && (p[i] == '+' || p[i] == '-'))
            ++i;
        size_t nExp = 0;
        while (i < cb && IsDigit(p[i]))
            ++i, ++nExp;
        if (nExp == 0)
            return false;
    }
    if (i != cb || cb > 64)
        return false;
    char buf[72];
    memcpy(buf, p, cb);
    buf[cb] = 0;
    char* pEnd = nullptr;
    double v = strtod(buf, &pEnd);
    if (pEnd != buf + cb || !std::isfinite(v))
        return false;
    *pValue = v;
    return true;
}

struct FIELD
{
    const char* p;
    size_t cb;
};

void SetValue(std::vector<PLOT_VALUE>& out, const char* pName, size_t cbName, double v)
{
    std::string name(pName, cbName);
    for (PLOT_VALUE& pv : out)
    {
        if (pv.strName == name)
        {
            pv.value = v;   // "a=1 a=2": the later one counts
            return;
        }
    }
    out.push_back(PLOT_VALUE{ std::move(name), v });
}

} // namespace

bool PlotParseLine(const char* p, size_t cb, std::vector<PLOT_VALUE>& out)
{
    out.clear();
    FIELD fields[256];
    size_t nFields = 0;
    for (size_t i = 0; i < cb && nFields < 256;)
    {
        while (i < cb && IsSeparator(p[i]))
            ++i;
        size_t start = i;
        while (i < cb && !IsSeparator(p[i]))
            ++i;
        if (i > start)
            fields[nFields++] = FIELD{ p + start, i - start };
    }

    int nUnnamed = 0;
    const char* pPendingName = nullptr;   // a word that a lone "=" or ":" may make a name
    size_t cbPendingName = 0;
    double v = 0;
    for (size_t f = 0; f < nFields; ++f)
    {
        const FIELD& fd = fields[f];
        const FIELD* pNext = f + 1 < nFields ? &fields[f + 1] : nullptr;
        if (ParseNumber(fd.p, fd.cb, &v))
        {
            char name[16];
            int n = snprintf(name, sizeof(name), "%d", ++nUnnamed);
            SetValue(out, name, static_cast<size_t>(n), v);
            pPendingName = nullptr;
            continue;
        }
        if (fd.cb == 1 && (fd.p[0] == '=' || fd.p[0] == ':'))
        {
            if (pPendingName != nullptr && pNext != nullptr && ParseNumber(pNext->p, pNext->cb, &v))
            {
                SetValue(out, pPendingName, cbPendingName, v);
                ++f;
            }
            pPendingName = nullptr;
            continue;
        }
        size_t k = 0;
        while (k < fd.cb && fd.p[k] != '=' && fd.p[k] != ':')
            ++k;
        pPendingName = nullptr;
        if (k == fd.cb)
        {
            pPendingName = fd.p;   // a word: perhaps a name for what follows
            cbPendingName = fd.cb;
            continue;
        }
        if (k == 0)
            continue;
        if (k + 1 < fd.cb)
        {
            if (ParseNumber(fd.p + k + 1, fd.cb - k - 1, &v))
                SetValue(out, fd.p, k, v);
        }
        else if (pNext != nullptr && ParseNumber(pNext->p, pNext->cb, &v))
        {
            SetValue(out, fd.p, k, v);   // "temp: 21.5"
            ++f;
        }
    }
    return !out.empty();
}

std::string PlotNumberText(double v)
{
    // At least as many digits as the integer part has, so that 40 reads "40", not "4e+01".
    int nFirst = 1;
    if (std::fabs(v) >= 1)
        nFirst = std::min(17, static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1);
    char buf[40];
    for (int nDigits = nFirst; nDigits <= 17; ++nDigits)
    {
        snprintf(buf, sizeof(buf), "%.*g", nDigits, v);
        if (strtod(buf, nullptr) == v)
            break;
    }
    return buf;
}

void CPlotLines::Feed(ULONGLONG nTime, const BYTE* p, size_t cb, const LINE_FN& fn)
{
    for (size_t i = 0; i < cb; ++i)
    {
        char c = static_cast<char>(p[i]);
        if (c == '\n' || c == '\r')
        {
            if (!m_strPartial.empty())
                fn(nTime, m_strPartial);
            m_strPartial.clear();
            continue;
        }
        m_strPartial += c;
        if (m_strPartial.size() >= PLOT_MAX_LINE)
        {
            fn(nTime, m_strPartial);
            m_strPartial.clear();
        }
    }
}

CPlotStore::CPlotStore(size_t nCapacity) : m_nCapacity(nCapacity == 0 ? 1 : nCapacity)
{
}

bool CPlotStore::AddLine(ULONGLONG nTime, const std::string& line)
{
    if (!PlotParseLine(line.data(), line.size(), m_parsed))
    {
        ++m_nSkipped;
        return false;
    }
    return Add(nTime, m_parsed);
}

bool CPlotStore::Add(ULONGLONG nTime, const std::vector<PLOT_VALUE>& values)
{
    PLOT_SAMPLE s;
    s.nNumber = m_nNext;
    s.nTime = nTime;
    std::fill(std::begin(s.v), std::end(s.v), std::numeric_limits<double>::quiet_NaN());
    bool bAny = false;
    for (const PLOT_VALUE& pv : values)
    {
        size_t i = 0;
        while (i < m_names.size() && m_names[i] != pv.strName)
            ++i;
        if (i == m_names.size())
        {
            if (m_names.size() == PLOT_MAX_SERIES)
            {
                ++m_nUnplaced;
                continue;
            }
            m_names.push_back(pv.strName);
        }
        s.v[i] = pv.value;
        bAny = true;
    }
    if (!bAny)
        return false;
    if (m_samples.size() == m_nCapacity)
        m_samples.pop_front();
    m_samples.push_back(s);
    ++m_nNext;
    return true;
}

void CPlotStore::Clear()
{
    m_names.clear();
    m_samples.clear();
    m_nNext = 1;
    m_nSkipped = 0;
    m_nUnplaced = 0;
}

size_t CPlotStore::IndexOfNumber(ULONGLONG nNumber) const
{
    // Numbers are consecutive, so the index follows from the oldest one.
    if (m_samples.empty() || nNumber <= m_samples.front().nNumber)
        return 0;
    ULONGLONG d = nNumber - m_samples.front().nNumber;
    return d >= m_samples.size() ? m_samples.size() : static_cast<size_t>(d);
}

size_t CPlotStore::IndexOfTime(ULONGLONG nTime) const
{
    auto it = std::lower_bound(m_samples.begin(), m_samples.end(), nTime,
                               [](const PLOT_SAMPLE& s, ULONGLONG t) { return s.nTime < t; });
    return static_cast<size_t>(it - m_samples.begin());
}

namespace {

std::string CsvField(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s)
    {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string CPlotStore::Csv(const std::function<std::string(ULONGLONG)>& timeText) const
{
    std::string out = "Sample,Time";
    for (const std::string& name : m_names)
        out += "," + CsvField(name);
    out += "\r\n";
    for (const PLOT_SAMPLE& s : m_samples)
    {
        out += std::to_string(s.nNumber);
        out += ',';
        out += CsvField(timeText(s.nTime));
        for (size_t i = 0; i < m_names.size(); ++i)
        {
            out += ',';
            if (!std::isnan(s.v[i]))
                out += PlotNumberText(s.v[i]);
        }
        out += "\r\n";
    }
    return out;
}

bool PlotAutoRange(const CPlotStore& store, size_t from, size_t to, const bool* pShown, double* pMin, double* pMax)
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (size_t n = from; n < to && n < store.Size(); ++n)
    {
        const PLOT_SAMPLE& s = store.Sample(n);
        for (size_t i = 0; i < store.SeriesCount(); ++i)
        {
            if (!pShown[i] || std::isnan(s.v[i]))
                continue;
            lo = std::min(lo, s.v[i]);
            hi = std::max(hi, s.v[i]);
        }
    }
    if (lo > hi)
        return false;
    double pad = (hi - lo) * 0.05;
    if (pad == 0)
        pad = lo == 0 ? 1 : std::fabs(lo) * 0.05;   // a flat line sits in the middle
    *pMin = lo - pad;
    *pMax = hi + pad;
    return true;
}

std::vector<double> PlotTicks(double min, double max, int nWanted)
{
    std::vector<double> ticks;
    if (!(max > min) || nWanted < 1 || !std::isfinite(max - min))
        return ticks;
    double raw = (max - min) / nWanted;
    int nExp = static_cast<int>(std::floor(std::log10(raw)));
    double mag = std::pow(10.0, nExp);
    double best = 1;
    for (double m : { 2.0, 5.0, 10.0 })
        if (std::fabs(std::log(m * mag / raw)) < std::fabs(std::log(best * mag / raw)))
            best = m;
    // A tick is k times the step, worked out as k * best / 10^-nExp when the step is below
    // 1, so that the third tick of 0.1 is 0.3 and not 0.30000000000000004.
    auto tick = [&](long long k) {
        return nExp < 0 ? static_cast<double>(k) * best / std::pow(10.0, -nExp)
                        : static_cast<double>(k) * best * mag;
    };
    double step = best * mag;
    long long k = static_cast<long long>(std::ceil(min / step - 1e-9));
    for (int i = 0; i < 1000; ++i, ++k)
    {
        double t = tick(k);
        if (t > max + step * 1e-9)
            break;
        ticks.push_back(t == 0 ? 0.0 : t);
    }
    return ticks;
}
