// The main window's placement and the panes' layout, kept between runs under the application's
// key: "Workspace" holds the placement, "Workspace\Pane-<id>" each pane: its size, visibility,
// docked side, and for docking panes whether it floats (and where) or is auto-hidden.
#include "FwInternal.h"
#include <functional>

namespace {

const WCHAR WORKSPACE[] = L"Workspace";
// LoadState accepts a stored record only if its size and version both match, so raise this number
// when a field changes its meaning but the size stays the same.
const DWORD PLACEMENT_VERSION = 1;

// Stored byte for byte, so the field order is the storage format: three DWORDs and a RECT, 12 + 16
// = 28 bytes.
struct SavedPlacement
{
    DWORD dwVersion;
    DWORD dwFlags;
    DWORD dwShowCmd;
    RECT rcNormal;
};

const DWORD FLOAT_RECT_VERSION = 1;

struct SavedFloatRect
{
    DWORD dwVersion;
    RECT rc;
};

// The smallest stored rectangles used again: below these a window cannot be grabbed or read
// (a rectangle of extreme values came back as a 112x27 frame and a 104x3 pane).
const int FRAME_MIN_CX = 320, FRAME_MIN_CY = 200;
const int FLOAT_MIN_CX = 80, FLOAT_MIN_CY = 60;

// TRUE when rc is usable on the monitor it touches most (see PaneLayout::IsUsableStoredRect).
BOOL UsableOnAMonitor(const RECT& rc, int cxMin, int cyMin)
{
    if (rc.right <= rc.left || rc.bottom <= rc.top)
        return FALSE;
    HMONITOR hMonitor = ::MonitorFromRect(&rc, MONITOR_DEFAULTTONULL);
    MONITORINFO mi = { sizeof(mi) };
    return hMonitor != nullptr && ::GetMonitorInfoW(hMonitor, &mi) &&
           PaneLayout::IsUsableStoredRect(rc, mi.rcWork, cxMin, cyMin);
}

// Brings a floating rectangle from another screen layout onto the primary monitor.
CRect OntoSomeMonitor(const CRect& rc)
{
    // Overlapping a monitor with any part is enough to keep the rectangle as it is.
    if (::MonitorFromRect(&rc, MONITOR_DEFAULTTONULL) != nullptr)
        return rc;
    MONITORINFO mi = { sizeof(mi) };
    HMONITOR hPrimary = ::MonitorFromPoint(POINT{ 0, 0 }, MONITOR_DEFAULTTOPRIMARY);
    if (!::GetMonitorInfoW(hPrimary, &mi))
        return rc;
    return PaneLayout::OntoWorkArea(rc, mi.rcWork);
}

void LoadDockablePane(CWinApp* pApp, CDockablePane* pPane, const CString& strSection)
{
    BYTE* pData = nullptr;
    UINT cb = 0;
    if (pApp->GetProfileBinary(strSection, L"FloatRect", &pData, &cb) && pData) {
        SavedFloatRect saved = {};
        if (cb == sizeof(saved))
            memcpy(&saved, pData, sizeof(saved));
        delete[] pData;
        // Moved onto a monitor only when it is of a size to be used; checked again there.
        const RECT& rcSaved = saved.rc;
        LONGLONG cx = static_cast<LONGLONG>(rcSaved.right) - rcSaved.left, cy = static_cast<LONGLONG>(rcSaved.bottom) - rcSaved.top;
        if (saved.dwVersion == FLOAT_RECT_VERSION && cx >= FLOAT_MIN_CX && cy >= FLOAT_MIN_CY && cx <= 0x7FFF && cy <= 0x7FFF) {
            CRect rc = OntoSomeMonitor(CRect(rcSaved));
            if (UsableOnAMonitor(rc, FLOAT_MIN_CX, FLOAT_MIN_CY))
                pPane->SetFloatingRect(rc);
        }
    }
    // Floating and auto-hide exclude each other; a pane that may do neither any more stays docked.
    DWORD dwStyle = pPane->GetControlBarStyle();
    if (pApp->GetProfileInt(strSection, L"Floating", 0) == 1 && (dwStyle & AFX_CBRS_FLOAT))
        pPane->FloatPane();
    else if (pApp->GetProfileInt(strSection, L"AutoHide", 0) == 1 && (dwStyle & AFX_CBRS_AUTOHIDE))
        pPane->SetAutoHideMode(TRUE);
}

// Saving and loading both build the section name here, so they agree: ID 101 gives
// Workspace\Pane-101.
CString PaneSection(int nID)
{
    CString s;
    s.Format(L"%ls\\Pane-%d", WORKSPACE, nID);
    return s;
}

// Each pane of the frame's docking manager that has an id, with its settings' section.
void ForEachPaneSection(CFrameWnd* pFrame, const std::function<void(CBasePane*, const CString&)>& fn)
{
    CDockingManager* pManager = pFrame->GetDockingManager();
    if (!pManager)
        return;
    const CList<CBasePane*>& panes = pManager->GetPanes();
    for (POSITION pos = panes.GetHeadPosition(); pos;) {
        CBasePane* pPane = panes.GetNext(pos);
        int nID = pPane->GetSafeHwnd() ? pPane->GetDlgCtrlID() : 0;
        if (nID > 0)
            fn(pPane, PaneSection(nID));
    }
}

// A frame with a window, and a workspace key the application may open.
BOOL CanKeepState(CWinApp* pApp, CFrameWnd* pFrame)
{
    if (!pFrame || !pFrame->m_hWnd)
        return FALSE;
    HKEY hTest = pApp->GetSectionKey(WORKSPACE);
    if (!hTest)
        return FALSE;
    ::RegCloseKey(hTest);
    return TRUE;
}

} // namespace

