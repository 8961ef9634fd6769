/*
 * Checks how a document template numbers, lists and closes its documents, working on the frame and
 * template that the shared fixture provides. Documents are opened through OpenNew or a local
 * template, then read back through the template's position list and through CTestDoc::s_nAlive,
 * the count of live documents. The main window pointer and the failure switch outlive a single
 * call, so each test sets them just around the calls that need them.
 */
#include "fwframeTestUtil.h"

namespace {

class DocumentTest : public FrameFixture {};

// Can be created at run time but is neither a view nor a frame, so its runtime class can stand in
// either place of a template.
class CNotAView : public CObject
{
    DECLARE_DYNCREATE(CNotAView)
};
IMPLEMENT_DYNCREATE(CNotAView, CObject)

std::vector<std::wstring> Titles(CDocTemplate* pTemplate)
{
    std::vector<std::wstring> titles;
    // GetNextDoc also moves pos on, and pos is null after the last document; an empty template
    // gives an empty vector.
    for (POSITION pos = pTemplate->GetFirstDocPosition(); pos;)
        titles.push_back(pTemplate->GetNextDoc(pos)->GetTitle().GetString());
    return titles;
}

} // namespace

TEST_F(DocumentTest, DefaultTitlesCountPerTemplateAndDocumentsStayInOpeningOrder)
{
    ASSERT_TRUE(OpenNew());
    ASSERT_TRUE(OpenNew());
    // A document that fails to start uses up no number.
    CTestDoc::s_bFailNew = TRUE;
    EXPECT_EQ(nullptr, OpenNew());
    CTestDoc::s_bFailNew = FALSE;
    EXPECT_EQ(2, CTestDoc::s_nAlive);
    ASSERT_TRUE(OpenNew());
    EXPECT_EQ((std::vector<std::wstring>{ L"Untitled1", L"Untitled2", L"Untitled3" }), Titles(m_pTemplate));

    CMultiDocTemplate other(1, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestChildFrame), RUNTIME_CLASS(CTestView));
    TestApp().m_pMainWnd = m_pFrame;
    // The count belongs to the template: this first document is Untitled1 although m_pTemplate has
    // already reached Untitled3.
    ASSERT_TRUE(other.OpenDocumentFile(nullptr));
    TestApp().m_pMainWnd = nullptr;
    EXPECT_EQ(std::vector<std::wstring>{ L"Untitled1" }, Titles(&other));

    // Closing the first leaves the others in order; a new one carries on counting.
    POSITION pos = m_pTemplate->GetFirstDocPosition();
    m_pTemplate->GetNextDoc(pos)->OnCloseDocument();
    ASSERT_TRUE(OpenNew());
    EXPECT_EQ((std::vector<std::wstring>{ L"Untitled2", L"Untitled3", L"Untitled4" }), Titles(m_pTemplate));
    // The template is a local object, so its document is closed while the template still exists.
    other.CloseAllDocuments(FALSE);
}

TEST_F(DocumentTest, TemplatesThatCannotMakeAViewOrFrameLeaveNoDocument)
{
    struct Case { CRuntimeClass* pFrameClass; CRuntimeClass* pViewClass; };
    const Case cases[] = {
        { RUNTIME_CLASS(CTestChildFrame), RUNTIME_CLASS(CNotAView) },   // a plug-in class that is no view
        { RUNTIME_CLASS(CTestChildFrame), nullptr },
        { RUNTIME_CLASS(CNotAView), RUNTIME_CLASS(CTestView) },          // no frame class
    };
    TestApp().m_pMainWnd = m_pFrame;
    for (const Case& c : cases) {
        CMultiDocTemplate t(1, RUNTIME_CLASS(CTestDoc), c.pFrameClass, c.pViewClass);
        CDocument* pDoc = t.OpenDocumentFile(nullptr);
        if (pDoc) {
            // A frame without a view is allowed; it holds the document without showing it.
            EXPECT_EQ(nullptr, c.pViewClass);
            EXPECT_EQ(nullptr, pDoc->GetFirstViewPosition());
            t.CloseAllDocuments(FALSE);
            // Iterates over a copy, because destroying a frame may change the list that
            // GetMDIChildren returns.
            for (CMDIChildWnd* p : std::vector<CMDIChildWnd*>(m_pFrame->GetMDIChildren()))
                p->DestroyWindow();
        }
        EXPECT_EQ(0, CTestDoc::s_nAlive);
        EXPECT_EQ(nullptr, t.GetFirstDocPosition());
    }
    TestApp().m_pMainWnd = nullptr;
    EXPECT_EQ(0u, m_pFrame->GetMDIChildren().size());
}

TEST_F(DocumentTest, ApplicationNewUsesTheFirstTemplateAndDeletesTemplatesWithTheManager)
{
    // Allocated with new because the document manager takes the templates over and deletes them in
    // AfxDeleteDocManager.
    CMultiDocTemplate* pFirst = new CMultiDocTemplate(1, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestChildFrame),
                                                      RUNTIME_CLASS(CTestView));
    CMultiDocTemplate* pSecond = new CMultiDocTemplate(1, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestChildFrame),
                                                       RUNTIME_CLASS(CTestView));
    TestApp().AddDocTemplate(pFirst);
    TestApp().AddDocTemplate(pSecond);
    TestApp().m_pMainWnd = m_pFrame;
    TestApp().OnFileNew();
    TestApp().m_pMainWnd = nullptr;
    EXPECT_EQ(std::vector<std::wstring>{ L"Untitled1" }, Titles(pFirst));
    EXPECT_EQ(nullptr, pSecond->GetFirstDocPosition());
    EXPECT_EQ(1, TestApp().m_pDocManager->GetOpenDocumentCount());
    TestApp().m_pDocManager->CloseAllDocuments(FALSE);
    EXPECT_EQ(0, CTestDoc::s_nAlive);
    AfxDeleteDocManager(TestApp().m_pDocManager);
    TestApp().m_pDocManager = nullptr;
}
