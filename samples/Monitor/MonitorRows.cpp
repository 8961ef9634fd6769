/*
 * Holds the Monitor's rows in memory, fills them from the stream's entries, and filters, searches
 * and formats them. CMonitorFeed cuts entries into lines and keeps rows waiting behind a device
 * line that is still open, so that rows reach CMonitorRows in the order in which they began.
 * CMonitorRows stores them in two rings, one of row headers and one of text bytes, under a lock;
 * readers copy batches out and work on the copies. CTextMatcher searches a row's raw bytes where
 * that gives the same answer as its displayed text, and converts the row otherwise.
 */
#include "MonitorRows.h"
#include "TermSgr.h"
#include "DolkStream.h"

#include <cstring>
#include <cwctype>
#include <emmintrin.h>
#include <string_view>

// The columns stand in the order in which MonitorCsvLine writes them; change both together.
const wchar_t MONITOR_CSV_HEADER[] = L"Time,Delta,Source,Type,Text\r\n";

// Both rings get their full size here and keep it, so Add allocates nothing while it holds the
// lock.
CMonitorRows::CMonitorRows()
    : m_rows(new MONITOR_ROW[MONITOR_MAX_ROWS]), m_text(new BYTE[MONITOR_MAX_TEXT_BYTES])
{
}

// Appends the text as one or more rows, dropping the oldest rows to make room. Row numbers only
// grow, and row n lives in slot n % MONITOR_MAX_ROWS. MONITOR_MAX_ROW_BYTES must be even, or a cut
// could split a UTF-16 unit, and must fit the WORD that the length is cast to.
void CMonitorRows::Add(ULONGLONG nTime, BYTE nSource, DWORD dwType, DWORD dwProcessId, BYTE nFlags,
                       const void* pv, size_t cb)
{
    const BYTE* p = static_cast<const BYTE*>(pv);
    ::AcquireSRWLockExclusive(&m_lock);
    // The test comes at the end so that an empty text still adds one row.
    do
    {
        // UTF-16 text is cut on a character's boundary.
        DWORD cbRow = static_cast<DWORD>(cb < MONITOR_MAX_ROW_BYTES ? cb : MONITOR_MAX_ROW_BYTES);
        // Two limits apply, the number of rows and the bytes of text, so one long row may push out
        // several short ones. Texts lie in the ring in row order, which is why lowering m_cbUsed
        // by the oldest row's length is enough to free its bytes.
        while (Count() >= MONITOR_MAX_ROWS || m_cbUsed + cbRow > MONITOR_MAX_TEXT_BYTES)
        {
            m_cbUsed -= Row(m_nFirst).cb;
            ++m_nFirst;
            ++m_nDropped;
        }
        MONITOR_ROW& row = m_rows[m_nEnd % MONITOR_MAX_ROWS];
        row = MONITOR_ROW{ nTime, m_nHead, dwProcessId, dwType, static_cast<WORD>(cbRow), nSource, nFlags };
        // A text may run over the ring's end. With 10 bytes left before the end, a row of 25 puts
        // 10 there and 15 at the start; when it fits, the second copy has length 0.
        DWORD cbFirst = MONITOR_MAX_TEXT_BYTES - m_nHead;
        if (cbFirst > cbRow)
            cbFirst = cbRow;
        memcpy(m_text.get() + m_nHead, p, cbFirst);
        memcpy(m_text.get(), p + cbFirst, cbRow - cbFirst);
        m_nHead = (m_nHead + cbRow) % MONITOR_MAX_TEXT_BYTES;
        m_cbUsed += cbRow;
        ++m_nEnd;
        p += cbRow;
        cb -= cbRow;
    } while (cb != 0);
    ::ReleaseSRWLockExclusive(&m_lock);
}

void CMonitorRows::Clear()
{
    ::AcquireSRWLockExclusive(&m_lock);
    // The numbers go on from m_nEnd instead of starting at 0, so a number noted before the clear
    // cannot name a row added after it.
    m_nFirst = m_nEnd;
    m_nDropped = 0;
    m_nHead = 0;
    m_cbUsed = 0;
    ::ReleaseSRWLockExclusive(&m_lock);
}

// The caller holds the lock and has checked that n is still kept. In the batch the text is in one
// piece, found through m_offsets; the copied row's nOffset still refers to the ring.
void CMonitorRows::CopyOne(ULONGLONG n, CRowBatch& out) const
{
    const MONITOR_ROW& row = Row(n);
    size_t at = out.m_bytes.size();
    out.m_rows.push_back(row);
    out.m_numbers.push_back(n);
    out.m_offsets.push_back(at);
    out.m_bytes.resize(at + row.cb);
    DWORD cbFirst = MONITOR_MAX_TEXT_BYTES - row.nOffset;
    if (cbFirst > row.cb)
        cbFirst = row.cb;
    memcpy(&out.m_bytes[at], m_text.get() + row.nOffset, cbFirst);
    memcpy(&out.m_bytes[at] + cbFirst, m_text.get(), row.cb - cbFirst);
}

