/*
 * Runs decoded code points through the escape-sequence state machine and reports each finished
 * action to the handler. Feed takes one code point at a time: ground text goes straight out,
 * string contents go to OscPut or are dropped, and the rest builds up m_seq through Collect and
 * Param until a final character dispatches it. Anywhere comes before the per-state rules, so CAN,
 * SUB, ESC and the C1 controls break off whatever is in progress. The state survives between
 * calls, so a sequence may arrive in pieces.
 */
#include "TermParser.h"

void CTermParser::Reset()
{
    m_state = GROUND;
    Clear();
    m_str.clear();
    m_bStringOverflow = false;
}

void CTermParser::Clear()
{
    m_seq = TERM_SEQUENCE();
    m_bParamStarted = false;
    m_bOverflow = false;
}

// Entering a state through here starts a fresh collection. Moves within a sequence, such as
// CSI_ENTRY to CSI_PARAM, set m_state directly, because Clear would throw away the parameters read
// so far.
void CTermParser::Enter(STATE s)
{
    m_state = s;
    switch (s)
    {
    case ESCAPE:
    case CSI_ENTRY:
    case DCS_ENTRY:
        Clear();
        break;
    case OSC_STRING:
    case SOS_PM_APC_STRING:
        m_str.clear();
        m_bStringOverflow = false;
        break;
    default:
        break;
    }
}

// A third intermediate only marks the sequence as overflowed; it is still read to its final
// character, then dropped instead of dispatched.
void CTermParser::Collect(char32_t ch)
{
    if (m_seq.nIntermediates < 2)
        m_seq.intermediates[m_seq.nIntermediates++] = ch;
    else
        m_bOverflow = true;
}

// For "1;31" the digit 1 opens parameter 0, the separator closes it, and 3 opens parameter 1,
// which grows to 31. A separator with nothing open stores a 0, so ";5" gives 0 and 5, while "5;"
// leaves just one parameter.
void CTermParser::Param(char32_t ch)
{
    if (ch == ';' || ch == ':')
    {
        if (!m_bParamStarted)
        {
            if (m_seq.nParams >= TERM_SEQUENCE::MAX_PARAMS)
            {
                m_bOverflow = true;
                return;
            }
            m_seq.params[m_seq.nParams++] = 0;
        }
        if (ch == ':' && m_seq.nParams > 0)
            m_seq.subMask |= 1u << (m_seq.nParams - 1);
        m_bParamStarted = false;
        // A separator promises one more parameter, even an empty one at the end.
        if (m_seq.nParams >= TERM_SEQUENCE::MAX_PARAMS)
            m_bOverflow = true;
        return;
    }
    if (!m_bParamStarted)
    {
        if (m_seq.nParams >= TERM_SEQUENCE::MAX_PARAMS)
        {
            m_bOverflow = true;
            return;
        }
        m_seq.params[m_seq.nParams++] = 0;
        m_bParamStarted = true;
    }
    int& v = m_seq.params[m_seq.nParams - 1];
    v = v * 10 + static_cast<int>(ch - '0');
    // Clamping after each digit keeps v at 65535 or less, so the next step reaches 655359 at the
    // most and int cannot overflow.
    if (v > TERM_SEQUENCE::MAX_PARAM_VALUE)
        v = TERM_SEQUENCE::MAX_PARAM_VALUE;
}

// An OSC longer than MAX_STRING is dropped as a whole at its end, not cut short.
void CTermParser::OscPut(char32_t ch)
{
    if (m_str.size() < MAX_STRING)
        m_str.push_back(ch);
    else
        m_bStringOverflow = true;
}

// The transitions that apply in every state.
bool CTermParser::Anywhere(char32_t ch)
{
    // CAN and SUB abandon a sequence or string; an unfinished OSC is not dispatched.
    if (ch == 0x18 || ch == 0x1A)
    {
        m_handler.Execute(ch);
        m_state = GROUND;
        return true;
    }
    if (ch == 0x1B)
    {
        // ESC ends a string: OSC ESC '\' dispatches here and the '\' is a harmless ESC final.
        if (m_state == OSC_STRING && !m_bStringOverflow)
            m_handler.OscDispatch(m_str);
        Enter(ESCAPE);
        return true;
    }
    if (ch < 0x80 || ch > 0x9F)
        return false;
    // 8-bit C1 controls. Inside a string they end it; ST (0x9C) is only meaningful there.
    if (m_state == OSC_STRING && !m_bStringOverflow && (ch == 0x9C))
        m_handler.OscDispatch(m_str);
    switch (ch)
    {
    case 0x90: Enter(DCS_ENTRY); break;
    case 0x9B: Enter(CSI_ENTRY); break;
    case 0x9D: Enter(OSC_STRING); break;
    case 0x98: case 0x9E: case 0x9F: Enter(SOS_PM_APC_STRING); break;
    case 0x9C: m_state = GROUND; break;
    default:
        m_handler.Execute(ch);
        m_state = GROUND;
        break;
    }
    return true;
}

