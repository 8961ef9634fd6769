/*
 * Gives an application object short calls for reading and writing its profile values, and holds
 * three optional UI managers. The value calls forward to the profile functions, either with a null
 * section or with the one the caller names. Each Init method makes its manager on first use, the
 * getters hand out the bare pointer, and the destructor deletes what was made.
 */
#include "FwInternal.h"

IMPLEMENT_DYNAMIC(CWinAppEx, CWinApp)

CWinAppEx::CWinAppEx(BOOL bResourceSmartUpdate) : m_bResourceSmartUpdate(bResourceSmartUpdate)
{
}

CWinAppEx::~CWinAppEx()
{
    delete m_pContextMenuManager;
    delete m_pKeyboardManager;
    delete m_pTooltipManager;
}

int CWinAppEx::ExitInstance()
{
    return CWinApp::ExitInstance();
}

int CWinAppEx::GetInt(LPCWSTR lpszEntry, int nDefault)
{
    return static_cast<int>(GetProfileInt(nullptr, lpszEntry, nDefault));
}

BOOL CWinAppEx::WriteInt(LPCWSTR lpszEntry, int nValue)
{
    return WriteProfileInt(nullptr, lpszEntry, nValue);
}

CString CWinAppEx::GetString(LPCWSTR lpszEntry, LPCWSTR lpszDefault)
{
    return GetProfileString(nullptr, lpszEntry, lpszDefault);
}

BOOL CWinAppEx::WriteString(LPCWSTR lpszEntry, LPCWSTR lpszValue)
{
    return WriteProfileString(nullptr, lpszEntry, lpszValue);
}

int CWinAppEx::GetSectionInt(LPCWSTR lpszSubSection, LPCWSTR lpszEntry, int nDefault)
{
    return static_cast<int>(GetProfileInt(lpszSubSection, lpszEntry, nDefault));
}

BOOL CWinAppEx::WriteSectionInt(LPCWSTR lpszSubSection, LPCWSTR lpszEntry, int nValue)
{
    return WriteProfileInt(lpszSubSection, lpszEntry, nValue);
}

BOOL CWinAppEx::InitContextMenuManager()
{
    // A second call keeps the existing manager, so pointers already handed out by the getter stay
    // valid.
    if (!m_pContextMenuManager)
        m_pContextMenuManager = new CContextMenuManager;
    return TRUE;
}

BOOL CWinAppEx::InitKeyboardManager()
{
    if (!m_pKeyboardManager)
        m_pKeyboardManager = new CKeyboardManager;
    return TRUE;
}

BOOL CWinAppEx::InitTooltipManager()
{
    if (!m_pTooltipManager)
        m_pTooltipManager = new CTooltipManager;
    return TRUE;
}

// The application keeps ownership: callers must not delete the result or use it after the
// application object is gone.
CContextMenuManager* CWinAppEx::GetContextMenuManager() { return m_pContextMenuManager; }
CKeyboardManager* CWinAppEx::GetKeyboardManager() { return m_pKeyboardManager; }
CTooltipManager* CWinAppEx::GetTooltipManager() { return m_pTooltipManager; }

void CWinAppEx::PreLoadState()
{
}