bool CMonitorRows::CopyRange(ULONGLONG nFrom, ULONGLONG nTo, size_t nMaxRows, size_t cbMax, CRowBatch& out) const
{
    out.Clear();
    ::AcquireSRWLockShared(&m_lock);
    // The range is nFrom up to but not including nTo, cut to the rows still kept. Callers learn
    // from the batch's m_numbers where it really starts.
    ULONGLONG n = nFrom < m_nFirst ? m_nFirst : nFrom;
    ULONGLONG nEnd = nTo < m_nEnd ? nTo : m_nEnd;
    // cbMax is tested before a row is copied, so the last one may go beyond it: with cbMax 100 and
    // rows of 60 bytes, two rows and 120 bytes are returned.
    for (; n < nEnd && out.m_rows.size() < nMaxRows && out.m_bytes.size() < cbMax; ++n)
        CopyOne(n, out);
    ::ReleaseSRWLockShared(&m_lock);
    return !out.m_rows.empty();
}

void CMonitorRows::CopyList(const ULONGLONG* pNumbers, size_t nCount, CRowBatch& out) const
{
    out.Clear();
    ::AcquireSRWLockShared(&m_lock);
    // Numbers of rows that were dropped meanwhile are passed over, so the batch can be shorter
    // than the list; it keeps the list's order.
    for (size_t i = 0; i < nCount; ++i)
        if (pNumbers[i] >= m_nFirst && pNumbers[i] < m_nEnd)
            CopyOne(pNumbers[i], out);
    ::ReleaseSRWLockShared(&m_lock);
}

// Takes no lock and does not check n, unlike CopyRange: n must be a kept row, and no Add or Clear
// may run meanwhile.
std::string CMonitorRows::Bytes(ULONGLONG n) const
{
    const MONITOR_ROW& row = Row(n);
    std::string s(row.cb, '\0');
    DWORD cbFirst = MONITOR_MAX_TEXT_BYTES - row.nOffset;
    if (cbFirst > row.cb)
        cbFirst = row.cb;
    memcpy(&s[0], m_text.get() + row.nOffset, cbFirst);
    memcpy(&s[0] + cbFirst, m_text.get(), row.cb - cbFirst);
    return s;
}

std::wstring CMonitorRows::Text(ULONGLONG n) const
{
    std::string bytes = Bytes(n);
    return MonitorRowText(Row(n), bytes.data(), bytes.size());
}

// Wide bytes are copied with memcpy, as p need not be aligned for wchar_t, and an odd last byte is
// dropped. For 8-bit text one wchar_t a byte is room enough; a failed conversion gives an empty
// string.
std::wstring MonitorRowText(const MONITOR_ROW& row, const char* p, size_t cb)
{
    if (row.nFlags & MRF_WIDE)
    {
        std::wstring w(cb / 2, L'\0');
        if (!w.empty())
            memcpy(&w[0], p, w.size() * 2);
        return w;
    }
    std::wstring w(cb, L'\0');
    int nw = cb == 0 ? 0 : ::MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(cb), &w[0], static_cast<int>(w.size()));
    w.resize(nw > 0 ? nw : 0);
    return w;
}

// Records are cut into lines here, since each comes whole, while device bytes go through a
// splitter that remembers an unfinished line between calls. Entries of an unknown kind are
// ignored.
void CMonitorFeed::Entry(ULONGLONG nTime, DWORD dwKind, DWORD dwType, DWORD dwProcessId, const BYTE* p, size_t cb)
{
    switch (dwKind)
    {
    case DSK_RECORD:
    case DSK_SELF:
    {
        const BYTE nSource = dwKind == DSK_RECORD ? MS_CLIENT : MS_DOLK;
        const bool bWide = dwKind == DSK_RECORD && dwType == 2;
        const size_t unit = bWide ? 2 : 1;
        cb -= cb % unit;
        // One row per line, a line's end being a run of CR and LF as for the device.
        auto isEnd = [&](size_t i) { return (p[i] == '\n' || p[i] == '\r') && (!bWide || p[i + 1] == 0); };
        size_t start = 0;
        for (size_t i = 0; i < cb; i += unit)
        {
            // A row ends where a character that is no line end follows one that is, so
            // "A\r\n\r\nB" becomes "A\r\n\r\n" and "B". Testing i > start first keeps i - unit
            // from wrapping below zero at the first character.
            if (i > start && !isEnd(i) && isEnd(i - unit))
            {
                Row(nTime, nSource, dwType, dwProcessId, bWide ? MRF_WIDE : 0, p + start, i - start);
                start = i;
            }
        }
        if (start < cb)
            Row(nTime, nSource, dwType, dwProcessId, bWide ? MRF_WIDE : 0, p + start, cb - start);
        break;
    }
    case DSK_DEVICE_RX:
    case DSK_DEVICE_TX:
    {
        // Ports above the maximum share one number past it, which limits the count of splitters
        // and which MonitorSourceText shows as "Port ?".
        const int nPort = dwType <= DOLK_STREAM_MAX_PORT ? static_cast<int>(dwType) : DOLK_STREAM_MAX_PORT + 1;
        // Each port has two splitters, the even one for received and the odd one for sent bytes:
        // port 3 uses 6 and 7. Feed gets the port back by dividing by 2 and the direction from the
        // lowest bit.
        const int nSplitter = nPort * 2 + (dwKind == DSK_DEVICE_RX ? 0 : 1);
        Feed(nSplitter, nTime, p, cb, false, 0, false);
    }
        break;
    case DSK_SERIAL_STATE:
        // A state without a reason still gives a row, because Add accepts an empty text.
        Row(nTime, MS_SERIAL, dwType, 0, MRF_WIDE, p, cb & ~static_cast<size_t>(1));
        break;
    default:
        break;
    }
}

