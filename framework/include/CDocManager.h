// The application's document templates: owns and deletes them, and carries out New and Open.
#pragma once

#include "CObject.h"
#include "CList.h"

class CDocTemplate;
class CDocument;

class FW_API CDocManager : public CObject
{
    DECLARE_DYNAMIC(CDocManager)
public:
    CDocManager();
    ~CDocManager() override;

    virtual void AddDocTemplate(CDocTemplate* pTemplate);
    virtual POSITION GetFirstDocTemplatePosition() const;
    virtual CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    virtual int GetOpenDocumentCount();

    // The document of that file (already open, or opened by the best-matching template).
    virtual CDocument* OpenDocumentFile(LPCWSTR lpszFileName);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    // New: a new document of the first template.
    virtual void OnFileNew();
    // Open: asks for a file, then opens it.
    virtual void OnFileOpen();
    virtual BOOL DoPromptFileName(CString& fileName, BOOL bOpenFileDialog);

protected:
    CList<CDocTemplate*> m_templateList;
};
