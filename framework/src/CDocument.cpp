/*
 * Links a document to the views that show it, and through them to the frames whose titles and
 * lifetime follow it. AddView and RemoveView change the list and the view's back pointer together;
 * OnChangedViewList then refreshes the frame titles or, once the last view is gone and
 * m_bAutoDelete is set, closes the document. OnCloseDocument takes the frames down and may end in
 * delete this, so a caller of it or of RemoveView must not count on the object afterwards.
 * CanCloseFrame asks about unsaved changes before a frame goes.
 */
#include "FwInternal.h"
#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

CDocument::CDocument() = default;

// The back pointers are cleared directly rather than through RemoveView, whose OnChangedViewList
// could start a second close and delete from inside the destructor.
CDocument::~CDocument()
{
    // Views that still point here must not reach a deleted document.
    for (POSITION pos = m_viewList.GetHeadPosition(); pos;)
        m_viewList.GetNext(pos)->m_pDocument = nullptr;
    m_viewList.RemoveAll();
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCWSTR lpszTitle)
{
    m_strTitle = lpszTitle;
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCWSTR lpszPathName, BOOL bAddToMRU)
{
    m_strPathName = lpszPathName;
    if (m_strPathName.IsEmpty())
        return;
    // For "C:\docs\a.txt" the last backslash is at 7, so the title is "a.txt"; without a backslash
    // the result is -1 and Mid(0) takes the whole name.
    int iSlash = m_strPathName.ReverseFind(L'\\');
    SetTitle(m_strPathName.Mid(iSlash + 1));
    if (bAddToMRU)
        if (CWinApp* pApp = AfxGetApp())
            pApp->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* pView)
{
    if (!pView || m_viewList.Find(pView))
        return;
    m_viewList.AddTail(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* pView)
{
    POSITION pos = m_viewList.Find(pView);
    if (!pos)
        return;
    m_viewList.RemoveAt(pos);
    pView->m_pDocument = nullptr;
    // This may delete the document, so no member may be used after it.
    OnChangedViewList();
}

POSITION CDocument::GetFirstViewPosition() const
{
    return m_viewList.GetHeadPosition();
}

CView* CDocument::GetNextView(POSITION& rPosition) const
{
    return rPosition ? m_viewList.GetNext(rPosition) : nullptr;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    for (POSITION pos = m_viewList.GetHeadPosition(); pos;) {
        // The position moves on before OnUpdate runs, so a view may remove itself from the list
        // there without breaking the walk.
        CView* pView = m_viewList.GetNext(pos);
        if (pView != pSender)
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::OnChangedViewList()
{
    // The last view gone: a document nobody shows closes itself.
    if (m_viewList.IsEmpty() && m_bAutoDelete) {
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

void CDocument::UpdateFrameCounts()
{
    // Each frame is gathered once, even when several of its views show this document, and titles
    // are set only after the walk over the views is done.
    std::vector<CFrameWnd*> frames;
    for (POSITION pos = m_viewList.GetHeadPosition(); pos;) {
        CView* pView = m_viewList.GetNext(pos);
        if (!pView->m_hWnd)
            continue;
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (pFrame && std::find(frames.begin(), frames.end(), pFrame) == frames.end())
            frames.push_back(pFrame);
    }
    for (CFrameWnd* pFrame : frames) {
        pFrame->OnUpdateFrameTitle(TRUE);
        // The outer frame shows the active document's title too.
        if (CFrameWnd* pTop = pFrame->GetTopLevelFrame())
            if (pTop != pFrame)
                pTop->OnUpdateFrameTitle(TRUE);
    }
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCWSTR lpszPathName)
{
    // The open only tests that the file can be read. It comes before DeleteContents, so a failure
    // leaves the present contents and modified flag alone.
    HANDLE hFile = ::CreateFileW(lpszPathName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        AfxMessageBox(CString(L"Cannot open ") + lpszPathName + L".", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    ::CloseHandle(hFile);
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCWSTR)
{
    // Serialize stores nothing, so there is nothing to write.
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::DoFileSave()
{
    return OnSaveDocument(m_strPathName);
}

// TRUE means that the caller may go on: nothing was modified, the user chose No, or the save
// succeeded. Cancel, a failed message box and a failed save all give FALSE.
BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    CString strName = m_strTitle.IsEmpty() ? CString(L"Untitled") : m_strTitle;
    switch (AfxMessageBox(CString(L"Save changes to ") + strName + L"?", MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES:
        return DoFileSave();
    case IDNO:
        return TRUE;
    default:
        return FALSE;
    }
}

// The user is asked only when pFrameArg is the last frame showing the document.
BOOL CDocument::CanCloseFrame(CFrameWnd* pFrameArg)
{
    for (POSITION pos = m_viewList.GetHeadPosition(); pos;) {
        CView* pView = m_viewList.GetNext(pos);
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (pFrame && pFrame != pFrameArg)
            return TRUE;   // another frame still shows the document
    }
    return SaveModified();
}

void CDocument::OnCloseDocument()
{
    // Destroying the frames removes the views; none of those removals may delete us.
    BOOL bAutoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;
    while (!m_viewList.IsEmpty()) {
        CView* pView = m_viewList.GetHead();
        CFrameWnd* pFrame = pView->m_hWnd ? pView->GetParentFrame() : nullptr;
        if (pFrame) {
            PreCloseFrame(pFrame);
            pFrame->DestroyWindow();
        } else if (pView->m_hWnd) {
            pView->DestroyWindow();
        }
        // A view that survived its frame (or has no window) is let go, so the loop ends.
        if (!m_viewList.IsEmpty() && m_viewList.GetHead() == pView)
            RemoveView(pView);
    }
    // The flag gets its old value back only now that the list is empty, so the delete below
    // happens once.
    m_bAutoDelete = bAutoDelete;
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
