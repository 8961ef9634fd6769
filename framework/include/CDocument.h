// A document: a title, a modified flag and the views that show it. Its template creates it
// and keeps it listed; it deletes itself when its last view goes (m_bAutoDelete).
#pragma once

#include "CCmdTarget.h"
#include "CString.h"
#include "CList.h"

class CView;
class CFrameWnd;
class CDocTemplate;
class CArchive;

class FW_API CDocument : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    // Also retitles every frame that shows the document.
    virtual void SetTitle(LPCWSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    virtual void SetPathName(LPCWSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    virtual POSITION GetFirstViewPosition() const;
    virtual CView* GetNextView(POSITION& rPosition) const;
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0L, CObject* pHint = nullptr);

    virtual void DeleteContents() {}
    // A new, empty document: not modified, no path.
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCWSTR lpszPathName);
    virtual BOOL OnSaveDocument(LPCWSTR lpszPathName);
    // Destroys every frame that shows the document, then deletes it (if m_bAutoDelete).
    virtual void OnCloseDocument();
    // TRUE when pFrame may close: another frame still shows the document, or SaveModified.
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    // No prompt when not modified; otherwise asks to save (Yes/No/Cancel); FALSE on Cancel.
    virtual BOOL SaveModified();
    virtual BOOL DoFileSave();
    virtual void PreCloseFrame(CFrameWnd* pFrame) { (void)pFrame; }
    virtual void OnChangedViewList();
    virtual void UpdateFrameCounts();
    // The document holds no data of its own: nothing is stored or loaded.
    virtual void Serialize(CArchive& ar) { (void)ar; }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    BOOL m_bAutoDelete = TRUE;

protected:
    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    CList<CView*> m_viewList;
    BOOL m_bModified = FALSE;

    friend class CDocTemplate;
};
