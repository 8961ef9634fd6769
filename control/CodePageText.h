// Text between UTF-16 and the bytes of a code page (CP_UTF8, CP_ACP), and UTF-8 written to
// a standard stream: shared by the control server, dolk.exe's hand-over and the command-line
// tools. Inline, so the statically linked tools carry only what they use.
#pragma once

#include <windows.h>

#include <string>

inline std::string NarrowText(const wchar_t* p, size_t n, UINT cp = CP_UTF8)
{
    if (n == 0)
        return std::string();
    const int cb = WideCharToMultiByte(cp, 0, p, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string s(cb > 0 ? cb : 0, '\0');
    if (cb > 0)
        WideCharToMultiByte(cp, 0, p, static_cast<int>(n), &s[0], cb, nullptr, nullptr);
    return s;
}

inline std::string NarrowText(const std::wstring& w, UINT cp = CP_UTF8)
{
    return NarrowText(w.data(), w.size(), cp);
}

inline std::wstring WideText(const char* p, size_t cb, UINT cp = CP_UTF8)
{
    if (cb == 0)
        return std::wstring();
    const int cch = MultiByteToWideChar(cp, 0, p, static_cast<int>(cb), nullptr, 0);
    std::wstring w(cch > 0 ? cch : 0, L'\0');
    if (cch > 0)
        MultiByteToWideChar(cp, 0, p, static_cast<int>(cb), &w[0], cch);
    return w;
}

inline std::wstring WideText(const std::string& s, UINT cp = CP_UTF8)
{
    return WideText(s.data(), s.size(), cp);
}

// UTF-8 to a console as characters (WriteFile would show it in the console's code page), to
// a redirected stream as the bytes themselves; a short write goes on with the rest.
inline void WriteStdText(DWORD nStd, const std::string& bytes)
{
    HANDLE h = GetStdHandle(nStd);
    DWORD mode = 0;
    DWORD cb = 0;
    if (bytes.empty())
        return;
    if (GetConsoleMode(h, &mode))
    {
        const std::wstring w = WideText(bytes);
        WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &cb, nullptr);
        return;
    }
    size_t done = 0;
    while (done < bytes.size())
    {
        if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &cb, nullptr) || cb == 0)
            return;
        done += cb;
    }
}
