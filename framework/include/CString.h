// UTF-16 string value with the framework's formatting and resource loading.
#pragma once

#include "FwDefs.h"
#include <string>
#include <type_traits>

class FW_API CString
{
public:
    CString() = default;
    CString(LPCWSTR psz);                    // NULL gives the empty string
    CString(LPCWSTR pch, int nLength);
    CString(const std::wstring& s) : m_str(s) {}
    explicit CString(LPCSTR psz);            // converted from the thread's ANSI code page
    CString(WCHAR ch, int nRepeat = 1);

    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    LPCWSTR GetString() const { return m_str.c_str(); }
    operator LPCWSTR() const { return m_str.c_str(); }
    WCHAR GetAt(int i) const { return m_str.at(static_cast<size_t>(i)); }
    WCHAR operator[](int i) const { return GetAt(i); }
    void SetAt(int i, WCHAR ch) { m_str.at(static_cast<size_t>(i)) = ch; }
    const std::wstring& str() const { return m_str; }

    CString& operator=(LPCWSTR psz);
    CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
    CString& operator+=(LPCWSTR psz);
    CString& operator+=(WCHAR ch) { m_str += ch; return *this; }
    friend FW_API CString operator+(const CString& a, const CString& b);
    friend FW_API CString operator+(const CString& a, LPCWSTR b);
    friend FW_API CString operator+(LPCWSTR a, const CString& b);
    bool operator==(const CString& o) const { return m_str == o.m_str; }
    bool operator==(LPCWSTR psz) const;
    bool operator!=(const CString& o) const { return m_str != o.m_str; }
    bool operator!=(LPCWSTR psz) const { return !(*this == psz); }
    bool operator<(const CString& o) const { return m_str < o.m_str; }

    int Compare(LPCWSTR psz) const;          // exact, case-sensitive
    int CompareNoCase(LPCWSTR psz) const;
    int Find(WCHAR ch, int iStart = 0) const;
    int Find(LPCWSTR psz, int iStart = 0) const;
    int ReverseFind(WCHAR ch) const;
    CString Left(int n) const;
    CString Mid(int iFirst) const;
    CString Mid(int iFirst, int nCount) const;
    CString Right(int n) const;
    void Truncate(int nNewLength);

    // printf-style; %s and %ls both take a wide string here, %hs a narrow one. A CString
    // argument is passed as its text; any other class type is refused at compile time, since
    // through "..." it would arrive as a hidden pointer and print garbage.
    template <class... Args>
    void Format(LPCWSTR pszFormat, const Args&... args) { FormatRaw(pszFormat, FormatArg(args)...); }
    template <class... Args>
    void AppendFormat(LPCWSTR pszFormat, const Args&... args) { AppendFormatRaw(pszFormat, FormatArg(args)...); }
    void FormatV(LPCWSTR pszFormat, va_list args);
    void FormatRaw(LPCWSTR pszFormat, ...);
    void AppendFormatRaw(LPCWSTR pszFormat, ...);
    // Loads string resource nID from the resource module (AfxGetResourceHandle), or hInst.
    BOOL LoadString(UINT nID);
    BOOL LoadString(HINSTANCE hInst, UINT nID);

    // Direct buffer access, as the Win32 "fill this buffer" calls need.
    LPWSTR GetBuffer(int nMinBufLength);
    void ReleaseBuffer(int nNewLength = -1);

private:
    static LPCWSTR FormatArg(const CString& s) { return s.GetString(); }
    template <class T>
    static const T& FormatArg(const T& v)
    {
        static_assert(std::is_trivially_copyable<T>::value, "pass text to Format as LPCWSTR or CString");
        return v;
    }

    std::wstring m_str;
};
