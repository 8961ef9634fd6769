// The view list against real plug-in DLLs, templates, child frames and views in a test MDI
// frame with a real menu bar: titles, the start view, the "ViewList" popup, reopening a
// closed view, and the child frame's clip-style bits across layout passes.
#include "CChildFrame.h"
#include "CDOLKDoc.h"
#include "CPluginRecord.h"
#include "PluginSearch.h"
#include "PluginTestFolder.h"
#include "ViewTemplates.h"
#include "PluginTestHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

class ViewListTest : public PluginHostTest
{
};

TEST_F(ViewListTest, PopupListsTitlesLastTemplateFirstAboveExit)
{
    AddViews({ L"A.dll", L"B.dll", L"C.dll" });
    StartUp();
    ASSERT_EQ(3, m_lstTemplates.GetCount());

    // Titles follow the search order; the popup reverses it.
    std::vector<MenuItem> expected;
    for (int i = 2; i >= 0; --i)
        expected.push_back({ FIRST + i, m_order[i].Left(1) });
    expected.push_back({ 32777, L"Exit" });
    EXPECT_EQ(expected, Popup(0));

    // Built afresh each time it opens: the same again, not doubled.
    EXPECT_EQ(expected, Popup(0));
    // A popup without the placeholder is left alone.
    EXPECT_EQ((std::vector<MenuItem>{ { 32773, L"About" } }), Popup(1));
    // While the toolbars are customised, the resource items stay.
    CMFCToolBar::m_bCustomizeMode = TRUE;
    EXPECT_EQ((std::vector<MenuItem>{ { 40000, L"ID_DYNAMIC_COMMANDS" }, { 32777, L"Exit" } }), Popup(0));
}

TEST_F(ViewListTest, NoPluginGivesOnlyExitAndActivatesNothing)
{
    StartUp();
    EXPECT_EQ(0, m_lstTemplates.GetCount());
    EXPECT_EQ(nullptr, m_pFrame->MDIGetActive());
    EXPECT_EQ((std::vector<MenuItem>{ { 32777, L"Exit" } }), Popup(0));
}

