// The tests' own PNG reader: checks the signature, every chunk's CRC, the zlib header, the
// stored deflate blocks and the Adler-32, and gives back the RGB pixels of an 8-bit truecolour
// image. Written apart from the encoder (a bitwise CRC, no table), so the two can disagree.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

inline uint32_t Be32(const std::string& s, size_t at)
{
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
           uint8_t(s[at + 3]);
}

// Bit by bit, unlike the encoder's table.
inline uint32_t SlowCrc(const std::string& s)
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
inline std::vector<uint8_t> DecodePng(const std::string& png, uint32_t* pW, uint32_t* pH)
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
