// The key encoder: a key or a typed character, its modifiers and the terminal's modes in,
// the bytes for the device out, as xterm sends them. Pure functions; the view maps its
// virtual keys to TERM_KEY.
#pragma once

#include "TermDecoder.h"

#include <string>

enum TERM_KEY
{
    TK_NONE,
    TK_UP, TK_DOWN, TK_RIGHT, TK_LEFT, TK_HOME, TK_END, TK_PGUP, TK_PGDN, TK_INSERT, TK_DELETE,
    TK_F1, TK_F2, TK_F3, TK_F4, TK_F5, TK_F6, TK_F7, TK_F8, TK_F9, TK_F10, TK_F11, TK_F12,
    TK_ENTER, TK_BACKSPACE, TK_TAB, TK_ESCAPE,
    TK_KP_0, TK_KP_1, TK_KP_2, TK_KP_3, TK_KP_4, TK_KP_5, TK_KP_6, TK_KP_7, TK_KP_8, TK_KP_9,
    TK_KP_DECIMAL, TK_KP_ADD, TK_KP_SUBTRACT, TK_KP_MULTIPLY, TK_KP_DIVIDE, TK_KP_ENTER,
};

enum : unsigned { TM_SHIFT = 1, TM_ALT = 2, TM_CTRL = 4 };

enum TERM_ENTER { TEN_CR = 0, TEN_LF = 1, TEN_CRLF = 2 };

struct TERM_KEY_MODES
{
    bool bAppCursor = false;      // DECCKM
    bool bAppKeypad = false;      // DECKPAM
    TERM_ENTER enter = TEN_CR;
    bool bBackspaceBs = false;    // Backspace sends BS (0x08) instead of DEL (0x7F)
};

// The bytes for a key; empty when the key sends nothing.
std::string TermEncodeKey(TERM_KEY key, unsigned nMods, const TERM_KEY_MODES& modes);

// The bytes for a typed character: Ctrl+letter and the other Ctrl chords as C0 controls
// (Ctrl+Space NUL), Alt as an ESC prefix, the rest in the chosen encoding.
std::string TermEncodeChar(char32_t ch, unsigned nMods, TERM_ENCODING e, const char32_t* table);
