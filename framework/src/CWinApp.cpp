/*
 * Implements the application object, which makes itself the current application on construction,
 * runs the message loop, and looks after settings, recent files, the command line and the wait
 * cursor. Settings are kept in the registry under the current user. Reading and writing both go
 * through GetSectionKey, which creates missing keys, so even a read can leave a new key behind.
 * Until a registry key is set, reads fall back and writes fail. The recent file list is loaded by
 * LoadStdProfileSettings, changed in memory, and written back by ExitInstance.
 */
#include "FwInternal.h"
#include <shellapi.h>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCWSTR lpszAppName)
{
    // Duplicated because the destructor passes it to free. Any string put in one of the four name
    // members freed there has to come from the same allocator.
    if (lpszAppName)
        m_pszAppName = _wcsdup(lpszAppName);
    m_hThread = GetCurrentThread();
    // The application object is a static of the executable, constructed before wWinMain.
    AfxGetModuleState()->m_pCurrentWinApp = this;
    AfxGetThreadState()->pThread = this;
}

CWinApp::~CWinApp()
{
    if (m_pDocManager) {
        AfxDeleteDocManager(m_pDocManager);
        m_pDocManager = nullptr;
    }
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    if (pState->m_pCurrentWinApp == this) {
        pState->m_pCurrentWinApp = nullptr;
        // This compares pointers, not text: the module state may share this object's string, which
        // is about to be freed.
        if (pState->m_lpszCurrentAppName == m_pszAppName)
            pState->m_lpszCurrentAppName = nullptr;
    }
    free(const_cast<LPWSTR>(m_pszAppName));
    free(const_cast<LPWSTR>(m_pszExeName));
    free(const_cast<LPWSTR>(m_pszRegistryKey));
    free(const_cast<LPWSTR>(m_pszProfileName));
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    if (m_bMRULoaded)
        SaveStdProfileSettings();
    AfxOleTermIfInitialized();
    return m_nQuitCode;
}

int CWinApp::Run()
{
    // Nothing would ever end the loop without a main window.
    if (!m_pMainWnd)
        PostQuitMessage(0);
    return CWinThread::Run();
}

void CWinApp::SetRegistryKey(LPCWSTR lpszRegistryKey)
{
    if (!lpszRegistryKey)
        return;
    free(const_cast<LPWSTR>(m_pszRegistryKey));
    m_pszRegistryKey = _wcsdup(lpszRegistryKey);
    // The profile name is rebuilt from the application name, else the executable name, else empty.
    // If it ends up empty, GetAppRegistryKey returns null and no setting can be stored.
    free(const_cast<LPWSTR>(m_pszProfileName));
    m_pszProfileName = _wcsdup(m_pszAppName ? m_pszAppName : (m_pszExeName ? m_pszExeName : L""));
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey)
{
    CString s;
    if (s.LoadString(nIDRegistryKey))
        SetRegistryKey(s);
}

HKEY CWinApp::GetAppRegistryKey()
{
    if (!m_pszRegistryKey || !*m_pszRegistryKey || !m_pszProfileName || !*m_pszProfileName)
        return nullptr;
    // A registry key of "Vendor" and a profile name of "Editor" give Software\Vendor\Editor. The
    // caller must close the key it gets.
    CString strPath = CString(L"Software\\") + m_pszRegistryKey + L"\\" + m_pszProfileName;
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, strPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return hKey;
}

HKEY CWinApp::GetSectionKey(LPCWSTR lpszSection)
{
    HKEY hApp = GetAppRegistryKey();
    // Without a section name the application key itself is the result, so the caller has one
    // handle to close in either case.
    if (!hApp || !lpszSection || !*lpszSection)
        return hApp;
    HKEY hSection = nullptr;
    LONG lErr = RegCreateKeyExW(hApp, lpszSection, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_READ | KEY_WRITE, nullptr, &hSection, nullptr);
    // The section key stays valid after its parent is closed.
    RegCloseKey(hApp);
    return lErr == ERROR_SUCCESS ? hSection : nullptr;
}

UINT CWinApp::GetProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nDefault)
{
    HKEY hKey = GetSectionKey(lpszSection);
    if (!hKey)
        return static_cast<UINT>(nDefault);
    DWORD dwValue = 0, dwType = 0, cb = sizeof(dwValue);
    LONG lErr = RegQueryValueExW(hKey, lpszEntry, nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwValue), &cb);
    RegCloseKey(hKey);
    // A value of another type or size counts as missing and gives the default.
    if (lErr != ERROR_SUCCESS || dwType != REG_DWORD || cb != sizeof(dwValue))
        return static_cast<UINT>(nDefault);
    return dwValue;
}

