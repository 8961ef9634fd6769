// An in-process host for plug-in views: an application object and an MDI frame with a menu
// bar that rebuilds its "ViewList" popup from the host's lists, as the main frame does.
#pragma once

#include "CPluginRecord.h"
#include "Framework.h"
#include "PluginSearch.h"
#include "PluginTestFolder.h"
#include "ViewTemplates.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

static const UINT FIRST = 57685;

class CTestHostApp : public CWinAppEx
{
public:
    CTestHostApp() : CWinAppEx(TRUE) { m_hInstance = ::GetModuleHandleW(nullptr); }
};

// Stands in for the main frame: the same popup rebuild over the host's lists.
class CTestHostFrame : public CMDIFrameWndEx
{
public:
    CMFCMenuBar m_wndMenuBar;
    CList<CMultiDocTemplate*>* m_pTemplates = nullptr;
    CStringList* m_pTitles = nullptr;

    BOOL OnShowPopupMenu(CMFCPopupMenu* pMenuPopup) override
    {
        CMDIFrameWndEx::OnShowPopupMenu(pMenuPopup);
        return RebuildViewListPopup(pMenuPopup, *m_pTitles, m_pTemplates->GetCount());
    }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        if (CMDIFrameWndEx::OnCreate(lpcs) == -1)
            return -1;
        return m_wndMenuBar.Create(this) ? 0 : -1;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestHostFrame, CMDIFrameWndEx)
    ON_WM_CREATE()
END_MESSAGE_MAP()

struct MenuItem
{
    UINT nID;
    CString strText;
    bool operator==(const MenuItem& o) const { return nID == o.nID && strText == o.strText; }
};

inline std::ostream& operator<<(std::ostream& os, const MenuItem& item)
{
    return os << item.nID << " \"" << CW2Utf8(item.strText) << "\"";
}

// The host's part of start-up: plug-ins, templates, one document each, the start view.
class PluginHostTest : public ::testing::Test
{
protected:
    CPluginTestFolder m_folder;
    std::unique_ptr<CTestHostApp> m_pApp;
    CTestHostFrame* m_pFrame = nullptr;
    CPluginRecord* m_pRecords = nullptr;
    int m_nCount = 0;
    CList<CMultiDocTemplate*> m_lstTemplates;
    CStringList m_lstTitles{10};
    UINT m_nStartViewId = FIRST;
    std::vector<CString> m_order;     // plug-in file names in search order

    void SetUp() override
    {
        HINSTANCE hInst = ::GetModuleHandleW(nullptr);
        AfxGetModuleState()->m_hCurrentInstanceHandle = hInst;
        AfxSetResourceHandle(hInst);
        m_pApp.reset(new CTestHostApp);
        m_pFrame = new CTestHostFrame;
        m_pFrame->m_pTemplates = &m_lstTemplates;
        m_pFrame->m_pTitles = &m_lstTitles;
        ASSERT_TRUE(m_pFrame->LoadFrame(311, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
        m_pApp->m_pMainWnd = m_pFrame;
        m_pFrame->ShowWindow(SW_SHOW);
    }

    void TearDown() override
    {
        CMFCToolBar::m_bCustomizeMode = FALSE;
        if (m_pFrame != nullptr && m_pFrame->GetSafeHwnd() != nullptr)
            m_pFrame->DestroyWindow();
        Pump();
        // Templates go with the application, and only then may their DLLs unload.
        m_pApp.reset();
        delete[] m_pRecords;
    }

    static void Pump()
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }

    // Copies of the view plug-in under these names; titles[i], when given, overrides the
    // title that the name gives.
    void AddViews(std::vector<CString> names, std::vector<CString> titles = {})
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            m_folder.AddPlugin(L"TPView.dll", names[i]);
            CString strVar = L"TP_TITLE_" + names[i];
            ::SetEnvironmentVariableW(strVar, i < titles.size() && !titles[i].IsEmpty() ? titles[i].GetString() : nullptr);
        }
    }

    void StartUp()
    {
        m_order = m_folder.SearchOrder();
        LoadPluginsFrom(m_folder.Path(), m_pRecords, m_nCount);
        MakeViewTemplates(*m_pApp, m_pRecords, m_nCount, m_lstTemplates);
        CollectTemplateTitles(m_lstTemplates, m_lstTitles, m_nStartViewId);
        ActivateViewCommand(m_lstTemplates, m_nStartViewId);
        Pump();
    }

    CMultiDocTemplate* Template(int i) { return m_lstTemplates.GetAt(m_lstTemplates.FindIndex(i)); }

    int IndexOfName(LPCWSTR name) const
    {
        for (size_t i = 0; i < m_order.size(); ++i)
            if (m_order[i] == name)
                return static_cast<int>(i);
        return -1;
    }

    // Position of the template whose document's frame is the active MDI child; -1 if none.
    int ActiveTemplate()
    {
        CMDIChildWnd* pChild = m_pFrame->MDIGetActive();
        if (pChild == nullptr)
            return -1;
        CDocument* pDoc = pChild->GetActiveDocument();
        for (int i = 0; i < m_lstTemplates.GetCount(); ++i)
            if (pDoc != nullptr && pDoc->GetDocTemplate() == Template(i))
                return i;
        return -1;
    }

    std::vector<MenuItem> Popup(int nIndex)
    {
        std::vector<MenuItem> items;
        CMFCPopupMenu* pPopup = m_pFrame->m_wndMenuBar.BuildPopup(nIndex);
        if (pPopup == nullptr)
            return items;
        for (int i = 0; i < pPopup->GetMenuItemCount(); ++i)
        {
            CMFCToolBarMenuButton* pItem = pPopup->GetMenuItem(i);
            items.push_back({ pItem->m_nID, pItem->m_strText });
        }
        return items;
    }
};
