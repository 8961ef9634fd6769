// The Plot's parsing, series store, CSV, ranges and PNG encoder, without a window. The PNG
// is read back by the tests' own decoder (PngCheck.h).
#include "PlotData.h"
#include "PlotPng.h"
#include "PngCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Puts what PlotParseLine found into one string, such as "t=1 a=2.5", so that a table row checks
// names, order and numbers in one comparison. The numbers go through PlotNumberText, so a change
// to its format shows up in the parser's table as well.
std::string Values(const std::string& line)
{
    std::vector<PLOT_VALUE> v;
    bool bAny = PlotParseLine(line.data(), line.size(), v);
    std::string out;
    for (const PLOT_VALUE& pv : v)
        out += (out.empty() ? "" : " ") + pv.strName + "=" + PlotNumberText(pv.value);
    // The return value must agree with the list: true exactly when at least one value was found.
    EXPECT_EQ(bAny, !v.empty());
    return bAny ? out : "(none)";
}

} // namespace

// Each row gives a line and the text Values must make of it. A name given twice yields one entry
// with the later value, and a number with other characters attached, such as "5V" or "0x10",
// counts as a word.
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

// The text must be as short as it can be and still read back as the same double: 0.1 needs one
// digit, but its neighbour 0.30000000000000004 needs all seventeen.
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

// A line carries the time of the feed that ended it: "b=" arrives at 1 and "2\n" at 2, which gives
// "2:b=2". Empty lines are not passed on, and "d=4" stays held until its line end comes.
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
    // CR LF ends one line, not two, so the count goes from three to four.
    EXPECT_EQ(4u, got.size());

    // A line that never ends is cut at the limit.
    got.clear();
    feed(4, std::string(PLOT_MAX_LINE + 10, '7'));
    ASSERT_EQ(1u, got.size());
    // The 2 is the "4:" that fn puts before the text. The ten characters over the limit are not
    // passed on yet, as no line end has followed them.
    EXPECT_EQ(2 + PLOT_MAX_LINE, got[0].size());
}

// The two lines without a number use up a time but no sample number, so the samples are 1 to 4 at
// times 100, 102, 103 and 105. Series keep the order in which their names first appeared, so "b=7
// t=2" still lands in the columns made by the first line.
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
    // The caller supplies the text for the time, which keeps the expected CSV free of clock and
    // locale.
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
    // Room for three samples, so the later lines push out the oldest ones.
    CPlotStore store(3);
    store.AddLine(1, "1 2 3 4 5 6 7 8 9 10");
    EXPECT_EQ(8u, store.SeriesCount());
    EXPECT_EQ(2u, store.Unplaced());
    // Only a ninth name: nothing to plot, so no sample.
    EXPECT_FALSE(store.AddLine(2, "z=1"));
    EXPECT_EQ(1u, store.Size());
    EXPECT_EQ(3u, store.Unplaced());
    // These become samples 2 to 5 at times 10 to 13. With room for three, numbers 3, 4 and 5
    // remain, at times 11, 12 and 13, while Total still counts all five.
    for (int i = 0; i < 4; ++i)
        store.AddLine(10 + i, "2=" + std::to_string(i));
    ASSERT_EQ(3u, store.Size());
    EXPECT_EQ(5u, store.Total());
    EXPECT_EQ(3u, store.Sample(0).nNumber);
    EXPECT_EQ(5u, store.Newest().nNumber);
    EXPECT_EQ(3.0, store.Newest().v[1]);
    EXPECT_TRUE(std::isnan(store.Newest().v[0]));
    // Both searches give the first sample at or after the one asked for: 0 for a number already
    // dropped, and Size() (here 3) when everything held is older.
    EXPECT_EQ(0u, store.IndexOfNumber(1));
    EXPECT_EQ(1u, store.IndexOfNumber(4));
    EXPECT_EQ(3u, store.IndexOfNumber(9));
    EXPECT_EQ(0u, store.IndexOfTime(0));
    EXPECT_EQ(2u, store.IndexOfTime(13));
    EXPECT_EQ(3u, store.IndexOfTime(14));
    store.Clear();
    EXPECT_EQ(0u, store.SeriesCount());
    // Clear also restarts the numbering, so this is sample 1 again.
    store.AddLine(1, "q=1");
    EXPECT_EQ(1u, store.Newest().nNumber);
}

