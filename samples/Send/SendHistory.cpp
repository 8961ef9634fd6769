/*
 * Keeps a list of distinct sent texts, oldest first, with a cursor that steps through it and a
 * draft of what was being typed. A cursor equal to the list's size means the draft is showing, so
 * Add and Load leave it there. Load and Save keep the list in the registry as a multi-string.
 */
#include "SendHistory.h"

#include <algorithm>

void CSendHistory::Add(const std::wstring& text)
{
    if (!text.empty())
    {
        // A repeated text moves to the end instead of appearing twice: a, b, c plus a gives b, c,
        // a.
        m_lstEntries.erase(std::remove(m_lstEntries.begin(), m_lstEntries.end(), text), m_lstEntries.end());
        m_lstEntries.push_back(text);
        if (m_lstEntries.size() > MAX_ENTRIES)
            m_lstEntries.erase(m_lstEntries.begin(), m_lstEntries.end() - MAX_ENTRIES);
    }
    m_nCursor = m_lstEntries.size();
    m_strDraft.clear();
}

BOOL CSendHistory::Previous(const std::wstring& strCurrent, std::wstring& strOut)
{
    if (m_nCursor > m_lstEntries.size())
        m_nCursor = m_lstEntries.size();
    if (m_nCursor == 0)
        return FALSE;
    // Only the step away from the draft saves it; later steps would overwrite it with a history
    // entry.
    if (m_nCursor == m_lstEntries.size())
        m_strDraft = strCurrent;
    strOut = m_lstEntries[--m_nCursor];
    return TRUE;
}

BOOL CSendHistory::Next(std::wstring& strOut)
{
    if (m_nCursor >= m_lstEntries.size())
        return FALSE;
    ++m_nCursor;
    strOut = m_nCursor == m_lstEntries.size() ? m_strDraft : m_lstEntries[m_nCursor];
    return TRUE;
}

BOOL CSendHistory::Load(LPCWSTR lpszKey, LPCWSTR lpszValue)
{
    m_lstEntries.clear();
    m_nCursor = 0;
    m_strDraft.clear();
    DWORD cb = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, lpszKey, lpszValue, RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &cb) != ERROR_SUCCESS)
        return FALSE;
    // The first call gave the size in bytes. The two extra zeros, held back from the second call,
    // guarantee that the loop below finds an end.
    std::vector<wchar_t> buf(cb / sizeof(wchar_t) + 2, L'\0');
    cb = static_cast<DWORD>((buf.size() - 2) * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_CURRENT_USER, lpszKey, lpszValue, RRF_RT_REG_MULTI_SZ, nullptr, buf.data(), &cb) != ERROR_SUCCESS)
        return FALSE;
    for (const wchar_t* p = buf.data(); *p != L'\0'; p += wcslen(p) + 1)
        m_lstEntries.push_back(p);
    if (m_lstEntries.size() > MAX_ENTRIES)
        m_lstEntries.erase(m_lstEntries.begin(), m_lstEntries.end() - MAX_ENTRIES);
    m_nCursor = m_lstEntries.size();
    return TRUE;
}

BOOL CSendHistory::Save(LPCWSTR lpszKey, LPCWSTR lpszValue) const
{
    std::wstring multi;
    // An empty string would end the list early on loading; Add never stores one.
    for (const std::wstring& s : m_lstEntries)
    {
        multi += s;
        multi += L'\0';
    }
    multi += L'\0';
    HKEY hKey = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, lpszKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return FALSE;
    LONG r = ::RegSetValueExW(hKey, lpszValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                              static_cast<DWORD>(multi.size() * sizeof(wchar_t)));
    ::RegCloseKey(hKey);
    return r == ERROR_SUCCESS;
}
