// The extended application: typed settings, UI state saved per application, and the
// context-menu, keyboard and tooltip managers.
#pragma once

#include "CWinApp.h"

class CContextMenuManager;
class CKeyboardManager;
class CTooltipManager;
class CFrameWnd;

class FW_API CWinAppEx : public CWinApp
{
    DECLARE_DYNAMIC(CWinAppEx)
public:
    explicit CWinAppEx(BOOL bResourceSmartUpdate = FALSE);
    ~CWinAppEx() override;

    BOOL m_bResourceSmartUpdate;

    // Values directly under the application's key (see CWinApp::GetSectionKey).
    int GetInt(LPCWSTR lpszEntry, int nDefault = 0);
    BOOL WriteInt(LPCWSTR lpszEntry, int nValue);
    CString GetString(LPCWSTR lpszEntry, LPCWSTR lpszDefault = L"");
    BOOL WriteString(LPCWSTR lpszEntry, LPCWSTR lpszValue);
    int GetSectionInt(LPCWSTR lpszSubSection, LPCWSTR lpszEntry, int nDefault = 0);
    BOOL WriteSectionInt(LPCWSTR lpszSubSection, LPCWSTR lpszEntry, int nValue);

    BOOL InitContextMenuManager();
    BOOL InitKeyboardManager();
    BOOL InitTooltipManager();
    CContextMenuManager* GetContextMenuManager();
    CKeyboardManager* GetKeyboardManager();
    CTooltipManager* GetTooltipManager();

    // Called before the saved UI state is loaded (while the main frame loads).
    virtual void PreLoadState();
    virtual void LoadCustomState() {}
    virtual void SaveCustomState() {}
    // Loads and saves the frame's placement and its panes' state under the application key.
    virtual BOOL LoadState(CFrameWnd* pFrame);
    virtual BOOL SaveState(CFrameWnd* pFrame);

    int ExitInstance() override;

private:
    CContextMenuManager* m_pContextMenuManager = nullptr;
    CKeyboardManager* m_pKeyboardManager = nullptr;
    CTooltipManager* m_pTooltipManager = nullptr;
};
