// CTerminal: one terminal's emulation as a whole, window-free: the decoder for the device's
// bytes, the escape-sequence parser and the screen model, in that order. The view owns one.
#pragma once

#include "TermDecoder.h"
#include "TermParser.h"
#include "TermScreen.h"

#include <cstddef>

class CTerminal
{
public:
    CTerminal(int nCols = 80, int nRows = 24) : m_screen(nCols, nRows), m_parser(m_screen) {}
    CTerminal(const CTerminal&) = delete;
    CTerminal& operator=(const CTerminal&) = delete;

    // Takes the device's bytes; a sequence or character cut between two calls goes on.
    void Write(const void* pData, size_t cb);

    CTermScreen& Screen() { return m_screen; }
    const CTermScreen& Screen() const { return m_screen; }
    CTermDecoder& Decoder() { return m_decoder; }
    const CTermParser& Parser() const { return m_parser; }
    // RIS, as if the device had sent ESC c, and the decoder and parser start afresh.
    void Reset();

private:
    CTermDecoder m_decoder;
    CTermScreen m_screen;
    CTermParser m_parser;
};
