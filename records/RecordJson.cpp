#include "RecordJson.h"
#include "DolkStream.h"
#include "Utf8.h"

#include <cstdio>

namespace {

const char* const SOURCE_NAMES[RS_COUNT] = { "pipe", "device", "sent", "serial", "dolk" };

// The length of the valid UTF-8 sequence at p[i], or 0 when the byte there does not start
// one: no overlong forms, no encoded surrogates, nothing past U+10FFFF.
size_t Utf8SequenceAt(const std::string& s, size_t i, unsigned& cp)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned min;
    if (c < 0x80)
    {
        cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, min = 0x80, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, min = 0x800, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, min = 0x10000, cp = c & 0x07;
    else
        return 0;
    if (s.size() - i < n)
        return 0;
    for (size_t k = 1; k < n; ++k)
    {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

void AppendEscape(std::string& out, unsigned u)
{
    char sz[8];
    snprintf(sz, sizeof(sz), "\\u%04x", u & 0xFFFF);
    out += sz;
}

// JSON's two-character escapes: the character and the letter after the backslash. Strings
// are written with the first JSON_WRITTEN_ESCAPES of them; \/, \b and \f are only read (a
// slash goes out as itself, a backspace or form feed as \u0008 or \u000c).
struct JSON_ESCAPE
{
    char raw;
    char letter;
};
const JSON_ESCAPE JSON_ESCAPES[] = {
    { '"', '"' }, { '\\', '\\' }, { '\n', 'n' }, { '\r', 'r' }, { '\t', 't' },
    { '/', '/' }, { '\b', 'b' }, { '\f', 'f' },
};
const size_t JSON_WRITTEN_ESCAPES = 5;

// One code point inside a JSON string.
void AppendJsonCodePoint(std::string& out, unsigned cp)
{
    for (size_t k = 0; k < JSON_WRITTEN_ESCAPES; ++k)
        if (cp == static_cast<unsigned char>(JSON_ESCAPES[k].raw))
        {
            out += '\\';
            out += JSON_ESCAPES[k].letter;
            return;
        }
    if (cp < 0x20 || cp == 0x7F)
        AppendEscape(out, cp);
    else
        AppendUtf8(out, cp);
}

// Calls f(codePoint, bValid) for each code point of the text; an invalid byte or an
// unpaired surrogate comes as itself with bValid false.
template <class F>
void ForEachCodePoint(const std::string& text, bool bWide, F f)
{
    if (!bWide)
    {
        for (size_t i = 0; i < text.size();)
        {
            unsigned cp = 0;
            const size_t n = Utf8SequenceAt(text, i, cp);
            if (n == 0)
            {
                f(static_cast<unsigned char>(text[i]), false);
                ++i;
            }
            else
            {
                f(cp, true);
                i += n;
            }
        }
        return;
    }
    const size_t nUnits = text.size() / 2;
    auto unit = [&](size_t k) {
        return static_cast<unsigned>(static_cast<unsigned char>(text[2 * k]))
               | (static_cast<unsigned>(static_cast<unsigned char>(text[2 * k + 1])) << 8);
    };
    for (size_t k = 0; k < nUnits; ++k)
    {
        const unsigned u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < nUnits && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF)
        {
            f(0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00), true);
            ++k;
        }
        else
            f(u, !(u >= 0xD800 && u <= 0xDFFF));
    }
}

} // namespace

const char* RecordSourceName(int nSource)
{
    return nSource >= 0 && nSource < RS_COUNT ? SOURCE_NAMES[nSource] : nullptr;
}

int RecordSourceFromName(const std::string& s)
{
    for (int i = 0; i < RS_COUNT; ++i)
        if (s == SOURCE_NAMES[i])
            return i;
    return -1;
}

void AppendJsonText(std::string& out, const std::string& text, bool bWide)
{
    ForEachCodePoint(text, bWide, [&](unsigned cp, bool bValid) {
        if (bValid)
            AppendJsonCodePoint(out, cp);
        else if (bWide)
            AppendEscape(out, cp);
        else
            AppendEscape(out, 0xDC00 | cp);
    });
}

bool ReadJsonString(const std::string& s, size_t& i, std::string& out)
{
    if (i >= s.size() || s[i] != '"')
        return false;
    ++i;
    auto hex4 = [&](size_t at, unsigned& u) {
        if (at + 4 > s.size())
            return false;
        u = 0;
        for (size_t k = at; k < at + 4; ++k)
        {
            const char c = s[k];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0)
                return false;
            u = u * 16 + static_cast<unsigned>(d);
        }
        return true;
    };
    while (i < s.size())
    {
        const char c = s[i++];
        if (c == '"')
            return true;
        if (c != '\\')
        {
            out += c;
            continue;
        }
        if (i >= s.size())
            return false;
        const char e = s[i++];
        if (e != 'u')
        {
            const JSON_ESCAPE* pEscape = nullptr;
            for (const JSON_ESCAPE& x : JSON_ESCAPES)
                if (x.letter == e)
                    pEscape = &x;
            if (pEscape == nullptr)
                return false;
            out += pEscape->raw;
            continue;
        }
        unsigned u = 0, low = 0;
        if (!hex4(i, u))
            return false;
        i += 4;
        if (u >= 0xDC80 && u <= 0xDCFF)
            out += static_cast<char>(u & 0xFF);
        else if (u >= 0xD800 && u <= 0xDBFF && i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u' && hex4(i + 2, low)
                 && low >= 0xDC00 && low <= 0xDFFF)
        {
            i += 6;
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        }
        else
            AppendUtf8(out, u);
    }
    return false;
}

