// How the Monitor draws a row's text: with the font selected in the DC, and the characters
// that font has no glyph for (and those outside the basic plane) from a fallback font, as
// the system's shaping library links one in, the way an edit control draws them.
//   MonitorTextNeedsShaping  whether a run holds such a character
//   MonitorTextWidth         a run's width as MonitorDrawText draws it
//   MonitorDrawText          draws a run at (x, y), clipped to a rectangle
// The shaping library (usp10) is loaded the first time a run needs it.
#pragma once

#include <windows.h>

bool MonitorTextNeedsShaping(HDC hdc, const wchar_t* p, int n);
int MonitorTextWidth(HDC hdc, const wchar_t* p, int n);
void MonitorDrawText(HDC hdc, const wchar_t* p, int n, int x, int y, const RECT& rcClip);
