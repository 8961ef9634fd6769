/*
 * Measures and draws runs of text, choosing for each run between plain GDI calls and the
 * shaped-text ones, and keeps the list's font choice in the registry. Measuring and drawing put
 * the same question to the same run, so with the same font selected in the device context both
 * take the same path. Reading and writing the font share one check of face and size.
 */
#include "MonitorDraw.h"
#include "ShapedText.h"

#include <vector>

bool MonitorTextNeedsShaping(HDC hdc, const wchar_t* p, int n)
{
    if (n <= 0)
        return false;
    std::vector<WORD> glyphs(static_cast<size_t>(n));
    if (::GetGlyphIndicesW(hdc, p, n, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
        return false;
    for (int i = 0; i < n; ++i)
    {
        // Glyphs are looked up per UTF-16 unit, so a surrogate pair can't be judged by its halves.
        if (IS_HIGH_SURROGATE(p[i]) || IS_LOW_SURROGATE(p[i]))
            return true;
        // 0xFFFF marks a unit the font has no glyph for; control characters such as tab (0x09)
        // don't count.
        if (glyphs[static_cast<size_t>(i)] == 0xFFFF && p[i] >= 0x20)
            return true;
    }
    return false;
}

// The plain font calls unless a character needs the fallback (an empty run needs nothing).
int MonitorTextWidth(HDC hdc, const wchar_t* p, int n)
{
    if (MonitorTextNeedsShaping(hdc, p, n))
        return ShapedTextWidth(hdc, p, n);
    SIZE size = {};
    if (n > 0)
        ::GetTextExtentPoint32W(hdc, p, n, &size);
    return size.cx;
}

void MonitorDrawText(HDC hdc, const wchar_t* p, int n, int x, int y, const RECT& rcClip)
{
    if (MonitorTextNeedsShaping(hdc, p, n))
        ShapedTextOut(hdc, p, n, x, y, rcClip);
    else if (n > 0)
        ::ExtTextOutW(hdc, x, y, ETO_CLIPPED, &rcClip, p, static_cast<UINT>(n), nullptr);
}

const wchar_t MONITOR_SETTINGS_KEY[] = L"Software\\YX\\DOLK\\Monitor";

namespace {

bool IsFontChoice(const std::wstring& strFace, int nPoints)
{
    // LF_FACESIZE is 32 with the terminator, so a face has at most 31 characters.
    if (strFace.empty() || strFace.size() >= LF_FACESIZE || nPoints < MONITOR_FONT_MIN_POINTS
        || nPoints > MONITOR_FONT_MAX_POINTS)
        return false;
    for (wchar_t c : strFace)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

} // namespace

bool MonitorReadFont(std::wstring& strFace, int& nPoints)
{
    wchar_t face[LF_FACESIZE + 1] = L"";
    DWORD cb = sizeof(face) - sizeof(wchar_t);
    DWORD dwSize = 0, cbSize = sizeof(dwSize);
    // The value's type and length are checked by the call; a longer name does not fit.
    if (::RegGetValueW(HKEY_CURRENT_USER, MONITOR_SETTINGS_KEY, L"FontFace", RRF_RT_REG_SZ, nullptr, face, &cb) != ERROR_SUCCESS
        || ::RegGetValueW(HKEY_CURRENT_USER, MONITOR_SETTINGS_KEY, L"FontSize", RRF_RT_REG_DWORD, nullptr, &dwSize, &cbSize)
               != ERROR_SUCCESS)
        return false;
    face[LF_FACESIZE] = 0;
    std::wstring f = face;
    // Compared unsigned before the cast: a stored 0xFFFFFFFF becomes 0, not -1.
    int n = dwSize > static_cast<DWORD>(MONITOR_FONT_MAX_POINTS) ? 0 : static_cast<int>(dwSize);
    if (!IsFontChoice(f, n))
        return false;
    // Set only once both values pass, so on false the caller's own stay.
    strFace = f;
    nPoints = n;
    return true;
}

bool MonitorWriteFont(const std::wstring& strFace, int nPoints)
{
    if (!IsFontChoice(strFace, nPoints))
        return false;
    DWORD dwSize = static_cast<DWORD>(nPoints);
    // The byte count includes the terminator: "Consolas" takes 18.
    return ::RegSetKeyValueW(HKEY_CURRENT_USER, MONITOR_SETTINGS_KEY, L"FontFace", REG_SZ, strFace.c_str(),
                             static_cast<DWORD>((strFace.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS
           && ::RegSetKeyValueW(HKEY_CURRENT_USER, MONITOR_SETTINGS_KEY, L"FontSize", REG_DWORD, &dwSize,
                                sizeof(dwSize)) == ERROR_SUCCESS;
}
