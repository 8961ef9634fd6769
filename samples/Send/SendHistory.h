// CSendHistory: the texts the Send view has sent, newest last, and the walk through them
// with Up and Down, as a shell's history: going back keeps what was being typed, and going
// forward past the newest entry brings it back. Kept across runs in the registry.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CSendHistory
{
public:
    static constexpr size_t MAX_ENTRIES = 50;

    // Adds a sent text as the newest entry (an earlier equal entry moves up instead of
    // staying twice; empty texts are not kept) and ends any walk.
    void Add(const std::wstring& text);

    // Steps to the older / newer entry. strCurrent is what the box holds now (kept as the
    // draft when a walk begins). FALSE, and strOut untouched, when there is nothing further.
    BOOL Previous(const std::wstring& strCurrent, std::wstring& strOut);
    BOOL Next(std::wstring& strOut);

    const std::vector<std::wstring>& Entries() const { return m_lstEntries; }

    // The entries as REG_MULTI_SZ value lpszValue under HKCU\lpszKey.
    BOOL Load(LPCWSTR lpszKey, LPCWSTR lpszValue);
    BOOL Save(LPCWSTR lpszKey, LPCWSTR lpszValue) const;

private:
    std::vector<std::wstring> m_lstEntries;
    size_t m_nCursor = 0;           // == size(): not walking
    std::wstring m_strDraft;
};
