/*
 * Applies SGR colour and attribute sequences to a pen, and uses that to split text into plain
 * characters and runs of one look. TermSplitSgr feeds the text to a CTermParser, which calls back
 * into a CSgrSplitter: sequences change its pen through TermApplySgr, and characters are appended
 * under the pen then in force. A run stays open until text arrives under a different pen, so
 * Finish must close the last one before the text is taken. TermIndexedRgb separately turns a
 * palette index into a drawable colour.
 */
#include "TermSgr.h"
#include "Utf16.h"

namespace {

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// 38/48 followed by 5;n or 2;r;g;b (or the same with colons, where 38:2:id:r:g:b may carry
// a colour-space id first). Returns how many parameters after i it took.
int ExtColour(const TERM_SEQUENCE& seq, int i, uint32_t& clr)
{
    int kind = seq.Param(i + 1, -1);
    // Bit k of subMask ties parameter k + 1 to parameter k, so the chain of set bits from i gives
    // the length n of the colon group. The whole group is consumed even when no colour could be
    // read from it.
    if ((seq.subMask >> i) & 1u)
    {
        int n = 0;
        while (i + n + 1 < seq.nParams && ((seq.subMask >> (i + n)) & 1u))
            ++n;
        // Clamped first because TermIndexColour masks: 300 becomes 255 here, where the mask alone
        // would give 44.
        if (kind == 5 && n >= 2)
            clr = TermIndexColour(Clamp(seq.Param(i + 2), 0, 255));
        else if (kind == 2)
        {
            // 38:2:id:r:g:b has n = 5, so red is at i + 3; 38:2:r:g:b has n = 4, so red is at i +
            // 2. With fewer values the colour stays as it was.
            int first = n >= 5 ? i + 3 : i + 2;
            if (first + 2 <= i + n)
                clr = TermRgbColour(seq.Param(first), seq.Param(first + 1), seq.Param(first + 2));
        }
        return n;
    }
    if (kind == 5)
    {
        if (i + 2 < seq.nParams)
            clr = TermIndexColour(Clamp(seq.Param(i + 2), 0, 255));
        // Counted even if the index is absent; the caller's loop then simply runs past nParams and
        // ends.
        return 2;
    }
    if (kind == 2)
    {
        if (i + 4 < seq.nParams)
            clr = TermRgbColour(seq.Param(i + 2), seq.Param(i + 3), seq.Param(i + 4));
        return 4;
    }
    return 0;
}

class CSgrSplitter : public ITermHandler
{
public:
    CSgrSplitter(std::vector<TERM_SGR_RUN>* pRuns) : m_pRuns(pRuns) {}

    std::wstring m_text;

    void PrintAscii(const char* p, size_t n) override
    {
        Mark();
        m_text.append(p, p + n);
    }
    void Print(char32_t ch) override
    {
        Mark();
        AppendUtf16(m_text, ch);
    }
    void Execute(char32_t ch) override
    {
        // C0 controls stay for the caller to show; C1 controls are sequences' kin and go.
        if (ch < 0x20 || ch == 0x7F)
        {
            Mark();
            m_text.push_back(static_cast<wchar_t>(ch));
        }
    }
    void EscDispatch(const TERM_SEQUENCE&, char32_t) override {}
    void CsiDispatch(const TERM_SEQUENCE& seq, char32_t chFinal) override
    {
        // A private prefix or an intermediate makes a sequence ending in 'm' something other than
        // SGR, so it must not touch the pen.
        if (chFinal == 'm' && seq.chPrivate == 0 && seq.nIntermediates == 0)
            TermApplySgr(seq, m_pen);
    }
    void OscDispatch(const std::u32string&) override {}

    void Finish()
    {
        if (m_pRuns != nullptr && !m_pRuns->empty())
            m_pRuns->back().nLength = m_text.size() - m_pRuns->back().nStart;
    }

private:
    // Starts a run when the pen differs from the last run's.
    void Mark()
    {
        if (m_pRuns == nullptr)
            return;
        if (!m_pRuns->empty())
        {
            TERM_SGR_RUN& last = m_pRuns->back();
            if (last.fg == m_pen.fg && last.bg == m_pen.bg && last.attr == m_pen.attr)
                return;
            last.nLength = m_text.size() - last.nStart;
            if (last.nLength == 0)
                m_pRuns->pop_back();
        }
        TERM_SGR_RUN run;
        run.nStart = m_text.size();
        run.fg = m_pen.fg;
        run.bg = m_pen.bg;
        run.attr = m_pen.attr;
        m_pRuns->push_back(run);
    }

    std::vector<TERM_SGR_RUN>* m_pRuns;
    TERM_CELL m_pen;
};

} // namespace

