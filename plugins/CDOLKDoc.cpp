/*
 * Leaves new-document handling to CDocument and narrows its result to TRUE or FALSE.
 */
#include "CDOLKDoc.h"

IMPLEMENT_DYNCREATE(CDOLKDoc, CDocument)

BEGIN_MESSAGE_MAP(CDOLKDoc, CDocument)
END_MESSAGE_MAP()

BOOL CDOLKDoc::OnNewDocument()
{
    return CDocument::OnNewDocument() ? TRUE : FALSE;
}
