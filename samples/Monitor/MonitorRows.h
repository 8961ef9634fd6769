// The Monitor's logic without a window:
//   MONITOR_ROW       one row as held: 24 bytes plus its text bytes in the text ring
//   CMonitorRows      the bounded store of rows (MONITOR_MAX_ROWS rows, MONITOR_MAX_TEXT_BYTES bytes)
//   CLineSplitter     cuts device bytes into rows at line ends and after a pause
//   CMonitorFeed      the stream's entries in, rows out in the order their first bytes arrived
//   CTextMatcher      a substring or regular expression (bounded), with or without case
//   CRowFilter        which rows are shown: source, type, include, exclude
//   CColourRule       a colour for rows by text and/or source
//   Monitor*Text      how a row reads on screen, in a saved text file and in CSV
// The view owns one store and one feed; the stream's entries come in through CMonitorFeed.
#pragma once

#include <windows.h>

#include "RecordJson.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

enum MONITOR_SOURCE : BYTE
{
    MS_DEVICE = 1,     // bytes the device sent
    MS_SENT,           // bytes written to the device
    MS_CLIENT,         // a pipe record from another process
    MS_SERIAL,         // the serial service's state
    MS_DOLK,           // a record DOLK printed itself (the time stamp)
    MS_MONITOR,        // the Monitor's own note (entries the stream dropped)
};

const BYTE MRF_WIDE = 0x1;   // the text bytes are UTF-16

#pragma pack(push, 4)
struct MONITOR_ROW
{
    ULONGLONG nTime;         // FILETIME, UTC
    DWORD nOffset;           // into the text ring
    DWORD dwProcessId;
    DWORD dwType;
    WORD cb;
    BYTE nSource;
    BYTE nFlags;
};
#pragma pack(pop)
static_assert(sizeof(MONITOR_ROW) == 24, "a row costs 24 bytes besides its text");

const DWORD MONITOR_MAX_ROWS = 1u << 20;                   // 1,048,576
const DWORD MONITOR_MAX_TEXT_BYTES = 64u * 1024 * 1024;
// A device line up to this many bytes is one row (a row's count is a WORD; even, so UTF-16
// text is never cut inside a character); a longer run without a line end goes on in the next.
const DWORD MONITOR_MAX_ROW_BYTES = 65534;
const DWORD MONITOR_LINE_PAUSE_MS = 100;                   // device bytes without a line end for this long end a row
// A regular expression looks at no more of a row than this: libstdc++'s polynomial executor
// still costs the square of the length for a search that fails.
const size_t MONITOR_REGEX_MAX_CHARS = 4096;
// Patterns longer than this, or whose counted repetitions multiply past the second bound,
// are refused: the compiled automaton grows with them.
const size_t MONITOR_REGEX_MAX_PATTERN = 1000;
const unsigned long MONITOR_REGEX_MAX_REPEAT = 100000;

class CRowBatch;
struct TERM_SGR_RUN;   // TermSgr.h

class CMonitorRows
{
public:
    CMonitorRows();

    // Adds one row (cb bytes at most MONITOR_MAX_ROW_BYTES; more are cut into rows). The
    // oldest rows go when either bound is reached. Only one thread adds and clears; the
    // others read through Copy*.
    void Add(ULONGLONG nTime, BYTE nSource, DWORD dwType, DWORD dwProcessId, BYTE nFlags, const void* p, size_t cb);
    void Clear();

    // Rows are numbered from 0 upwards for as long as the store lives; First() is the oldest held.
    ULONGLONG First() const { return m_nFirst; }
    ULONGLONG End() const { return m_nEnd; }
    size_t Count() const { return static_cast<size_t>(m_nEnd - m_nFirst); }
    ULONGLONG Dropped() const { return m_nDropped; }   // rows that went to make room

    const MONITOR_ROW& Row(ULONGLONG n) const { return m_rows[n % MONITOR_MAX_ROWS]; }
    std::string Bytes(ULONGLONG n) const;
    // The row's text in UTF-16, as received (line end included).
    std::wstring Text(ULONGLONG n) const;