BOOL CWinApp::WriteProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nValue)
{
    HKEY hKey = GetSectionKey(lpszSection);
    if (!hKey)
        return FALSE;
    // Negative numbers keep their bits: -1 is stored as 0xFFFFFFFF, and GetProfileInt returns that
    // same pattern as a UINT.
    DWORD dwValue = static_cast<DWORD>(nValue);
    LONG lErr = RegSetValueExW(hKey, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                               sizeof(dwValue));
    RegCloseKey(hKey);
    return lErr == ERROR_SUCCESS;
}

CString CWinApp::GetProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszDefault)
{
    HKEY hKey = GetSectionKey(lpszSection);
    if (!hKey)
        return CString(lpszDefault);
    DWORD dwType = 0, cb = 0;
    // The first query fetches only the type and the size in bytes.
    LONG lErr = RegQueryValueExW(hKey, lpszEntry, nullptr, &dwType, nullptr, &cb);
    CString strValue(lpszDefault);
    if (lErr == ERROR_SUCCESS && (dwType == REG_SZ || dwType == REG_EXPAND_SZ)) {
        // One extra zero character guarantees an end to the text. "abc" stored with its terminator
        // takes 8 bytes, so the buffer gets 8 / 2 + 1 = 5 characters and cb becomes 10. If the
        // second query fails, the default stays in strValue. Variables in REG_EXPAND_SZ text are
        // returned unexpanded.
        std::wstring buf(cb / sizeof(WCHAR) + 1, L'\0');
        cb = static_cast<DWORD>(buf.size() * sizeof(WCHAR));
        if (RegQueryValueExW(hKey, lpszEntry, nullptr, &dwType, reinterpret_cast<LPBYTE>(&buf[0]), &cb) ==
            ERROR_SUCCESS)
            strValue = buf.c_str();   // the stored value may or may not carry its terminator
    }
    RegCloseKey(hKey);
    return strValue;
}

BOOL CWinApp::WriteProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszValue)
{
    HKEY hKey = GetSectionKey(lpszSection);
    if (!hKey)
        return FALSE;
    LONG lErr;
    if (!lpszEntry) {
        // No entry: remove the whole section.
        RegCloseKey(hKey);
        // GetSectionKey has just created the section if it was missing, so removing one that never
        // existed also succeeds.
        HKEY hApp = GetAppRegistryKey();
        if (!hApp)
            return FALSE;
        // An empty section name is refused, since the deletion would otherwise be aimed at the
        // application key itself.
        lErr = (lpszSection && *lpszSection) ? RegDeleteTreeW(hApp, lpszSection) : ERROR_INVALID_PARAMETER;
        RegCloseKey(hApp);
        return lErr == ERROR_SUCCESS;
    }
    // A null value deletes the entry, and the result is FALSE if there was none. Text is stored
    // with its terminator, so "abc" takes 8 bytes.
    if (!lpszValue)
        lErr = RegDeleteValueW(hKey, lpszEntry);
    else
        lErr = RegSetValueExW(hKey, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                              static_cast<DWORD>((wcslen(lpszValue) + 1) * sizeof(WCHAR)));
    RegCloseKey(hKey);
    return lErr == ERROR_SUCCESS;
}

BOOL CWinApp::GetProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, BYTE** ppData, UINT* pBytes)
{
    if (!ppData || !pBytes)
        return FALSE;
    *ppData = nullptr;
    *pBytes = 0;
    HKEY hKey = GetSectionKey(lpszSection);
    if (!hKey)
        return FALSE;
    DWORD dwType = 0, cb = 0;
    LONG lErr = RegQueryValueExW(hKey, lpszEntry, nullptr, &dwType, nullptr, &cb);
    BOOL bOk = FALSE;
    if (lErr == ERROR_SUCCESS && dwType == REG_BINARY) {
        // On success the caller owns this array and must release it with delete[]. An empty value
        // still succeeds, with a byte count of 0.
        BYTE* p = new BYTE[cb ? cb : 1];
        if (RegQueryValueExW(hKey, lpszEntry, nullptr, &dwType, p, &cb) == ERROR_SUCCESS) {
            *ppData = p;
            *pBytes = cb;
            bOk = TRUE;
        } else {
            delete[] p;
        }
    }
    RegCloseKey(hKey);
    return bOk;
}

BOOL CWinApp::WriteProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPBYTE pData, UINT nBytes)
{
    HKEY hKey = GetSectionKey(lpszSection);
    if (!hKey)
        return FALSE;
    LONG lErr = RegSetValueExW(hKey, lpszEntry, 0, REG_BINARY, pData, nBytes);
    RegCloseKey(hKey);
    return lErr == ERROR_SUCCESS;
}

