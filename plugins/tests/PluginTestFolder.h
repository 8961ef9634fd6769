// A scratch folder of plug-in files for one test: copies of the test plug-ins built into
// plugin-pool\ beside the test executable, folders and plain files. Removed at the end.
#pragma once

#include "CObject.h"
#include "CString.h"
#include "CList.h"

#include <io.h>
#include <string>
#include <vector>

// Narrow text for test messages.
inline std::string CW2Utf8(LPCWSTR psz)
{
    int n = ::WideCharToMultiByte(CP_UTF8, 0, psz, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, psz, -1, &s[0], n, nullptr, nullptr);
    return s;
}

// How often the test plug-in copied as strFileName saw what (ATTACH, DETACH, ENTRY).
inline int PluginCounter(const CString& strFileName, LPCWSTR what)
{
    CString strName = L"TP_" + strFileName + L"_" + what;
    WCHAR value[32] = L"0";
    ::GetEnvironmentVariableW(strName, value, 32);
    return _wtoi(value);
}

class CPluginTestFolder
{
public:
    CPluginTestFolder()
    {
        // Wine keeps a DLL whose imports failed mapped, so such a file outlives its folder's
        // clean-up; a later process with the same id must not find it, hence a fresh name.
        static int s_nNext = 0;
        WCHAR temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        do
            m_strPath.Format(L"%lsdolk-plugins-%lu-%d\\", temp, ::GetCurrentProcessId(), ++s_nNext);
        while (!::CreateDirectoryW(m_strPath, nullptr) && ::GetLastError() == ERROR_ALREADY_EXISTS);
    }
    ~CPluginTestFolder() { RemoveTree(m_strPath); }
    CPluginTestFolder(const CPluginTestFolder&) = delete;
    CPluginTestFolder& operator=(const CPluginTestFolder&) = delete;

    const CString& Path() const { return m_strPath; }

    static CString PoolFolder()
    {
        WCHAR exe[MAX_PATH];
        DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
        CString s(exe, static_cast<int>(n));
        return s.Left(s.ReverseFind(L'\\') + 1) + L"plugin-pool\\";
    }

    // Copies plugin-pool\strPoolName here as strName and resets its counters.
    CString AddPlugin(LPCWSTR strPoolName, LPCWSTR strName)
    {
        CString strTarget = m_strPath + strName;
        ::CopyFileW(PoolFolder() + strPoolName, strTarget, FALSE);
        for (LPCWSTR what : { L"ATTACH", L"DETACH", L"ENTRY" })
            ::SetEnvironmentVariableW(CString(L"TP_") + strName + L"_" + what, nullptr);
        return strTarget;
    }
    // Copies any file here as strName.
    CString AddCopy(const CString& strSource, LPCWSTR strName)
    {
        CString strTarget = m_strPath + strName;
        ::CopyFileW(strSource, strTarget, FALSE);
        return strTarget;
    }
    CString AddFolder(LPCWSTR strName)
    {
        CString strTarget = m_strPath + strName;
        ::CreateDirectoryW(strTarget, nullptr);
        return strTarget;
    }
    CString AddFile(LPCWSTR strName, const char* text)
    {
        CString strTarget = m_strPath + strName;
        HANDLE h = ::CreateFileW(strTarget, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD cb = 0;
        ::WriteFile(h, text, static_cast<DWORD>(strlen(text)), &cb, nullptr);
        ::CloseHandle(h);
        return strTarget;
    }

    // The names that "*.dll" matches here, in the order the directory search returns them.
    std::vector<CString> SearchOrder() const
    {
        std::vector<CString> names;
        _wfinddata64_t entry;
        intptr_t h = _wfindfirst64(m_strPath + L"*.dll", &entry);
        if (h == -1)
            return names;
        do
            names.push_back(entry.name);
        while (_wfindnext64(h, &entry) == 0);
        _findclose(h);
        return names;
    }

private:
    static void RemoveTree(const CString& strFolder)
    {
        WIN32_FIND_DATAW fd;
        HANDLE h = ::FindFirstFileW(strFolder + L"*", &fd);
        if (h != INVALID_HANDLE_VALUE)
        {
            do
            {
                CString strName = fd.cFileName;
                if (strName == L"." || strName == L"..")
                    continue;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(strFolder + strName + L"\\");
                else
                    ::DeleteFileW(strFolder + strName);
            } while (::FindNextFileW(h, &fd));
            ::FindClose(h);
        }
        ::RemoveDirectoryW(strFolder);
    }

    CString m_strPath;
};