void CMonitorFeed::Row(ULONGLONG nTime, BYTE nSource, DWORD dwType, DWORD dwProcessId, BYTE nFlags, const void* p,
                       size_t cb)
{
    // Nothing held means that no line is open, so the row can go straight in. Otherwise it has to
    // wait, with its own copy of the bytes, or it would overtake the open line.
    if (m_held.empty())
    {
        m_rows.Add(nTime, nSource, dwType, dwProcessId, nFlags, p, cb);
        return;
    }
    Push(HELD{ -1, nTime, nSource, nFlags, dwType, dwProcessId, std::string(static_cast<const char*>(p), cb) });
    Bound();
}

void CMonitorFeed::Bound()
{
    // A line that stays open would hold back all rows after it without limit, so past either bound
    // the open lines are forced to end. Flush calls Feed, which calls this again; the recursion
    // ends because a forced flush closes lines. Bytes still inside a splitter are not counted in
    // m_cbHeld.
    if (!m_held.empty() && (m_held.size() > MAX_HELD_ROWS || m_cbHeld > MAX_HELD_BYTES))
        Flush(0, true);
}

// Gives bytes to a splitter, or flushes it when bFlush is set, and puts the finished lines in
// their places. Say a device sends "AB" without a line end and a client record "x" follows: "AB"
// has place 0, "x" waits in place 1, and once the device's line ends both are released in that
// order.
void CMonitorFeed::Feed(int nSplitter, ULONGLONG nTime, const BYTE* p, size_t cb, bool bFlush, ULONGLONG nNow,
                        bool bForce)
{
    SPLIT& split = m_splitters[nSplitter];
    CLineSplitter& splitter = split.splitter;
    const BYTE nSource = (nSplitter & 1) == 0 ? MS_DEVICE : MS_SENT;
    const DWORD dwPort = static_cast<DWORD>(nSplitter / 2);
    bool bWasOpen = splitter.HasPending();
    size_t nEmitted = 0;
    auto emit = [&](ULONGLONG t, const std::string& s) {
        // Only the first line emitted can be the one that was open before the call; later ones
        // began in this call and go to the back.
        if (nEmitted++ == 0 && bWasOpen)
        {
            // The line that was open ends: it takes the place its first byte had.
            HELD& held = m_held[static_cast<size_t>(split.nOpenSlot - m_nHeldBase)];
            held.nOpen = -1;
            held.nTime = t;
            held.bytes = s;
            // The place was pushed with no bytes, so the line's length is counted only now.
            m_cbHeld += s.size();
            return;
        }
        if (m_held.empty())
            m_rows.Add(t, nSource, dwPort, 0, 0, s.data(), s.size());
        else
            Push(HELD{ -1, t, nSource, 0, dwPort, 0, s });
    };
    if (bFlush)
        splitter.Flush(nNow, bForce, emit);
    else
        splitter.Feed(nTime, p, cb, emit);
    // A line that was open and got no end keeps the place it has; a new place is needed only when
    // none was open or the open one was emitted and another began.
    if (splitter.HasPending() && (!bWasOpen || nEmitted != 0))
    {
        // A new line is open: the rows after it wait behind its place.
        split.nOpenSlot = m_nHeldBase + m_held.size();
        // A value of nOpen from 0 up marks the place as open; -1 marks a finished row.
        Push(HELD{ nSplitter, 0, nSource, 0, dwPort, 0, std::string() });
    }
    // Finished rows leave first, so that Bound measures only what really has to wait.
    Release();
    Bound();
}

void CMonitorFeed::Push(HELD&& held)
{
    m_cbHeld += held.bytes.size();
    m_held.push_back(std::move(held));
}

// Moves finished rows from the front into m_rows and stops at the first open line. The base grows
// with each one removed, which keeps the noted places right.
void CMonitorFeed::Release()
{
    while (!m_held.empty() && m_held.front().nOpen < 0)
    {
        HELD& h = m_held.front();
        m_rows.Add(h.nTime, h.nSource, h.dwType, h.dwProcessId, h.nFlags, h.bytes.data(), h.bytes.size());
        m_cbHeld -= h.bytes.size();
        m_held.pop_front();
        ++m_nHeldBase;
    }
}

void CMonitorFeed::Flush(ULONGLONG nNow, bool bForce)
{
    // Feed looks its splitter up again by a key that already exists, so the map gets no new entry
    // while this loop walks it.
    for (auto& split : m_splitters)
        if (split.second.splitter.HasPending())
            Feed(split.first, 0, nullptr, 0, true, nNow, bForce);
}

