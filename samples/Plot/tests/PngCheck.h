// The tests' own PNG reader: checks the signature, every chunk's CRC, the zlib header, the
// deflate stream (stored, fixed and dynamic Huffman blocks), the Adler-32 and the row filters,
// and gives back the RGB pixels of an 8-bit truecolour image. Written apart from the encoder
// (which is the system's), so the two can disagree.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Turns PNG file bytes into raw RGB rows and checks every layer on the way. DecodePng walks the
// chunks, compares each CRC with SlowCrc and joins the IDAT data into one zlib stream.
// CTestInflater expands that stream block by block, and DecodePng then compares the Adler-32 and
// undoes the row filters. Mismatches are mostly recorded as non-fatal gtest failures, so decoding
// goes on; where the data can't be used further, an empty vector comes back.
inline uint32_t Be32(const std::string& s, size_t at)
{
    // The casts to uint8_t matter where char is signed: without them a byte of 0x80 or more would
    // sign-extend and set the higher bits.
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
        // The low bit goes out first. 0u - (crc & 1) is all ones when that bit is set and zero
        // otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Inflates a zlib stream's deflate data as RFC 1951 gives it, bit by bit; fails the test and
// returns false on anything malformed. *pEnd is the offset just after the last block.
class CTestInflater
{
public:
    // Keeps a reference to the input, so the string must outlive the inflater. The offset is that
    // of the first deflate byte, after the two-byte zlib header.
    CTestInflater(const std::string& in, size_t at) : m_in(in), m_at(at) {}

    bool Run(std::string& out, size_t* pEnd)
    {
        for (bool bLast = false; !bLast;)
        {
            bLast = Bits(1) == 1;
            uint32_t type = Bits(2);
            // Type 3 has no decoder and counts as malformed. Each decoder appends to the same
            // output, so later blocks can refer back into earlier ones.
            bool ok = type == 0 ? Stored(out) : type == 1 ? Fixed(out) : type == 2 ? Dynamic(out) : false;
            if (!ok || m_bOver)
            {
                ADD_FAILURE() << "bad deflate block of type " << type;
                return false;
            }
        }
        *pEnd = m_at + (m_nBit != 0 ? 1 : 0);
        return true;
    }

private:
    struct Code
    {
        std::vector<int> count = std::vector<int>(16, 0);   // codes of each length
        std::vector<int> symbol;                          // symbols in canonical order
    };

    // Takes bits from the low end of each byte and puts the first one read into bit 0 of the
    // result. With a first byte of 0x05, Bits(1) gives 1 (last block) and Bits(2) then gives 2
    // (dynamic). Bits(0) reads nothing and returns 0, which codes without extra bits rely on.
    uint32_t Bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
        {
            if (m_at >= m_in.size())
            {
                m_bOver = true;
                return 0;
            }
            v |= ((uint8_t(m_in[m_at]) >> m_nBit) & 1u) << i;
            if (++m_nBit == 8)
            {
                m_nBit = 0;
                ++m_at;
            }
        }
        return v;
    }

    // Sorts symbols by code length, then by value; that order alone defines the codes. Lengths {2,
    // 1, 0, 2} give the symbols 1, 0, 3 with the codes 0, 10, 11. Length 0 means the symbol has no
    // code.
    static Code Build(const std::vector<int>& lengths)
    {
        Code c;
        for (int len : lengths)
            ++c.count[len];
        c.count[0] = 0;
        for (int len = 1; len < 16; ++len)
            for (size_t s = 0; s < lengths.size(); ++s)
                if (lengths[s] == len)
                    c.symbol.push_back(int(s));
        return c;
    }

    // Huffman codes are read most significant bit first, one bit at a time.
    int Decode(const Code& c)
    {
        // first is the lowest code of the current length and index the position of its symbol.
        // With the codes 0, 10, 11 and the bits 1, 1: at length 1, 1 - 0 is not below the count of
        // 1, so index becomes 1 and first becomes 2; at length 2, code is 3 and 3 - 2 < 2 picks
        // symbol[2].
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len)
        {
            code |= int(Bits(1));
            int n = c.count[len];
            if (code - first < n)
                return c.symbol[size_t(index + code - first)];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
            if (m_bOver)
                return -1;
        }
        return -1;
    }

    bool Stored(std::string& out)
    {
        // Stored data starts on a byte boundary, so the rest of a partly read byte is dropped.
        // When m_nBit is 0, m_at is already at the next byte.
        if (m_nBit != 0)
        {
            m_nBit = 0;
            ++m_at;
        }
        if (m_at + 4 > m_in.size())
            return false;
        uint32_t len = uint8_t(m_in[m_at]) | (uint8_t(m_in[m_at + 1]) << 8);
        uint32_t nlen = uint8_t(m_in[m_at + 2]) | (uint8_t(m_in[m_at + 3]) << 8);
        m_at += 4;
        // The second length field is the complement of the first, so the two must differ in all 16
        // bits.
        if ((len ^ nlen) != 0xFFFFu || m_at + len > m_in.size())
            return false;
        out.append(m_in, m_at, len);
        m_at += len;
        return true;
    }

    bool Fixed(std::string& out)
    {
        // Symbols 286 and 287 never stand for data, but they need their lengths here so that the
        // other codes come out right; Codes refuses them.
        std::vector<int> lit(288), dist(30, 5);
        for (int i = 0; i < 288; ++i)
            lit[size_t(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        return Codes(out, Build(lit), Build(dist));
    }

    bool Dynamic(std::string& out)
    {
        static const int ORDER[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
        int nLit = int(Bits(5)) + 257, nDist = int(Bits(5)) + 1, nLen = int(Bits(4)) + 4;
        // Lengths arrive in ORDER, and those past nLen are not sent and stay 0.
        std::vector<int> lenLengths(19, 0);
        for (int i = 0; i < nLen; ++i)
            lenLengths[size_t(ORDER[i])] = int(Bits(3));
        Code lenCode = Build(lenLengths);
        std::vector<int> lengths;
        // Both tables are sent as one run of lengths, so a repeat may cross from the literal table
        // into the distance table. It may not run past the end of both, which the size check after
        // the loop catches.
        while (int(lengths.size()) < nLit + nDist)
        {
            int sym = Decode(lenCode);
            if (sym < 0)
                return false;
            if (sym < 16)
                lengths.push_back(sym);
            else
            {
                // 16 repeats the previous length 3 to 6 times, 17 gives 3 to 10 zeros and 18 gives
                // 11 to 138 zeros.
                int repeat = sym == 16 ? 3 + int(Bits(2)) : sym == 17 ? 3 + int(Bits(3)) : 11 + int(Bits(7));
                if (sym == 16 && lengths.empty())
                    return false;
                int value = sym == 16 ? lengths.back() : 0;
                lengths.insert(lengths.end(), size_t(repeat), value);
            }
        }
        if (int(lengths.size()) != nLit + nDist)
            return false;
        return Codes(out, Build(std::vector<int>(lengths.begin(), lengths.begin() + nLit)),
                     Build(std::vector<int>(lengths.begin() + nLit, lengths.end())));
    }

    bool Codes(std::string& out, const Code& lit, const Code& dist)
    {
        static const int LBASE[29] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                       35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
        static const int LEXTRA[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
        static const int DBASE[30] = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
                                       257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
        static const int DEXTRA[30] = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };
        for (;;)
        {
            int sym = Decode(lit);
            if (sym < 0 || sym > 285)
                return false;
            if (sym < 256)
                out += char(sym);
            else if (sym == 256)
                return true;
            else
            {
                sym -= 257;
                // Base plus extra bits: symbol 266 becomes index 9, base 13 with one extra bit, so
                // a length of 13 or 14.
                size_t len = size_t(LBASE[sym] + int(Bits(LEXTRA[sym])));
                int d = Decode(dist);
                if (d < 0 || d > 29)
                    return false;
                size_t back = size_t(DBASE[d] + int(Bits(DEXTRA[d])));
                if (back > out.size())
                    return false;
                // Copies byte by byte because the source may overlap what is being written: after
                // "ab", a distance of 2 and a length of 5 append "ababa".
                for (size_t k = 0; k < len; ++k)
                    out += out[out.size() - back];
            }
        }
    }

    const std::string& m_in;
    size_t m_at;
    int m_nBit = 0;
    // Set once a read passes the end of the input and never cleared, so Run can reject a block
    // that was decoded from the zeros Bits returns there.
    bool m_bOver = false;
};

// Picks whichever of a, b, c is nearest to a + b - c, with ties going to a, then b. For 10, 20, 18
// the estimate is 12 and the distances are 2, 8 and 6, so the result is 10.
inline int Paeth(int a, int b, int c)
{
    int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Decodes what a PNG reader needs of an 8-bit truecolour image without interlacing; returns
// the RGB bytes or fails the test.
inline std::vector<uint8_t> DecodePng(const std::string& png, uint32_t* pW, uint32_t* pH)
{
    std::vector<uint8_t> none;
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), png.substr(0, 8));
    std::string idat;
    size_t at = 8;
    bool bEnd = false;
    std::vector<std::string> types;
    // 12 is a chunk's fixed cost: length, type and CRC, four bytes each. The CRC covers type and
    // data but not the length.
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
    // Two header bytes and four checksum bytes are the least a zlib stream can have.
    if (idat.size() < 6)
        return none;
    // The two header bytes, read as one big-endian number, must divide by 31: 0x78 0x9C is 30876,
    // or 31 * 996.
    EXPECT_EQ(0, ((uint8_t(idat[0]) << 8) | uint8_t(idat[1])) % 31);
    EXPECT_EQ(8, idat[0] & 0x0F);
    EXPECT_EQ(0, idat[1] & 0x20) << "no preset dictionary";
    std::string raw;
    size_t p = 0;
    if (!CTestInflater(idat, 2).Run(raw, &p))
        return none;
    uint32_t a = 1, b = 0;
    for (char c : raw)
    {
        a = (a + uint8_t(c)) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(idat.size(), p + 4);
    if (idat.size() < p + 4)
        return none;
    EXPECT_EQ((b << 16) | a, Be32(idat, p));
    const size_t cbLine = size_t(*pW) * 3;
    EXPECT_EQ((cbLine + 1) * *pH, raw.size());
    // One filter byte precedes each row, so a 2 x 2 image needs (6 + 1) * 2 = 14 bytes. The loops
    // below index raw by this layout and depend on the exact size.
    if ((cbLine + 1) * *pH != raw.size())
        return none;
    // Each row names its filter; the byte to the left is the same channel of the previous pixel.
    std::vector<uint8_t> rgb(cbLine * *pH);
    // Rows go top down and bytes left to right, because each prediction uses bytes already
    // restored in rgb. Neighbours outside the image count as 0.
    for (size_t y = 0; y < *pH; ++y)
    {
        const uint8_t filter = uint8_t(raw[y * (cbLine + 1)]);
        EXPECT_LE(filter, 4) << "row " << y;
        for (size_t x = 0; x < cbLine; ++x)
        {
            int left = x >= 3 ? rgb[y * cbLine + x - 3] : 0;
            int up = y > 0 ? rgb[(y - 1) * cbLine + x] : 0;
            int upLeft = x >= 3 && y > 0 ? rgb[(y - 1) * cbLine + x - 3] : 0;
            int pred = filter == 1 ? left : filter == 2 ? up : filter == 3 ? (left + up) / 2 : filter == 4 ? Paeth(left, up, upLeft) : 0;
            // The sum wraps modulo 256: a stored 250 with a prediction of 10 gives 4.
            rgb[y * cbLine + x] = uint8_t(uint8_t(raw[y * (cbLine + 1) + 1 + x]) + pred);
        }
    }
    return rgb;
}
