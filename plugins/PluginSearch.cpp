#include "PluginSearch.h"
#include "CPluginRecord.h"
#include "PluginGate.h"

#include <io.h>
#include <wchar.h>
#include <new>
#include <vector>

BOOL ProbePlugin(const CString& strPath, CPluginRecord& rec)
{
    rec.m_strPath = strPath;
    rec.m_hModule = ::LoadLibraryW(strPath);
    if (rec.m_hModule == nullptr)
        return FALSE;

    PFN_MULTIVIEWDLL pfnEntry = reinterpret_cast<PFN_MULTIVIEWDLL>(
        reinterpret_cast<void*>(::GetProcAddress(rec.m_hModule, PLUGIN_ENTRY_POINT)));
    if (pfnEntry == nullptr)
    {
        ::FreeLibrary(rec.m_hModule);
        rec.m_hModule = nullptr;
        return FALSE;
    }
    pfnEntry(&rec.m_pViewClass);
    return TRUE;
}

CString FolderOfPath(const CString& strPath)
{
    int nSlash = strPath.ReverseFind(L'\\');
    return nSlash < 0 ? CString() : strPath.Left(nSlash + 1);
}

CString GetExecutableFolder()
{
    // A path longer than MAX_PATH comes back truncated (and still "successful" on older
    // systems), so grow the buffer until the whole path fits.
    std::vector<WCHAR> buf(MAX_PATH);
    for (;;)
    {
        DWORD n = ::GetModuleFileNameW(::GetModuleHandleW(nullptr), buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return CString();
        if (n < buf.size())
            return FolderOfPath(CString(buf.data(), static_cast<int>(n)));
        if (buf.size() >= 32768)
            return CString();
        buf.resize(buf.size() * 2);
    }
}

BOOL MakePluginPattern(const CString& strFolder, WCHAR (&pattern)[MAX_PATH])
{
    pattern[0] = L'\0';
    CString strPattern = strFolder + L"*.dll";
    // wcscpy_s would raise the invalid-parameter handler (which ends the process) on overflow.
    if (strPattern.GetLength() >= MAX_PATH)
        return FALSE;
    return wcscpy_s(pattern, MAX_PATH, strPattern) == 0;
}

int LoadPluginsFrom(const CString& strFolder, CPluginRecord*& pRecords, int& nCount, CPluginGate* pGate,
                    std::vector<CString>* pNotes)
{
    return LoadScreenedPlugins(ScreenPluginsIn(strFolder, pGate, pNotes), pRecords, nCount);
}

std::vector<CString> ScreenPluginsIn(const CString& strFolder, CPluginGate* pGate, std::vector<CString>* pNotes)
{
    // A DLL planted in the current directory must not stand in for a plug-in's import. Once a
    // DLL directory is named, the loader stops searching the current directory, on Windows
    // and under Wine alike; SetDllDirectoryW(L"") would do on Windows, but Wine takes it as
    // NULL and goes on searching there. Naming the plug-in folder, which is the executable's
    // own, adds nothing new to the search. The setting holds for the rest of the process.
    if (!strFolder.IsEmpty())
    {
        int n = strFolder.GetLength();
        BOOL bTrim = n > 3 && strFolder[n - 1] == L'\\';   // keep the backslash of "C:\"
        ::SetDllDirectoryW(bTrim ? strFolder.Left(n - 1) : strFolder);
    }

    WCHAR pattern[MAX_PATH];
    if (strFolder.IsEmpty() || !MakePluginPattern(strFolder, pattern))
        return std::vector<CString>();

    _wfinddata64_t entry;
    intptr_t hFind = _wfindfirst64(pattern, &entry);
    if (hFind == -1)
        return std::vector<CString>();

    std::vector<CString> paths;
    do
        paths.push_back(strFolder + entry.name);
    while (_wfindnext64(hFind, &entry) == 0);
    _findclose(hFind);
    std::vector<CString> notes;
    std::vector<BOOL> allowed = pGate != nullptr ? pGate->Screen(paths, notes) : std::vector<BOOL>(paths.size(), TRUE);
    if (pNotes != nullptr)
        pNotes->insert(pNotes->end(), notes.begin(), notes.end());
    std::vector<CString> screened;
    for (size_t i = 0; i < paths.size(); ++i)
        if (allowed[i])
            screened.push_back(paths[i]);
    return screened;
}

int LoadScreenedPlugins(const std::vector<CString>& paths, CPluginRecord*& pRecords, int& nCount)
{
    // A plug-in keeps the load that qualified it. Loading it once to count and again to keep
    // ran its DllMain and entry point twice and freed the view class it had just handed back;
    // the kept modules wait here until the array of the right size exists.
    struct KEPT { CString strPath; HMODULE hModule; CRuntimeClass* pViewClass; };
    std::vector<KEPT> kept;
    CPluginRecord work;
    for (const CString& strPath : paths)
    {
        BOOL bLoaded = ProbePlugin(strPath, work);
        if (bLoaded && work.m_pViewClass != nullptr)
            kept.push_back(KEPT{ work.m_strPath, work.m_hModule, work.m_pViewClass });
        else if (bLoaded)
            ::FreeLibrary(work.m_hModule);
        work.m_hModule = nullptr;
        work.m_strPath.Empty();
        work.m_pViewClass = nullptr;
    }

    if (!kept.empty())
    {
        CPluginRecord* pNew = new (std::nothrow) CPluginRecord[kept.size()];
        if (pNew == nullptr)
        {
            for (const KEPT& k : kept)
                ::FreeLibrary(k.hModule);
            return nCount;
        }
        for (size_t i = 0; i < kept.size(); ++i)
        {
            pNew[i].m_strPath = kept[i].strPath;
            pNew[i].m_hModule = kept[i].hModule;
            pNew[i].m_pViewClass = kept[i].pViewClass;
        }
        pRecords = pNew;
        nCount = static_cast<int>(kept.size());
    }
    return nCount;
}
