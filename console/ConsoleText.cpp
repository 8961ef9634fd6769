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

void Flush(std::vector<CONSOLE_EDIT>& edits, std::wstring& pending)
{
    edits.push_back(CONSOLE_EDIT{ CONSOLE_EDIT::INSERT, pending });
    pending.clear();
}
}

std::vector<CONSOLE_EDIT> BuildConsoleEdits(const char* pText, size_t cbCount, UINT nCodePage)
{
    std::vector<CONSOLE_EDIT> edits;
    std::wstring pending;
    CPINFO cpInfo = {};
    bool bDoubleByte = GetCPInfo(nCodePage, &cpInfo) && cpInfo.MaxCharSize > 1;

    size_t n = 0;
    while (n < cbCount && pText[n] != '\0')
        ++n;

    for (size_t i = 0; i < n; ++i)
    {
        BYTE b = static_cast<BYTE>(pText[i]);
        switch (b)
        {
        case 7:
            edits.push_back(CONSOLE_EDIT{ CONSOLE_EDIT::BEEP, std::wstring() });
            break;
        case 8:
            Flush(edits, pending);
            edits.push_back(CONSOLE_EDIT{ CONSOLE_EDIT::ERASE_LAST, std::wstring() });
            break;
        case 10:
            pending += L"\r\n";
            break;
        case 13:
            break;
        default:
            if (bDoubleByte && IsDBCSLeadByteEx(nCodePage, b) && i + 1 < n)
            {
                AppendConverted(pending, pText + i, 2, nCodePage);
                ++i;
            }
            else
            {
                AppendConverted(pending, pText + i, 1, nCodePage);
            }
            break;
        }
    }
    Flush(edits, pending);
    return edits;
}