void TermApplySgr(const TERM_SEQUENCE& seq, TERM_CELL& pen)
{
    if (seq.nParams == 0)
    {
        pen = TERM_CELL();
        return;
    }
    for (int i = 0; i < seq.nParams; ++i)
    {
        int p = seq.params[i];
        uint16_t& a = pen.attr;
        switch (p)
        {
        case 0: pen = TERM_CELL(); break;
        case 1: a |= TA_BOLD; break;
        case 2: a |= TA_FAINT; break;
        case 3: a |= TA_ITALIC; break;
        case 4:
            // 4:0 is "no underline"; every other style is drawn as one line.
            if (((seq.subMask >> i) & 1u) && i + 1 < seq.nParams)
            {
                if (seq.params[++i] == 0)
                    a &= ~TA_UNDERLINE;
                else
                    a |= TA_UNDERLINE;
            }
            else
                a |= TA_UNDERLINE;
            break;
        case 5: case 6: a |= TA_BLINK; break;
        case 7: a |= TA_INVERSE; break;
        case 8: a |= TA_HIDDEN; break;
        case 9: a |= TA_STRIKE; break;
        case 21: a |= TA_UNDERLINE; break;
        case 22: a &= ~(TA_BOLD | TA_FAINT); break;
        case 23: a &= ~TA_ITALIC; break;
        case 24: a &= ~TA_UNDERLINE; break;
        case 25: a &= ~TA_BLINK; break;
        case 27: a &= ~TA_INVERSE; break;
        case 28: a &= ~TA_HIDDEN; break;
        case 29: a &= ~TA_STRIKE; break;
        case 38: i += ExtColour(seq, i, pen.fg); break;
        case 39: pen.fg = TC_DEFAULT; break;
        case 48: i += ExtColour(seq, i, pen.bg); break;
        case 49: pen.bg = TC_DEFAULT; break;
        default:
            if (p >= 30 && p <= 37) pen.fg = TermIndexColour(p - 30);
            else if (p >= 40 && p <= 47) pen.bg = TermIndexColour(p - 40);
            else if (p >= 90 && p <= 97) pen.fg = TermIndexColour(p - 90 + 8);
            else if (p >= 100 && p <= 107) pen.bg = TermIndexColour(p - 100 + 8);
            break;
        }
        // Sub-parameters of anything else are skipped with it.
        while (i + 1 < seq.nParams && ((seq.subMask >> i) & 1u))
            ++i;
    }
}

bool TermHasEscapes(const std::wstring& text)
{
    // C1 controls count too: 0x9B is CSI as a single character, so a sequence need not contain
    // ESC.
    for (wchar_t c : text)
        if (c == 0x1B || (c >= 0x80 && c <= 0x9F))
            return true;
    return false;
}

std::wstring TermSplitSgr(const std::wstring& text, std::vector<TERM_SGR_RUN>* pRuns)
{
    if (pRuns != nullptr)
        pRuns->clear();
    // Parser and pen are local, so each call starts from default colours and nothing carries over
    // from an earlier text.
    CSgrSplitter splitter(pRuns);
    splitter.m_text.reserve(text.size());
    CTermParser parser(splitter);
    for (wchar_t c : text)
        parser.Feed(static_cast<char32_t>(c));
    splitter.Finish();
    // A member is not moved implicitly on return; without the move the text would be copied.
    return std::move(splitter.m_text);
}

uint32_t TermIndexedRgb(int n)
{
    // Red is in the low byte, as in a COLORREF: entry 1, 0x0000CD, is red 205. TermRgbColour packs
    // the other way round, with red in bits 16 to 23.
    static const uint32_t XTERM_16[16] = {
        0x000000, 0x0000CD, 0x00CD00, 0x00CDCD, 0xEE0000, 0xCD00CD, 0xCDCD00, 0xE5E5E5,
        0x7F7F7F, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF5C5C, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    };
    n &= 0xFF;
    if (n < 16)
        return XTERM_16[n];
    auto rgb = [](int r, int g, int b) { return static_cast<uint32_t>(r | (g << 8) | (b << 16)); };
    if (n < 232)
    {
        // The 6x6x6 cube, blue changing fastest. For 208, n is 192: 192 / 36 = 5, 32 % 6 = 2 and
        // 192 % 6 = 0 give 255, 135, 0, returned as 0x0087FF.
        static const int LEVEL[6] = { 0, 95, 135, 175, 215, 255 };
        n -= 16;
        return rgb(LEVEL[n / 36], LEVEL[(n / 6) % 6], LEVEL[n % 6]);
    }
    // The last 24 entries are greys in steps of 10, from 8 at 232 to 238 at 255.
    int g = 8 + (n - 232) * 10;
    return rgb(g, g, g);
}