static const WCHAR s_szRecentFiles[] = L"Recent File List";

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    m_nMaxMRU = nMaxMRU;
    m_bMRULoaded = TRUE;
    m_recentFiles.clear();
    for (UINT i = 1; i <= nMaxMRU; ++i) {
        WCHAR szEntry[16];
        swprintf(szEntry, 16, L"File%u", i);
        CString s = GetProfileString(s_szRecentFiles, szEntry, L"");
        // Gaps close up: if only File1 and File3 are stored, they load as positions 0 and 1 and
        // are later saved as File1 and File2.
        if (!s.IsEmpty())
            m_recentFiles.push_back(s);
    }
}

void CWinApp::SaveStdProfileSettings()
{
    // Saving a list that was never loaded could wipe the stored entries.
    if (!m_bMRULoaded || m_nMaxMRU == 0 || !m_pszRegistryKey)
        return;
    for (UINT i = 1; i <= m_nMaxMRU; ++i) {
        WCHAR szEntry[16];
        swprintf(szEntry, 16, L"File%u", i);
        // Entry names count from 1 and the vector from 0. Names beyond the end of the list are
        // deleted, so with a maximum of 4 and two files, File3 and File4 go and no old path comes
        // back at the next load.
        if (i <= m_recentFiles.size())
            WriteProfileString(s_szRecentFiles, szEntry, m_recentFiles[i - 1]);
        else
            WriteProfileString(s_szRecentFiles, szEntry, nullptr);
    }
}

void CWinApp::AddToRecentFileList(LPCWSTR lpszPathName)
{
    if (!lpszPathName || !*lpszPathName || m_nMaxMRU == 0)
        return;
    // A path already listed, compared without regard to case, moves to the front instead of
    // appearing twice. With a maximum of 3, adding B to A, B, C gives B, A, C, and then adding D
    // gives D, B, A.
    for (auto it = m_recentFiles.begin(); it != m_recentFiles.end(); ++it)
        if (it->CompareNoCase(lpszPathName) == 0) { m_recentFiles.erase(it); break; }
    m_recentFiles.insert(m_recentFiles.begin(), CString(lpszPathName));
    if (m_recentFiles.size() > m_nMaxMRU)
        m_recentFiles.resize(m_nMaxMRU);
}

CString CWinApp::GetRecentFile(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetRecentFileCount())
        return CString();
    return m_recentFiles[static_cast<size_t>(nIndex)];
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    ParseCommandLine(rCmdInfo, GetCommandLineW());
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo, LPCWSTR lpszCommandLine)
{
    if (!lpszCommandLine || !*lpszCommandLine)
        return;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(lpszCommandLine, &argc);
    if (!argv)
        return;
    // Argument 0 is the program itself. For "app.exe /p a.txt" the calls are ParseParam("p", TRUE,
    // FALSE) and ParseParam("a.txt", FALSE, TRUE), the last argument being marked as such.
    for (int i = 1; i < argc; ++i) {
        LPCWSTR pszParam = argv[i];
        BOOL bFlag = pszParam[0] == L'/' || pszParam[0] == L'-';
        if (bFlag)
            ++pszParam;
        rCmdInfo.ParseParam(pszParam, bFlag, i == argc - 1);
    }
    // This frees the argument texts too, so ParseParam has to copy whatever it wants to keep.
    LocalFree(argv);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        // The result is TRUE whatever OnFileNew achieves, whereas opening a file reports whether a
        // document came of it.
        OnFileNew();
        return TRUE;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    case CCommandLineInfo::AppRegister:
    case CCommandLineInfo::AppUnregister:
        return FALSE;   // this framework has nothing to register
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
    case CCommandLineInfo::FileDDE:
    case CCommandLineInfo::RestartByRestartManager:
    case CCommandLineInfo::FileNothing:
    default:
        return TRUE;
    }
}

// Calls nest by count: a positive code opens a wait, a negative one closes it, and 0 shows the
// wait cursor again if a wait is open. A surplus close leaves the count at 0.
void CWinApp::DoWaitCursor(int nCode)
{
    if (nCode > 0)
        ++m_nWaitCursorCount;
    else if (nCode < 0 && m_nWaitCursorCount > 0)
        --m_nWaitCursorCount;
    if (m_nWaitCursorCount > 0) {
        HCURSOR hPrev = ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        // Only the outermost call saves the cursor, as a nested one would save the wait cursor
        // itself. With codes 1, 1, -1, -1 the count runs 1, 2, 1, 0, and the saved cursor returns
        // at the last step.
        if (nCode > 0 && m_nWaitCursorCount == 1)
            m_hcurWaitCursorRestore = hPrev;
    } else if (nCode != 0 || m_hcurWaitCursorRestore) {
        ::SetCursor(m_hcurWaitCursorRestore);
    }
}
