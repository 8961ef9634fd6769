// The console's font as the user chooses it (in the Options view) and the Output pane applies
// it: the names of the stored values under the application's key, the command that tells the
// main window a new choice is stored, and the rule from stored values to a LOGFONT. Header
// only, so the Options plug-in and the application read the one definition.
#pragma once

#include <windows.h>
#include <cwchar>

namespace ConsoleFont {

const wchar_t FACE_VALUE[] = L"ConsoleFontFace";       // REG_SZ; missing or empty: DEFAULT_FACE
const wchar_t POINTS_VALUE[] = L"ConsoleFontPoints";   // REG_DWORD; missing or 0: DEFAULT_HEIGHT
const wchar_t DEFAULT_FACE[] = L"Calibri";
// The console's font before there was a choice: a 14-pixel cell, at any resolution.
const int DEFAULT_HEIGHT = 14;
const DWORD MIN_POINTS = 6;
const DWORD MAX_POINTS = 48;
// Posted (as WM_COMMAND) to the main window once a choice is stored: it applies the stored font.
const UINT APPLY_COMMAND = 33150;

// A face name fit for a LOGFONT: not empty, shorter than LF_FACESIZE, no control characters.
inline bool IsUsableFace(const wchar_t* face)
{
    if (face == nullptr || face[0] == L'\0')
        return false;
    size_t n = 0;
    for (; face[n] != L'\0'; ++n)
        if (n + 1 >= LF_FACESIZE || face[n] < L' ')
            return false;
    return true;
}

// The font for the stored face and size (points at nDpi dots per inch). A value that is
// missing, empty or out of range falls back to that part of the default, so a hand-edited
// or foreign value never makes the console unreadable.
inline LOGFONTW LogFont(const wchar_t* face, DWORD dwPoints, int nDpi)
{
    LOGFONTW lf = {};
    lf.lfHeight = DEFAULT_HEIGHT;
    if (dwPoints >= MIN_POINTS && dwPoints <= MAX_POINTS)
        lf.lfHeight = -MulDiv(static_cast<int>(dwPoints), nDpi > 0 ? nDpi : 96, 72);
    wcscpy_s(lf.lfFaceName, IsUsableFace(face) ? face : DEFAULT_FACE);
    return lf;
}

} // namespace ConsoleFont
