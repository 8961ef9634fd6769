// A frame with its own docking manager, a menu bar over menu "ViewList"/"Help" and a bottom
// docking pane, as the main window builds them; the view-list rebuild runs in OnShowPopupMenu.
#pragma once

#include "Framework.h"
#include "DolkTestSupport.h"
#include "ProcessTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using dolktest::PumpFor;

// Gives a window's outer rectangle in the client coordinates of its parent, the form in which the
// tests state their layouts.
inline CRect RectInParent(HWND hWnd)
{
    CRect rc;
    GetWindowRect(hWnd, &rc);
    // The rectangle is passed as two points, its corners. If the parent's client area starts at
    // (50, 70) on the screen, a child's corner at (50, 270) becomes (0, 200).
    MapWindowPoints(nullptr, GetParent(hWnd), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// A pane that chains its handlers to the base, as the Output pane does.
class CProbePane : public CDockablePane
{
public:
    int m_nCreates = 0;
    // -1 means that no WM_SIZE has arrived yet, since 0 is a size a window can really have.
    int m_cx = -1, m_cy = -1;
    int m_nCloses = 0;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        // Returning -1 makes window creation fail, so only a creation the base accepted is
        // counted.
        if (CDockablePane::OnCreate(lpcs) == -1)
            return -1;
        ++m_nCreates;
        return 0;
    }
    afx_msg void OnSize(UINT nType, int cx, int cy)
    {
        CDockablePane::OnSize(nType, cx, cy);
        m_cx = cx;
        m_cy = cy;
    }
    afx_msg void OnClose()
    {
        // Counted before the base runs, so the count does not depend on what closing does to the
        // pane.
        ++m_nCloses;
        CDockablePane::OnClose();
    }
    DECLARE_MESSAGE_MAP()
};

// The message map is written out as inline functions because several source files include this
// header; the ordinary definitions from BEGIN_MESSAGE_MAP would clash when linking.
inline const AFX_MSGMAP* CProbePane::GetMessageMap() const { return GetThisMessageMap(); }
inline const AFX_MSGMAP* CProbePane::GetThisMessageMap()
{
    // The ON_WM_ macros name their handlers through ThisClass, so the typedef must keep this name.
    // The zero entry ends the table, and the map's first member leads on to the base class for
    // messages not listed here.
    typedef CProbePane ThisClass;
    static const AFX_MSGMAP_ENTRY entries[] = {
        ON_WM_CREATE()
        ON_WM_SIZE()
        ON_WM_CLOSE()
        { 0, 0, 0, 0, nullptr, nullptr }
    };
    static const AFX_MSGMAP map = { &CDockablePane::GetThisMessageMap, &entries[0] };
    return &map;
}

const UINT ID_DYNAMIC_COMMANDS_T = 40000;
const UINT ID_EXIT_T = 32777;
const UINT ID_ABOUT_T = 32773;
// Titles are numbered upwards from here: three titles get 57685, 57686 and 57687.
const UINT ID_VIEW_FIRST_T = 57685;

class CTestFrame : public CFrameWnd
{
public:
    CDockingManager m_dockManager;
    CMFCMenuBar m_wndMenuBar;
    CProbePane m_wndPane;
    CWnd m_wndView;                       // the client: whatever the panes leave
    std::vector<std::wstring> m_lstTitles;    // the view list, as the application keeps it
    int m_nPopupShows = 0;
    std::vector<UINT> m_lstPlaceholderSeen;   // CommandToIndex(40000) at each show
    std::vector<UINT> m_lstCommands;          // WM_COMMAND ids received
    HWND m_hContextMenuFrom = nullptr;

    CDockingManager* GetDockingManager() override { return &m_dockManager; }

    BOOL OnShowPopupMenu(CMFCPopupMenu* pPopup) override
    {
        CFrameWnd::OnShowPopupMenu(pPopup);
        ++m_nPopupShows;
        // The showing has already been counted, but no placeholder entry is recorded on this way
        // out.
        if (!pPopup || CMFCToolBar::m_bCustomizeMode)
            return TRUE;
        int iPos = pPopup->GetMenuBar()->CommandToIndex(ID_DYNAMIC_COMMANDS_T, 0);
        // A missing placeholder is stored as -1 turned into a UINT, so a test must cast it back to
        // int before comparing.
        m_lstPlaceholderSeen.push_back(static_cast<UINT>(iPos));
        if (iPos < 0)
            return TRUE;
        // This removes Exit along with the placeholder, so Exit is put back first. The list is
        // then empty and takes an item only at position 0, which is why the placeholder has to be
        // the first item, as CreateAll builds it.
        pPopup->RemoveAllItems();
        pPopup->InsertItem(CMFCToolBarMenuButton(ID_EXIT_T, nullptr, -1, L"Exit"), iPos);
        UINT nID = ID_VIEW_FIRST_T;
        for (const auto& t : m_lstTitles)
            pPopup->InsertItem(CMFCToolBarMenuButton(nID++, nullptr, -1, t.c_str()), iPos);
        return TRUE;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // A zero lParam marks a command from a menu or an accelerator; notifications from controls
        // carry their window handle there and are not recorded.
        if (message == WM_COMMAND && lParam == 0)
            m_lstCommands.push_back(LOWORD(wParam));
        if (message == WM_CONTEXTMENU) {
            m_hContextMenuFrom = reinterpret_cast<HWND>(wParam);
            // The message ends here and does not reach the base class.
            return 0;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }

    // Creates the frame with client size cx by cy, then the bar, the view and the pane.
    BOOL CreateAll(int cx, int cy, int nPaneHeight = 100)
    {
        HMENU hMenu = CreateMenu();
        HMENU hViewList = CreatePopupMenu();
        AppendMenuW(hViewList, MF_STRING, ID_DYNAMIC_COMMANDS_T, L"ID_DYNAMIC_COMMANDS");
        AppendMenuW(hViewList, MF_STRING, ID_EXIT_T, L"Exit");
        HMENU hHelp = CreatePopupMenu();
        AppendMenuW(hHelp, MF_STRING, ID_ABOUT_T, L"About");
        AppendMenuW(hMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(hViewList), L"ViewList");
        AppendMenuW(hMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(hHelp), L"Help");
        // The handle is only stored, and no native menu is attached to the window; the menu bar
        // shows these popups instead.
        m_hMenuDefault = hMenu;
        m_hMenuOwned = hMenu;

        CRect rc(0, 0, cx, cy);
        // FALSE says that the window has no menu row, so the outer size leaves exactly cx by cy
        // for the client area.
        AdjustWindowRectEx(rc, WS_OVERLAPPEDWINDOW, FALSE, 0);
        if (!CreateEx(0, nullptr, L"fwpanes", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, rc.Width(),
                      rc.Height(), nullptr, nullptr))
            return FALSE;
        // The manager comes before the bar and the pane, because both are docked through it.
        m_dockManager.Create(this);
        m_dockManager.EnableDocking(CBRS_ALIGN_ANY);
        m_dockManager.EnableAutoHidePanes(CBRS_ALIGN_ANY);
        if (!m_wndMenuBar.Create(this, 0x50402808, AFX_IDW_MENUBAR))
            return FALSE;
        m_wndMenuBar.SetPaneStyle(m_wndMenuBar.GetPaneStyle() | 0x34);
        m_wndMenuBar.EnableDocking(CBRS_ALIGN_ANY);
        m_dockManager.DockPane(&m_wndMenuBar);
        // The 10 by 10 rectangle is provisional. AFX_IDW_PANE_FIRST is the id by which a frame
        // knows the window that fills the remaining space.
        if (!m_wndView.CreateEx(WS_EX_CLIENTEDGE, L"STATIC", L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10),
                                this, AFX_IDW_PANE_FIRST))
            return FALSE;
        if (!m_wndPane.Create(L"Output", this, CRect(0, 0, 100, nPaneHeight), TRUE, 149, 0x56008240, 0x20, 15))
            return FALSE;
        m_wndPane.EnableDocking(CBRS_ALIGN_ANY);
        m_dockManager.DockPane(&m_wndPane);
        return TRUE;
    }

    ~CTestFrame() override
    {
        // This runs before the base destructor, so the base's handle is cleared first and never
        // refers to a destroyed menu. A different handle set in the meantime is left alone.
        if (m_hMenuOwned) {
            if (m_hMenuDefault == m_hMenuOwned)
                m_hMenuDefault = nullptr;
            DestroyMenu(m_hMenuOwned);
        }
    }

    CRect ClientRect() const
    {
        CRect rc;
        GetClientRect(&rc);
        return rc;
    }

private:
    HMENU m_hMenuOwned = nullptr;
};

// Owns a heap frame (frames delete themselves when their window goes).
struct FrameHolder
{
    CTestFrame* p = new CTestFrame;
    ~FrameHolder()
    {
        // Destroying the window also frees the object. If creation failed there is no window to
        // trigger that, and the object is deleted directly.
        if (p->GetSafeHwnd())
            p->DestroyWindow();
        else
            delete p;
    }
    CTestFrame* operator->() { return p; }
};

// A shown 600 by 400 frame with its bar and pane, for the tests of one fixture.
class ShownFrameTest : public ::testing::Test
{
protected:
    FrameHolder frame;
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps googletest from running the test body, so tests can rely
        // on a complete frame.
        ASSERT_TRUE(frame->CreateAll(600, 400));
        frame->ShowWindow(SW_SHOW);
        PumpFor(20);
    }
};