// Which view comes to the front at start-up, by the titles of the documents.
struct StartCase
{
    const char* name;
    std::vector<CString> titles;       // by search position
    int nExpected;                     // position of the template in front
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartViewTest : public ViewListTest, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(StartViewTest, LastComConnectionElseFirst)
{
    const StartCase& c = GetParam();
    std::vector<CString> names;
    for (size_t i = 0; i < c.titles.size(); ++i)
    {
        CString s;
        s.Format(L"P%u.dll", static_cast<unsigned>(i));
        names.push_back(s);
    }
    AddViews(names);
    // Titles by search position, whatever order the directory gives.
    std::vector<CString> order = m_folder.SearchOrder();
    for (size_t i = 0; i < order.size(); ++i)
        ::SetEnvironmentVariableW(L"TP_TITLE_" + order[i], c.titles[i]);

    StartUp();
    ASSERT_EQ(static_cast<int>(c.titles.size()), m_lstTemplates.GetCount());
    EXPECT_EQ(FIRST + c.nExpected, m_nStartViewId);
    EXPECT_EQ(c.nExpected, ActiveTemplate());
}

INSTANTIATE_TEST_SUITE_P(Titles, StartViewTest, ::testing::Values(
    StartCase{ "NoneTitledComConnection", { L"A", L"B", L"C" }, 0 },
    StartCase{ "OneInTheMiddle", { L"A", L"Com_Connection", L"C" }, 1 },
    StartCase{ "TwoTheLaterWins", { L"Com_Connection", L"Com_Connection", L"C" }, 1 },
    StartCase{ "DiffersOnlyInCase", { L"A", L"com_connection", L"COM_CONNECTION" }, 0 },
    StartCase{ "TrailingBlank", { L"A", L"Com_Connection ", L"C" }, 0 }),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// Templates past the sixteenth still get items, with ids past the handled range; the start
// view is reached directly, so the eighteenth still comes to the front.
TEST_F(ViewListTest, TwentyViewsListAllAndStartAtTheEighteenth)
{
    std::vector<CString> names;
    for (int i = 1; i <= 20; ++i)
    {
        CString s;
        s.Format(L"V%02d.dll", i);
        names.push_back(s);
    }
    AddViews(names);
    std::vector<CString> order = m_folder.SearchOrder();
    ASSERT_EQ(20u, order.size());
    for (size_t i = 0; i < order.size(); ++i)
        ::SetEnvironmentVariableW(L"TP_TITLE_" + order[i], i == 17 ? L"Com_Connection" : order[i].Left(3).GetString());

    StartUp();
    ASSERT_EQ(20, m_lstTemplates.GetCount());
    EXPECT_EQ(FIRST + 17, m_nStartViewId);
    EXPECT_EQ(17, ActiveTemplate());

    std::vector<MenuItem> items = Popup(0);
    ASSERT_EQ(21u, items.size());
    for (int i = 0; i < 20; ++i)
    {
        // Item 0 is the twentieth template, 57704.
        const MenuItem& item = items[19 - i];
        EXPECT_EQ(FIRST + i, item.nID);
        EXPECT_EQ(i == 17 ? CString(L"Com_Connection") : order[i].Left(3), item.strText);
    }
    EXPECT_EQ(57704u, items[0].nID);
    EXPECT_EQ(57701u, items[3].nID);
    EXPECT_EQ((MenuItem{ 32777, L"Exit" }), items[20]);

    // An id with no template does nothing.
    ActivateViewCommand(m_lstTemplates, FIRST + 20);
    ActivateViewCommand(m_lstTemplates, FIRST - 1);
    EXPECT_EQ(17, ActiveTemplate());
}

// Choosing a view whose frame was closed opens a new document of its template; the menu
// keeps the title collected at start-up.
TEST_F(ViewListTest, ChoosingAClosedViewOpensItAgain)
{
    AddViews({ L"A.dll", L"B.dll", L"C.dll" });
    StartUp();
    int a = IndexOfName(L"A.dll");
    ASSERT_GE(a, 0);
    CMultiDocTemplate* pA = Template(a);

    POSITION pos = pA->GetFirstDocPosition();
    CDocument* pDoc = pA->GetNextDoc(pos);
    ASSERT_NE(nullptr, pDoc);
    EXPECT_FALSE(pDoc->IsModified());
    // The document is not modified, so closing its frame asks nothing and closes it.
    POSITION posView = pDoc->GetFirstViewPosition();
    CFrameWnd* pFrame = pDoc->GetNextView(posView)->GetParentFrame();
    pFrame->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(nullptr, pA->GetFirstDocPosition());
    EXPECT_EQ(CString(), GetTemplateTitle(pA));
    EXPECT_NE(a, ActiveTemplate());

    ActivateViewCommand(m_lstTemplates, FIRST + a);
    Pump();
    EXPECT_NE(nullptr, pA->GetFirstDocPosition());
    EXPECT_EQ(a, ActiveTemplate());
    EXPECT_EQ(CString(L"A"), GetTemplateTitle(pA));
    EXPECT_EQ(CString(L"A"), m_lstTitles.GetAt(m_lstTitles.FindIndex(a)));

    // Choosing an open view only brings it forward: no second document.
    ActivateViewCommand(m_lstTemplates, FIRST + (a + 1) % 3);
    ActivateViewCommand(m_lstTemplates, FIRST + a);
    pos = pA->GetFirstDocPosition();
    pA->GetNextDoc(pos);
    EXPECT_EQ(nullptr, pos);
    EXPECT_EQ(a, ActiveTemplate());
}

// A host that makes its views after its window shows, one template a step: the same
// documents, titles and view in front as all at once. A view chosen before its step (here
// the start view's) keeps its one document.
TEST_F(ViewListTest, StepByStepGivesTheSameViewsAndAViewChosenEarlyIsNotOpenedTwice)
{
    AddViews({ L"A.dll", L"B.dll", L"C.dll", L"D.dll" }, { L"", L"", L"Com_Connection", L"" });
    m_order = m_folder.SearchOrder();
    LoadPluginsFrom(m_folder.Path(), m_pRecords, m_nCount);
    MakeViewTemplates(*m_pApp, m_pRecords, m_nCount, m_lstTemplates);
    ASSERT_EQ(4, m_lstTemplates.GetCount());
    const int c = IndexOfName(L"C.dll");
    ASSERT_GE(c, 0);

    int nNext = 0;
    ASSERT_TRUE(OpenNextTemplateView(m_lstTemplates, nNext, m_lstTitles, m_nStartViewId));
    EXPECT_EQ(1, m_lstTitles.GetCount());
    ActivateViewCommand(m_lstTemplates, FIRST + c);
    int nSteps = 1;
    while (OpenNextTemplateView(m_lstTemplates, nNext, m_lstTitles, m_nStartViewId) && nSteps < 10)
        ++nSteps;
    Pump();
    // One step per template, and the one after the last brings the start view forward.
    EXPECT_EQ(4, nSteps);
    EXPECT_FALSE(OpenNextTemplateView(m_lstTemplates, nNext, m_lstTitles, m_nStartViewId));

    ASSERT_EQ(4, m_lstTitles.GetCount());
    for (int i = 0; i < 4; ++i)
    {
        CString strWant = i == c ? CString(L"Com_Connection") : m_order[static_cast<size_t>(i)].Left(1);
        EXPECT_EQ(strWant, m_lstTitles.GetAt(m_lstTitles.FindIndex(i))) << "title " << i;
        int nDocs = 0;
        for (POSITION pos = Template(i)->GetFirstDocPosition(); pos != nullptr; ++nDocs)
            Template(i)->GetNextDoc(pos);
        EXPECT_EQ(1, nDocs) << "documents of template " << i;
    }
    EXPECT_EQ(FIRST + c, m_nStartViewId);
    EXPECT_EQ(c, ActiveTemplate());
}

// A view that flips its own clip bits whenever it is moved or sized, as a layout pass of the
// framework might: the child frame must put them back as they were.
class CFlipView : public CView
{
    DECLARE_DYNCREATE(CFlipView)
public:
    static DWORD s_dwFlipTo;          // the clip bits the view takes on each move
    int m_nFlips = 0;

protected:
    afx_msg LRESULT OnWindowPosChanging(WPARAM wParam, LPARAM lParam)
    {
        ModifyStyle(CClipStyleGuard::CLIP_STYLE_BITS, s_dwFlipTo, 0);
        ++m_nFlips;
        return Default();
    }
    DECLARE_MESSAGE_MAP()
};
DWORD CFlipView::s_dwFlipTo = 0;
IMPLEMENT_DYNCREATE(CFlipView, CView)
BEGIN_MESSAGE_MAP(CFlipView, CView)
    ON_MESSAGE(WM_WINDOWPOSCHANGING, &CFlipView::OnWindowPosChanging)
END_MESSAGE_MAP()

TEST_F(ViewListTest, ChildFrameKeepsTheViewsClipBits)
{
    CMultiDocTemplate* pTemplate = new CMultiDocTemplate(311, RUNTIME_CLASS(CDOLKDoc),
                                                         RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CFlipView));
    m_pApp->AddDocTemplate(pTemplate);
    CDocument* pDoc = pTemplate->OpenDocumentFile(nullptr, TRUE);
    ASSERT_NE(nullptr, pDoc);
    EXPECT_FALSE(pDoc->IsModified());
    POSITION pos = pDoc->GetFirstViewPosition();
    CFlipView* pView = static_cast<CFlipView*>(pDoc->GetNextView(pos));
    CChildFrame* pFrame = static_cast<CChildFrame*>(pView->GetParentFrame());
    ASSERT_TRUE(pFrame->IsKindOf(RUNTIME_CLASS(CChildFrame)));
    ASSERT_EQ(pView, static_cast<CWnd*>(CWnd::FromHandlePermanent(pFrame->GetClipStyleTarget()->GetSafeHwnd())));

    const DWORD CLIP = CClipStyleGuard::CLIP_STYLE_BITS;
    const DWORD values[] = { 0, WS_CLIPCHILDREN, WS_CLIPSIBLINGS, CLIP };
    int nPass = 0;
    for (DWORD dwBefore : values)
        for (DWORD dwFlip : values)
        {
            if (dwFlip == dwBefore)
                continue;
            SCOPED_TRACE(::testing::Message() << std::hex << "before " << dwBefore << " flip " << dwFlip);
            for (int how = 0; how < 3; ++how)
            {
                CFlipView::s_dwFlipTo = 0;
                pView->ModifyStyle(CLIP, dwBefore, 0);
                DWORD dwOther = pView->GetStyle() & ~CLIP;
                CFlipView::s_dwFlipTo = dwFlip;
                int nFlips = pView->m_nFlips;
                CRect rc;
                pFrame->GetWindowRect(&rc);
                if (how == 0)
                    pFrame->RecalcLayout();
                else if (how == 1)
                    pFrame->AdjustDockingLayout(nullptr);
                else
                {
                    // A resize of the frame: its own layout pass.
                    ::ShowWindow(pFrame->GetSafeHwnd(), SW_RESTORE);
                    ::SetWindowPos(pFrame->GetSafeHwnd(), nullptr, 0, 0, 200 + 10 * (++nPass % 20),
                                   150, SWP_NOMOVE | SWP_NOZORDER);
                }
                EXPECT_GT(pView->m_nFlips, nFlips) << "the layout did not move the view (pass " << how << ")";
                EXPECT_EQ(dwBefore, pView->GetStyle() & CLIP) << "pass " << how;
                EXPECT_EQ(dwOther, pView->GetStyle() & ~CLIP) << "pass " << how;
            }
        }
}

// The guard restores the bits also when the code it wraps throws.
TEST(ClipStyleGuardTest, RestoresWhileAnExceptionUnwinds)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"guard", WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS, 0, 0, 100, 100,
                             nullptr, nullptr));
    const DWORD CLIP = CClipStyleGuard::CLIP_STYLE_BITS;
    try
    {
        CClipStyleGuard guard(&wnd);
        wnd.ModifyStyle(CLIP, WS_CLIPCHILDREN, 0);
        throw std::runtime_error("layout failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(static_cast<DWORD>(WS_CLIPSIBLINGS), wnd.GetStyle() & CLIP);

    // No target: nothing to save or restore.
    CClipStyleGuard none(nullptr);
    wnd.DestroyWindow();
}

} // namespace

