/*
 * Holds received bytes as numbered rows in two fixed rings and turns them into what is searched,
 * shown and saved. Device bytes pass through the splitter, which hands finished lines to a
 * callback; the store keeps the raw bytes, and text, hex and UTF-16 are made from them on request.
 * The filter and matcher work on text the caller supplies, and the formatting functions keep no
 * state. Nothing here takes a lock, so calls on one object must not overlap.
 */
#include "MonitorRows.h"

#include <cwctype>

// The column order must stay that of MonitorCsvLine.
const wchar_t MONITOR_CSV_HEADER[] = L"Time,Delta,Source,Type,Text\r\n";

// Both rings are allocated at full size up front, 24 MiB of rows and 64 MiB of text, so Add
// allocates nothing. The row array starts uninitialised: only rows from First() up to End() may be
// read.
CMonitorRows::CMonitorRows()
    : m_rows(new MONITOR_ROW[MONITOR_MAX_ROWS]), m_text(new BYTE[MONITOR_MAX_TEXT_BYTES])
{
}

void CMonitorRows::Add(ULONGLONG nTime, BYTE nSource, DWORD dwType, DWORD dwProcessId, BYTE nFlags,
                       const void* pv, size_t cb)
{
    const BYTE* p = static_cast<const BYTE*>(pv);
    // The test comes last so that an empty record still gets a row. 5000 bytes become rows of
    // 2048, 2048 and 904, all with the same time and source.
    do
    {
        // UTF-16 text is cut on a character's boundary.
        DWORD cbRow = static_cast<DWORD>(cb < MONITOR_MAX_ROW_BYTES ? cb : MONITOR_MAX_ROW_BYTES);
        // Evicts before writing, because the new row may reuse the oldest row's slot and bytes.
        // One long row can push out several short ones. The loop ends because a row is far smaller
        // than the ring.
        while (Count() >= MONITOR_MAX_ROWS || m_cbUsed + cbRow > MONITOR_MAX_TEXT_BYTES)
        {
            m_cbUsed -= Row(m_nFirst).cb;
            ++m_nFirst;
            ++m_nDropped;
        }
        MONITOR_ROW& row = m_rows[m_nEnd % MONITOR_MAX_ROWS];
        row = MONITOR_ROW{ nTime, m_nHead, dwProcessId, dwType, static_cast<WORD>(cbRow), nSource, nFlags };
        // A row may wrap round the ring's end: with 10 bytes left, a 30-byte row puts 10 there and
        // 20 at the start, and m_nHead becomes 20. Bytes() repeats this split.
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
}

void CMonitorRows::Clear()
{
    // Numbering goes on instead of restarting at 0, so a row number kept from before the clear
    // never names a new row.
    m_nFirst = m_nEnd;
    m_nDropped = 0;
    m_nHead = 0;
    m_cbUsed = 0;
}

// The row number is not checked: n must lie from First() up to but not including End(), or the
// slot belongs to another row.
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
    const MONITOR_ROW& row = Row(n);
    std::string bytes = Bytes(n);
    if (row.nFlags & MRF_WIDE)
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    // Room for one UTF-16 unit per byte, then cut to the count converted. An empty row or a failed
    // conversion gives empty text.
    std::wstring w(bytes.size(), L'\0');
    int nw = bytes.empty() ? 0 : ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                        &w[0], static_cast<int>(w.size()));
    w.resize(nw > 0 ? nw : 0);
    return w;
}

void CLineSplitter::Feed(ULONGLONG nTime, const BYTE* p, size_t cb, const Emit& emit)
{
    // FILETIME counts 100 ns units, so 100 ms is 1,000,000.
    const ULONGLONG PAUSE = static_cast<ULONGLONG>(MONITOR_LINE_PAUSE_MS) * 10000;
    for (size_t i = 0; i < cb; ++i)
    {
        const char c = static_cast<char>(p[i]);
        // Decided before the byte is stored, since a CR ends a row only once the next byte is
        // known. "A\rB\n" gives "A\r" when B arrives, then "B\n"; "A\r\n" stays whole, even across
        // two calls, unless the pause lies between them.
        if (!m_strPending.empty()
            && (nTime - m_nLast > PAUSE || (m_strPending.back() == '\r' && c != '\n')))
        {
            // The callback gets a reference to the pending string, which is cleared straight
            // after, so it must copy what it keeps.
            emit(m_nStart, m_strPending);
            m_strPending.clear();
        }
        if (m_strPending.empty())
            m_nStart = nTime;
        m_strPending.push_back(c);
        m_nLast = nTime;
        if (c == '\n' || m_strPending.size() >= MONITOR_MAX_ROW_BYTES)
        {
            emit(m_nStart, m_strPending);
            m_strPending.clear();
        }
    }
}

// Feed notices a pause only when another byte comes; this call releases a last line, such as a
// prompt, when the device falls silent.
void CLineSplitter::Flush(ULONGLONG nNow, bool bForce, const Emit& emit)
{
    const ULONGLONG PAUSE = static_cast<ULONGLONG>(MONITOR_LINE_PAUSE_MS) * 10000;
    if (!m_strPending.empty() && (bForce || nNow - m_nLast > PAUSE))
    {
        emit(m_nStart, m_strPending);
        m_strPending.clear();
    }
}

namespace {

// Replaces unit for unit, so the length stays the same and positions found in the lowered copy
// hold for the original text.
void Lower(std::wstring& s)
{
    for (wchar_t& c : s)
        c = c < 0x80 ? (c >= L'A' && c <= L'Z' ? c + 32 : c) : static_cast<wchar_t>(std::towlower(c));
}

} // namespace

