// CTermParser: the DEC/ANSI escape-sequence state machine (ground, escape, CSI, OSC, DCS and
// the other string states, C0 and 8-bit C1 controls) over decoded code points. It owns
// nothing but the sequence being collected and calls an ITermHandler for each action.
// TERM_SEQUENCE: a collected CSI or ESC sequence's parameters, private marker and intermediates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TERM_SEQUENCE
{
    enum { MAX_PARAMS = 32, MAX_PARAM_VALUE = 65535 };
    int nParams = 0;
    int params[MAX_PARAMS] = {};
    // Bit i set: parameter i was followed by ':' (a sub-parameter comes next, as in 38:2::r:g:b).
    uint32_t subMask = 0;
    char32_t chPrivate = 0;        // '?', '>', '<' or '=' before the parameters, else 0
    char32_t intermediates[2] = {};
    int nIntermediates = 0;

    // Parameter i, or def when missing or 0 (the usual rule for counts and positions).
    int Count(int i, int def = 1) const { return (i < nParams && params[i] > 0) ? params[i] : def; }
    int Param(int i, int def = 0) const { return i < nParams ? params[i] : def; }
    char32_t Intermediate() const { return nIntermediates > 0 ? intermediates[0] : 0; }
};

class ITermHandler
{
public:
    // A run of printable ASCII bytes (0x20-0x7E), in ground state.
    virtual void PrintAscii(const char* p, size_t n) = 0;
    virtual void Print(char32_t ch) = 0;
    // A C0 control or an 8-bit C1 control that is not a sequence introducer.
    virtual void Execute(char32_t ch) = 0;
    virtual void EscDispatch(const TERM_SEQUENCE& seq, char32_t chFinal) = 0;
    virtual void CsiDispatch(const TERM_SEQUENCE& seq, char32_t chFinal) = 0;
    // An OSC string, without its introducer and terminator (at most MAX_STRING code points).
    virtual void OscDispatch(const std::u32string& str) = 0;

protected:
    ~ITermHandler() = default;
};

class CTermParser
{
public:
    enum { MAX_STRING = 4096 };
    enum STATE
    {
        GROUND, ESCAPE, ESCAPE_INTERMEDIATE, CSI_ENTRY, CSI_PARAM, CSI_INTERMEDIATE, CSI_IGNORE,
        DCS_ENTRY, DCS_PARAM, DCS_INTERMEDIATE, DCS_PASSTHROUGH, DCS_IGNORE, OSC_STRING,
        SOS_PM_APC_STRING,
    };

    explicit CTermParser(ITermHandler& handler) : m_handler(handler) {}

    void Feed(char32_t ch);
    STATE State() const { return m_state; }
    bool InGround() const { return m_state == GROUND; }
    void Reset();

private:
    void Clear();
    void Collect(char32_t ch);
    void Param(char32_t ch);
    void Enter(STATE s);
    void OscPut(char32_t ch);
    bool Anywhere(char32_t ch);

    ITermHandler& m_handler;
    STATE m_state = GROUND;
    TERM_SEQUENCE m_seq;
    bool m_bParamStarted = false;
    bool m_bOverflow = false;      // more than MAX_PARAMS parameters or intermediates: ignore it
    std::u32string m_str;
    bool m_bStringOverflow = false;
};
