// A model of the console's text, one append at a time, written apart from the console's
// code: the oracle for the gathered appends.
#pragma once

#include <string>

struct CConsoleModel
{
    std::wstring text;
    size_t nLimit = 300000;
    int nBeeps = 0;

    // One 8-bit (ASCII here) append of up to count bytes, or one UTF-16 append.
    void AppendA(const std::string& bytes, size_t count) { Append(std::wstring(bytes.begin(), bytes.end()), count); }
    void AppendW(const std::wstring& chars) { Append(chars, chars.size()); }
    void Clear() { text.clear(); }

private:
    void Append(const std::wstring& chars, size_t count)
    {
        for (size_t i = 0; i < count && i < chars.size() && chars[i] != 0; ++i)
        {
            switch (chars[i])
            {
            case 7: ++nBeeps; break;
            case 8: if (!text.empty()) text.pop_back(); break;
            case 10: Put(L'\r'); Put(L'\n'); break;
            case 13: break;
            default: Put(chars[i]); break;
            }
        }
        if (text.size() >= nLimit * 4 / 5)
            text.erase(0, nLimit / 5);
    }
    void Put(wchar_t c)
    {
        if (text.size() < nLimit)
            text += c;
    }
};
