#include "TimeStamp.h"
#include "YxConsolePrint.h"

#include <wchar.h>

namespace {

std::string BuildLine(const wchar_t* pszTime)
{
    std::wstring strLine(L"-----------Time Stamp[");
    strLine += pszTime;
    strLine += L"]------------\n";

    // Two bytes per wide character (terminator included) hold any ANSI code page's text.
    const int cchWide = static_cast<int>(strLine.size()) + 1;
    std::string strOut(static_cast<size_t>(cchWide) * 2, '\0');
    int cb = WideCharToMultiByte(CP_THREAD_ACP, 0, strLine.c_str(), cchWide, &strOut[0],
                                 static_cast<int>(strOut.size()), nullptr, nullptr);
    strOut.resize(cb > 0 ? static_cast<size_t>(cb - 1) : 0);
    return strOut;
}

} // namespace

std::string FormatTimeStampLine(const tm& localTime)
{
    wchar_t szTime[128] = {};
    if (wcsftime(szTime, 128, L"%H:%M:%S", &localTime) == 0)
        szTime[0] = L'\0';
    return BuildLine(szTime);
}

std::string FormatTimeStampLineWithoutTime()
{
    return BuildLine(L"");
}

void CALLBACK TimeStampTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    __time64_t now = _time64(nullptr);
    tm localTime = {};
    // msvcrt leaves every field at -1 when the conversion fails, which wcsftime must
    // not see: print the line without a time instead.
    std::string strLine = _localtime64_s(&localTime, &now) == 0
                              ? FormatTimeStampLine(localTime)
                              : FormatTimeStampLineWithoutTime();
    yx_console_printf("%s", strLine.c_str());
}