void CMonitorFeed::Reset()
{
    for (auto& split : m_splitters)
        split.second.splitter.Reset();
    // Held rows are thrown away, not added. The base moves past them as if they had been released,
    // so their place numbers are not used again.
    m_nHeldBase += m_held.size();
    m_held.clear();
    m_cbHeld = 0;
}

namespace {

// towlower in the C runtime's "C" locale lowers ASCII only; the system's table lowers every
// letter ("\u00DC" to "\u00FC"), whatever the thread's locale.
void Lower(std::wstring& s)
{
    bool bAscii = true;
    for (wchar_t& c : s)
    {
        if (c < 0x80)
            c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
        else
            bAscii = false;
    }
    // This works in place and keeps the length, so a position found in the lowered text, as in
    // FindAll, also holds for the original.
    if (!bAscii)
        ::CharLowerBuffW(&s[0], static_cast<DWORD>(s.size()));
}

} // namespace

namespace {

// The ANSI code page's bytes, each as the lower case of its character where that is a byte
// of the page too: for comparing 8-bit rows without converting them. Empty (no entry) when
// the page is not one byte a character.
struct CAnsiFold
{
    bool bSingleByte = false;
    BYTE fold[256];

    static const CAnsiFold& Get()
    {
        // The table is built at the first call and shared from then on.
        static const CAnsiFold s_fold;
        return s_fold;
    }

    CAnsiFold()
    {
        CPINFO info = {};
        bSingleByte = ::GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1;
        for (int b = 0; b < 256; ++b)
        {
            // A byte stands for itself unless a lower case is found below. On code page 1252, 0xDC
            // is U+00DC, whose lower case U+00FC is byte 0xFC; a letter whose lower case is not on
            // the page keeps its own byte.
            fold[b] = static_cast<BYTE>(b);
            char c = static_cast<char>(b);
            wchar_t w = 0;
            if (!bSingleByte || ::MultiByteToWideChar(CP_ACP, 0, &c, 1, &w, 1) != 1)
                continue;
            std::wstring lw(1, w);
            Lower(lw);
            char back = 0;
            BOOL bDefault = FALSE;
            if (::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, lw.data(), 1, &back, 1, nullptr, &bDefault) == 1
                && !bDefault)
                fold[b] = static_cast<BYTE>(back);
        }
    }
};

} // namespace

// The pattern as bytes of the ANSI code page when each of its characters is one such byte that
// reads back as the same character, and none is a control character or the middle dot (which
// the screen shows for control bytes).
bool CTextMatcher::AnsiPattern(const std::wstring& pattern, std::string& bytes)
{
    // A pattern that fails on a single character is refused whole and bytes is left empty, so
    // MatchesRow falls back to searching the converted text.
    bytes.clear();
    if (!CAnsiFold::Get().bSingleByte)
        return false;
    for (wchar_t c : pattern)
    {
        char b = 0;
        BOOL bDefault = FALSE;
        wchar_t back = 0;
        if (c < 0x20 || c == 0x7F || c == 0x00B7 || IS_HIGH_SURROGATE(c) || IS_LOW_SURROGATE(c)
            || ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &c, 1, &b, 1, nullptr, &bDefault) != 1 || bDefault
            || ::MultiByteToWideChar(CP_ACP, 0, &b, 1, &back, 1) != 1 || back != c)
        {
            bytes.clear();
            return false;
        }
        bytes.push_back(b);
    }
    return !bytes.empty();
}

namespace {

// The product of the pattern's counted repetitions ({n}, {n,}, {n,m}), each taken at its
// largest bound, whether nested or not: an upper bound on how much they multiply the automaton.
bool RepeatsTooLarge(const std::wstring& pattern)
{
    double product = 1;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        if (pattern[i] == L'\\')
        {
            ++i;
            continue;
        }
        if (pattern[i] != L'{')
            continue;
        unsigned long nMax = 0;
        size_t k = i + 1;
        bool bDigits = false;
        for (; k < pattern.size() && (iswdigit(pattern[k]) || pattern[k] == L','); ++k)
        {
            if (pattern[k] == L',')
                continue;
            bDigits = true;
            unsigned long d = static_cast<unsigned long>(pattern[k] - L'0');
            // Once past the maximum the number stops growing, so a long string of digits cannot
            // overflow it.
            nMax = nMax > MONITOR_REGEX_MAX_REPEAT ? nMax : nMax * 10 + d;
        }
        if (bDigits && k < pattern.size() && pattern[k] == L'}')
            product *= nMax > 1 ? static_cast<double>(nMax) : 1.0;
        if (product > MONITOR_REGEX_MAX_REPEAT)
            return true;
    }
    return false;
}

} // namespace

