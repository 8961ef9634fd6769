// Small text and file helpers that the end-to-end tests, their process support and the benches of the
// sample views share.
#pragma once

#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>

// ASCII as it is, anything else as '?': for messages in test output.
inline std::string Narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// The whole file, or nothing when it cannot be opened.
inline std::string ReadFileBytes(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::string();
    std::string s(GetFileSize(h, nullptr), '\0');
    DWORD n = 0;
    if (!s.empty())
        ReadFile(h, &s[0], static_cast<DWORD>(s.size()), &n, nullptr);
    CloseHandle(h);
    return s;
}

// Local time now, as "YYYY-MM-DD hh:mm:ss.mmm" (which compares like the times the views save).
inline std::string LocalNow()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    char buf[40];
    snprintf(buf, sizeof(buf), "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond, st.wMilliseconds);
    return buf;
}

// The lines of a text cut at each '\n' (a '\r' before it stays on its line). The last line
// needs no line end, and no empty line follows a last line end.
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        lines.push_back(text.substr(pos, eol - pos));
        pos = eol + 1;
    }
    return lines;
}

// Takes the line before rest's first CR LF, and the CR LF, off the front of rest; false, with
// rest as it was, when rest holds no CR LF.
inline bool TakeCrlfLine(std::string& rest, std::string& line)
{
    size_t eol = rest.find("\r\n");
    if (eol == std::string::npos)
        return false;
    line = rest.substr(0, eol);
    rest = rest.substr(eol + 2);
    return true;
}
