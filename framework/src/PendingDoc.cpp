// Placeholders until the document classes exist; removed when they land.
#include "Framework.h"

void AfxDeleteDocManager(CDocManager*) {}
void CWinApp::AddDocTemplate(CDocTemplate*) {}
CDocument* CWinApp::OpenDocumentFile(LPCWSTR) { return nullptr; }
void CWinApp::OnFileNew() {}
void CWinApp::OnFileOpen() {}
