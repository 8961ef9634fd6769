// Text measured and drawn as an edit control does it: with the font selected in the DC, and
// the characters it has no glyph for (and those outside the basic plane) from a fallback
// font that the system's shaping library links in. Shared by the console and the Monitor.
//   ShapedTextWidth  a run's width as ShapedTextOut draws it
//   ShapedTextOut    draws a run at (x, y), clipped to a rectangle
// The shaping library (usp10) is loaded the first time a run is shaped: most text never
// needs it, and a module that imports it pays for its load at every start. Without it, both
// fall back to the plain font calls. Only a window's thread measures and draws.
#pragma once

#include <windows.h>

int ShapedTextWidth(HDC hdc, const wchar_t* p, int n);
void ShapedTextOut(HDC hdc, const wchar_t* p, int n, int x, int y, const RECT& rcClip);
