/*
 * Keeps the application's document templates in one list and carries out the file commands over
 * it: new, open, save all and close all. To open a path, every template is asked how well it fits
 * until one already has the file open, and the best answer gets the job. The file prompt only
 * yields a path, which then takes the same route. The CWinApp methods at the end forward to the
 * manager, which exists only after the first template is added; until then they do nothing.
 */
#include "FwInternal.h"
#include <commdlg.h>

IMPLEMENT_DYNAMIC(CDocManager, CObject)

CDocManager::CDocManager() = default;

CDocManager::~CDocManager()
{
    // The list owns its templates. GetNext steps pos on before the delete, and the nodes
    // themselves stay until RemoveAll, so the walk never touches freed memory.
    for (POSITION pos = m_templateList.GetHeadPosition(); pos;)
        delete m_templateList.GetNext(pos);
    m_templateList.RemoveAll();
}

void CDocManager::AddDocTemplate(CDocTemplate* pTemplate)
{
    // A template added twice would be deleted twice by the destructor, so duplicates are dropped
    // here.
    if (pTemplate && !m_templateList.Find(pTemplate))
        m_templateList.AddTail(pTemplate);
}

POSITION CDocManager::GetFirstDocTemplatePosition() const
{
    return m_templateList.GetHeadPosition();
}

CDocTemplate* CDocManager::GetNextDocTemplate(POSITION& pos) const
{
    return pos ? m_templateList.GetNext(pos) : nullptr;
}

int CDocManager::GetOpenDocumentCount()
{
    int n = 0;
    for (POSITION pos = m_templateList.GetHeadPosition(); pos;) {
        CDocTemplate* pTemplate = m_templateList.GetNext(pos);
        // GetNextDoc is called only to advance posDoc; the document it returns is not needed for
        // the count.
        for (POSITION posDoc = pTemplate->GetFirstDocPosition(); posDoc; pTemplate->GetNextDoc(posDoc))
            ++n;
    }
    return n;
}

CDocument* CDocManager::OpenDocumentFile(LPCWSTR lpszFileName)
{
    if (!lpszFileName || !*lpszFileName)
        return nullptr;
    CDocTemplate* pBest = nullptr;
    CDocTemplate::Confidence best = CDocTemplate::noAttempt;
    CDocument* pOpen = nullptr;
    for (POSITION pos = m_templateList.GetHeadPosition(); pos;) {
        CDocTemplate* pTemplate = m_templateList.GetNext(pos);
        CDocument* pMatch = nullptr;
        CDocTemplate::Confidence c = pTemplate->MatchDocType(lpszFileName, pMatch);
        // Strictly greater, so on a tie the template added first wins, and one that answers
        // noAttempt is never chosen. If two templates both answer yesAttemptForeign, the earlier
        // one opens the file.
        if (c > best) {
            best = c;
            pBest = pTemplate;
            pOpen = pMatch;
        }
        if (c == CDocTemplate::yesAlreadyOpen)
            break;
    }
    // An open document is not loaded again: the frame of its first view comes forward and the
    // existing object is returned.
    if (best == CDocTemplate::yesAlreadyOpen && pOpen) {
        POSITION posView = pOpen->GetFirstViewPosition();
        if (CView* pView = pOpen->GetNextView(posView))
            if (CFrameWnd* pFrame = pView->GetParentFrame())
                pFrame->ActivateFrame(-1);
        return pOpen;
    }
    return pBest ? pBest->OpenDocumentFile(lpszFileName) : nullptr;
}

BOOL CDocManager::SaveAllModified()
{
    // Stops at the first refusal; documents handled before it keep whatever was already saved.
    for (POSITION pos = m_templateList.GetHeadPosition(); pos;)
        if (!m_templateList.GetNext(pos)->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL bEndSession)
{
    for (POSITION pos = m_templateList.GetHeadPosition(); pos;)
        m_templateList.GetNext(pos)->CloseAllDocuments(bEndSession);
}

void CDocManager::OnFileNew()
{
    if (m_templateList.IsEmpty())
        return;
    // The template added first serves the New command; the null path stands for an untitled
    // document.
    m_templateList.GetHead()->OpenDocumentFile(nullptr);
}

void CDocManager::OnFileOpen()
{
    CString strFile;
    if (DoPromptFileName(strFile, TRUE))
        OpenDocumentFile(strFile);
}

// Writes fileName only when the user confirms a choice; on cancel or failure it keeps its old
// value and the result is FALSE.
BOOL CDocManager::DoPromptFileName(CString& fileName, BOOL bOpenFileDialog)
{
    // comdlg32 only for this one dialog: loaded when it is asked for.
    HMODULE hComDlg = ::LoadLibraryW(L"comdlg32.dll");
    if (!hComDlg)
        return FALSE;
    typedef BOOL (WINAPI *PFN_FILEDLG)(LPOPENFILENAMEW);
    PFN_FILEDLG pfn = reinterpret_cast<PFN_FILEDLG>(reinterpret_cast<void*>(
        ::GetProcAddress(hComDlg, bOpenFileDialog ? "GetOpenFileNameW" : "GetSaveFileNameW")));
    BOOL bOk = FALSE;
    if (pfn) {
        WCHAR szFile[MAX_PATH] = L"";
        OPENFILENAMEW ofn = {};
        ofn.lStructSize = sizeof(ofn);
        CWnd* pMain = AfxGetMainWnd();
        ofn.hwndOwner = pMain ? pMain->m_hWnd : nullptr;
        // A filter list ends with two zeros; the second is the literal's own terminator.
        ofn.lpstrFilter = L"All Files (*.*)\0*.*\0";
        ofn.lpstrFile = szFile;
        ofn.nMaxFile = MAX_PATH;
        ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (bOpenFileDialog ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
        {
            // The braces end the centering hook as soon as the dialog returns.
            CCenterSystemDialog center(ofn.hwndOwner);
            bOk = pfn(&ofn);
        }
        if (bOk)
            fileName = szFile;
    }
    ::FreeLibrary(hComDlg);
    return bOk;
}

// The application's side of documents.

void AfxDeleteDocManager(CDocManager* pDocManager)
{
    delete pDocManager;
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (!pTemplate)
        return;
    // Created on first use; from here on the manager owns the template.
    if (!m_pDocManager)
        m_pDocManager = new CDocManager;
    m_pDocManager->AddDocTemplate(pTemplate);
}

CDocument* CWinApp::OpenDocumentFile(LPCWSTR lpszFileName)
{
    return m_pDocManager ? m_pDocManager->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::OnFileNew()
{
    if (m_pDocManager)
        m_pDocManager->OnFileNew();
}

void CWinApp::OnFileOpen()
{
    if (m_pDocManager)
        m_pDocManager->OnFileOpen();
}
