#include "ViewTemplates.h"
#include "CChildFrame.h"
#include "CDOLKDoc.h"
#include "CPluginRecord.h"
#include "resource.h"

static const WCHAR START_VIEW_TITLE[] = L"Com_Connection";
// Views of which more than one may be open: choosing one in the view menu while it is the
// active view opens another (a Terminal on a second device beside the first).
static const char* const SEVERAL_VIEW_CLASSES[] = { "CTerminalView" };

static bool OpensSeveral(const CDocTemplate* pTemplate)
{
    const CRuntimeClass* pClass = pTemplate->m_pViewClass;
    if (pClass == nullptr || pClass->m_lpszClassName == nullptr)
        return false;
    for (const char* pszName : SEVERAL_VIEW_CLASSES)
        if (strcmp(pClass->m_lpszClassName, pszName) == 0)
            return true;
    return false;
}

// Whether the active frame shows a document of this template.
static bool IsActiveTemplate(const CDocTemplate* pTemplate)
{
    CWnd* pMain = AfxGetMainWnd();
    CFrameWnd* pFrame = pMain != nullptr ? dynamic_cast<CFrameWnd*>(pMain) : nullptr;
    CDocument* pDoc = pFrame != nullptr ? pFrame->GetActiveDocument() : nullptr;
    return pDoc != nullptr && pDoc->GetDocTemplate() == pTemplate;
}

void MakeViewTemplates(CWinApp& app, const CPluginRecord* pRecords, int nCount,
                       CList<CMultiDocTemplate*>& lstTemplates)
{
    for (int i = 0; i < nCount; ++i)
    {
        // A record that qualified in the first pass but not in the second has no class.
        if (pRecords[i].m_pViewClass == nullptr)
            continue;
        CMultiDocTemplate* pTemplate = new CMultiDocTemplate(IDR_MAINFRAME_MENU,
            RUNTIME_CLASS(CDOLKDoc), RUNTIME_CLASS(CChildFrame), pRecords[i].m_pViewClass);
        app.AddDocTemplate(pTemplate);
        // The list only borrows the pointer: the framework's document manager deletes the
        // template.
        lstTemplates.AddTail(pTemplate);
    }
}

CString GetTemplateTitle(CDocTemplate* pTemplate)
{
    POSITION pos = pTemplate->GetFirstDocPosition();
    while (pos != nullptr)
    {
        CDocument* pDoc = pTemplate->GetNextDoc(pos);
        if (pDoc != nullptr)
            return pDoc->GetTitle();
    }
    return CString();
}

void ActivateViewTemplate(CDocTemplate* pTemplate)
{
    CDocument* pDoc = nullptr;
    POSITION pos = pTemplate->GetFirstDocPosition();
    if (pos != nullptr && OpensSeveral(pTemplate) && IsActiveTemplate(pTemplate))
        pDoc = pTemplate->OpenDocumentFile(nullptr, TRUE);
    else if (pos != nullptr)
        pDoc = pTemplate->GetNextDoc(pos);
    else
        pDoc = pTemplate->OpenDocumentFile(nullptr, TRUE);
    if (pDoc == nullptr)
        return;

    POSITION posView = pDoc->GetFirstViewPosition();
    CView* pView = posView != nullptr ? pDoc->GetNextView(posView) : nullptr;
    CFrameWnd* pFrame = pView != nullptr ? pView->GetParentFrame() : nullptr;
    if (pFrame != nullptr)
        pFrame->ActivateFrame(-1);
}

static void OpenTemplateView(CMultiDocTemplate* pTemplate, UINT nID, CStringList& lstTitles, UINT& nStartViewId)
{
    if (pTemplate->GetFirstDocPosition() == nullptr)
        pTemplate->OpenDocumentFile(nullptr, TRUE);
    CString strTitle = GetTemplateTitle(pTemplate);
    lstTitles.AddTail(strTitle);
    if (strTitle.Compare(START_VIEW_TITLE) == 0)
        nStartViewId = nID;
}

BOOL CollectTemplateTitles(const CList<CMultiDocTemplate*>& lstTemplates, CStringList& lstTitles,
                           UINT& nStartViewId)
{
    UINT nID = ID_VIEWLIST_FIRST;
    for (POSITION pos = lstTemplates.GetHeadPosition(); pos != nullptr; ++nID)
        OpenTemplateView(lstTemplates.GetNext(pos), nID, lstTitles, nStartViewId);
    return TRUE;
}

BOOL OpenNextTemplateView(const CList<CMultiDocTemplate*>& lstTemplates, int& nNext, CStringList& lstTitles,
                          UINT& nStartViewId)
{
    const int nCount = static_cast<int>(lstTemplates.GetCount());
    if (nNext < 0 || nNext > nCount)
        return FALSE;
    if (nNext == nCount)
    {
        ++nNext;
        ActivateViewCommand(lstTemplates, nStartViewId);
        return FALSE;
    }
    OpenTemplateView(lstTemplates.GetAt(lstTemplates.FindIndex(nNext)), ID_VIEWLIST_FIRST + static_cast<UINT>(nNext),
                     lstTitles, nStartViewId);
    ++nNext;
    return TRUE;
}

void ActivateViewCommand(const CList<CMultiDocTemplate*>& lstTemplates, UINT nID)
{
    // Ids below the first wrap to a huge position, which no list reaches.
    UINT n = nID - ID_VIEWLIST_FIRST;
    // With three templates, ID_VIEWLIST_FIRST + 2 gives n = 2 and passes, while + 3 stops here,
    // before FindIndex could yield a NULL position for GetAt.
    if (static_cast<UINT>(lstTemplates.GetCount()) <= n)
        return;
    ActivateViewTemplate(lstTemplates.GetAt(lstTemplates.FindIndex(static_cast<int>(n))));
}

BOOL RebuildViewListPopup(CMFCPopupMenu* pPopup, const CStringList& lstTitles, int nTemplates)
{
    if (pPopup == nullptr || CMFCToolBar::m_bCustomizeMode)
        return TRUE;

    int iPlaceholder = pPopup->GetMenuBar()->CommandToIndex(ID_DYNAMIC_COMMANDS, 0);
    if (iPlaceholder < 0)
        return TRUE;

    // The placeholder's index had to be read first, because this removes the placeholder as well.
    pPopup->RemoveAllItems();
    pPopup->InsertItem(CMFCToolBarMenuButton(ID_VIEWLIST_EXIT, nullptr, -1, L"Exit", FALSE), iPlaceholder);
    if (nTemplates <= 0)
        return TRUE;

    // Every item goes in at the placeholder's position, so the last template ends on top.
    UINT nID = ID_VIEWLIST_FIRST;
    POSITION posTitle = lstTitles.GetHeadPosition();
    for (int i = 0; i < nTemplates; ++i, ++nID)
    {
        // The lists are filled together; an empty title stands in should they ever differ.
        CString strTitle = posTitle != nullptr ? lstTitles.GetNext(posTitle) : CString();
        // With the placeholder at 0 and titles A and B, A pushes Exit down and B then pushes A
        // down, giving B, A, Exit; A still carries the first id.
        pPopup->InsertItem(CMFCToolBarMenuButton(nID, nullptr, -1, strTitle, FALSE), iPlaceholder);
    }
    return TRUE;
}
