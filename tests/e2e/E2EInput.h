// Real mouse and keyboard input for the end-to-end tests: SendInput, as a user's hand would
// give it, with the waits that Xvfb and Wine need between events.
#pragma once

#include <windows.h>

inline void SendMouse(DWORD dwFlags, POINT pt = {}, DWORD dwData = 0)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = dwFlags;
    in.mi.mouseData = dwData;
    if (dwFlags & MOUSEEVENTF_ABSOLUTE)
    {
        in.mi.dx = MulDiv(pt.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
        in.mi.dy = MulDiv(pt.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
    }
    SendInput(1, &in, sizeof(in));
    Sleep(40);
}

// Under Xvfb a late report of an earlier move can put the cursor back: move until it stays.
inline void MoveTo(POINT pt)
{
    for (int i = 0; i < 20; ++i)
    {
        SetCursorPos(pt.x, pt.y);
        SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, pt);
        POINT now;
        if (GetCursorPos(&now) && now.x == pt.x && now.y == pt.y)
            return;
    }
}

inline void Drag(POINT from, POINT to)
{
    MoveTo(from);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    for (int i = 1; i <= 6; ++i)
        MoveTo({ from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6 });
    Sleep(60);
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, to);
    SendMouse(MOUSEEVENTF_LEFTUP);
    Sleep(150);
}

inline void SendKey(WORD vk, bool bUp)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = bUp ? KEYEVENTF_KEYUP : 0;
    if (vk == VK_INSERT || vk == VK_DELETE || vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT ||
        vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN)
        in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    SendInput(1, &in, sizeof(in));
    Sleep(30);
}

// Presses the keys in order and lets them go in reverse: {VK_CONTROL, VK_INSERT} is Ctrl+Insert.
inline void PressKeys(std::initializer_list<WORD> keys)
{
    for (WORD vk : keys)
        SendKey(vk, false);
    for (auto it = keys.end(); it != keys.begin();)
        SendKey(*--it, true);
    Sleep(100);
}