void CTermParser::Feed(char32_t ch)
{
    if (m_state == GROUND)
    {
        if (ch >= 0x20 && ch != 0x7F && (ch < 0x80 || ch > 0x9F))
        {
            m_handler.Print(ch);
            return;
        }
        if (ch < 0x20 && ch != 0x18 && ch != 0x1A && ch != 0x1B)
        {
            m_handler.Execute(ch);
            return;
        }
    }
    // Strings take everything but their terminators (BEL ends an OSC as xterm allows).
    if (m_state == OSC_STRING || m_state == SOS_PM_APC_STRING || m_state == DCS_PASSTHROUGH || m_state == DCS_IGNORE)
    {
        if (m_state == OSC_STRING && ch == 0x07)
        {
            if (!m_bStringOverflow)
                m_handler.OscDispatch(m_str);
            m_state = GROUND;
            return;
        }
        if (Anywhere(ch))
            return;
        if (m_state == OSC_STRING && ch >= 0x20)
            OscPut(ch);
        // DCS and SOS/PM/APC contents are consumed; nothing here answers them.
        return;
    }
    if (Anywhere(ch))
        return;
    if (ch == 0x7F)
        return;   // DEL is ignored inside sequences
    // Code points above 0x9F have no meaning inside a sequence: the sequence is spoilt.
    bool bAscii = ch < 0x80;

    switch (m_state)
    {
    case GROUND:
        break;
    case ESCAPE:
        // C0 controls act at once and leave the state alone, here and in the CSI states: a
        // backspace between the digits of a CSI is executed and the sequence carries on.
        if (ch < 0x20) m_handler.Execute(ch);
        else if (!bAscii) m_state = GROUND;
        else if (ch <= 0x2F) { Collect(ch); m_state = ESCAPE_INTERMEDIATE; }
        else if (ch == '[') Enter(CSI_ENTRY);
        else if (ch == ']') Enter(OSC_STRING);
        else if (ch == 'P') Enter(DCS_ENTRY);
        else if (ch == 'X' || ch == '^' || ch == '_') Enter(SOS_PM_APC_STRING);
        else { m_handler.EscDispatch(m_seq, ch); m_state = GROUND; }
        break;
    case ESCAPE_INTERMEDIATE:
        if (ch < 0x20) m_handler.Execute(ch);
        else if (!bAscii) m_state = GROUND;
        else if (ch <= 0x2F) Collect(ch);
        else { if (!m_bOverflow) m_handler.EscDispatch(m_seq, ch); m_state = GROUND; }
        break;
    case CSI_ENTRY:
    case CSI_PARAM:
        if (ch < 0x20) m_handler.Execute(ch);
        else if (!bAscii) m_state = CSI_IGNORE;
        else if ((ch >= '0' && ch <= '9') || ch == ';' || ch == ':') { Param(ch); m_state = CSI_PARAM; }
        else if (ch >= 0x3C && ch <= 0x3F)
        {
            // A private marker counts only directly after the introducer; later it spoils the
            // sequence, which is then skipped to its final character.
            if (m_state == CSI_ENTRY) { m_seq.chPrivate = ch; m_state = CSI_PARAM; }
            else m_state = CSI_IGNORE;
        }
        else if (ch <= 0x2F) { Collect(ch); m_state = CSI_INTERMEDIATE; }
        else { if (!m_bOverflow) m_handler.CsiDispatch(m_seq, ch); m_state = GROUND; }
        break;
    case CSI_INTERMEDIATE:
        if (ch < 0x20) m_handler.Execute(ch);
        else if (!bAscii) m_state = CSI_IGNORE;
        else if (ch <= 0x2F) Collect(ch);
        else if (ch <= 0x3F) m_state = CSI_IGNORE;
        else { if (!m_bOverflow) m_handler.CsiDispatch(m_seq, ch); m_state = GROUND; }
        break;
    case CSI_IGNORE:
        if (ch < 0x20) m_handler.Execute(ch);
        else if (bAscii && ch >= 0x40) m_state = GROUND;
        break;
    // Only the shape of a DCS header is followed; its parameters are not stored, since the
    // contents are discarded until Anywhere ends the string.
    case DCS_ENTRY:
    case DCS_PARAM:
    case DCS_INTERMEDIATE:
        // C0 controls inside a DCS header are ignored, not executed.
        if (ch < 0x20 || !bAscii) break;
        if ((ch >= '0' && ch <= '9') || ch == ';' || ch == ':')
            m_state = m_state == DCS_INTERMEDIATE ? DCS_IGNORE : DCS_PARAM;
        else if (ch >= 0x3C && ch <= 0x3F)
            m_state = m_state == DCS_ENTRY ? DCS_PARAM : DCS_IGNORE;
        else if (ch <= 0x2F)
            m_state = DCS_INTERMEDIATE;
        else
            m_state = DCS_PASSTHROUGH;
        break;
    default:
        break;
    }
}
