// TERMINAL_SETTINGS: the Terminal view's choices, kept per user under
// HKCU\Software\YX\Terminal. Loading checks and bounds every value, so a stored value that
// another program wrote cannot give the view a size or a name it cannot use.
#pragma once

#include "TermKeys.h"

#include <windows.h>

#include <string>

enum TERMINAL_BELL { TB_FLASH = 0, TB_BEEP = 1, TB_OFF = 2 };
enum TERMINAL_PALETTE { TP_SYSTEM = 0, TP_DARK = 1 };

struct TERMINAL_SETTINGS
{
    bool bLocalEcho = false;
    TERM_ENTER enter = TEN_CR;
    bool bBackspaceBs = false;
    TERM_ENCODING encoding = TE_UTF8;     // TE_TABLE: the ANSI code page
    DWORD nScrollback = 10000;
    TERMINAL_BELL bell = TB_FLASH;
    TERMINAL_PALETTE palette = TP_SYSTEM;
    std::wstring strFont;                 // empty: the first fixed-pitch font the system has
    int nFontSize = 10;                   // points

    enum { MIN_FONT_SIZE = 6, MAX_FONT_SIZE = 48 };
};

extern const wchar_t TERMINAL_SETTINGS_KEY[];

// Values out of range fall back to their defaults.
TERMINAL_SETTINGS LoadTerminalSettings(HKEY hRoot = HKEY_CURRENT_USER, const wchar_t* pszKey = TERMINAL_SETTINGS_KEY);
bool SaveTerminalSettings(const TERMINAL_SETTINGS& s, HKEY hRoot = HKEY_CURRENT_USER,
                          const wchar_t* pszKey = TERMINAL_SETTINGS_KEY);
