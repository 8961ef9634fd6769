/*
 * Turns lines of text into numbered samples, writes them out as CSV, and packs a pixel buffer into
 * PNG bytes. AddLine has PlotParseLine split a line into name and value pairs, gives a new name
 * the next column of m_names, and stores the values as one row of m_samples. Column k is the same
 * series in m_names and in a sample's v[k], so names are appended and go away only in Clear. NaN
 * marks an empty cell, which works because the parser lets no NaN through. The PNG half shares no
 * state with the samples.
 */
#include "PlotData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
           || c == '-';
}

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r' || c == '\n';
}

// A number at p that ends at a separator or the end; advances p past it.
bool ReadNumber(const char*& p, const char* end, double& v)
{
    std::string token;
    const char* q = p;
    while (q < end && !IsSeparator(*q))
        token.push_back(*q++);
    if (token.empty())
        return false;
    char* stop = nullptr;
    v = strtod(token.c_str(), &stop);
    // The whole token must be a number: "50x" stops at the x and is refused. isfinite turns away
    // "nan", "inf" and overflows such as 1e999. On failure v may have been written, but p has not
    // moved.
    if (stop == token.c_str() || *stop != '\0' || !std::isfinite(v))
        return false;
    p = q;
    return true;
}

} // namespace

// Tries a named value, then a bare number, then skips the word. Each way moves p forward, so the
// loop ends.
bool PlotParseLine(const std::string& line, std::vector<std::pair<std::string, double>>& values)
{
    values.clear();
    const char* p = line.data();
    const char* end = p + line.size();
    int nPosition = 0;
    while (p < end)
    {
        while (p < end && IsSeparator(*p))
            ++p;
        if (p >= end)
            break;
        // name=value or name:value
        const char* q = p;
        // A minus ends the name, so "a-b=1" gives no named value and is skipped as a word.
        while (q < end && IsNameChar(*q) && *q != '-')
            ++q;
        if (q > p && q < end && (*q == '=' || *q == ':'))
        {
            std::string name(p, q);
            const char* r = q + 1;
            double v = 0;
            if (ReadNumber(r, end, v))
            {
                values.emplace_back(name, v);
                p = r;
                continue;
            }
        }
        double v = 0;
        const char* r = p;
        if (ReadNumber(r, end, v))
        {
            // Only bare numbers advance the position: in "temp=21.5 ok 7" the 7 is named "1".
            values.emplace_back(std::to_string(++nPosition), v);
            p = r;
            continue;
        }
        // A word: skipped up to the next separator.
        while (p < end && !IsSeparator(*p))
            ++p;
    }
    return !values.empty();
}

bool CPlotData::AddLine(ULONGLONG nTime, const std::string& line)
{
    std::vector<std::pair<std::string, double>> values;
    if (!PlotParseLine(line, values))
    {
        ++m_nSkipped;
        return false;
    }
    PLOT_SAMPLE s;
    s.nIndex = m_nNext++;
    s.nTime = nTime;
    // Set for all eight columns, named or not, so a series that first appears later finds NaN in
    // the older samples.
    for (double& v : s.v)
        v = std::numeric_limits<double>::quiet_NaN();
    for (const auto& nv : values)
    {
        size_t k = 0;
        while (k < m_names.size() && m_names[k] != nv.first)
            ++k;
        if (k == m_names.size())
        {
            // The value is dropped but the line still becomes a sample, even if nothing else was
            // on it.
            if (m_names.size() >= PLOT_MAX_SERIES)
                continue;
            m_names.push_back(nv.first);
        }
        // A name repeated within one line keeps its last value.
        s.v[k] = nv.second;
    }
    m_samples.push_back(s);
    // Samples grow by one per call, so dropping one is enough. Their names stay in m_names.
    if (m_samples.size() > PLOT_MAX_SAMPLES)
        m_samples.pop_front();
    return true;
}

void CPlotData::Clear()
{
    m_samples.clear();
    m_names.clear();
    m_nNext = 1;
    m_nSkipped = 0;
}

