// Message-map entries for the non-client and keyboard messages the panes, their tool windows
// and their drag feedback handle. Private to the framework; each checks its handler's
// signature like the entries in CCmdTarget.h.
#pragma once

#include "CCmdTarget.h"

// An entry whose handler has exactly the type ret (ThisClass::*)params and is called with
// args, unpacked from the call c; a handler that answers (AFX_ON_RESULT_) gives the result.
#define AFX_ON_VOID_(msg, name, params, args) { msg, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn) params = &ThisClass::name; (p->*pfn) args; AFX_THUNK_END },
#define AFX_ON_RESULT_(msg, ret, name, params, args) { msg, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    ret (ThisClass::*pfn) params = &ThisClass::name; c.lResult = (p->*pfn) args; AFX_THUNK_END },

#ifndef ON_WM_NCCALCSIZE
#define ON_WM_NCCALCSIZE() AFX_ON_VOID_(WM_NCCALCSIZE, OnNcCalcSize, (BOOL, NCCALCSIZE_PARAMS*), \
    (static_cast<BOOL>(c.wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(c.lParam)))
#endif
#ifndef ON_WM_NCPAINT
#define ON_WM_NCPAINT() AFX_ON_VOID_(WM_NCPAINT, OnNcPaint, (), ())
#endif
#ifndef ON_WM_NCACTIVATE
#define ON_WM_NCACTIVATE() AFX_ON_RESULT_(WM_NCACTIVATE, BOOL, OnNcActivate, (BOOL), (static_cast<BOOL>(c.wParam)))
#endif
#ifndef ON_WM_NCHITTEST
#define ON_WM_NCHITTEST() AFX_ON_RESULT_(WM_NCHITTEST, LRESULT, OnNcHitTest, (CPoint), (CPoint(c.lParam)))
#endif
// Non-client mouse messages: the hit code and the point in screen coordinates.
#define AFX_ON_NCMOUSE_(msg, name) AFX_ON_VOID_(msg, name, (UINT, CPoint), \
    (static_cast<UINT>(c.wParam), CPoint(c.lParam)))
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
#define ON_WM_SYSCOMMAND() AFX_ON_VOID_(WM_SYSCOMMAND, OnSysCommand, (UINT, LPARAM), \
    (static_cast<UINT>(c.wParam), c.lParam))
#endif
#ifndef ON_WM_KEYDOWN
#define ON_WM_KEYDOWN() AFX_ON_VOID_(WM_KEYDOWN, OnKeyDown, (UINT, UINT, UINT), \
    (static_cast<UINT>(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)))
#endif
#ifndef ON_WM_CAPTURECHANGED
#define ON_WM_CAPTURECHANGED() AFX_ON_VOID_(WM_CAPTURECHANGED, OnCaptureChanged, (CWnd*), \
    (CWnd::FromHandle(reinterpret_cast<HWND>(c.lParam))))
#endif
#ifndef ON_WM_ERASEBKGND
#define ON_WM_ERASEBKGND() AFX_ON_RESULT_(WM_ERASEBKGND, BOOL, OnEraseBkgnd, (HDC), (reinterpret_cast<HDC>(c.wParam)))
#endif
#ifndef ON_WM_MOVE
#define ON_WM_MOVE() AFX_ON_VOID_(WM_MOVE, OnMove, (int, int), ((short)LOWORD(c.lParam), (short)HIWORD(c.lParam)))
#endif
