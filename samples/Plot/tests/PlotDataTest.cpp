// The Plot's parsing, series store, CSV, ranges and PNG encoder, without a window. The PNG
// is read back by a decoder written here (chunk CRCs, stored deflate blocks, Adler-32).
#include "PlotData.h"
#include "PlotPng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string Values(const std::string& line)
{
    std::vector<PLOT_VALUE> v;
    bool bAny = PlotParseLine(line.data(), line.size(), v);
    std::string out;
    for (const PLOT_VALUE& pv : v)
        out += (out.empty() ? "" : " ") + pv.strName + "=" + PlotNumberText(pv.value);
    EXPECT_EQ(bAny, !v.empty());
    return bAny ? out : "(none)";
}

} // namespace

TEST(PlotParseLine, Table)
{
    struct Case
    {
        const char* line;
        const char* values;
    } cases[] = {
        { "t=1 a=2.5 b=-3", "t=1 a=2.5 b=-3" },
        { "1,2.5,-3", "1=1 2=2.5 3=-3" },
        { "1\t2\t3", "1=1 2=2 3=3" },
        { "1 2  3", "1=1 2=2 3=3" },
        { "1;2", "1=1 2=2" },
        { "1, 2, 3", "1=1 2=2 3=3" },
        { "temp:21.5,hum:40", "temp=21.5 hum=40" },
        { "temp: 21.5 hum = 40", "temp=21.5 hum=40" },
        { "x= 4", "x=4" },
        { "a=1 7 b=2 8", "a=1 1=7 b=2 2=8" },   // unnamed values keep their own count
        { "a=1 a=2", "a=2" },
        { "+.5 1. -0 1e3 2E-2 -1.5e+2", "1=0.5 2=1 3=-0 4=1000 5=0.02 6=-150" },
        { "Temperature 23.5 C", "1=23.5" },     // words are passed over
        { "hello world", "(none)" },
        { "", "(none)" },
        { " , ;\t", "(none)" },
        { "inf nan 0x10 5V 1e 1e+ . - +", "(none)" },
        { "1e999", "(none)" },                  // not finite
        { "a=", "(none)" },
        { "=5", "(none)" },                      // a value with no name before its "="
        { "a=b", "(none)" },
        { "12:30:05", "(none)" },               // a time of day: "12" names "30:05", no number
        { "v=1.25,w=-0.5", "v=1.25 w=-0.5" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.values, Values(c.line)) << '"' << c.line << '"';
}

TEST(PlotNumberText, ShortestTextThatReadsBack)
{
    struct Case
    {
        double v;
        const char* text;
    } cases[] = { { 2.5, "2.5" }, { -3, "-3" }, { 0.1, "0.1" }, { 1e-5, "1e-05" }, { 1.0 / 3, "0.3333333333333333" }, { 40, "40" }, { 1e20, "1e+20" }, { -150, "-150" },
                  { 123456789, "123456789" }, { 0.30000000000000004, "0.30000000000000004" } };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, PlotNumberText(c.v));
}

TEST(CPlotLines, CutsAtAnyLineEndAcrossFeeds)
{
    CPlotLines lines;
    std::vector<std::string> got;
    auto fn = [&](ULONGLONG t, const std::string& s) { got.push_back(std::to_string(t) + ":" + s); };
    auto feed = [&](ULONGLONG t, const std::string& s) {
        lines.Feed(t, reinterpret_cast<const BYTE*>(s.data()), s.size(), fn);
    };
    feed(1, "a=1\r\nb=");
    feed(2, "2\n\nc=3\rd=4");
    EXPECT_EQ((std::vector<std::string>{ "1:a=1", "2:b=2", "2:c=3" }), got);
    feed(3, "\r\n");
    EXPECT_EQ("3:d=4", got.back());
    EXPECT_EQ(4u, got.size());

    // A line that never ends is cut at the limit.
    got.clear();
    feed(4, std::string(PLOT_MAX_LINE + 10, '7'));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(2 + PLOT_MAX_LINE, got[0].size());
}