bool CPlotData::Range(const std::vector<bool>& shown, double& lo, double& hi) const
{
    bool bAny = false;
    for (const PLOT_SAMPLE& s : m_samples)
    {
        for (size_t k = 0; k < m_names.size(); ++k)
        {
            // With a non-empty shown, series past its end count as hidden. lo and hi stay
            // untouched when nothing qualifies.
            if ((!shown.empty() && (k >= shown.size() || !shown[k])) || std::isnan(s.v[k]))
                continue;
            if (!bAny || s.v[k] < lo)
                lo = s.v[k];
            if (!bAny || s.v[k] > hi)
                hi = s.v[k];
            bAny = true;
        }
    }
    return bAny;
}

std::string PlotCsv(const CPlotData& data)
{
    std::string out = "Sample,Time";
    for (const std::string& name : data.Names())
        out += "," + name;
    out += "\r\n";
    const ULONGLONG nFirst = data.Samples().empty() ? 0 : data.Samples().front().nTime;
    char buf[64];
    for (const PLOT_SAMPLE& s : data.Samples())
    {
        // FILETIME ticks are 100 ns, so 12,340,000 ticks after the first held sample print as 1234
        // ms.
        snprintf(buf, sizeof(buf), "%llu,%llu", s.nIndex, (s.nTime - nFirst) / 10000);
        out += buf;
        for (size_t k = 0; k < data.Names().size(); ++k)
        {
            out += ",";
            if (!std::isnan(s.v[k]))
            {
                snprintf(buf, sizeof(buf), "%.10g", s.v[k]);
                out += buf;
            }
        }
        out += "\r\n";
    }
    return out;
}

namespace {

DWORD Crc32(const BYTE* p, size_t n, DWORD crc = 0)
{
    static DWORD table[256];
    static bool bTable = false;
    if (!bTable)
    {
        for (DWORD i = 0; i < 256; ++i)
        {
            DWORD c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        bTable = true;
    }
    // Inverting on entry and exit lets an earlier result be passed as crc to continue over more
    // bytes; 0 starts afresh.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBig(std::string& s, DWORD v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the data alone, while the CRC covers type and data. type must have four
// characters.
void Chunk(std::string& png, const char* type, const std::string& data)
{
    PutBig(png, static_cast<DWORD>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    PutBig(png, Crc32(reinterpret_cast<const BYTE*>(body.data()), body.size()));
}

} // namespace

std::string PlotPng(const DWORD* pPixels, int width, int height)
{
    // The image rows, each behind its filter byte (0: none).
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y)
    {
        raw.push_back('\0');
        for (int x = 0; x < width; ++x)
        {
            DWORD c = pPixels[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<char>((c >> 16) & 0xFF));
            raw.push_back(static_cast<char>((c >> 8) & 0xFF));
            raw.push_back(static_cast<char>(c & 0xFF));
        }
    }
    // A zlib stream of stored (uncompressed) blocks: larger than need be, and simple.
    std::string z = "\x78\x01";
    size_t at = 0;
    do
    {
        // A stored block's length field has 16 bits, hence at most 65535 bytes per block.
        size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + n == raw.size() ? '\x01' : '\x00');
        z.push_back(static_cast<char>(n & 0xFF));
        z.push_back(static_cast<char>(n >> 8));
        // The length again with its bits inverted, as deflate requires: 65535 is written FF FF 00
        // 00.
        z.push_back(static_cast<char>(~n & 0xFF));
        z.push_back(static_cast<char>((~n >> 8) & 0xFF));
        z.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    DWORD a = 1, b = 0;
    for (unsigned char c : raw)
    {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBig(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    PutBig(ihdr, static_cast<DWORD>(width));
    PutBig(ihdr, static_cast<DWORD>(height));
    // The explicit length keeps the zero bytes, where a plain C string would end after 02.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);   // 8 bits, RGB, deflate, no filter, no interlace
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", std::string());
    return png;
}
