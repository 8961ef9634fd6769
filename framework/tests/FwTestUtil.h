// Helpers shared by the framework tests: a top-level window to parent to.
#pragma once

#include "FwCoreHeaders.h"

// A plain framework window on the default class, created hidden.
inline BOOL CreateTopLevel(CWnd& wnd, LPCWSTR lpszTitle = L"fw test")
{
    return wnd.CreateEx(0, nullptr, lpszTitle, WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr);
}
