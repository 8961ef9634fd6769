#include "Terminal.h"

void CTerminal::Write(const void* pData, size_t cb)
{
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    size_t i = 0;
    auto feed = [this](char32_t ch) { m_parser.Feed(ch); };
    while (i < cb)
    {
        // Plain text goes to the screen in runs: printable ASCII is itself in every encoding
        // offered, and nothing in ground state can change its meaning.
        if (m_parser.InGround() && m_decoder.Idle())
        {
            size_t j = i;
            while (j < cb && p[j] >= 0x20 && p[j] < 0x7F)
                ++j;
            if (j > i)
            {
                m_screen.PrintAscii(reinterpret_cast<const char*>(p + i), j - i);
                i = j;
                continue;
            }
        }
        m_decoder.Feed(p[i++], feed);
    }
}

void CTerminal::Reset()
{
    m_decoder.Reset();
    m_parser.Reset();
    m_screen.HardReset();
}
