// What the bench's rows share to take and print their figures: a clock in seconds, a figure's
// text, the median of a row's runs and a file's size.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// Seconds on the performance counter.
inline double Now()
{
    static LARGE_INTEGER s_freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(s_freq.QuadPart);
}

inline std::string Fmt(const char* format, double value)
{
    char buf[64];
    snprintf(buf, sizeof(buf), format, value);
    return buf;
}

// The middle run, -1 where there were none.
inline double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The size of one file, 0 if it is not there.
inline LONGLONG OneFileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA fa;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &fa))
        return 0;
    return (static_cast<LONGLONG>(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow;
}
