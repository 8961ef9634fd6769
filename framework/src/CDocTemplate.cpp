/*
 * Ties a document class, a frame class and a view class to one resource ID, and creates, matches,
 * saves and closes documents of that kind. CreateNewDocument makes the document and CreateNewFrame
 * the window around it, with a context that tells the frame which document and view class to use.
 * The walks over open documents go through GetFirstDocPosition and GetNextDoc, while AddDocument
 * and RemoveDocument here only keep the document's pointer back to its template.
 */
#include "FwInternal.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
    m_strDocStrings.LoadString(nIDResource);
}

CDocTemplate::~CDocTemplate() = default;

// Fields are separated by newlines and counted from zero. In "A\nB\n\nD", index 1 skips one
// newline and gives "B", index 2 is empty and index 4 runs out of newlines; both of the latter
// return FALSE with rString empty. The last field needs no newline after it.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    rString.Empty();
    int iStart = 0;
    for (int i = 0; i < static_cast<int>(index); ++i) {
        int iNext = m_strDocStrings.Find(L'\n', iStart);
        if (iNext < 0)
            return FALSE;
        iStart = iNext + 1;
    }
    int iEnd = m_strDocStrings.Find(L'\n', iStart);
    rString = iEnd < 0 ? m_strDocStrings.Mid(iStart) : m_strDocStrings.Mid(iStart, iEnd - iStart);
    return !rString.IsEmpty();
}

void CDocTemplate::AddDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    // A document that meanwhile belongs to another template keeps that link.
    if (pDoc->m_pDocTemplate == this)
        pDoc->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    CDocument* pDoc = AfxCreateObjectOf<CDocument>(m_pDocClass);
    if (!pDoc)
        return nullptr;
    AddDocument(pDoc);
    return pDoc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CFrameWnd* pFrame = AfxCreateObjectOf<CFrameWnd>(m_pFrameClass);
    if (!pFrame)
        return nullptr;
    // The frame loads its resources under the same ID as the document strings.
    if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        // A frame whose load failed is still ours to delete.
        delete pFrame;
        return nullptr;
    }
    return pFrame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

// Reports how well this template suits the path. rpDocMatch is set only together with
// yesAlreadyOpen and is null otherwise. Untitled documents have an empty path and are passed over;
// the others are compared as text without regard to case.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCWSTR lpszPathName, CDocument*& rpDocMatch)
{
    rpDocMatch = nullptr;
    for (POSITION pos = GetFirstDocPosition(); pos;) {
        CDocument* pDoc = GetNextDoc(pos);
        if (!pDoc->GetPathName().IsEmpty() && pDoc->GetPathName().CompareNoCase(lpszPathName) == 0) {
            rpDocMatch = pDoc;
            return yesAlreadyOpen;
        }
    }
    CString strExt;
    if (GetDocString(strExt, filterExt)) {
        CString strPath(lpszPathName);
        // The first extension of the filter, e.g. ".txt" of ".txt;.log".
        int iSemi = strExt.Find(L';');
        if (iSemi >= 0)
            strExt = strExt.Left(iSemi);
        // With the filter ".txt;.log", "NOTES.TXT" ends in ".TXT" and matches, while "run.log"
        // falls through to the foreign answer. The length test keeps a path shorter than the
        // extension out of the comparison.
        if (strPath.GetLength() >= strExt.GetLength() &&
            strPath.Right(strExt.GetLength()).CompareNoCase(strExt) == 0)
            return yesAttemptNative;
    }
    // Never noAttempt, so a file with an unknown extension still finds a template to try it.
    return yesAttemptForeign;
}

BOOL CDocTemplate::SaveAllModified()
{
    for (POSITION pos = GetFirstDocPosition(); pos;) {
        CDocument* pDoc = GetNextDoc(pos);
        if (!pDoc->SaveModified())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    // Each close removes the document from the list: always take the first one left.
    for (POSITION pos = GetFirstDocPosition(); pos; pos = GetFirstDocPosition()) {
        CDocument* pDoc = GetNextDoc(pos);
        // May delete pDoc, so afterwards the pointer is only compared with the list's first entry
        // and used again only if it is still there.
        pDoc->OnCloseDocument();
        // A document that does not delete itself is let go, so that the loop ends.
        POSITION posFirst = GetFirstDocPosition();
        if (posFirst && GetNextDoc(posFirst) == pDoc)
            RemoveDocument(pDoc);
    }
}