// A plug-in built elsewhere (DOLK_TEST_PLUGIN, a full path) is listed under the title it
// gives (DOLK_TEST_PLUGIN_TITLE) and is the view in front. Run by sdk_hello.sh.
class ExternalPluginTest : public ViewListTest
{
};

TEST_F(ExternalPluginTest, ListedUnderItsTitle)
{
    WCHAR path[MAX_PATH] = L"", title[256] = L"";
    if (!::GetEnvironmentVariableW(L"DOLK_TEST_PLUGIN", path, MAX_PATH) ||
        !::GetEnvironmentVariableW(L"DOLK_TEST_PLUGIN_TITLE", title, 256))
        GTEST_SKIP() << "DOLK_TEST_PLUGIN and DOLK_TEST_PLUGIN_TITLE name a plug-in to check";

    CString strName = CString(path).Mid(FolderOfPath(path).GetLength());
    ASSERT_TRUE(::CopyFileW(path, m_folder.Path() + strName, FALSE));
    StartUp();
    ASSERT_EQ(1, m_lstTemplates.GetCount());
    EXPECT_EQ(CString(title), GetTemplateTitle(Template(0)));
    EXPECT_EQ(0, ActiveTemplate());
    EXPECT_EQ((std::vector<MenuItem>{ { FIRST, title }, { 32777, L"Exit" } }), Popup(0));
}