    // For another thread: copies the rows numbered from nFrom (or from First() when those went)
    // up to nTo, at most nMaxRows of them and about cbMax bytes, into out; false when none is
    // left. Holds the store only while it copies.
    bool CopyRange(ULONGLONG nFrom, ULONGLONG nTo, size_t nMaxRows, size_t cbMax, CRowBatch& out) const;
    // The same for listed row numbers (ascending or not); rows that went are left out.
    void CopyList(const ULONGLONG* pNumbers, size_t nCount, CRowBatch& out) const;
    // For another thread, where copying would cost more than looking: calls
    // f(number, row, bytes, count) for the rows from nFrom (or First()) up to nTo, at most
    // nMaxRows, with the store held; f must be quick. Returns the number after the last row
    // visited (nFrom or First() when there was none).
    template <typename F>
    ULONGLONG Visit(ULONGLONG nFrom, ULONGLONG nTo, size_t nMaxRows, F f) const
    {
        ::AcquireSRWLockShared(&m_lock);
        ULONGLONG n = nFrom < m_nFirst ? m_nFirst : nFrom;
        ULONGLONG nEnd = nTo < m_nEnd ? nTo : m_nEnd;
        if (nEnd > n && nEnd - n > nMaxRows)
            nEnd = n + nMaxRows;
        std::string wrapped;
        for (; n < nEnd; ++n)
        {
            const MONITOR_ROW& row = Row(n);
            const char* p = reinterpret_cast<const char*>(m_text.get()) + row.nOffset;
            if (row.nOffset + row.cb > MONITOR_MAX_TEXT_BYTES)
            {
                // The one row that wraps past the end of the text ring.
                wrapped = Bytes(n);
                p = wrapped.data();
            }
            f(n, row, p, static_cast<size_t>(row.cb));
        }
        ::ReleaseSRWLockShared(&m_lock);
        return n;
    }

private:
    void CopyOne(ULONGLONG n, CRowBatch& out) const;

    mutable SRWLOCK m_lock = SRWLOCK_INIT;
    std::unique_ptr<MONITOR_ROW[]> m_rows;
    std::unique_ptr<BYTE[]> m_text;
    ULONGLONG m_nFirst = 0, m_nEnd = 0, m_nDropped = 0;
    DWORD m_nHead = 0, m_cbUsed = 0;
};

// Rows copied out of the store: their headers, numbers and bytes, one after the other.
class CRowBatch
{
public:
    void Clear() { m_rows.clear(); m_numbers.clear(); m_offsets.clear(); m_bytes.clear(); }
    size_t Count() const { return m_rows.size(); }
    const MONITOR_ROW& Row(size_t i) const { return m_rows[i]; }
    ULONGLONG Number(size_t i) const { return m_numbers[i]; }
    const char* Data(size_t i) const { return m_bytes.data() + m_offsets[i]; }
    size_t Size(size_t i) const { return m_rows[i].cb; }

private:
    friend class CMonitorRows;
    std::vector<MONITOR_ROW> m_rows;
    std::vector<ULONGLONG> m_numbers;
    std::vector<size_t> m_offsets;
    std::string m_bytes;
};

// The row's text in UTF-16 from its bytes (8-bit text in the ANSI code page, or UTF-16).
std::wstring MonitorRowText(const MONITOR_ROW& row, const char* p, size_t cb);

// Device bytes in, rows out. A line's end is a run of CR and LF bytes: the row ends at the
// first byte after such a run that is neither (so CR LF, LF CR, CR CR LF and blank lines stay
// with the line before them and no row is only a line end), after MONITOR_MAX_ROW_BYTES
// bytes, or when MONITOR_LINE_PAUSE_MS pass without a byte.
class CLineSplitter : public CLineCutter
{
public:
    CLineSplitter() : CLineCutter(LE_CR_LF_RUN, MONITOR_MAX_ROW_BYTES, MONITOR_LINE_PAUSE_MS) {}
};

