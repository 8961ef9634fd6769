// CTermDecoder: turns the device's bytes into code points, as UTF-8 or through a single-byte
// code page (Latin-1, code page 437, or a table the caller fills, such as the ANSI code page).
// An invalid or cut UTF-8 sequence gives U+FFFD and the byte that broke it is decoded anew,
// so it never swallows what follows. Also: TermEncodeChar, the way back for typed keys, and
// TermCharWidth, the cells a code point takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum TERM_ENCODING
{
    TE_UTF8 = 0,
    TE_LATIN1 = 1,
    TE_CP437 = 2,
    TE_TABLE = 3,   // the single-byte table given to SetTable (the ANSI code page in the view)
};

class CTermDecoder
{
public:
    static const char32_t REPLACEMENT = 0xFFFD;

    void SetEncoding(TERM_ENCODING e);
    // 256 code points, byte n -> table[n]; used by TE_TABLE.
    void SetTable(const char32_t* table);
    TERM_ENCODING Encoding() const { return m_encoding; }
    const char32_t* Table() const { return m_table; }
    // No multi-byte sequence is half read.
    bool Idle() const { return m_nNeed == 0; }

    // Decodes one byte; calls out(ch) for each code point it completes (0, 1 or 2 of them).
    template <class F> void Feed(uint8_t b, F&& out)
    {
        if (m_encoding != TE_UTF8)
        {
            out(m_table[b]);
            return;
        }
        if (m_nNeed > 0)
        {
            if (b >= m_lo && b <= m_hi)
            {
                m_cp = (m_cp << 6) | (b & 0x3F);
                m_lo = 0x80;
                m_hi = 0xBF;
                if (--m_nNeed == 0)
                    out(m_cp);
                return;
            }
            // Cut short: the partial sequence is one U+FFFD, and this byte starts afresh.
            m_nNeed = 0;
            out(REPLACEMENT);
        }
        if (b < 0x80)
            out(b);
        else if (b >= 0xC2 && b <= 0xDF) Start(b & 0x1F, 1, 0x80, 0xBF);
        else if (b == 0xE0) Start(0, 2, 0xA0, 0xBF);
        else if (b == 0xED) Start(0x0D, 2, 0x80, 0x9F);
        else if (b >= 0xE1 && b <= 0xEF) Start(b & 0x0F, 2, 0x80, 0xBF);
        else if (b == 0xF0) Start(0, 3, 0x90, 0xBF);
        else if (b >= 0xF1 && b <= 0xF3) Start(b & 0x07, 3, 0x80, 0xBF);
        else if (b == 0xF4) Start(4, 3, 0x80, 0x8F);
        else
            out(REPLACEMENT);
    }
    void Reset() { m_nNeed = 0; }

private:
    void Start(char32_t cp, int need, uint8_t lo, uint8_t hi)
    {
        m_cp = cp;
        m_nNeed = need;
        m_lo = lo;
        m_hi = hi;
    }

    TERM_ENCODING m_encoding = TE_UTF8;
    const char32_t* m_table = nullptr;
    char32_t m_custom[256] = {};
    char32_t m_cp = 0;
    int m_nNeed = 0;
    uint8_t m_lo = 0x80, m_hi = 0xBF;
};

// The built-in single-byte tables.
const char32_t* TermLatin1Table();
const char32_t* TermCp437Table();

// Appends ch in the encoding to out (UTF-8, or the table's byte; '?' when the page lacks it).
void TermEncodeChar(char32_t ch, TERM_ENCODING e, const char32_t* table, std::string& out);

// 0 for combining marks and zero-width characters, 2 for East Asian wide and full-width
// characters, 1 for the rest. Controls are the parser's business and are not asked about.
int TermCharWidth(char32_t ch);
