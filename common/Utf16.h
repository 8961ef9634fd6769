// The UTF-16 code units of one code point, for code that builds wide text a character at a
// time (the terminal's cells, the escape splitter's output). A value past U+FFFF and up to
// U+10FFFF becomes a surrogate pair; any other value is one unit as it stands, so the caller
// decides beforehand what a lone surrogate or a value past U+10FFFF becomes.
#pragma once

#include <string>

inline void AppendUtf16(std::wstring& out, char32_t cp)
{
    if (cp >= 0x10000 && cp <= 0x10FFFF)
    {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    }
    else
        out.push_back(static_cast<wchar_t>(cp));
}
