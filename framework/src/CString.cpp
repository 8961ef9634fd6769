/*
 * Implements a wide string on top of std::wstring, where a null source pointer stands for empty
 * text and a failed search gives -1. Narrow input is converted with the code page of the current
 * thread. Formatting goes through FormatV, which first rewrites the format to the explicit wide
 * form and then enlarges a buffer until the result fits. GetBuffer and ReleaseBuffer lend out the
 * storage for direct writing and belong together, since the second call sets the length right
 * again.
 */
#include "FwInternal.h"
#include <cstdarg>
#include <cwchar>
#include <vector>

CString::CString(LPCWSTR psz)
{
    if (psz)
        m_str = psz;
}

CString::CString(LPCWSTR pch, int nLength)
{
    if (pch && nLength > 0)
        m_str.assign(pch, static_cast<size_t>(nLength));
}

CString::CString(LPCSTR psz)
{
    if (!psz || !*psz)
        return;
    // A length of -1 makes the count include the terminator: "abc" gives n = 4, so the string is
    // sized to 4 for the conversion and then cut to 3. A count of 0 means the conversion failed.
    int n = MultiByteToWideChar(CP_THREAD_ACP, 0, psz, -1, nullptr, 0);
    if (n <= 1)
        return;
    m_str.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_THREAD_ACP, 0, psz, -1, &m_str[0], n);
    m_str.resize(static_cast<size_t>(n - 1));
}

CString::CString(WCHAR ch, int nRepeat)
{
    if (nRepeat > 0)
        m_str.assign(static_cast<size_t>(nRepeat), ch);
}

CString& CString::operator=(LPCWSTR psz)
{
    if (psz)
        m_str = psz;
    else
        m_str.clear();
    return *this;
}

CString& CString::operator+=(LPCWSTR psz)
{
    if (psz)
        m_str += psz;
    return *this;
}

CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
CString operator+(const CString& a, LPCWSTR b) { CString r(a); r += b; return r; }
CString operator+(LPCWSTR a, const CString& b) { CString r(a); r += b; return r; }

bool CString::operator==(LPCWSTR psz) const
{
    return m_str == (psz ? psz : L"");
}

int CString::Compare(LPCWSTR psz) const
{
    return std::wcscmp(m_str.c_str(), psz ? psz : L"");
}

int CString::CompareNoCase(LPCWSTR psz) const
{
    return _wcsicmp(m_str.c_str(), psz ? psz : L"");
}

int CString::Find(WCHAR ch, int iStart) const
{
    // A start equal to the length is allowed and simply finds nothing.
    if (iStart < 0 || iStart > GetLength())
        return -1;
    size_t i = m_str.find(ch, static_cast<size_t>(iStart));
    return i == std::wstring::npos ? -1 : static_cast<int>(i);
}

int CString::Find(LPCWSTR psz, int iStart) const
{
    if (!psz || iStart < 0 || iStart > GetLength())
        return -1;
    size_t i = m_str.find(psz, static_cast<size_t>(iStart));
    return i == std::wstring::npos ? -1 : static_cast<int>(i);
}

int CString::ReverseFind(WCHAR ch) const
{
    size_t i = m_str.rfind(ch);
    return i == std::wstring::npos ? -1 : static_cast<int>(i);
}

CString CString::Left(int n) const
{
    if (n <= 0)
        return CString();
    return CString(m_str.substr(0, static_cast<size_t>(n)));
}

CString CString::Mid(int iFirst) const
{
    return Mid(iFirst, GetLength());
}

CString CString::Mid(int iFirst, int nCount) const
{
    if (iFirst < 0)
        iFirst = 0;
    if (nCount <= 0 || iFirst >= GetLength())
        return CString();
    // iFirst is below the length here, so substr cannot throw, and it clips a count that is too
    // large: Mid(3, 10) of "hello" gives "lo".
    return CString(m_str.substr(static_cast<size_t>(iFirst), static_cast<size_t>(nCount)));
}

CString CString::Right(int n) const
{
    if (n <= 0)
        return CString();
    // Without this check the unsigned subtraction below would wrap round for an n longer than the
    // string.
    if (n >= GetLength())
        return *this;
    return CString(m_str.substr(m_str.size() - static_cast<size_t>(n)));
}

void CString::Truncate(int nNewLength)
{
    if (nNewLength >= 0 && nNewLength < GetLength())
        m_str.resize(static_cast<size_t>(nNewLength));
}

