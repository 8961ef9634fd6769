#include "FileDialog.h"
#include "Framework.h"

namespace {

typedef BOOL(WINAPI* PFN_FILE_DIALOG)(LPOPENFILENAMEW);

// comdlg32 brings winspool and the print spooler's set-up with it: about 10 ms of every
// start under Wine when a plug-in imports it, for a dialog that most runs never open. Once
// loaded it stays, like an import would.
FARPROC ComDlgFunction(const char* pszName)
{
    static HMODULE s_hComDlg = nullptr;
    if (s_hComDlg == nullptr)
        s_hComDlg = ::LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (s_hComDlg == nullptr)
        return nullptr;
    return ::GetProcAddress(s_hComDlg, pszName);
}

PFN_FILE_DIALOG FileDialogFunction(const char* pszName)
{
    return reinterpret_cast<PFN_FILE_DIALOG>(reinterpret_cast<void*>(ComDlgFunction(pszName)));
}

BOOL ShowFileDialog(const char* pszName, OPENFILENAMEW& ofn)
{
    PFN_FILE_DIALOG pfn = FileDialogFunction(pszName);
    if (pfn == nullptr)
        return FALSE;
    // Wine opens the dialog at the screen's corner, whatever its owner.
    CCenterSystemDialog center(ofn.hwndOwner);
    return pfn(&ofn);
}

} // namespace

BOOL ShowOpenFileDialog(OPENFILENAMEW& ofn)
{
    return ShowFileDialog("GetOpenFileNameW", ofn);
}

BOOL ShowSaveFileDialog(OPENFILENAMEW& ofn)
{
    return ShowFileDialog("GetSaveFileNameW", ofn);
}

namespace {

BOOL AskPath(bool bSave, HWND hOwner, LPCWSTR lpszFilter, LPCWSTR lpszTitle, LPCWSTR lpszDefExt, std::wstring& strPath,
             DWORD& nFilter)
{
    WCHAR path[MAX_PATH];
    ::lstrcpynW(path, strPath.c_str(), MAX_PATH);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = hOwner;
    ofn.lpstrFilter = lpszFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = lpszTitle;
    ofn.lpstrDefExt = lpszDefExt;
    ofn.Flags = (bSave ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST) | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
        OFN_NOCHANGEDIR;
    if (!(bSave ? ShowSaveFileDialog(ofn) : ShowOpenFileDialog(ofn)))
        return FALSE;
    strPath = path;
    nFilter = ofn.nFilterIndex;
    return TRUE;
}

} // namespace

BOOL AskSavePath(HWND hOwner, LPCWSTR lpszFilter, LPCWSTR lpszTitle, LPCWSTR lpszDefExt, std::wstring& strPath,
                 DWORD& nFilter)
{
    return AskPath(true, hOwner, lpszFilter, lpszTitle, lpszDefExt, strPath, nFilter);
}

BOOL AskOpenPath(HWND hOwner, LPCWSTR lpszFilter, std::wstring& strPath)
{
    DWORD nFilter = 0;
    return AskPath(false, hOwner, lpszFilter, nullptr, nullptr, strPath, nFilter);
}

BOOL ShowFontDialog(CHOOSEFONTW& cf)
{
    typedef BOOL(WINAPI* PFN_CHOOSE_FONT)(LPCHOOSEFONTW);
    PFN_CHOOSE_FONT pfn = reinterpret_cast<PFN_CHOOSE_FONT>(reinterpret_cast<void*>(ComDlgFunction("ChooseFontW")));
    return pfn != nullptr && pfn(&cf);
}