BOOL CWinAppEx::SaveState(CFrameWnd* pFrame)
{
    if (!CanKeepState(this, pFrame))
        return FALSE;

    WINDOWPLACEMENT wp = { sizeof(wp) };
    if (::GetWindowPlacement(pFrame->m_hWnd, &wp)) {
        SavedPlacement saved = { PLACEMENT_VERSION, wp.flags, wp.showCmd, wp.rcNormalPosition };
        WriteProfileBinary(WORKSPACE, L"WindowPlacement", reinterpret_cast<LPBYTE>(&saved), sizeof(saved));
    }
    ForEachPaneSection(pFrame, [&](CBasePane* pPane, const CString& strSection) {
        WriteProfileInt(strSection, L"Visible", pPane->IsVisible() ? 1 : 0);
        WriteProfileInt(strSection, L"Extent", pPane->CalcDockedExtent(CBasePane::IsHorizontalSide(pPane->GetCurrentAlignment())));
        WriteProfileInt(strSection, L"Side", static_cast<int>(CBasePane::FirstSide(pPane->GetCurrentAlignment())));
        WriteProfileInt(strSection, L"Share", pPane->GetDockedShare());
        if (!pPane->IsKindOf(RUNTIME_CLASS(CDockablePane)))
            return;
        CDockablePane* pDockable = static_cast<CDockablePane*>(pPane);
        WriteProfileInt(strSection, L"Floating", pDockable->IsFloating() ? 1 : 0);
        WriteProfileInt(strSection, L"AutoHide", pDockable->IsAutoHideMode() ? 1 : 0);
        CRect rcFloat = pDockable->GetFloatingRect();
        if (!rcFloat.IsRectEmpty()) {
            SavedFloatRect saved = { FLOAT_RECT_VERSION, rcFloat };
            WriteProfileBinary(strSection, L"FloatRect", reinterpret_cast<LPBYTE>(&saved), sizeof(saved));
        }
    });
    SaveCustomState();
    return TRUE;
}

BOOL CWinAppEx::LoadState(CFrameWnd* pFrame)
{
    if (!CanKeepState(this, pFrame))
        return FALSE;

    BYTE* pData = nullptr;
    UINT cb = 0;
    if (GetProfileBinary(WORKSPACE, L"WindowPlacement", &pData, &cb) && pData) {
        SavedPlacement saved = {};
        if (cb == sizeof(saved))
            memcpy(&saved, pData, sizeof(saved));
        delete[] pData;
        const RECT& rc = saved.rcNormal;
        // A rectangle from another screen layout, or of any values someone wrote there, could
        // leave the window where nobody sees it: a bad one keeps the default placement.
        BOOL bUsable = saved.dwVersion == PLACEMENT_VERSION && UsableOnAMonitor(rc, FRAME_MIN_CX, FRAME_MIN_CY);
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
    ForEachPaneSection(pFrame, [&](CBasePane* pPane, const CString& strSection) {
        int nExtent = static_cast<int>(GetProfileInt(strSection, L"Extent", -1));
        int nVisible = static_cast<int>(GetProfileInt(strSection, L"Visible", -1));
        DWORD dwSide = CBasePane::FirstSide(GetProfileInt(strSection, L"Side", 0));
        // Only a side the pane may still dock to: the application may have narrowed them.
        if (dwSide && (pPane->GetEnabledAlignment() & dwSide))
            pPane->SetPaneStyle((pPane->GetPaneStyle() & ~CBRS_ALIGN_ANY) | dwSide);
        if (nExtent > 0)
            pPane->SetDockedExtent(nExtent);
        // A pane the user never sized keeps following the frame; a layout stored before
        // shares were kept has none and so keeps its extent. SetDockedShare refuses
        // anything out of range.
        int nShare = static_cast<int>(GetProfileInt(strSection, L"Share", 0));
        if (nExtent > 0 && nShare > 0)
            pPane->SetDockedShare(nShare);
        if (pPane->IsKindOf(RUNTIME_CLASS(CDockablePane)))
            LoadDockablePane(this, static_cast<CDockablePane*>(pPane), strSection);
        if (nVisible == 0 || nVisible == 1)
            pPane->ShowPane(nVisible, TRUE, FALSE);
    });
    if (pFrame->GetDockingManager())
        pFrame->RecalcLayout();
    LoadCustomState();
    return TRUE;
}