// The quotes inside the name are doubled and the whole field is quoted once more, hence three in a
// row at its end.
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
    // The end index is left out, so a=50 does not count, and neither does the hidden b. The values
    // 1 to 3 get a margin of 5% of their span, 0.1 on each side.
    ASSERT_TRUE(PlotAutoRange(store, 0, 3, shown, &lo, &hi));
    EXPECT_DOUBLE_EQ(0.9, lo);
    EXPECT_DOUBLE_EQ(3.1, hi);
    shown[1] = true;
    ASSERT_TRUE(PlotAutoRange(store, 0, 2, shown, &lo, &hi));
    EXPECT_DOUBLE_EQ(-110, lo);
    EXPECT_DOUBLE_EQ(110, hi);
    // A flat line, and zero.
    ASSERT_TRUE(PlotAutoRange(store, 3, 4, shown, &lo, &hi));
    // With no span to take a share of, the margin is 5% of the value itself: 2.5 around 50. At
    // zero that would be nothing too, so the range becomes -1 to 1.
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

// The count is a target, not a limit: 0 to 10 with 5 gives a step of 2 and six ticks. An empty or
// reversed range gives none.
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
    // The comparison is exact, so ticks must not gather rounding errors: adding 0.1 three times
    // gives 0.30000000000000004, which is not the 0.3 expected.
    for (const Case& c : cases)
        EXPECT_EQ(c.ticks, PlotTicks(c.min, c.max, c.n)) << c.min << " to " << c.max;
}

// --- PNG ----------------------------------------------------------------------------------

TEST(PlotEncodePng, DecodesToThePixels)
{
    struct Case
    {
        const char* name;
        uint32_t w, h;
        bool bFlat;   // one colour: compressed to a small part of its pixels' bytes
    } cases[] = {
        { "one pixel", 1, 1, false },
        { "odd sizes", 3, 2, false },
        { "a noisy plot-sized image", 640, 400, false },
        { "a flat plot-sized image", 640, 400, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rgb(size_t(c.w) * c.h * 3, 0xF0);
        // A fixed seed gives the same pixels on every run.
        uint32_t seed = 12345;
        for (size_t i = 0; i < rgb.size() && !c.bFlat; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after a few steps, so the byte is taken from
            // higher up.
            rgb[i] = uint8_t(seed >> 16);
        }
        // Starts non-empty to prove that success clears the text.
        std::wstring strError = L"unset";
        const std::string png = PlotEncodePng(c.w, c.h, rgb, &strError);
        EXPECT_EQ(L"", strError);
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> back = DecodePng(png, &w, &h);
        EXPECT_EQ(c.w, w);
        EXPECT_EQ(c.h, h);
        EXPECT_TRUE(back == rgb);
        if (c.bFlat)
        {
            // 640 x 400 x 3 is 768000 bytes, so the file must stay below 38400. Noise hardly
            // compresses, so only the flat image is held to this.
            EXPECT_LT(png.size(), rgb.size() / 20);
        }
    }
    std::wstring strError;
    // Four pixels need 12 bytes, so 11 are refused.
    EXPECT_EQ("", PlotEncodePng(2, 2, std::vector<uint8_t>(11), &strError));
    EXPECT_NE(L"", strError);
    // An empty buffer does match a width of 0, so the size has to be refused for itself. This call
    // also leaves out the error pointer.
    EXPECT_EQ("", PlotEncodePng(0, 2, std::vector<uint8_t>()));
}
