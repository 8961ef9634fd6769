#include "ConsoleText.h"

namespace
{
void AppendConverted(std::wstring& out, const char* pBytes, int cb, UINT nCodePage)
{
    WCHAR sz[4];
    int n = MultiByteToWideChar(nCodePage, 0, pBytes, cb, sz, 4);
    if (n > 0)
        out.append(sz, static_cast<size_t>(n));
    else
        out += L'\xFFFD';
}

// Bytes of the character that starts at p (at most cbLeft): a whole valid multi-byte
// character of the code page, else the single byte, so that a stray lead byte never
// swallows the byte after it (a line feed, say).
size_t CharacterLength(UINT nCodePage, bool bMultiByte, const char* p, size_t cbLeft)
{
    if (!bMultiByte)
        return 1;
    const BYTE b = static_cast<BYTE>(*p);
    size_t nLength = 1;
    if (nCodePage == CP_UTF8)
        nLength = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 1;
    else if (IsDBCSLeadByteEx(nCodePage, b))
        nLength = 2;
    if (nLength == 1 || nLength > cbLeft)
        return 1;
    return MultiByteToWideChar(nCodePage, MB_ERR_INVALID_CHARS, p, static_cast<int>(nLength), nullptr, 0) > 0
        ? nLength : 1;
}

void Flush(std::vector<CONSOLE_EDIT>& edits, std::wstring& pending)
{
    edits.push_back(CONSOLE_EDIT{ CONSOLE_EDIT::INSERT, pending });
    pending.clear();
}

// The control characters of the rule; false for any other character, which the caller adds.
bool TakeControl(unsigned c, std::vector<CONSOLE_EDIT>& edits, std::wstring& pending)
{
    switch (c)
    {
    case 7:
        edits.push_back(CONSOLE_EDIT{ CONSOLE_EDIT::BEEP, std::wstring() });
        return true;
    case 8:
        Flush(edits, pending);
        edits.push_back(CONSOLE_EDIT{ CONSOLE_EDIT::ERASE_LAST, std::wstring() });
        return true;
    case 10:
        pending += L"\r\n";
        return true;
    case 13:
        return true;
    default:
        return false;
    }
}
}

std::vector<CONSOLE_EDIT> BuildConsoleEdits(const char* pText, size_t cbCount, UINT nCodePage)
{
    std::vector<CONSOLE_EDIT> edits;
    std::wstring pending;
    if (nCodePage == CP_ACP)
        nCodePage = GetACP();
    CPINFO cpInfo = {};
    const bool bMultiByte = GetCPInfo(nCodePage, &cpInfo) && cpInfo.MaxCharSize > 1;

    size_t n = 0;
    while (n < cbCount && pText[n] != '\0')
        ++n;

    for (size_t i = 0; i < n; ++i)
    {
        if (TakeControl(static_cast<BYTE>(pText[i]), edits, pending))
            continue;
        size_t nLength = CharacterLength(nCodePage, bMultiByte, pText + i, n - i);
        AppendConverted(pending, pText + i, static_cast<int>(nLength), nCodePage);
        i += nLength - 1;
    }
    Flush(edits, pending);
    return edits;
}

std::vector<CONSOLE_EDIT> BuildConsoleEditsW(const wchar_t* pText, size_t nCount)
{
    std::vector<CONSOLE_EDIT> edits;
    std::wstring pending;
    for (size_t i = 0; i < nCount && pText[i] != L'\0'; ++i)
        if (!TakeControl(static_cast<unsigned>(pText[i]), edits, pending))
            pending += pText[i];
    Flush(edits, pending);
    return edits;
}
