// The application object: start-up and shutdown hooks, settings, the document manager.
#pragma once

#include "CWinThread.h"
#include "CString.h"
#include <vector>

class CCommandLineInfo;
class CDocManager;

class FW_API CWinApp : public CWinThread
{
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCWSTR lpszAppName = nullptr);
    ~CWinApp() override;

    HINSTANCE m_hInstance = nullptr;
    LPWSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    LPCWSTR m_pszAppName = nullptr;        // the title (string 57344), else the exe's name
    LPCWSTR m_pszExeName = nullptr;
    LPCWSTR m_pszRegistryKey = nullptr;    // set by SetRegistryKey
    LPCWSTR m_pszProfileName = nullptr;    // the application's key name under the registry key
    CDocManager* m_pDocManager = nullptr;

    BOOL InitInstance() override;
    int ExitInstance() override;
    int Run() override;

    // Settings under HKCU\Software\<registry key>\<profile name>\<section>; an empty or
    // NULL section means the application's key itself.
    void SetRegistryKey(LPCWSTR lpszRegistryKey);
    void SetRegistryKey(UINT nIDRegistryKey);
    HKEY GetAppRegistryKey();               // caller closes
    HKEY GetSectionKey(LPCWSTR lpszSection); // caller closes; created if missing
    UINT GetProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nValue);
    CString GetProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszValue);
    BOOL GetProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, BYTE** ppData, UINT* pBytes); // delete[] *ppData
    BOOL WriteProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPBYTE pData, UINT nBytes);
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    // The recent-file list ("Recent File List", values File1..FileN), newest first.
    virtual void AddToRecentFileList(LPCWSTR lpszPathName);
    int GetRecentFileCount() const { return static_cast<int>(m_recentFiles.size()); }
    CString GetRecentFile(int nIndex) const;
    void SaveStdProfileSettings();

    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // The same from a whole command line (program name first), for tests and relaunches.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo, LPCWSTR lpszCommandLine);
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);

    // Documents: the manager owns the templates (implemented with the document classes).
    void AddDocTemplate(CDocTemplate* pTemplate);
    virtual CDocument* OpenDocumentFile(LPCWSTR lpszFileName);
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();

    // CCmdTarget's wait cursor counts here; the cursor shows while the count is above 0.
    void DoWaitCursor(int nCode);   // 1 begin, -1 end, 0 restore
    int m_nWaitCursorCount = 0;
    HCURSOR m_hcurWaitCursorRestore = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    std::vector<CString> m_recentFiles;
    UINT m_nMaxMRU = 0;
    BOOL m_bMRULoaded = FALSE;
};

// Deletes the document manager and with it every template; implemented with the documents.
FW_API void AfxDeleteDocManager(CDocManager* pDocManager);