// Collects runs of plain characters outside groups and classes and returns the longest, which
// MatchesRow looks for before it runs the regex. In "abc+de*f" the runs are "abc", "d" (the e may
// be missing) and "f", so "abc" is returned.
std::string MonitorRegexRequiredText(const std::wstring& pattern)
{
    // An alternative anywhere may leave out any part: nothing is required then.
    if (pattern.find(L'|') != std::wstring::npos)
        return std::string();
    std::string best, run;
    int nDepth = 0;
    bool bClass = false;
    auto end = [&](bool bDropLast) {
        // After a group or a class the run is already empty, so a quantifier there takes no
        // character away from it.
        if (bDropLast && !run.empty())
            run.pop_back();
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const wchar_t c = pattern[i];
        if (bClass)
        {
            if (c == L'\\')
                ++i;
            else if (c == L']')
                bClass = false;
            continue;
        }
        switch (c)
        {
        case L'\\':
            end(false);
            ++i;
            break;
        case L'[':
            end(false);
            bClass = true;
            break;
        case L'(':
            end(false);
            ++nDepth;
            break;
        case L')':
            end(false);
            --nDepth;
            break;
        case L'{':
            end(true);   // the character before may be repeated no times
            i = pattern.find(L'}', i);
            if (i == std::wstring::npos)
                return std::string();
            break;
        case L'*': case L'?':
            end(true);   // the character before may be left out
            break;
        case L'+':
            end(false);  // once at least: it stays
            break;
        case L'^': case L'$': case L'.': case L']': case L'}':
            end(false);
            break;
        default:
            // Text inside a group is left out because a quantifier after the closing bracket could
            // make the whole group optional, or the group could be a negative lookahead.
            if (nDepth == 0 && c >= 0x20 && c < 0x7F)
                run.push_back(static_cast<char>(c));
            else
                end(false);
            break;
        }
    }
    end(false);
    // A single character is not returned; the regex then runs without this test.
    return best.size() >= 2 ? best : std::string();
}

// Everything is cleared first, so after a failure, as after an empty pattern, the matcher matches
// nothing. An empty pattern is still a success.
bool CTextMatcher::Set(const std::wstring& pattern, bool bRegex, bool bMatchCase, std::wstring& strError)
{
    strError.clear();
    m_strPattern.clear();
    m_strOriginal.clear();
    m_strBytes.clear();
    m_strRequired.clear();
    m_bAnsiBytes = false;
    m_pRegex.reset();
    m_bRegex = bRegex;
    m_bMatchCase = bMatchCase;
    if (pattern.empty())
        return true;
    if (bRegex)
    {
        if (pattern.size() > MONITOR_REGEX_MAX_PATTERN)
        {
            strError = L"The regular expression is longer than " + std::to_wstring(MONITOR_REGEX_MAX_PATTERN)
                       + L" characters";
            return false;
        }
        if (RepeatsTooLarge(pattern))
        {
            strError = L"The regular expression's counted repetitions are too large (more than "
                       + std::to_wstring(MONITOR_REGEX_MAX_REPEAT) + L" together)";
            return false;
        }
        try
        {
            // The polynomial executor: a pattern such as (a+)+$ costs the square of a row's
            // length at worst, where the backtracking one takes exponential time.
            auto flags = std::regex_constants::ECMAScript | std::regex_constants::__polynomial;
            if (!bMatchCase)
                flags |= std::regex_constants::icase;
            m_pRegex = std::make_shared<std::wregex>(pattern, flags);
        }
        catch (const std::regex_error& e)
        {
            std::string what = e.what();
            strError = L"Bad regular expression: " + std::wstring(what.begin(), what.end());
            return false;
        }
    }
    // Stored only after the regex has compiled: Matches and FindAll use m_pRegex without a test as
    // soon as m_strPattern is not empty.
    m_strPattern = pattern;
    m_strOriginal = pattern;
    if (bRegex)
    {
        m_strRequired = MonitorRegexRequiredText(pattern);
        // FindBytes lowers the row's letters but not the pattern's, so the pattern has to be in
        // lower case already.
        if (!bMatchCase)
            for (char& c : m_strRequired)
                c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    // A regex must keep its letters as typed, since lowering would turn "\D" into "\d"; the icase
    // flag does the work there.
    if (!bMatchCase && !bRegex)
        Lower(m_strPattern);
    // Chooses how MatchesRow searches: printable ASCII goes to FindBytes, other characters of the
    // ANSI page to FindAnsiBytes. If neither is possible m_strBytes stays empty and the row is
    // converted to text.
    if (!bRegex)
    {
        bool bAscii = true;
        for (wchar_t c : m_strPattern)
            bAscii = bAscii && c >= 0x20 && c < 0x7F;
        if (bAscii)
            m_strBytes.assign(m_strPattern.begin(), m_strPattern.end());
        else
            m_bAnsiBytes = AnsiPattern(m_strPattern, m_strBytes);
    }
    return true;
}

// nMaxChars limits only the regex, whose cost can grow with the square of the length; a plain
// search reads the whole text.
bool CTextMatcher::Matches(const std::wstring& text, size_t nMaxChars) const
{
    if (m_strPattern.empty())
        return false;
    if (m_bRegex)
    {
        if (nMaxChars > MONITOR_REGEX_MAX_CHARS)
            nMaxChars = MONITOR_REGEX_MAX_CHARS;
        if (text.size() <= nMaxChars)
            return std::regex_search(text, *m_pRegex);
        return std::regex_search(text.begin(), text.begin() + static_cast<ptrdiff_t>(nMaxChars), *m_pRegex);
    }
    if (m_bMatchCase)
        return text.find(m_strPattern) != std::wstring::npos;
    std::wstring lower = text;
    Lower(lower);
    return lower.find(m_strPattern) != std::wstring::npos;
}

namespace {

// A byte search for a pattern of printable ASCII, its letters in lower case when case does
// not matter. The first byte's candidates are found 16 bytes at a time: with case, as memchr
// does; without, a letter's two cases at once (b | 0x20 equals a lower-case letter only for
// that letter in either case).
bool FindBytes(const char* p, size_t cb, const std::string& pattern, bool bMatchCase)
{
    // The pattern must not be empty, as its first byte is read below. MatchesRow makes sure of
    // that.
    const size_t n = pattern.size();
    if (n > cb)
        return false;
    const size_t nLast = cb - n;   // the last place a match can start
    const BYTE c0 = static_cast<BYTE>(pattern[0]);
    const bool bFold = !bMatchCase && c0 >= 'a' && c0 <= 'z';
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    // The first byte has already been compared, so the check begins with the second.
    auto verify = [&](size_t at) {
        if (bMatchCase)
            return memcmp(p + at + 1, pattern.data() + 1, n - 1) == 0;
        for (size_t k = 1; k < n; ++k)
            if (fold(p[at + k]) != pattern[k])
                return false;
        return true;
    };
    const __m128i first = _mm_set1_epi8(static_cast<char>(c0));
    const __m128i lower = _mm_set1_epi8(bFold ? 0x20 : 0);
    size_t i = 0;
    // The condition keeps all 16 bytes among the possible starts, so the load stays inside the
    // row. With cb 100 and a pattern of 4, nLast is 96: blocks start at 0 to 80 and the loop after
    // this one tries 96.
    for (; i + 16 <= nLast + 1; i += 16)
    {
        __m128i block = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lower);
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, first)));
        while (mask != 0)
        {
            size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            if (verify(at))
                return true;
            // Clears the lowest set bit: a mask of binary 101 tries i and then i + 2.
            mask &= mask - 1;
        }
    }
    for (; i <= nLast; ++i)
    {
        BYTE b = static_cast<BYTE>(p[i]);
        if ((bFold ? static_cast<BYTE>(b | 0x20) : b) == c0 && verify(i))
            return true;
    }
    return false;
}

} // namespace