namespace {

// The framework's formats follow the wide-printf convention where %s and %c take wide
// arguments; mingw's C99 vswprintf reads them as narrow. Rewrite each bare %s, %S, %c to
// the explicit wide form before formatting; %hs and %hc stay narrow.
std::wstring TranslateFormat(LPCWSTR psz)
{
    // For example, "%s: %5d" becomes "%ls: %5d" and "%-10S" becomes "%-10ls", while "%hs" is
    // copied as it stands.
    std::wstring out;
    out.reserve(wcslen(psz) + 8);
    for (const WCHAR* p = psz; *p; ++p) {
        out += *p;
        if (*p != L'%')
            continue;
        ++p;
        // Both signs are consumed together, so the second one does not start a conversion of its
        // own.
        if (*p == L'%') { out += *p; continue; }
        while (*p && wcschr(L"-+ #0'", *p)) out += *p++;
        while (*p && (iswdigit(*p) || *p == L'*' || *p == L'.')) out += *p++;
        bool bLength = false;
        while (*p && wcschr(L"hlLqjzt", *p)) { out += *p++; bLength = true; }
        if (*p == L'I') {   // I, I32, I64
            out += *p++;
            bLength = true;
            while (*p && iswdigit(*p)) out += *p++;
        }
        // The format ended inside a conversion. Stop now, as the loop's increment would step past
        // the terminator.
        if (!*p)
            break;
        if (!bLength && (*p == L's' || *p == L'c'))
            out += L'l';
        if (*p == L'S') { out += L"ls"; continue; }
        out += *p;
    }
    return out;
}

} // namespace

void CString::FormatV(LPCWSTR pszFormat, va_list args)
{
    if (!pszFormat) { m_str.clear(); return; }
    std::wstring fmt = TranslateFormat(pszFormat);
    std::vector<WCHAR> buf(256);
    for (;;) {
        // Formatting uses up a va_list, so each attempt needs a fresh copy.
        va_list copy;
        va_copy(copy, args);
        int n = vswprintf(buf.data(), buf.size(), fmt.c_str(), copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < buf.size()) {
            m_str.assign(buf.data(), static_cast<size_t>(n));
            return;
        }
        // A format error also reads as "too small"; give up at a size no caller reaches.
        if (buf.size() >= (64u << 20)) { m_str.clear(); return; }
        // Sizes run 256, 1024, 4096 and so on, and reach the limit of 67108864 characters after
        // nine enlargements.
        buf.resize(buf.size() * 4);
    }
}

void CString::FormatRaw(LPCWSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormatRaw(LPCWSTR pszFormat, ...)
{
    // The text is built apart and appended last, so an argument may point into this string's own
    // characters.
    CString s;
    va_list args;
    va_start(args, pszFormat);
    s.FormatV(pszFormat, args);
    va_end(args);
    m_str += s.m_str;
}

BOOL CString::LoadString(UINT nID)
{
    return LoadString(AfxGetResourceHandle(), nID);
}

BOOL CString::LoadString(HINSTANCE hInst, UINT nID)
{
    if (!hInst)
        hInst = GetModuleHandleW(nullptr);
    // With a buffer size of 0 LoadStringW hands back a read-only pointer into the resource.
    LPCWSTR p = nullptr;
    // String resources are not zero-terminated, so the returned length has to bound the copy.
    int n = ::LoadStringW(hInst, nID, reinterpret_cast<LPWSTR>(&p), 0);
    if (n <= 0 || !p) {
        m_str.clear();
        return FALSE;
    }
    m_str.assign(p, static_cast<size_t>(n));
    return TRUE;
}

LPWSTR CString::GetBuffer(int nMinBufLength)
{
    // Characters added here are zeros. The pointer returned is good only until the string is next
    // changed.
    if (nMinBufLength > GetLength())
        m_str.resize(static_cast<size_t>(nMinBufLength));
    return &m_str[0];
}

void CString::ReleaseBuffer(int nNewLength)
{
    // A negative length means up to the first zero. The search is bounded by the size, so a
    // completely filled buffer keeps all its characters.
    if (nNewLength < 0)
        nNewLength = static_cast<int>(wcsnlen(m_str.c_str(), m_str.size()));
    if (static_cast<size_t>(nNewLength) <= m_str.size())
        m_str.resize(static_cast<size_t>(nNewLength));
}
