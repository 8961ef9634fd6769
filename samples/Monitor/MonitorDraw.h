// How the Monitor draws a row's text: with the font selected in the DC, and the characters
// that font has no glyph for (and those outside the basic plane) from a fallback font, as
// the system's shaping library links one in, the way an edit control draws them.
//   MonitorTextNeedsShaping  whether a run holds such a character
//   MonitorTextWidth         a run's width as MonitorDrawText draws it
//   MonitorDrawText          draws a run at (x, y), clipped to a rectangle
//   MonitorRead/WriteFont    the font the user chose, kept per user in the registry
// The shaping library (usp10) is loaded the first time a run needs it.
#pragma once

#include <windows.h>

bool MonitorTextNeedsShaping(HDC hdc, const wchar_t* p, int n);
int MonitorTextWidth(HDC hdc, const wchar_t* p, int n);
void MonitorDrawText(HDC hdc, const wchar_t* p, int n, int x, int y, const RECT& rcClip);

#include <string>

// HKCU\Software\YX\DOLK\Monitor: FontFace (REG_SZ) and FontSize (REG_DWORD, points).
extern const wchar_t MONITOR_SETTINGS_KEY[];
const int MONITOR_FONT_MIN_POINTS = 6, MONITOR_FONT_MAX_POINTS = 72;
// False when no choice is stored or what is stored is not a face name (1 to 31 printable
// characters) and a size in points within the bounds above: the list's own font then stays.
bool MonitorReadFont(std::wstring& strFace, int& nPoints);
bool MonitorWriteFont(const std::wstring& strFace, int nPoints);
