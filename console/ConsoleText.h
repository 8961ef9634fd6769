// Turns the bytes of one 8-bit append into the edits the console makes: runs of text to
// insert at the end, erasures of the last character, and beeps.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

struct CONSOLE_EDIT
{
    enum Kind { INSERT, ERASE_LAST, BEEP } kind;
    std::wstring strText;    // INSERT only
};

// Takes up to cbCount bytes of pText or up to its first zero byte. Line feeds become CR LF,
// carriage returns are dropped, bell beeps and backspace erases. Each character is
// converted from nCodePage on its own: in a multi-byte code page (two-byte pages, UTF-8) the
// bytes of one valid character make that character, and any other byte, such as a lead
// byte whose next byte is not its trail or lies past the count, is converted alone, so no
// byte borrows another's character.
std::vector<CONSOLE_EDIT> BuildConsoleEdits(const char* pText, size_t cbCount, UINT nCodePage = CP_ACP);

// The same rule for UTF-16 text, up to nCount characters or its first zero character: line
// feeds become CR LF, carriage returns are dropped, bell beeps and backspace erases, and
// every other character is taken as it is.
std::vector<CONSOLE_EDIT> BuildConsoleEditsW(const wchar_t* pText, size_t nCount);
