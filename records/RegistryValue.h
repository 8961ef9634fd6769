// Values of the records' settings keys (HKCU\Software\YX\DOLK\Logs and ...\Forwarding), read
// the way users may have written them with regedit: a value of another type counts as absent.
#pragma once

#include <windows.h>

#include <string>

// A REG_SZ or REG_EXPAND_SZ value (not expanded) of at most 1023 characters; longer, absent
// or of another type: empty. A value stored without its terminating zero is read whole.
inline std::wstring ReadRegString(HKEY hKey, const wchar_t* pszName)
{
    wchar_t sz[1024];
    DWORD cb = sizeof(sz) - sizeof(wchar_t), dwType = 0;
    if (RegQueryValueExW(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(sz), &cb) != ERROR_SUCCESS
        || (dwType != REG_SZ && dwType != REG_EXPAND_SZ))
        return std::wstring();
    sz[cb / sizeof(wchar_t)] = L'\0';
    return sz;
}

// A REG_DWORD value, or dwDefault when it is absent or of another type.
inline DWORD ReadRegDword(HKEY hKey, const wchar_t* pszName, DWORD dwDefault)
{
    DWORD dw = 0, cb = sizeof(dw), dwType = 0;
    if (RegQueryValueExW(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&dw), &cb) != ERROR_SUCCESS
        || dwType != REG_DWORD)
        return dwDefault;
    return dw;
}