// The stream's entries in, rows out into the store, in the order of their first bytes'
// arrival, each port's and direction's bytes cut into lines of their own (a device row's
// dwType is its port: 0 the main device, n COMn). A device line still open (its end not seen yet) holds back the rows that arrive
// after its first byte until it ends: completed lines never pass a pending one, so a reply
// never stands above what was sent before it. The pause, the row limit and a bound on what
// is held (MAX_HELD_ROWS, MAX_HELD_BYTES) end a held-back line.
class CMonitorFeed
{
public:
    static const size_t MAX_HELD_ROWS = 65536;
    static const size_t MAX_HELD_BYTES = 8u << 20;

    explicit CMonitorFeed(CMonitorRows& rows) : m_rows(rows) {}

    // One stream entry (DSK_* kind). A record becomes one row per line.
    void Entry(ULONGLONG nTime, DWORD dwKind, DWORD dwType, DWORD dwProcessId, const BYTE* p, size_t cb);
    // A row of its own (the Monitor's notes, or rows from elsewhere), in arrival order.
    void Row(ULONGLONG nTime, BYTE nSource, DWORD dwType, DWORD dwProcessId, BYTE nFlags, const void* p, size_t cb);
    // Ends the open lines whose pause has passed by nNow (all of them with bForce).
    void Flush(ULONGLONG nNow, bool bForce);
    void Reset();
    bool IsHolding() const { return !m_held.empty(); }

private:
    struct HELD
    {
        int nOpen;                   // the splitter whose line this is while it is open, else -1
        ULONGLONG nTime;
        BYTE nSource, nFlags;
        DWORD dwType, dwProcessId;
        std::string bytes;
    };
    void Feed(int nSplitter, ULONGLONG nTime, const BYTE* p, size_t cb, bool bFlush, ULONGLONG nNow, bool bForce);
    void Push(HELD&& held);
    void Release();
    void Bound();   // ends the open lines when too much waits behind them

    struct SPLIT
    {
        CLineSplitter splitter;
        ULONGLONG nOpenSlot = 0;     // the held slot of its open line
    };
    CMonitorRows& m_rows;
    // One splitter for each port and direction: port * 2, + 1 for sent bytes. Port 0 is the
    // main device, 1 to DOLK_STREAM_MAX_PORT COMn a view opened, one more any other value.
    std::map<int, SPLIT> m_splitters;
    std::deque<HELD> m_held;
    ULONGLONG m_nHeldBase = 0;       // the number of m_held.front()
    size_t m_cbHeld = 0;
};

class CTextMatcher
{
public:
    // Returns false with strError set when the regular expression does not compile or is
    // refused (see MONITOR_REGEX_MAX_*); the matcher is then empty. Regular expressions run
    // on libstdc++'s polynomial executor (no back-references), over at most
    // MONITOR_REGEX_MAX_CHARS characters of a text.
    bool Set(const std::wstring& pattern, bool bRegex, bool bMatchCase, std::wstring& strError);
    bool IsEmpty() const { return m_strPattern.empty(); }
    bool IsRegex() const { return m_bRegex; }
    const std::wstring& Pattern() const { return m_strOriginal; }
    // A regular expression looks at the first nMaxChars characters at most.
    bool Matches(const std::wstring& text, size_t nMaxChars = MONITOR_REGEX_MAX_CHARS) const;
    // The same on a row's bytes as MonitorDisplayText(MonitorRowText(...)) reads; a plain
    // pattern of printable ASCII looks at 8-bit bytes without converting them.
    bool MatchesRow(const MONITOR_ROW& row, const char* p, size_t cb) const;
    // Every match in text, as (start, length), in order and not overlapping.
    std::vector<std::pair<size_t, size_t>> FindAll(const std::wstring& text,
                                                    size_t nMaxChars = MONITOR_REGEX_MAX_CHARS) const;

private:
    std::wstring m_strPattern;      // lowered when case does not matter
    std::wstring m_strOriginal;
    static bool AnsiPattern(const std::wstring& pattern, std::string& bytes);

