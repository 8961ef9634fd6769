// The Plot's logic without a window: which numbers a line holds, how lines become series,
// the CSV export's bytes and the PNG export's structure.
#include "PlotData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Values = std::vector<std::pair<std::string, double>>;

TEST(PlotParseLine, NamedAndPositionalNumbers)
{
    struct Case
    {
        const char* line;
        bool bAny;
        Values values;
    };
    // Words take no position, so the 7 after "ok" is "1". "a=x", "b=" and "v1.2" fail as a whole
    // rather than giving part of a number, and "nan" and "inf" parse but are not finite.
    const Case cases[] = {
        { "t=1 a=2.5 b=-3", true, { { "t", 1 }, { "a", 2.5 }, { "b", -3 } } },
        { "x:4, y:5\r\n", true, { { "x", 4 }, { "y", 5 } } },
        { "1,2.5,-3", true, { { "1", 1 }, { "2", 2.5 }, { "3", -3 } } },
        { "1 2\t3", true, { { "1", 1 }, { "2", 2 }, { "3", 3 } } },
        { "temp=21.5 ok 7", true, { { "temp", 21.5 }, { "1", 7 } } },
        { "1e3;-.5", true, { { "1", 1000 }, { "2", -0.5 } } },
        { "hello world", false, {} },
        { "", false, {} },
        { "a=x b=", false, {} },
        { "v1.2", false, {} },
        { "nan inf", false, {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        Values got;
        EXPECT_EQ(c.bAny, PlotParseLine(c.line, got));
        // Compares order as well as content; the lines without a number must leave the list empty.
        EXPECT_EQ(c.values, got);
    }
}

TEST(CPlotData, SeriesByNameTheSkippedLinesAndTheCsv)
{
    CPlotData data;
    // MS is one millisecond in FILETIME ticks of 100 ns.
    const ULONGLONG MS = 10000, T0 = 130000000000000000ull;
    EXPECT_TRUE(data.AddLine(T0, "t=1 a=2.5 b=-3"));
    // This line takes no sample number: the next one is 2 in the CSV, though its time still counts
    // from T0.
    EXPECT_FALSE(data.AddLine(T0 + 5 * MS, "booting..."));
    EXPECT_TRUE(data.AddLine(T0 + 10 * MS, "a=3 c=0.125"));
    EXPECT_TRUE(data.AddLine(T0 + 1234 * MS, "7,8"));
    EXPECT_EQ(1u, data.Skipped());
    // Names stand in order of first appearance, and the bare 7 and 8 add "1" and "2" behind the
    // named ones.
    EXPECT_EQ((std::vector<std::string>{ "t", "a", "b", "c", "1", "2" }), data.Names());
    EXPECT_EQ("Sample,Time,t,a,b,c,1,2\r\n"
              "1,0,1,2.5,-3,,,\r\n"
              "2,10,,3,,0.125,,\r\n"
              "3,1234,,,,,7,8\r\n",
              PlotCsv(data));
    double lo = 0, hi = 0;
    ASSERT_TRUE(data.Range({}, lo, hi));
    EXPECT_EQ(-3, lo);
    EXPECT_EQ(8, hi);
    // The list is shorter than the six names, so those past its end count as hidden.
    ASSERT_TRUE(data.Range({ false, true }, lo, hi));   // "a" alone
    EXPECT_EQ(2.5, lo);
    EXPECT_EQ(3, hi);

    // A ninth name is left out; the others on its line still count.
    CPlotData many;
    EXPECT_TRUE(many.AddLine(T0, "s1=1 s2=2 s3=3 s4=4 s5=5 s6=6 s7=7 s8=8 s9=9"));
    EXPECT_EQ(PLOT_MAX_SERIES, many.Names().size());
    // s8 fills the last column, index 7; s9 has nowhere to go.
    EXPECT_EQ(8, many.Samples().back().v[7]);

    // Only the last PLOT_MAX_SAMPLES lines are kept.
    for (size_t i = 0; i < PLOT_MAX_SAMPLES + 3; ++i)
        many.AddLine(T0, std::to_string(i));
    EXPECT_EQ(PLOT_MAX_SAMPLES, many.Samples().size());
    // The s1 line was sample 1 and the loop added 2 to 100,004. Keeping the last 100,000 leaves 5
    // at the front. The loop's bare numbers would be a ninth series, so these samples hold no
    // values but are kept all the same.
    EXPECT_EQ(4u + 1, many.Samples().front().nIndex);
}

namespace {

// Works bit by bit without a table, so a mistake in the encoder's table would show as a mismatch.
unsigned long Crc(const std::string& s)
{
    unsigned long crc = 0xFFFFFFFFul;
    for (unsigned char c : s)
    {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320ul ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFul;
}

// Reads four bytes, highest first. Going through unsigned char stops bytes above 127 from
// spreading sign bits over the others.
unsigned long Big(const std::string& s, size_t at)
{
    return (static_cast<unsigned long>(static_cast<unsigned char>(s[at])) << 24)
           | (static_cast<unsigned long>(static_cast<unsigned char>(s[at + 1])) << 16)
           | (static_cast<unsigned long>(static_cast<unsigned char>(s[at + 2])) << 8)
           | static_cast<unsigned char>(s[at + 3]);
}

} // namespace

// The PNG is checked by a reader written here: signature, chunks and their CRCs, the
// header, and the pixels recovered from the stored deflate blocks.
TEST(PlotPng, AValidImageOfThePixels)
{
    // The rows take 250 * 901 = 225,250 bytes: three blocks of 65,535 and a last one of 28,645.
    const int W = 300, H = 250;   // 226,000 bytes of image data: several stored blocks
    std::vector<DWORD> pixels(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            pixels[y * W + x] = static_cast<DWORD>((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + y) & 0xFF));
    std::string png = PlotPng(pixels.data(), W, H);
    ASSERT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), png.substr(0, 8));
    size_t at = 8;
    std::vector<std::string> types;
    std::string idat;
    // 12 bytes are the least a chunk can take: length, type and CRC around no data.
    while (at + 12 <= png.size())
    {
        unsigned long n = Big(png, at);
        std::string type = png.substr(at + 4, 4);
        // Type and data together, the bytes the CRC covers; n counts the data alone.
        std::string body = png.substr(at + 4, 4 + n);
        EXPECT_EQ(Crc(body), Big(png, at + 8 + n)) << type;
        if (type == "IHDR")
        {
            EXPECT_EQ(static_cast<unsigned long>(W), Big(png, at + 8));
            EXPECT_EQ(static_cast<unsigned long>(H), Big(png, at + 12));
            EXPECT_EQ(std::string("\x08\x02\x00\x00\x00", 5), png.substr(at + 16, 5));
        }
        if (type == "IDAT")
            idat += png.substr(at + 8, n);
        types.push_back(type);
        at += 12 + n;
    }
    // The chunks must end exactly at the end of the file, with nothing left over.
    EXPECT_EQ(png.size(), at);
    EXPECT_EQ((std::vector<std::string>{ "IHDR", "IDAT", "IEND" }), types);

    // zlib: header, stored blocks, Adler-32 of the rows.
    ASSERT_GE(idat.size(), 6u);
    EXPECT_EQ(0, (static_cast<unsigned char>(idat[0]) * 256 + static_cast<unsigned char>(idat[1])) % 31);
    std::string raw;
    size_t p = 2;
    bool bLast = false;
    while (!bLast && p + 5 <= idat.size())
    {
        bLast = (idat[p] & 1) != 0;
        // Bits 1 and 2 hold the block type, and 0 means stored.
        ASSERT_EQ(0, idat[p] & 6) << "a stored block";
        size_t len = static_cast<unsigned char>(idat[p + 1]) | static_cast<unsigned char>(idat[p + 2]) << 8;
        size_t nlen = static_cast<unsigned char>(idat[p + 3]) | static_cast<unsigned char>(idat[p + 4]) << 8;
        ASSERT_EQ(len ^ 0xFFFF, nlen);
        raw += idat.substr(p + 5, len);
        p += 5 + len;
    }
    EXPECT_TRUE(bLast);
    ASSERT_EQ(static_cast<size_t>(H) * (1 + 3 * W), raw.size());
    unsigned long a = 1, b = 0;
    for (unsigned char c : raw)
    {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // After the last block p stands on the checksum.
    EXPECT_EQ((b << 16) | a, Big(idat, p));
    // Rows 0 and 1 lie in the first block, row 77 starts at byte 69,377 in the second, and row 249
    // lies in the last, so joins between blocks are covered.
    for (int y : { 0, 1, 77, H - 1 })
    {
        for (int x : { 0, 5, W - 1 })
        {
            // Skips whole rows, then the filter byte, then x pixels of three bytes. At x = 299 the
            // expected red has wrapped to 43.
            size_t at2 = static_cast<size_t>(y) * (1 + 3 * W) + 1 + 3 * x;
            EXPECT_EQ(0, raw[static_cast<size_t>(y) * (1 + 3 * W)]) << "filter byte";
            EXPECT_EQ(x & 0xFF, static_cast<unsigned char>(raw[at2]));
            EXPECT_EQ(y & 0xFF, static_cast<unsigned char>(raw[at2 + 1]));
            EXPECT_EQ((x + y) & 0xFF, static_cast<unsigned char>(raw[at2 + 2]));
        }
    }
}
