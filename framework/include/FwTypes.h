// Small value types over the Win32 POINT, SIZE and RECT.
#pragma once

#include "FwDefs.h"

// Gives the Win32 structs constructors and helpers by inheritance, adding no data members or
// virtual functions, so an object keeps its base's layout and can be passed by address to Win32
// calls.
class CPoint : public POINT
{
public:
    CPoint() { x = 0; y = 0; }
    CPoint(int ix, int iy) { x = ix; y = iy; }
    CPoint(POINT p) { x = p.x; y = p.y; }
    // The casts to short keep the sign of coordinates left of or above the origin: a low word of
    // 0xFFFB gives x = -5, not 65531.
    explicit CPoint(LPARAM lParam) { x = (short)LOWORD(lParam); y = (short)HIWORD(lParam); }
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};

class CSize : public SIZE
{
public:
    CSize() { cx = 0; cy = 0; }
    CSize(int icx, int icy) { cx = icx; cy = icy; }
    CSize(SIZE s) { cx = s.cx; cy = s.cy; }
};

class CRect : public RECT
{
public:
    CRect() { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    CRect(const RECT& r) { left = r.left; top = r.top; right = r.right; bottom = r.bottom; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // Inverted rectangles count as empty too: left 10 and right 4 give Width() -6 and TRUE here.
    BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
    // The right and bottom edges are outside: (0,0,10,10) contains (9,9) but not (10,5).
    BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { left = top = right = bottom = 0; }
    void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
    void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
    void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
    bool operator==(const RECT& o) const { return ::EqualRect(this, &o) != FALSE; }
};