TEST(CPlotStore, SeriesByNameSkippedLinesAndCsv)
{
    CPlotStore store;
    const char* lines[] = { "t=1 a=2.5 b=-3", "no number here", "4,5.5,6", "b=7 t=2", "", "a:1e-3" };
    ULONGLONG t = 100;
    for (const char* line : lines)
        store.AddLine(t++, line);
    EXPECT_EQ(4u, store.Size());
    EXPECT_EQ(2u, store.Skipped());
    ASSERT_EQ(6u, store.SeriesCount());
    const char* names[] = { "t", "a", "b", "1", "2", "3" };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(names[i], store.SeriesName(i));
    std::string csv = store.Csv([](ULONGLONG tm) { return "T" + std::to_string(tm); });
    EXPECT_EQ("Sample,Time,t,a,b,1,2,3\r\n"
              "1,T100,1,2.5,-3,,,\r\n"
              "2,T102,,,,4,5.5,6\r\n"
              "3,T103,2,,7,,,\r\n"
              "4,T105,,0.001,,,,\r\n",
              csv);
}

TEST(CPlotStore, EightSeriesAtMostAndOldestGoesFirst)
{
    CPlotStore store(3);
    store.AddLine(1, "1 2 3 4 5 6 7 8 9 10");
    EXPECT_EQ(8u, store.SeriesCount());
    EXPECT_EQ(2u, store.Unplaced());
    // Only a ninth name: nothing to plot, so no sample.
    EXPECT_FALSE(store.AddLine(2, "z=1"));
    EXPECT_EQ(1u, store.Size());
    EXPECT_EQ(3u, store.Unplaced());
    for (int i = 0; i < 4; ++i)
        store.AddLine(10 + i, "2=" + std::to_string(i));
    ASSERT_EQ(3u, store.Size());
    EXPECT_EQ(5u, store.Total());
    EXPECT_EQ(3u, store.Sample(0).nNumber);
    EXPECT_EQ(5u, store.Newest().nNumber);
    EXPECT_EQ(3.0, store.Newest().v[1]);
    EXPECT_TRUE(std::isnan(store.Newest().v[0]));
    EXPECT_EQ(0u, store.IndexOfNumber(1));
    EXPECT_EQ(1u, store.IndexOfNumber(4));
    EXPECT_EQ(3u, store.IndexOfNumber(9));
    EXPECT_EQ(0u, store.IndexOfTime(0));
    EXPECT_EQ(2u, store.IndexOfTime(13));
    EXPECT_EQ(3u, store.IndexOfTime(14));
    store.Clear();
    EXPECT_EQ(0u, store.SeriesCount());
    store.AddLine(1, "q=1");
    EXPECT_EQ(1u, store.Newest().nNumber);
}

TEST(CPlotStore, CsvQuotesNamesThatNeedIt)
{
    CPlotStore store;
    store.AddLine(1, "say\"hi\"=1");
    EXPECT_EQ("Sample,Time,\"say\"\"hi\"\"\"\r\n1,x,1\r\n", store.Csv([](ULONGLONG) { return std::string("x"); }));
}

TEST(PlotAutoRange, ShownSeriesOfTheRangeOnly)
{
    CPlotStore store;
    for (const char* line : { "a=1 b=100", "a=3 b=-100", "a=2", "a=50" })
        store.AddLine(1, line);
    bool shown[PLOT_MAX_SERIES] = { true, false };
    double lo = 0, hi = 0;
    ASSERT_TRUE(PlotAutoRange(store, 0, 3, shown, &lo, &hi));
    EXPECT_DOUBLE_EQ(0.9, lo);
    EXPECT_DOUBLE_EQ(3.1, hi);
    shown[1] = true;
    ASSERT_TRUE(PlotAutoRange(store, 0, 2, shown, &lo, &hi));
    EXPECT_DOUBLE_EQ(-110, lo);
    EXPECT_DOUBLE_EQ(110, hi);
    // A flat line, and zero.
    ASSERT_TRUE(PlotAutoRange(store, 3, 4, shown, &lo, &hi));
    EXPECT_DOUBLE_EQ(47.5, lo);
    EXPECT_DOUBLE_EQ(52.5, hi);
    CPlotStore zero;
    zero.AddLine(1, "0");
    ASSERT_TRUE(PlotAutoRange(zero, 0, 1, shown, &lo, &hi));
    EXPECT_DOUBLE_EQ(-1, lo);
    EXPECT_DOUBLE_EQ(1, hi);
    shown[0] = shown[1] = false;
    EXPECT_FALSE(PlotAutoRange(store, 0, 4, shown, &lo, &hi));
}