bool CTextMatcher::Set(const std::wstring& pattern, bool bRegex, bool bMatchCase, std::wstring& strError)
{
    strError.clear();
    m_strPattern.clear();
    m_bRegex = bRegex;
    m_bMatchCase = bMatchCase;
    if (pattern.empty())
        return true;
    if (bRegex)
    {
        try
        {
            auto flags = std::regex_constants::ECMAScript | std::regex_constants::optimize;
            if (!bMatchCase)
                flags |= std::regex_constants::icase;
            m_regex.assign(pattern, flags);
        }
        catch (const std::regex_error& e)
        {
            std::string what = e.what();
            strError = L"Bad regular expression: " + std::wstring(what.begin(), what.end());
            return false;
        }
    }
    // Stored only after the expression has compiled, so a failure leaves the matcher empty. A
    // regular expression is not lowered, as that would turn \S into \s; icase handles its case.
    m_strPattern = pattern;
    if (!bMatchCase && !bRegex)
        Lower(m_strPattern);
    return true;
}

bool CTextMatcher::Matches(const std::wstring& text) const
{
    if (m_strPattern.empty())
        return false;
    if (m_bRegex)
        return std::regex_search(text, m_regex);
    if (m_bMatchCase)
        return text.find(m_strPattern) != std::wstring::npos;
    std::wstring lower = text;
    Lower(lower);
    return lower.find(m_strPattern) != std::wstring::npos;
}

std::vector<std::pair<size_t, size_t>> CTextMatcher::FindAll(const std::wstring& text) const
{
    std::vector<std::pair<size_t, size_t>> found;
    if (m_strPattern.empty())
        return found;
    if (m_bRegex)
    {
        for (std::wsregex_iterator it(text.begin(), text.end(), m_regex), end; it != end; ++it)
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
    // Goes on behind each match, so "aa" in "aaaa" gives (0,2) and (2,2), not (1,2).
    for (size_t at = pText->find(m_strPattern); at != std::wstring::npos;
         at = pText->find(m_strPattern, at + m_strPattern.size()))
        found.emplace_back(at, m_strPattern.size());
    return found;
}

bool CRowFilter::Shows(const MONITOR_ROW& row, const std::wstring& text) const
{
    // Indexed by MONITOR_SOURCE_FILTER, so both must keep the same order. MS_MONITOR has no entry:
    // those rows show only under MSF_ALL.
    static const BYTE SOURCE_OF[] = { 0, MS_DEVICE, MS_SENT, MS_CLIENT, MS_SERIAL, MS_DOLK };
    if (nSource != MSF_ALL && row.nSource != SOURCE_OF[nSource])
        return false;
    // A chosen type also hides device, sent and serial rows; a serial row's dwType is a state, not
    // a record type.
    if (!bAnyType && !((row.nSource == MS_CLIENT || row.nSource == MS_DOLK) && row.dwType == dwType))
        return false;
    // An empty matcher matches nothing, so emptiness is tested first; otherwise an empty include
    // would hide every row.
    if (!include.IsEmpty() && !include.Matches(text))
        return false;
    return exclude.IsEmpty() || !exclude.Matches(text);
}

std::wstring MonitorDisplayText(const std::wstring& text)
{
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r'))
        --n;
    std::wstring s = text.substr(0, n);
    for (wchar_t& c : s)
        if (c < 0x20 && c != L'\t')
            c = 0x00B7;
    return s;
}

std::wstring MonitorHexText(const std::string& bytes)
{
    static const wchar_t DIGITS[] = L"0123456789ABCDEF";
    std::wstring s;
    s.reserve(bytes.size() * 3);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (i != 0)
            s.push_back(L' ');
        // Made unsigned first, so that a byte such as 0xA5 gives the indexes 10 and 5 and not a
        // negative one.
        BYTE b = static_cast<BYTE>(bytes[i]);
        s.push_back(DIGITS[b >> 4]);
        s.push_back(DIGITS[b & 15]);
    }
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
    // A time before the previous row's counts as 0 instead of wrapping. A difference of 15,230,000
    // units is 1523 ms, shown as "+1.523".
    ULONGLONG ms = nTime >= nPrevious ? (nTime - nPrevious) / 10000 : 0;
    wchar_t buf[40];
    swprintf(buf, 40, L"+%llu.%03llu", ms / 1000, ms % 1000);
    return buf;
}

std::wstring MonitorSourceText(const MONITOR_ROW& row)
{
    switch (row.nSource)
    {
    case MS_DEVICE: return L"Device";
    case MS_SENT: return L"Sent";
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
        // States beyond the table show as their number.
        return row.dwType < 7 ? STATES[row.dwType] : std::to_wstring(row.dwType);
    }
    return L"";
}

std::wstring MonitorTextLine(const MONITOR_ROW& row, const std::wstring& strText, const std::wstring& strDelta)
{
    return MonitorTimeText(row.nTime, true) + L"\t" + strDelta + L"\t" + MonitorSourceText(row) + L"\t"
           + MonitorTypeText(row) + L"\t" + strText + L"\r\n";
}

namespace {

// Quotes only where needed, doubling inner quotes: a"b becomes "a""b".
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
    // The first call only measures. With an explicit length no terminator is counted, so n is
    // exactly the size of the result.
    int n = ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], n, nullptr, nullptr);
    return out;
}
