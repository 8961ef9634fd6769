// The main window's placement and the docked panes' size and visibility, kept between runs
// under the application's key: "Workspace" holds the placement, "Workspace\Pane-<id>" each pane.
#include "FwInternal.h"

namespace {

const WCHAR WORKSPACE[] = L"Workspace";
const DWORD PLACEMENT_VERSION = 1;

struct SavedPlacement
{
    DWORD dwVersion;
    DWORD dwFlags;
    DWORD dwShowCmd;
    RECT rcNormal;
};

CString PaneSection(int nID)
{
    CString s;
    s.Format(L"%ls\\Pane-%d", WORKSPACE, nID);
    return s;
}

} // namespace

BOOL CWinAppEx::SaveState(CFrameWnd* pFrame)
{
    if (!pFrame || !pFrame->m_hWnd)
        return FALSE;
    HKEY hTest = GetSectionKey(WORKSPACE);
    if (!hTest)
        return FALSE;
    ::RegCloseKey(hTest);

    WINDOWPLACEMENT wp = { sizeof(wp) };
    if (::GetWindowPlacement(pFrame->m_hWnd, &wp)) {
        SavedPlacement saved = { PLACEMENT_VERSION, wp.flags, wp.showCmd, wp.rcNormalPosition };
        WriteProfileBinary(WORKSPACE, L"WindowPlacement", reinterpret_cast<LPBYTE>(&saved), sizeof(saved));
    }
    if (CDockingManager* pManager = pFrame->GetDockingManager()) {
        const CList<CBasePane*>& panes = pManager->GetPanes();
        for (POSITION pos = panes.GetHeadPosition(); pos;) {
            CBasePane* pPane = panes.GetNext(pos);
            int nID = pPane->GetSafeHwnd() ? pPane->GetDlgCtrlID() : 0;
            if (nID <= 0)
                continue;
            CString strSection = PaneSection(nID);
            WriteProfileInt(strSection, L"Visible", pPane->IsVisible() ? 1 : 0);
            WriteProfileInt(strSection, L"Extent", pPane->CalcDockedExtent(CBasePane::IsHorizontalSide(pPane->GetCurrentAlignment())));
        }
    }
    SaveCustomState();
    return TRUE;
}

BOOL CWinAppEx::LoadState(CFrameWnd* pFrame)
{
    if (!pFrame || !pFrame->m_hWnd)
        return FALSE;
    HKEY hTest = GetSectionKey(WORKSPACE);
    if (!hTest)
        return FALSE;
    ::RegCloseKey(hTest);

    BYTE* pData = nullptr;
    UINT cb = 0;
    if (GetProfileBinary(WORKSPACE, L"WindowPlacement", &pData, &cb) && pData) {
        SavedPlacement saved = {};
        if (cb == sizeof(saved))
            memcpy(&saved, pData, sizeof(saved));
        delete[] pData;
        const RECT& rc = saved.rcNormal;
        // A rectangle from another screen layout could leave the window where nobody sees it.
        BOOL bUsable = saved.dwVersion == PLACEMENT_VERSION && rc.right > rc.left && rc.bottom > rc.top &&
                       ::MonitorFromRect(&rc, MONITOR_DEFAULTTONULL) != nullptr;
        if (bUsable) {
            BOOL bMaximized = saved.dwShowCmd == SW_SHOWMAXIMIZED ||
                              (saved.dwShowCmd == SW_SHOWMINIMIZED && (saved.dwFlags & WPF_RESTORETOMAXIMIZED));
            WINDOWPLACEMENT wp = { sizeof(wp) };
            ::GetWindowPlacement(pFrame->m_hWnd, &wp);
            wp.flags = 0;
            wp.rcNormalPosition = rc;
            if (::IsWindowVisible(pFrame->m_hWnd)) {
                wp.showCmd = bMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
            } else {
                // Not shown yet: the application shows it, maximised if it was left so.
                wp.showCmd = SW_HIDE;
                if (bMaximized && (m_nCmdShow == SW_SHOWNORMAL || m_nCmdShow == SW_SHOWDEFAULT || m_nCmdShow == SW_SHOW))
                    m_nCmdShow = SW_SHOWMAXIMIZED;
            }
            ::SetWindowPlacement(pFrame->m_hWnd, &wp);
        }
    }
    if (CDockingManager* pManager = pFrame->GetDockingManager()) {
        const CList<CBasePane*>& panes = pManager->GetPanes();
        for (POSITION pos = panes.GetHeadPosition(); pos;) {
            CBasePane* pPane = panes.GetNext(pos);
            int nID = pPane->GetSafeHwnd() ? pPane->GetDlgCtrlID() : 0;
            if (nID <= 0)
                continue;
            CString strSection = PaneSection(nID);
            int nExtent = static_cast<int>(GetProfileInt(strSection, L"Extent", -1));
            int nVisible = static_cast<int>(GetProfileInt(strSection, L"Visible", -1));
            if (nExtent > 0)
                pPane->SetDockedExtent(nExtent);
            if (nVisible == 0 || nVisible == 1)
                pPane->ShowPane(nVisible, TRUE, FALSE);
        }
        pFrame->RecalcLayout();
    }
    LoadCustomState();
    return TRUE;
}