    std::string m_strBytes;         // the pattern as bytes when it is printable ASCII (lowered likewise)
    std::string m_strRequired;      // of a regular expression: text every match holds (lowered likewise)
    bool m_bAnsiBytes = false;      // ... or when it is text of the ANSI code page (m_strBytes then holds it)
    bool m_bRegex = false;
    bool m_bMatchCase = false;
    std::shared_ptr<std::wregex> m_pRegex;   // shared by copies: matching only reads it
};

// Of a regular expression: the longest run of printable ASCII that every match must contain
// (outside groups, classes and optional parts; nothing when the pattern has an alternative),
// or empty when there is none of two characters or more. Rows without it are not matched.
std::string MonitorRegexRequiredText(const std::wstring& pattern);

enum MONITOR_SOURCE_FILTER
{
    MSF_ALL = 0, MSF_DEVICE, MSF_SENT, MSF_CLIENTS, MSF_SERIAL, MSF_DOLK,
};

struct CRowFilter
{
    int nSource = MSF_ALL;
    bool bAnyType = true;
    DWORD dwType = 0;               // records' type, when not bAnyType
    CTextMatcher include;           // empty: every row
    CTextMatcher exclude;           // empty: no row

    bool IsEmpty() const { return nSource == MSF_ALL && bAnyType && include.IsEmpty() && exclude.IsEmpty(); }
    bool Shows(const MONITOR_ROW& row, const std::wstring& text) const;
    bool ShowsRow(const MONITOR_ROW& row, const char* p, size_t cb) const;
    bool ShowsSourceAndType(const MONITOR_ROW& row) const;
};

// Whether a row's source is the one an MSF_* choice names (MSF_ALL: every source).
bool MonitorSourceIs(int nSourceFilter, const MONITOR_ROW& row);

// A colour rule: rows from a source (MSF_ALL: any) whose text matches (an empty matcher:
// any text). At least one of the two is set.
struct CColourRule
{
    int nSource = MSF_ALL;
    CTextMatcher matcher;
    COLORREF clr = 0;

    bool Applies(const MONITOR_ROW& row, const std::wstring& text, size_t nMaxChars = MONITOR_REGEX_MAX_CHARS) const;
};

// The row's text for the screen: escape sequences taken out (unless bRawEscapes: then ESC
// reads as a middle dot and the rest as text), the line end dropped, other control
// characters as a middle dot; or its bytes in hex with the text beside them as xxd shows
// it, printable ASCII as itself and every other byte as a dot ("41 42 0D 0A  AB..").
// Filters, colour rules, the find, Save and Copy read the text with escapes taken out.
std::wstring MonitorDisplayText(const std::wstring& text, bool bRawEscapes = false);
// The same with escapes taken out, and the runs of one SGR pen (colours, bold) in it.
std::wstring MonitorDisplayRuns(const std::wstring& text, std::vector<TERM_SGR_RUN>& runs);
std::wstring MonitorHexText(const std::string& bytes);
// "hh:mm:ss.mmm" in local time, or "YYYY-MM-DD hh:mm:ss.mmm" with bDate.
std::wstring MonitorTimeText(ULONGLONG nTime, bool bDate);
// "+s.mmm" from the previous row; empty for the first.
std::wstring MonitorDeltaText(ULONGLONG nTime, ULONGLONG nPrevious, bool bHasPrevious);
std::wstring MonitorSourceText(const MONITOR_ROW& row);
std::wstring MonitorTypeText(const MONITOR_ROW& row);

// One saved or copied line: time (with date), delta, source, type and text, separated by
// tabs and ended by CR LF; or a CSV record with the same fields (RFC 4180 quoting).
std::wstring MonitorTextLine(const MONITOR_ROW& row, const std::wstring& strText, const std::wstring& strDelta);
std::wstring MonitorCsvLine(const MONITOR_ROW& row, const std::wstring& strText, const std::wstring& strDelta);
extern const wchar_t MONITOR_CSV_HEADER[];
std::string MonitorUtf8(const std::wstring& s);