namespace {

// The same with the ANSI code page's case folding, byte by byte.
bool FindAnsiBytes(const char* p, size_t cb, const std::string& pattern, bool bMatchCase)
{
    const size_t n = pattern.size();
    if (n > cb)
        return false;
    if (bMatchCase)
        return std::string_view(p, cb).find(pattern) != std::string_view::npos;
    // Only the row's bytes are folded here; Set has already lowered the pattern.
    const BYTE* fold = CAnsiFold::Get().fold;
    const BYTE c0 = static_cast<BYTE>(pattern[0]);
    for (size_t i = 0; i + n <= cb; ++i)
    {
        if (fold[static_cast<BYTE>(p[i])] != c0)
            continue;
        size_t k = 1;
        while (k < n && fold[static_cast<BYTE>(p[i + k])] == static_cast<BYTE>(pattern[k]))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

} // namespace

bool CTextMatcher::MatchesRow(const MONITOR_ROW& row, const char* p, size_t cb) const
{
    // The order of the tests matters. A row with an escape goes to the text search first, since a
    // colour change inside "error" would split the word in the bytes. The ANSI search comes before
    // FindBytes because both use m_strBytes, and FindBytes folds ASCII letters only. A regex
    // leaves m_strBytes empty and, like a wide row, ends at the last line.
    if (m_strPattern.empty())
        return false;
    // Escape sequences are taken out of the text a match reads, which the bytes still hold.
    if ((row.nFlags & MRF_WIDE) == 0 && std::memchr(p, 0x1B, cb) != nullptr)
        return Matches(MonitorDisplayText(MonitorRowText(row, p, cb)));
    if (m_bAnsiBytes && (row.nFlags & MRF_WIDE) == 0)
        return FindAnsiBytes(p, cb, m_strBytes, m_bMatchCase);
    // A row without the text every match must hold needs no regular expression.
    if (!m_strRequired.empty() && (row.nFlags & MRF_WIDE) == 0 && !FindBytes(p, cb, m_strRequired, m_bMatchCase))
        return false;
    // Control bytes read as a middle dot and the line end is dropped: neither can take part
    // in a match of printable ASCII, so the bytes can be searched as they are.
    if (!m_strBytes.empty() && (row.nFlags & MRF_WIDE) == 0)
        return FindBytes(p, cb, m_strBytes, m_bMatchCase);
    return Matches(MonitorDisplayText(MonitorRowText(row, p, cb)));
}

// Returns position and length of matches that do not overlap, in rising order.
std::vector<std::pair<size_t, size_t>> CTextMatcher::FindAll(const std::wstring& text, size_t nMaxChars) const
{
    std::vector<std::pair<size_t, size_t>> found;
    if (m_strPattern.empty())
        return found;
    if (m_bRegex)
    {
        if (nMaxChars > MONITOR_REGEX_MAX_CHARS)
            nMaxChars = MONITOR_REGEX_MAX_CHARS;
        auto last = text.size() <= nMaxChars ? text.end() : text.begin() + static_cast<ptrdiff_t>(nMaxChars);
        for (std::wsregex_iterator it(text.begin(), last, *m_pRegex), end; it != end; ++it)
        {
            // An empty match marks nothing; the iterator itself moves past it.
            if (it->length(0) > 0)
                found.emplace_back(static_cast<size_t>(it->position(0)), static_cast<size_t>(it->length(0)));
        }
        return found;
    }
    std::wstring lower;
    const std::wstring* pText = &text;
    if (!m_bMatchCase)
    {
        lower = text;
        Lower(lower);
        pText = &lower;
    }
    // The search goes on after the match, so "aa" in "aaaa" is found at 0 and 2, not at 1.
    for (size_t at = pText->find(m_strPattern); at != std::wstring::npos;
         at = pText->find(m_strPattern, at + m_strPattern.size()))
        found.emplace_back(at, m_strPattern.size());
    return found;
}

bool MonitorSourceIs(int nSourceFilter, const MONITOR_ROW& row)
{
    // Indexed by the filter's value, so the entries must follow the order of the MSF_ values. Rows
    // from MS_MONITOR have no entry and show only when the filter lets all sources through.
    static const BYTE SOURCE_OF[] = { 0, MS_DEVICE, MS_SENT, MS_CLIENT, MS_SERIAL, MS_DOLK };
    if (nSourceFilter <= MSF_ALL || nSourceFilter > MSF_DOLK)
        return true;
    return row.nSource == SOURCE_OF[nSourceFilter];
}

bool CRowFilter::ShowsSourceAndType(const MONITOR_ROW& row) const
{
    if (!MonitorSourceIs(nSource, row))
        return false;
    // Only client and DOLK rows carry a record type. In the others dwType is a port or a serial
    // state, so choosing a type hides them even if the number is equal.
    return bAnyType || ((row.nSource == MS_CLIENT || row.nSource == MS_DOLK) && row.dwType == dwType);
}

// An exclude match wins over an include match, and an empty matcher decides nothing. The answer
// agrees with ShowsRow when text is what MonitorDisplayText gives.
bool CRowFilter::Shows(const MONITOR_ROW& row, const std::wstring& text) const
{
    if (!ShowsSourceAndType(row))
        return false;
    if (!include.IsEmpty() && !include.Matches(text))
        return false;
    return exclude.IsEmpty() || !exclude.Matches(text);
}

bool CRowFilter::ShowsRow(const MONITOR_ROW& row, const char* p, size_t cb) const
{
    if (!ShowsSourceAndType(row))
        return false;
    if (!include.IsEmpty() && !include.MatchesRow(row, p, cb))
        return false;
    return exclude.IsEmpty() || !exclude.MatchesRow(row, p, cb);
}

bool CColourRule::Applies(const MONITOR_ROW& row, const std::wstring& text, size_t nMaxChars) const
{
    if (!MonitorSourceIs(nSource, row))
        return false;
    // A rule without a pattern colours by source alone.
    return matcher.IsEmpty() || matcher.Matches(text, nMaxChars);
}

namespace {

// Only the line end is cut; other control characters are replaced one for one, which keeps
// positions in the text valid for the colour runs.
std::wstring DisplayOf(std::wstring s)
{
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == L'\n' || s[n - 1] == L'\r'))
        --n;
    s.resize(n);
    for (wchar_t& c : s)
        if (c < 0x20 && c != L'\t')
            c = 0x00B7;
    return s;
}

} // namespace

