/*
 * Turns request and answer lines into words and back, names and digits into values, and raw bytes
 * into printable text. A line is cut at its blanks before SplitLine unescapes the pieces, so an
 * escaped blank stays inside its word; JoinLine works the other way round, escaping first and
 * adding the blanks afterwards. The framing and kind names share one pair of table lookups, and
 * JsonString and TextLine share one escaper that asks Utf8SequenceLength what is text and what is
 * a stray byte. No state is kept between calls, and malformed input is reported through the return
 * value.
 */
#include "ControlProtocol.h"

#include <cstdio>
#include <cstring>

namespace ctl {

namespace {

// Gives 0 to 15, and -1 for any other character, so a bad digit can't be mistaken for '0'. Both
// letter cases are taken, although Escape writes capitals.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Changes ASCII letters only, so the result does not depend on the locale and bytes of 0x80 and
// above pass through.
std::string Lower(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

struct NamedValue
{
    const char* name;
    uint32_t value;
};

// The DCB's values: NOPARITY 0 .. SPACEPARITY 4; ONESTOPBIT 0, ONE5STOPBITS 1, TWOSTOPBITS 2.
const NamedValue PARITY[] = { { "none", 0 }, { "odd", 1 }, { "even", 2 }, { "mark", 3 }, { "space", 4 } };
const NamedValue STOPBITS[] = { { "1", 0 }, { "1.5", 1 }, { "2", 2 } };
const NamedValue FLOW[] = { { "none", 0 }, { "rts/cts", 1 }, { "xon/xoff", 2 } };
// The values start at 1, which leaves 0 free to mean "unknown" in KindFromName.
const NamedValue KINDS[] = { { "record", 1 }, { "rx", 2 }, { "tx", 3 }, { "state", 4 }, { "dolk", 5 } };

// Only the name passed in is lowered, so the names in the tables have to be lower case to match.
// value is left alone when no row fits.
template <size_t N>
bool FromName(const NamedValue (&table)[N], const std::string& name, uint32_t& value)
{
    const std::string lower = Lower(name);
    for (const NamedValue& row : table)
        if (lower == row.name)
        {
            value = row.value;
            return true;
        }
    return false;
}

// A value without a row, such as parity 5, gives an empty string.
template <size_t N>
std::string ToName(const NamedValue (&table)[N], uint32_t value)
{
    for (const NamedValue& row : table)
        if (row.value == value)
            return row.name;
    return std::string();
}

} // namespace

std::string Escape(const std::string& bytes)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    // The bytes are taken as unsigned because a signed 0xE9 would be negative, and c >> 4 would
    // then index before HEX.
    for (unsigned char c : bytes)
    {
        // A blank becomes %20 and an LF %0A, so neither can appear inside a written word and be
        // taken for a separator. '%' becomes %25, or Unescape would read it as the start of an
        // escape.
        if (c < 0x21 || c >= 0x7F || c == '%')
        {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
        else
        {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool Unescape(const std::string& word, std::string& bytes)
{
    // Clearing first means that word and bytes must be different strings. After a failure, bytes
    // holds what was decoded before the bad '%'.
    bytes.clear();
    bytes.reserve(word.size());
    for (size_t i = 0; i < word.size(); ++i)
    {
        if (word[i] != '%')
        {
            bytes += word[i];
            continue;
        }
        // Both digits must lie inside the word: "%4" has size 2 and fails at i = 0, "%41" has size
        // 3 and gives 4 * 16 + 1 = 65, 'A'.
        if (i + 2 >= word.size())
            return false;
        const int hi = HexValue(word[i + 1]);
        const int lo = HexValue(word[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        bytes += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own ++i steps over the '%'.
        i += 2;
    }
    return true;
}

// Success always leaves at least one word: an empty line gives one empty word, and "A  B" gives
// three, the middle one empty. On failure words holds those before the bad one, which strError
// numbers from 1.
bool SplitLine(const std::string& line, std::vector<std::string>& words, std::string& strError)
{
    words.clear();
    size_t end = line.size();
    if (end > 0 && line[end - 1] == '\r')
        --end;
    size_t start = 0;
    for (;;)
    {
        size_t blank = line.find(' ', start);
        // The last word has no blank after it and runs to end, which leaves a dropped CR out.
        if (blank == std::string::npos || blank > end)
            blank = end;
        std::string word;
        if (!Unescape(line.substr(start, blank - start), word))
        {
            strError = "word " + std::to_string(words.size() + 1) + " has a '%' without two hex digits after it";
            return false;
        }
        words.push_back(word);
        if (blank >= end)
            break;
        start = blank + 1;
    }
    return true;
}

std::string JoinLine(const std::vector<std::string>& words)
{
    std::string line;
    for (size_t i = 0; i < words.size(); ++i)
    {
        if (i != 0)
            line += ' ';
        line += Escape(words[i]);
    }
    line += '\n';
    return line;
}

// Cuts at the first '=', so "a=b=c" gives key "a" and value "b=c". The value may be empty; on
// failure both outputs stay as they were.
bool SplitKeyValue(const std::string& word, std::string& key, std::string& value)
{
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    key = word.substr(0, eq);
    value = word.substr(eq + 1);
    return true;
}

bool ParseNumber(const std::string& text, uint64_t lo, uint64_t hi, uint64_t& value)
{
    // 20 digits is the length of UINT64_MAX, 18446744073709551615. Leading zeros count towards
    // that length but are otherwise accepted.
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t v = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, since v * 10 + digit would wrap unnoticed. With v =
        // 1844674407370955161 a digit 5 still fits, while for 6 the limit is 1844674407370955160
        // and the number is refused.
        if (v > (UINT64_MAX - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    if (v < lo || v > hi)
        return false;
    value = v;
    return true;
}

bool ParityFromName(const std::string& name, uint32_t& parity) { return FromName(PARITY, name, parity); }
bool StopBitsFromName(const std::string& name, uint32_t& stopBits) { return FromName(STOPBITS, name, stopBits); }
bool FlowFromName(const std::string& name, uint32_t& flow) { return FromName(FLOW, name, flow); }
std::string ParityName(uint32_t parity) { return ToName(PARITY, parity); }
std::string StopBitsName(uint32_t stopBits) { return ToName(STOPBITS, stopBits); }
std::string FlowName(uint32_t flow) { return ToName(FLOW, flow); }
std::string KindName(uint32_t kind) { return ToName(KINDS, kind); }

uint32_t KindFromName(const std::string& name)
{
    uint32_t kind = 0;
    return FromName(KINDS, name, kind) ? kind : 0;
}

size_t Utf8SequenceLength(const unsigned char* p, size_t n)
{
    if (n == 0)
        return 0;
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    size_t len;
    uint32_t min;
    uint32_t cp;
    // The lead byte sets the length, its own payload bits and the smallest code point that needs
    // this length. 80 to BF are continuation bytes, C0 and C1 could only begin overlong forms, and
    // F5 and above would pass U+10FFFF, so they all end in 0.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; min = 0x80; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; min = 0x800; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; min = 0x10000; cp = c & 0x07; }
    else return 0;
    // Has to come before the loop, which reads p[1] to p[len - 1].
    if (len > n)
        return 0;
    for (size_t i = 1; i < len; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points above U+10FFFF are not text.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return len;
}

namespace {

// Copies well-formed UTF-8 as it is; a byte of `specials` gets a backslash before it, a
// control byte its short form or `controlFormat`, a byte that starts no sequence `badFormat`.
std::string Escaped(const std::string& bytes, const char* specials, const char* controlFormat,
                    const char* badFormat)
{
    std::string out;
    out.reserve(bytes.size() + 8);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    char esc[8];
    for (size_t i = 0; i < n;)
    {
        const unsigned char c = p[i];
        // strchr also finds the string's terminator, so without the test for 0 a NUL byte would be
        // written as a backslash and a raw NUL.
        if (c != 0 && strchr(specials, c) != nullptr)
        {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F)
        {
            switch (c)
            {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                snprintf(esc, sizeof(esc), controlFormat, c);
                out += esc;
                break;
            }
            ++i;
            continue;
        }
        const size_t len = Utf8SequenceLength(p + i, n - i);
        if (len == 0)
        {
            snprintf(esc, sizeof(esc), badFormat, c);
            out += esc;
            // Steps over one byte only, so the next one gets its own chance: E2 41 gives an
            // escaped E2 and then a plain 'A'.
            ++i;
            continue;
        }
        out.append(bytes, i, len);
        i += len;
    }
    return out;
}

} // namespace

std::string JsonString(const std::string& bytes)
{
    return Escaped(bytes, "\"\\", "\\u%04x", "\\udc%02x");
}

std::string TextLine(const std::string& bytes)
{
    // The backslash is doubled so that a literal \x41 in the data reads differently from an
    // escaped byte.
    return Escaped(bytes, "\\", "\\x%02X", "\\x%02X");
}

} // namespace ctl
