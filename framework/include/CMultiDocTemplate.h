// A template that keeps any number of documents open, each in its own MDI child frame.
#pragma once

#include "CDocTemplate.h"
#include "CList.h"

class FW_API CMultiDocTemplate : public CDocTemplate
{
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                      CRuntimeClass* pViewClass);
    ~CMultiDocTemplate() override;

    POSITION GetFirstDocPosition() const override;   // oldest first
    CDocument* GetNextDoc(POSITION& rPos) const override;
    void AddDocument(CDocument* pDoc) override;
    void RemoveDocument(CDocument* pDoc) override;

    // NULL path: a new document titled "<name>N" ("Untitled1", "Untitled2", ...).
    CDocument* OpenDocumentFile(LPCWSTR lpszPathName = nullptr, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* pDocument) override;

    UINT m_nUntitledCount = 0;         // new documents made so far

protected:
    CList<CDocument*> m_docList;
};