// With bRawEscapes the sequences stay: the escape character itself then shows as a middle dot,
// followed by the rest, such as "[31m".
std::wstring MonitorDisplayText(const std::wstring& text, bool bRawEscapes)
{
    if (!bRawEscapes && TermHasEscapes(text))
        return DisplayOf(TermSplitSgr(text));
    return DisplayOf(text);
}

std::wstring MonitorDisplayRuns(const std::wstring& text, std::vector<TERM_SGR_RUN>& runs)
{
    runs.clear();
    if (!TermHasEscapes(text))
        return DisplayOf(text);
    std::wstring s = DisplayOf(TermSplitSgr(text, &runs));
    // The line end was cut: so are the runs over it.
    while (!runs.empty() && runs.back().nStart >= s.size())
        runs.pop_back();
    // For "ab\r\n" under one run of length 4, the text is cut to 2 and so is the run.
    if (!runs.empty() && runs.back().nStart + runs.back().nLength > s.size())
        runs.back().nLength = s.size() - runs.back().nStart;
    return s;
}

// The bytes "A" and line feed give "41 0A  A.": hex pairs, two spaces, then the printable
// characters with dots for the rest.
std::wstring MonitorHexText(const std::string& bytes)
{
    static const wchar_t DIGITS[] = L"0123456789ABCDEF";
    std::wstring s;
    if (bytes.empty())
        return s;
    s.reserve(bytes.size() * 4 + 2);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (i != 0)
            s.push_back(L' ');
        BYTE b = static_cast<BYTE>(bytes[i]);
        s.push_back(DIGITS[b >> 4]);
        s.push_back(DIGITS[b & 15]);
    }
    s += L"  ";
    for (char c : bytes)
        s.push_back(c >= 0x20 && c < 0x7F ? static_cast<wchar_t>(c) : L'.');
    return s;
}

