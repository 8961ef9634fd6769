// FirstWindowWhere: the first window of an enumeration for which a test of the caller's
// holds; the enumeration stops there. Plain Win32, for the application and its tests alike.
#pragma once

#include <windows.h>

// hParent NULL: the top-level windows (EnumWindows); otherwise every window below hParent,
// at any depth (EnumChildWindows). NULL when the test holds for none. The test runs on this
// thread, inside the enumeration, and must not throw.
template <class Pred>
HWND FirstWindowWhere(HWND hParent, Pred pred)
{
    struct SEARCH
    {
        Pred& pred;
        HWND hFound;
    } search = { pred, nullptr };
    WNDENUMPROC proc = [](HWND hWnd, LPARAM lParam) -> BOOL {
        SEARCH* p = reinterpret_cast<SEARCH*>(lParam);
        if (!p->pred(hWnd))
            return TRUE;
        p->hFound = hWnd;
        return FALSE;
    };
    if (hParent == nullptr)
        EnumWindows(proc, reinterpret_cast<LPARAM>(&search));
    else
        EnumChildWindows(hParent, proc, reinterpret_cast<LPARAM>(&search));
    return search.hFound;
}
