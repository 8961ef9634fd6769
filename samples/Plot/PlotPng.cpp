/*
 * Encodes an RGB byte image as a PNG in memory. PlotEncodePng checks the sizes, puts a filter byte
 * before each row, wraps the rows in a zlib stream and passes header, data and end mark to
 * PutChunk, which adds length and CRC. The chunks must go out in that order.
 */
#include "PlotPng.h"

namespace {

struct CRC_TABLE
{
    uint32_t v[256];
    CRC_TABLE()
    {
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            v[n] = c;
        }
    }
};

uint32_t Crc32(const std::string& bytes, size_t from)
{
    // Built on the first call and reused by later ones.
    static const CRC_TABLE table;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i)
        c = table.v[(c ^ static_cast<uint8_t>(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void Put32(std::string& out, uint32_t v)
{
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

void PutChunk(std::string& out, const char* type, const std::string& data)
{
    Put32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out += type;
    out += data;
    // The CRC runs from start to the end of out, so it has to be taken before anything else is
    // appended.
    Put32(out, Crc32(out, start));   // over the type and the data, not the length
}

} // namespace

std::string PlotEncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb)
{
    // A 2 x 2 image needs exactly 12 bytes. Refusing zero sizes also means raw is never empty
    // below.
    if (width == 0 || height == 0 || rgb.size() != static_cast<size_t>(width) * height * 3)
        return std::string();

    // Each row starts with its filter type, 0 (none).
    const size_t cbRow = static_cast<size_t>(width) * 3;
    std::string raw;
    raw.reserve((cbRow + 1) * height);
    for (uint32_t y = 0; y < height; ++y)
    {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(rgb.data()) + y * cbRow, cbRow);
    }

    // zlib: CMF 0x78 (deflate, 32 KB window), FLG 0x01 (so that CMF*256+FLG is a multiple of 31).
    std::string z = "\x78\x01";
    const size_t BLOCK = 65535;
    size_t at = 0;
    do
    {
        size_t n = raw.size() - at < BLOCK ? raw.size() - at : BLOCK;
        bool bLast = at + n == raw.size();
        z += static_cast<char>(bLast ? 1 : 0);   // BFINAL, BTYPE 00: stored
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (char c : raw)
    {
        // The cast keeps bytes above 127 from being added as negative numbers where char is
        // signed. Reducing at each step keeps both sums within 16 bits, so they pack into one
        // 32-bit value.
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);

    std::string ihdr;
    Put32(ihdr, width);
    Put32(ihdr, height);
    ihdr += '\x08';   // 8 bits per sample
    ihdr += '\x02';   // truecolour
    ihdr += std::string(3, '\0');   // deflate, adaptive filtering, no interlace

    std::string out = "\x89PNG\r\n\x1a\n";
    PutChunk(out, "IHDR", ihdr);
    PutChunk(out, "IDAT", z);
    PutChunk(out, "IEND", std::string());
    return out;
}
