// The Monitor's logic without a window:
//   MONITOR_ROW       one row as held: 24 bytes plus its text bytes in the text ring
//   CMonitorRows      the bounded store of rows (MONITOR_MAX_ROWS rows, MONITOR_MAX_TEXT_BYTES bytes)
//   CLineSplitter     cuts device bytes into rows at line ends and after a pause
//   CTextMatcher      a substring or regular expression, with or without case
//   CRowFilter        which rows are shown: source, type, include, exclude
//   Monitor*Text      how a row reads on screen, in a saved text file and in CSV
// The view owns one of each; the stream's entries come in through CMonitorRows::Add*.
#pragma once

#include <windows.h>

#include <functional>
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
const DWORD MONITOR_MAX_ROW_BYTES = 2048;                  // a record fits; longer text is cut into rows
const DWORD MONITOR_LINE_PAUSE_MS = 100;                   // device bytes without a line end for this long end a row

class CMonitorRows
{
public:
    CMonitorRows();

    // Adds one row (cb bytes at most MONITOR_MAX_ROW_BYTES; more are cut into rows). The
    // oldest rows go when either bound is reached.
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

private:
    std::unique_ptr<MONITOR_ROW[]> m_rows;
    std::unique_ptr<BYTE[]> m_text;
    ULONGLONG m_nFirst = 0, m_nEnd = 0, m_nDropped = 0;
    DWORD m_nHead = 0, m_cbUsed = 0;
};

// Device bytes in, rows out. A row ends after LF, at a CR that is not followed by LF,
// after MONITOR_MAX_ROW_BYTES bytes, or when MONITOR_LINE_PAUSE_MS pass without a byte.
class CLineSplitter
{
public:
    using Emit = std::function<void(ULONGLONG nTime, const std::string& bytes)>;

    void Feed(ULONGLONG nTime, const BYTE* p, size_t cb, const Emit& emit);
    // Ends the pending row when the pause has passed by nNow (or at once with bForce).
    void Flush(ULONGLONG nNow, bool bForce, const Emit& emit);
    bool HasPending() const { return !m_strPending.empty(); }
    void Reset() { m_strPending.clear(); }

private:
    std::string m_strPending;
    ULONGLONG m_nStart = 0;     // time of the pending row's first byte
    ULONGLONG m_nLast = 0;      // time of its last byte
};

class CTextMatcher
{
public:
    // Returns false with strError set when the regular expression does not compile; the
    // matcher is then empty.
    bool Set(const std::wstring& pattern, bool bRegex, bool bMatchCase, std::wstring& strError);
    bool IsEmpty() const { return m_strPattern.empty(); }
    bool Matches(const std::wstring& text) const;
    // Every match in text, as (start, length), in order and not overlapping.
    std::vector<std::pair<size_t, size_t>> FindAll(const std::wstring& text) const;

private:
    std::wstring m_strPattern;      // lowered when case does not matter
    bool m_bRegex = false;
    bool m_bMatchCase = false;
    std::wregex m_regex;
};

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
};

// The row's text for the screen: the line end dropped, other control characters as a
// middle dot; or its bytes in hex ("41 42 0D 0A").
std::wstring MonitorDisplayText(const std::wstring& text);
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