std::wstring MonitorTimeText(ULONGLONG nTime, bool bDate)
{
    FILETIME ft = { static_cast<DWORD>(nTime), static_cast<DWORD>(nTime >> 32) };
    FILETIME local;
    SYSTEMTIME st = {};
    if (!::FileTimeToLocalFileTime(&ft, &local) || !::FileTimeToSystemTime(&local, &st))
        return L"";
    wchar_t buf[40];
    if (bDate)
        swprintf(buf, 40, L"%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                 st.wSecond, st.wMilliseconds);
    else
        swprintf(buf, 40, L"%02u:%02u:%02u.%03u", st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return buf;
}

std::wstring MonitorDeltaText(ULONGLONG nTime, ULONGLONG nPrevious, bool bHasPrevious)
{
    if (!bHasPrevious)
        return L"";
    // 10,000 steps of 100 ns make a millisecond: a difference of 12,345,678 is 1234 ms and reads
    // "+1.234". A row older than the one before it shows "+0.000" instead of wrapping.
    ULONGLONG ms = nTime >= nPrevious ? (nTime - nPrevious) / 10000 : 0;
    wchar_t buf[40];
    swprintf(buf, 40, L"+%llu.%03llu", ms / 1000, ms % 1000);
    return buf;
}

std::wstring MonitorSourceText(const MONITOR_ROW& row)
{
    switch (row.nSource)
    {
    // A second device's rows name its port.
    case MS_DEVICE:
        if (row.dwType == 0)
            return L"Device";
        // For device rows dwType is the port that CMonitorFeed stored, with 0 for the first
        // device.
        return row.dwType <= DOLK_STREAM_MAX_PORT ? L"COM" + std::to_wstring(row.dwType) : L"Port ?";
    case MS_SENT:
        if (row.dwType == 0)
            return L"Sent";
        return (row.dwType <= DOLK_STREAM_MAX_PORT ? L"COM" + std::to_wstring(row.dwType) : L"Port ?") + L" sent";
    case MS_CLIENT:
        if (row.dwProcessId == 0)
            return L"Client";
        return L"Client " + std::to_wstring(row.dwProcessId);
    case MS_SERIAL: return L"Serial";
    case MS_DOLK: return L"DOLK";
    case MS_MONITOR: return L"Monitor";
    default: return L"?";
    }
}

std::wstring MonitorTypeText(const MONITOR_ROW& row)
{
    if (row.nSource == MS_CLIENT || row.nSource == MS_DOLK)
        return std::to_wstring(row.dwType);
    if (row.nSource == MS_SERIAL)
    {
        static const wchar_t* const STATES[] = { L"stopped", L"no port", L"waiting", L"connected",
                                                 L"disconnected", L"error", L"starting" };
        // The bound must match the table's length; a state beyond it shows as its number.
        return row.dwType < 7 ? STATES[row.dwType] : std::to_wstring(row.dwType);
    }
    return L"";
}

std::wstring MonitorTextLine(const MONITOR_ROW& row, const std::wstring& strText, const std::wstring& strDelta)
{
    // The text comes last, so tabs that it still holds do not shift the other fields.
    return MonitorTimeText(row.nTime, true) + L"\t" + strDelta + L"\t" + MonitorSourceText(row) + L"\t"
           + MonitorTypeText(row) + L"\t" + strText + L"\r\n";
}

namespace {

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b becomes "a""b".
std::wstring CsvField(const std::wstring& s)
{
    if (s.find_first_of(L",\"\r\n") == std::wstring::npos)
        return s;
    std::wstring q = L"\"";
    for (wchar_t c : s)
    {
        if (c == L'"')
            q.push_back(L'"');
        q.push_back(c);
    }
    q.push_back(L'"');
    return q;
}

} // namespace

std::wstring MonitorCsvLine(const MONITOR_ROW& row, const std::wstring& strText, const std::wstring& strDelta)
{
    return CsvField(MonitorTimeText(row.nTime, true)) + L"," + CsvField(strDelta) + L"," + CsvField(MonitorSourceText(row))
           + L"," + CsvField(MonitorTypeText(row)) + L"," + CsvField(strText) + L"\r\n";
}

std::string MonitorUtf8(const std::wstring& s)
{
    if (s.empty())
        return std::string();
    // The first call only measures; if it fails, n is 0 and the result is empty.
    int n = ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], n, nullptr, nullptr);
    return out;
}
