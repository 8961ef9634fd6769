// Select Graphic Rendition without a screen:
//   TermApplySgr     one CSI ... m sequence applied to a pen (the screen's and the run splitter's)
//   TermSplitSgr     a line's text without its escape sequences, and the runs of one pen in it
//   TermIndexedRgb   the xterm colour of one of the 256 indexed colours, as 0x00BBGGRR
#pragma once

#include "TermScreen.h"

#include <string>
#include <vector>

void TermApplySgr(const TERM_SEQUENCE& seq, TERM_CELL& pen);

struct TERM_SGR_RUN
{
    size_t nStart = 0;     // into the text TermSplitSgr returns
    size_t nLength = 0;
    uint32_t fg = TC_DEFAULT;
    uint32_t bg = TC_DEFAULT;
    uint16_t attr = 0;
};

// The text with every escape sequence (CSI, OSC, DCS and the other strings, two-character
// ESC sequences) taken out; C0 controls other than ESC stay, for the caller to show. Each
// code unit of text is fed to the parser as one character, so surrogate pairs pass through
// whole. With pRuns, the runs of one pen in the result, in order, covering it all; the pen
// starts as the default at the start of the text. A sequence cut off by the end of the
// text is dropped.
std::wstring TermSplitSgr(const std::wstring& text, std::vector<TERM_SGR_RUN>* pRuns = nullptr);

// Whether text holds anything TermSplitSgr would take out (ESC or an 8-bit C1 control).
bool TermHasEscapes(const std::wstring& text);

uint32_t TermIndexedRgb(int n);
