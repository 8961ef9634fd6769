// The document of every plug-in view: it holds no data and saves nothing; the view owns the
// content. Created by the framework through its run-time class and owned by the framework.
#pragma once

#include "Framework.h"

class CDOLKDoc : public CDocument
{
    DECLARE_DYNCREATE(CDOLKDoc)
public:
    CDOLKDoc() = default;
    ~CDOLKDoc() override = default;

    BOOL OnNewDocument() override;

    DECLARE_MESSAGE_MAP()
};