std::string TextAsUtf8(const std::string& text, bool bWide)
{
    std::string out;
    out.reserve(text.size());
    ForEachCodePoint(text, bWide, [&](unsigned cp, bool bValid) { AppendUtf8(out, bValid ? cp : 0xFFFD); });
    return out;
}

std::string FormatIsoTime(const SYSTEMTIME& st, int nOffsetMinutes)
{
    const int nAbs = nOffsetMinutes < 0 ? -nOffsetMinutes : nOffsetMinutes;
    char sz[40];
    snprintf(sz, sizeof(sz), "%04u-%02u-%02uT%02u:%02u:%02u.%03u%c%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
             st.wMinute, st.wSecond, st.wMilliseconds, nOffsetMinutes < 0 ? '-' : '+', nAbs / 60, nAbs % 60);
    return sz;
}

void LocalTimeOf(ULONGLONG nTimeUtc, SYSTEMTIME& stLocal, int& nOffsetMinutes)
{
    FILETIME ft = { static_cast<DWORD>(nTimeUtc), static_cast<DWORD>(nTimeUtc >> 32) };
    SYSTEMTIME stUtc;
    nOffsetMinutes = 0;
    if (!FileTimeToSystemTime(&ft, &stUtc))
    {
        GetLocalTime(&stLocal);
        return;
    }
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &stUtc, &stLocal))
    {
        stLocal = stUtc;
        return;
    }
    FILETIME ftLocal;
    if (SystemTimeToFileTime(&stLocal, &ftLocal))
    {
        const ULONGLONG nLocal = (static_cast<ULONGLONG>(ftLocal.dwHighDateTime) << 32) | ftLocal.dwLowDateTime;
        // Whole milliseconds were dropped on both sides; the offset is a whole number of minutes.
        const LONGLONG nDiff = static_cast<LONGLONG>(nLocal - (nTimeUtc - nTimeUtc % 10000));
        nOffsetMinutes = static_cast<int>((nDiff + (nDiff < 0 ? -300000000LL : 300000000LL)) / 600000000LL);
    }
}

std::string FormatRecordJson(const CRecordEntry& e, const SYSTEMTIME& stLocal, int nOffsetMinutes)
{
    std::string out;
    out.reserve(e.text.size() + 128);
    out += "{\"time\":\"";
    out += FormatIsoTime(stLocal, nOffsetMinutes);
    out += "\",\"source\":\"";
    out += RecordSourceName(e.nSource) != nullptr ? RecordSourceName(e.nSource) : "dolk";
    out += '"';
    auto wide = [&](const char* pszName, const std::wstring& s) {
        out += ",\"";
        out += pszName;
        out += "\":\"";
        AppendJsonText(out, std::string(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(wchar_t)), true);
        out += '"';
    };
    char sz[64];
    if ((e.nSource == RS_DEVICE || e.nSource == RS_SENT) && e.nPort != 0)
    {
        // Only a port number names the port; a larger value is no port's.
        if (e.nPort <= DOLK_STREAM_MAX_PORT)
            wide("port", L"COM" + std::to_wstring(e.nPort));
    }
    else if ((e.nSource == RS_DEVICE || e.nSource == RS_SENT) && !e.strPort.empty())
        wide("port", e.strPort);
    if (e.nSource == RS_PIPE)
    {
        snprintf(sz, sizeof(sz), ",\"pid\":%lu", e.dwProcessId);
        out += sz;
        if (!e.strProcess.empty())
            wide("process", e.strProcess);
        snprintf(sz, sizeof(sz), ",\"type\":%lu", e.dwType);
        out += sz;
    }
    if (e.nSource == RS_SERIAL)
    {
        snprintf(sz, sizeof(sz), ",\"state\":%lu", e.dwType);
        out += sz;
    }
    if (e.nDropped != 0)
    {
        snprintf(sz, sizeof(sz), ",\"dropped\":%llu", e.nDropped);
        out += sz;
    }
    out += ",\"text\":\"";
    AppendJsonText(out, e.text, e.bWide);
    out += "\"}\n";
    return out;
}

void CLineCutter::Feed(ULONGLONG nTime, const BYTE* p, size_t cb, const Emit& emit)
{
    auto isEnd = [](char c) { return c == '\r' || c == '\n'; };
    for (size_t i = 0; i < cb; ++i)
    {
        const char c = static_cast<char>(p[i]);
        if (!m_strPending.empty())
        {
            const char last = m_strPending.back();
            const bool bEndBefore = m_end == LE_LF ? last == '\r' && c != '\n' : isEnd(last) && !isEnd(c);
            if (bEndBefore || nTime - m_nLast > m_nPause)
            {
                emit(m_nStart, m_strPending);
                m_strPending.clear();
            }
        }
        if (m_strPending.empty())
            m_nStart = nTime;
        m_strPending.push_back(c);
        m_nLast = nTime;
        if ((m_end == LE_LF && c == '\n') || m_strPending.size() >= m_nMaxBytes)
        {
            emit(m_nStart, m_strPending);
            m_strPending.clear();
        }
    }
}

void CLineCutter::Flush(ULONGLONG nNow, bool bForce, const Emit& emit)
{
    // A flush timed a little before the last byte came (its clock read first) is no pause; a
    // clock set back by more than the pause is, or the line would stay open until the clock
    // came back to it.
    const ULONGLONG nApart = nNow >= m_nLast ? nNow - m_nLast : m_nLast - nNow;
    if (!m_strPending.empty() && (bForce || nApart > m_nPause))
    {
        emit(m_nStart, m_strPending);
        m_strPending.clear();
    }
}