TEST(PlotTicks, RoundSteps)
{
    struct Case
    {
        double min, max;
        int n;
        std::vector<double> ticks;
    } cases[] = {
        { 0, 10, 5, { 0, 2, 4, 6, 8, 10 } },
        { -0.95, 3.1, 4, { 0, 1, 2, 3 } },
        { -0.95, 3.1, 8, { -0.5, 0, 0.5, 1, 1.5, 2, 2.5, 3 } },
        { 0.05, 0.34, 3, { 0.1, 0.2, 0.3 } },
        { 47.5, 52.5, 5, { 48, 49, 50, 51, 52 } },
        { 1, 1, 5, {} },
        { 2, 1, 5, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ticks, PlotTicks(c.min, c.max, c.n)) << c.min << " to " << c.max;
}

// --- PNG ----------------------------------------------------------------------------------

namespace {

uint32_t Be32(const std::string& s, size_t at)
{
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
           uint8_t(s[at + 3]);
}

// Bit by bit, unlike the encoder's table.
uint32_t SlowCrc(const std::string& s)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : s)
    {
        crc ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Decodes what a PNG reader needs of an 8-bit truecolour image whose data is in stored
// deflate blocks; returns the RGB bytes or fails the test.
std::vector<uint8_t> DecodePng(const std::string& png, uint32_t* pW, uint32_t* pH)
{
    std::vector<uint8_t> none;
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), png.substr(0, 8));
    std::string idat;
    size_t at = 8;
    bool bEnd = false;
    std::vector<std::string> types;
    while (at + 12 <= png.size())
    {
        uint32_t n = Be32(png, at);
        std::string type = png.substr(at + 4, 4);
        std::string data = png.substr(at + 8, n);
        EXPECT_EQ(SlowCrc(type + data), Be32(png, at + 8 + n)) << type;
        types.push_back(type);
        if (type == "IHDR")
        {
            *pW = Be32(data, 0);
            *pH = Be32(data, 4);
            EXPECT_EQ(std::string("\x08\x02\x00\x00\x00", 5), data.substr(8));
        }
        else if (type == "IDAT")
            idat += data;
        else if (type == "IEND")
            bEnd = true;
        at += 12 + n;
    }
    EXPECT_EQ(png.size(), at);
    EXPECT_TRUE(bEnd);
    EXPECT_EQ("IHDR", types.empty() ? "" : types[0]);
    if (idat.size() < 6)
        return none;
    EXPECT_EQ(0, ((uint8_t(idat[0]) << 8) | uint8_t(idat[1])) % 31);
    EXPECT_EQ(8, idat[0] & 0x0F);
    std::string raw;
    size_t p = 2;
    for (;;)
    {
        uint8_t hdr = uint8_t(idat[p]);
        EXPECT_EQ(0, (hdr >> 1) & 3) << "only stored blocks are expected";
        uint32_t len = uint8_t(idat[p + 1]) | (uint8_t(idat[p + 2]) << 8);
        uint32_t nlen = uint8_t(idat[p + 3]) | (uint8_t(idat[p + 4]) << 8);
        EXPECT_EQ(0xFFFFu, len ^ nlen);
        raw += idat.substr(p + 5, len);
        p += 5 + len;
        if (hdr & 1)
            break;
        if (p >= idat.size())
        {
            ADD_FAILURE() << "no final block";
            return none;
        }
    }
    uint32_t a = 1, b = 0;
    for (char c : raw)
    {
        a = (a + uint8_t(c)) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ((b << 16) | a, Be32(idat, p));
    EXPECT_EQ(idat.size(), p + 4);
    size_t cbRow = size_t(*pW) * 3 + 1;
    EXPECT_EQ(cbRow * *pH, raw.size());
    std::vector<uint8_t> rgb;
    for (size_t y = 0; y < *pH && (y + 1) * cbRow <= raw.size(); ++y)
    {
        EXPECT_EQ(0, raw[y * cbRow]);
        rgb.insert(rgb.end(), raw.begin() + y * cbRow + 1, raw.begin() + (y + 1) * cbRow);
    }
    return rgb;
}

} // namespace

TEST(PlotEncodePng, DecodesToThePixels)
{
    struct Case
    {
        uint32_t w, h;
    } cases[] = { { 1, 1 }, { 3, 2 }, { 200, 150 } };   // the last spans two stored blocks
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        std::vector<uint8_t> rgb(size_t(c.w) * c.h * 3);
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = uint8_t(i * 7 + i / 3);
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> back = DecodePng(PlotEncodePng(c.w, c.h, rgb), &w, &h);
        EXPECT_EQ(c.w, w);
        EXPECT_EQ(c.h, h);
        EXPECT_TRUE(back == rgb);
    }
    EXPECT_EQ("", PlotEncodePng(2, 2, std::vector<uint8_t>(11)));
    EXPECT_EQ("", PlotEncodePng(0, 2, std::vector<uint8_t>()));
}
