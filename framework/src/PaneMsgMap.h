// Message-map entries for the non-client and keyboard messages the panes, their tool windows
// and their drag feedback handle. Private to the framework; each checks its handler's
// signature like the entries in CCmdTarget.h.
#pragma once

#include "CCmdTarget.h"

#ifndef ON_WM_NCCALCSIZE
// When wParam is FALSE, lParam points to a single RECT. That shares its address with rgrc[0], so a
// handler called with FALSE may touch only that member.
#define ON_WM_NCCALCSIZE() { WM_NCCALCSIZE, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(BOOL, NCCALCSIZE_PARAMS*) = &ThisClass::OnNcCalcSize; \
    (p->*pfn)(static_cast<BOOL>(c.wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(c.lParam)); AFX_THUNK_END },
#endif
#ifndef ON_WM_NCPAINT
// The update region in wParam is not passed on, so a handler cannot limit its painting to it.
#define ON_WM_NCPAINT() { WM_NCPAINT, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)() = &ThisClass::OnNcPaint; (p->*pfn)(); AFX_THUNK_END },
#endif
#ifndef ON_WM_NCACTIVATE
// The handler's result goes back to Windows; FALSE on deactivation refuses the change.
#define ON_WM_NCACTIVATE() { WM_NCACTIVATE, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    BOOL (ThisClass::*pfn)(BOOL) = &ThisClass::OnNcActivate; \
    c.lResult = (p->*pfn)(static_cast<BOOL>(c.wParam)); AFX_THUNK_END },
#endif
#ifndef ON_WM_NCHITTEST
// The point is in screen coordinates, and the returned hit code decides which non-client mouse
// messages follow.
#define ON_WM_NCHITTEST() { WM_NCHITTEST, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    LRESULT (ThisClass::*pfn)(CPoint) = &ThisClass::OnNcHitTest; \
    c.lResult = (p->*pfn)(CPoint(c.lParam)); AFX_THUNK_END },
#endif
// Non-client mouse messages: the hit code and the point in screen coordinates.
#define AFX_ON_NCMOUSE_(msg, name) { msg, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(UINT, CPoint) = &ThisClass::name; \
    (p->*pfn)(static_cast<UINT>(c.wParam), CPoint(c.lParam)); AFX_THUNK_END },
#ifndef ON_WM_NCLBUTTONDOWN
#define ON_WM_NCLBUTTONDOWN() AFX_ON_NCMOUSE_(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#endif
#ifndef ON_WM_NCLBUTTONDBLCLK
#define ON_WM_NCLBUTTONDBLCLK() AFX_ON_NCMOUSE_(WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk)
#endif
#ifndef ON_WM_NCRBUTTONUP
#define ON_WM_NCRBUTTONUP() AFX_ON_NCMOUSE_(WM_NCRBUTTONUP, OnNcRButtonUp)
#endif
#ifndef ON_WM_SYSCOMMAND
// The command arrives unmasked. Windows uses its low four bits itself, so handlers must compare
// nID & 0xFFF0 with the SC_ values.
#define ON_WM_SYSCOMMAND() { WM_SYSCOMMAND, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(UINT, LPARAM) = &ThisClass::OnSysCommand; \
    (p->*pfn)(static_cast<UINT>(c.wParam), c.lParam); AFX_THUNK_END },
#endif
#ifndef ON_WM_KEYDOWN
// The last argument is the high word of lParam, so its flags are tested with the KF_ constants,
// such as KF_REPEAT.
#define ON_WM_KEYDOWN() { WM_KEYDOWN, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(UINT, UINT, UINT) = &ThisClass::OnKeyDown; \
    (p->*pfn)(static_cast<UINT>(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)); AFX_THUNK_END },
#endif
#ifndef ON_WM_CAPTURECHANGED
// The argument is the window gaining the capture, and lParam is null when the capture is merely
// released. FromHandle may return a temporary wrapper that is freed at idle time, so handlers must
// not keep the pointer.
#define ON_WM_CAPTURECHANGED() { WM_CAPTURECHANGED, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(CWnd*) = &ThisClass::OnCaptureChanged; \
    (p->*pfn)(CWnd::FromHandle(reinterpret_cast<HWND>(c.lParam))); AFX_THUNK_END },
#endif
#ifndef ON_WM_ERASEBKGND
// A nonzero result tells Windows the background is already erased.
#define ON_WM_ERASEBKGND() { WM_ERASEBKGND, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    BOOL (ThisClass::*pfn)(HDC) = &ThisClass::OnEraseBkgnd; \
    c.lResult = (p->*pfn)(reinterpret_cast<HDC>(c.wParam)); AFX_THUNK_END },
#endif
#ifndef ON_WM_MOVE
// The casts to short keep the sign: a low word of 0xFFF6 is -10, not 65526, as happens left of the
// primary monitor.
#define ON_WM_MOVE() { WM_MOVE, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(int, int) = &ThisClass::OnMove; \
    (p->*pfn)((short)LOWORD(c.lParam), (short)HIWORD(c.lParam)); AFX_THUNK_END },
#endif
