#include "FwTestUtil.h"
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const UINT WM_PROBE_BOTH = WM_USER + 10;   // handled by base and derived
const UINT WM_PROBE_BASE = WM_USER + 11;   // handled by the base only
const UINT WM_PROBE_THROW = WM_USER + 12;
const UINT WM_PROBE_DESTROY = WM_USER + 13;
// Registered messages get their number at run time, from 0xC000 upward, so this cannot be a
// constant like the ones above.
UINT g_nRegisteredProbe = RegisterWindowMessageW(L"DolkFwTest.RegisteredProbe");

// Each handler adds its name to the log and returns a distinct value, so a test sees both the
// order and which class answered.
class CBaseProbe : public CWnd
{
public:
    std::wstring m_log;
    LRESULT OnBoth(WPARAM, LPARAM) { m_log += L"base-both;"; return 1; }
    LRESULT OnBaseOnly(WPARAM, LPARAM) { m_log += L"base-only;"; return 2; }
    void OnSize(UINT, int cx, int) { m_log += L"base-size" + std::to_wstring(cx) + L";"; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseProbe, CWnd)
    ON_MESSAGE(WM_PROBE_BOTH, &CBaseProbe::OnBoth)
    ON_MESSAGE(WM_PROBE_BASE, &CBaseProbe::OnBaseOnly)
    ON_WM_SIZE()
END_MESSAGE_MAP()

class CDerivedProbe : public CBaseProbe
{
public:
    bool m_bSawCreate = false;
    LRESULT OnBoth(WPARAM, LPARAM) { m_log += L"derived-both;"; return 10; }
    LRESULT OnRegistered(WPARAM w, LPARAM l) { m_log += L"registered;"; return static_cast<LRESULT>(w + l); }
    LRESULT OnThrow(WPARAM, LPARAM) { throw std::runtime_error("handler failed"); }
    int OnCreate(LPCREATESTRUCT lpcs) { m_bSawCreate = true; return CBaseProbe::OnCreate(lpcs); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedProbe, CBaseProbe)
    ON_WM_CREATE()
    ON_MESSAGE(WM_PROBE_BOTH, &CDerivedProbe::OnBoth)
    ON_REGISTERED_MESSAGE(g_nRegisteredProbe, &CDerivedProbe::OnRegistered)
    ON_MESSAGE(WM_PROBE_THROW, &CDerivedProbe::OnThrow)
END_MESSAGE_MAP()

} // namespace

TEST(MessageMap, DerivedThenBaseThenDefault)
{
    CDerivedProbe wnd;
    ASSERT_TRUE(CreateTopLevel(wnd, L"probe"));
    EXPECT_TRUE(wnd.m_bSawCreate);
    EXPECT_EQ(&wnd, CWnd::FromHandlePermanent(wnd));

    // Drops whatever was logged during creation, so the search below can insist on position 0.
    wnd.m_log.clear();
    EXPECT_EQ(10, wnd.SendMessage(WM_PROBE_BOTH));
    EXPECT_EQ(2, wnd.SendMessage(WM_PROBE_BASE));
    wnd.SetWindowPos(nullptr, 0, 0, 222, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Nothing maps WM_SETTEXT: the default procedure stores the text.
    wnd.SetWindowText(L"from default");
    CString text;
    wnd.GetWindowText(text);
    EXPECT_STREQ(L"from default", text.GetString());
    EXPECT_NE(std::wstring::npos, wnd.m_log.find(L"base-size"));
    EXPECT_EQ(0u, wnd.m_log.find(L"derived-both;base-only;"));
}

TEST(MessageMap, RegisteredMessageFindsItsHandler)
{
    CDerivedProbe wnd;
    ASSERT_TRUE(CreateTopLevel(wnd));
    ASSERT_GE(g_nRegisteredProbe, 0xC000u);
    EXPECT_EQ(7, wnd.SendMessage(g_nRegisteredProbe, 3, 4));
    // The text is 11 characters long; comparing only the end ignores entries logged before it.
    EXPECT_EQ(L"registered;", wnd.m_log.substr(wnd.m_log.size() - 11));
}

namespace {
std::vector<std::wstring> g_lstNotices;
HWND g_hThrowAgain = nullptr;   // the notice sends this window another throwing message
void RecordNotice(LPCWSTR lpszText)
{
    g_lstNotices.push_back(lpszText);
    if (g_hThrowAgain)
        ::SendMessageW(g_hThrowAgain, WM_PROBE_THROW, 0, 0);
}
} // namespace

TEST(MessageMap, ExceptionInAHandlerStaysInsideTheWindowProcedureAndIsReported)
{
    CDerivedProbe wnd;
    ASSERT_TRUE(CreateTopLevel(wnd));
    g_lstNotices.clear();
    AfxSetExceptionNotice(&RecordNotice);
    EXPECT_EQ(0, wnd.SendMessage(WM_PROBE_THROW));
    EXPECT_EQ(10, wnd.SendMessage(WM_PROBE_BOTH));   // and the window still works
    ASSERT_EQ(1u, g_lstNotices.size());
    EXPECT_EQ(L"An error was stopped in the window procedure (message 0x040C) and the program goes on: "
              L"handler failed\n", g_lstNotices[0]);
    // A notice whose own work throws again is not called for that second exception.
    g_lstNotices.clear();
    g_hThrowAgain = wnd.GetSafeHwnd();
    EXPECT_EQ(0, wnd.SendMessage(WM_PROBE_THROW));
    g_hThrowAgain = nullptr;
    EXPECT_EQ(1u, g_lstNotices.size());
    AfxSetExceptionNotice(nullptr);
    EXPECT_EQ(0, wnd.SendMessage(WM_PROBE_THROW));
    EXPECT_EQ(1u, g_lstNotices.size());
}

namespace {

// An EDIT bound by the CBT hook: it sees its own WM_CREATE, and Default() reaches the
// control's procedure. Digits are swallowed to show the object sees keys first.
class CProbeEdit : public CEdit
{
public:
    int m_nCreates = 0;
    int m_nChars = 0;
    int OnCreate(LPCREATESTRUCT lpcs)
    {
        ++m_nCreates;
        // The base call comes first because it lets the control set itself up; a limit set earlier
        // would reach an edit that is not ready. A result of -1 is passed on so that creation
        // fails.
        if (CEdit::OnCreate(lpcs) == -1)
            return -1;
        LimitText(12);
        return 0;
    }
    // Counts every character, then forwards only non-digits; a digit stops here and never enters
    // the text.
    void OnChar(UINT nChar, UINT nRep, UINT nFlags)
    {
        ++m_nChars;
        if (nChar < L'0' || nChar > L'9')
            CEdit::OnChar(nChar, nRep, nFlags);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeEdit, CEdit)
    ON_WM_CREATE()
    ON_WM_CHAR()
END_MESSAGE_MAP()

} // namespace

TEST(WindowBinding, SystemEditSeesCreateAndDefaultReachesTheControl)
{
    CWnd parent;
    ASSERT_TRUE(CreateTopLevel(parent));
    CProbeEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 20), &parent, 42));
    EXPECT_EQ(1, edit.m_nCreates);
    EXPECT_EQ(12u, edit.GetLimitText());   // set after Default() let the control create itself
    EXPECT_EQ(&edit, CWnd::FromHandlePermanent(edit));
    EXPECT_EQ(42, edit.GetDlgCtrlID());
    EXPECT_EQ(&edit, parent.GetDlgItem(42));

    // Four characters are sent and counted, but 1 and 2 are swallowed, which leaves "ab".
    for (WCHAR ch : std::wstring(L"a1b2"))
        edit.SendMessage(WM_CHAR, ch, 1);
    CString text;
    edit.GetWindowText(text);
    EXPECT_STREQ(L"ab", text.GetString());
    EXPECT_EQ(4, edit.m_nChars);
}

TEST(WindowBinding, AttachBindsWithoutSubclassingAndDoesNotDestroy)
{
    HWND hWnd = CreateWindowExW(0, L"STATIC", L"foreign", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hWnd);
    // Remembered so that the test can show that Attach leaves the window procedure alone, unlike
    // SubclassWindow.
    WNDPROC before = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
    {
        CWnd wnd;
        ASSERT_TRUE(wnd.Attach(hWnd));
        EXPECT_EQ(&wnd, CWnd::FromHandle(hWnd));
        EXPECT_EQ(before, reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC)));
        CWnd other;
        EXPECT_FALSE(other.Attach(hWnd));   // one object per window
    }
    // Only destroy windows we created; attached windows belong to someone else.
    EXPECT_TRUE(IsWindow(hWnd));
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hWnd));
    CWnd* pTemp = CWnd::FromHandle(hWnd);
    ASSERT_NE(nullptr, pTemp);
    EXPECT_EQ(pTemp, CWnd::FromHandle(hWnd));   // one wrapper per handle until idle time
    DestroyWindow(hWnd);

    // Kept outside the inner scope, since the handle must be checked after the object has gone.
    HWND hCreated;
    {
        CWnd owned;
        ASSERT_TRUE(CreateTopLevel(owned));
        hCreated = owned;
    }
    EXPECT_FALSE(IsWindow(hCreated));
}

TEST(WindowBinding, SubclassWindowRoutesAndUnsubclassRestores)
{
    HWND hEdit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hEdit);
    LONG_PTR before = GetWindowLongPtrW(hEdit, GWLP_WNDPROC);
    {
        CProbeEdit edit;
        ASSERT_TRUE(edit.SubclassWindow(hEdit));
        // The 7 is counted and swallowed, the x is counted and stored: two characters seen, text
        // length one.
        edit.SendMessage(WM_CHAR, L'7', 1);
        edit.SendMessage(WM_CHAR, L'x', 1);
        EXPECT_EQ(2, edit.m_nChars);
        EXPECT_EQ(1, edit.GetWindowTextLength());
        // Unsubclassing gives the handle back and unties the object, so the edit outlives it and
        // has to be destroyed by hand below.
        EXPECT_EQ(hEdit, edit.UnsubclassWindow());
        EXPECT_EQ(before, GetWindowLongPtrW(hEdit, GWLP_WNDPROC));
    }
    EXPECT_TRUE(IsWindow(hEdit));
    DestroyWindow(hEdit);
}

namespace {

// Lives outside the window object, so it can still be read after the object has deleted itself.
// bBoundAtPostNcDestroy starts as true, so the test passes only if the handler really ran and
// found no handle.
struct DestroyRecord
{
    bool bPostNcDestroy = false;
    bool bBoundAtPostNcDestroy = true;
    bool bDeletedDuringHandler = false;
    bool bDeleted = false;
};

class CSelfDeleting : public CWnd
{
public:
    explicit CSelfDeleting(DestroyRecord* p) : m_pRecord(p) {}
    ~CSelfDeleting() override { m_pRecord->bDeleted = true; }
    // The object must come from new. Everything is recorded before the delete, as no member may be
    // touched after it.
    void PostNcDestroy() override
    {
        m_pRecord->bPostNcDestroy = true;
        m_pRecord->bBoundAtPostNcDestroy = m_hWnd != nullptr;
        delete this;
    }
    LRESULT OnDestroyFromInside(WPARAM, LPARAM)
    {
        // The record pointer is copied to a local first, so reading the flags after DestroyWindow
        // does not depend on the object.
        DestroyRecord* p = m_pRecord;
        DestroyWindow();
        p->bDeletedDuringHandler = p->bDeleted;
        m_log = L"still alive";   // the object must be alive until this handler returns
        return 5;
    }
    DestroyRecord* m_pRecord;
    std::wstring m_log;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfDeleting, CWnd)
    ON_MESSAGE(WM_PROBE_DESTROY, &CSelfDeleting::OnDestroyFromInside)
END_MESSAGE_MAP()

} // namespace

TEST(WindowBinding, NcDestroyUnbindsThenPostNcDestroyMayDelete)
{
    DestroyRecord rec;
    auto* pWnd = new CSelfDeleting(&rec);
    ASSERT_TRUE(CreateTopLevel(*pWnd));
    // Saved now, because pWnd is a dangling pointer once DestroyWindow has returned.
    HWND hWnd = *pWnd;
    ASSERT_TRUE(pWnd->DestroyWindow());
    EXPECT_TRUE(rec.bPostNcDestroy);
    EXPECT_FALSE(rec.bBoundAtPostNcDestroy);
    EXPECT_TRUE(rec.bDeleted);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hWnd));
}

TEST(WindowBinding, ObjectDestroyedFromItsOwnHandlerIsDeletedAfterTheHandler)
{
    DestroyRecord rec;
    auto* pWnd = new CSelfDeleting(&rec);
    ASSERT_TRUE(CreateTopLevel(*pWnd));
    HWND hWnd = *pWnd;
    // Sent through the raw handle, so no member function of pWnd is still running when the object
    // is deleted. The result 5 shows that the handler ran to its end.
    EXPECT_EQ(5, SendMessageW(hWnd, WM_PROBE_DESTROY, 0, 0));
    EXPECT_FALSE(rec.bDeletedDuringHandler);
    EXPECT_TRUE(rec.bDeleted);
    EXPECT_FALSE(IsWindow(hWnd));
}

namespace {

// Returning -1 from WM_CREATE makes Windows destroy the new window and the create call return
// null.
class CRefuse : public CWnd
{
public:
    int OnCreate(LPCREATESTRUCT) { return -1; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRefuse, CWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

} // namespace

TEST(WindowBinding, FailedCreateLeavesTheObjectUnbound)
{
    CRefuse wnd;
    EXPECT_FALSE(CreateTopLevel(wnd));
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    // Here creation fails earlier, on an unknown class, so no message ever arrives that could
    // complete the binding.
    CWnd missing;
    EXPECT_FALSE(missing.CreateEx(0, L"NoSuchClassAnywhere", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
    // The hook is disarmed: the next window created is not mistaken for either object.
    HWND hPlain = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hPlain));
    DestroyWindow(hPlain);
}

namespace {

class CCreateCounter : public CWnd
{
public:
    int m_nCreates = 0;
    int OnCreate(LPCREATESTRUCT lpcs) { ++m_nCreates; return CWnd::OnCreate(lpcs); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCreateCounter, CWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

} // namespace

TEST(WindowBinding, ExportedHookBindsAnMdiChildCreatedByTheClient)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefMDIChildProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DolkFwTestMdiChild";
    RegisterClassW(&wc);
    CWnd frame;
    ASSERT_TRUE(CreateTopLevel(frame));
    // No window menu is given; child ids start at 0xFF00.
    CLIENTCREATESTRUCT ccs = { nullptr, 0xFF00 };
    HWND hClient = CreateWindowExW(0, L"MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, frame,
                                   nullptr, GetModuleHandleW(nullptr), &ccs);
    ASSERT_NE(nullptr, hClient);

    CCreateCounter child;
    MDICREATESTRUCTW mcs = { L"DolkFwTestMdiChild", L"child", GetModuleHandleW(nullptr), 0, 0, 100, 80, 0, 0 };
    // The MDI client creates the child itself, inside WM_MDICREATE, so the object cannot do it
    // with CreateEx. The hook ties the next window created to child. The earlier hook target is
    // returned and must be handed back right after the message.
    CWnd* pPrevious = AfxHookWindowCreate(&child);
    HWND hChild = reinterpret_cast<HWND>(SendMessageW(hClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    AfxUnhookWindowCreate(pPrevious);
    ASSERT_NE(nullptr, hChild);
    EXPECT_EQ(&child, CWnd::FromHandlePermanent(hChild));
    EXPECT_EQ(hChild, child.m_hWnd);
    EXPECT_EQ(1, child.m_nCreates);
    // The MDI client sees its child through the child's own default procedure.
    EXPECT_EQ(hChild, reinterpret_cast<HWND>(SendMessageW(hClient, WM_MDIGETACTIVE, 0, 0)));
    // An MDI child is destroyed by asking its client; the object must then lose its handle.
    SendMessageW(hClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hChild), 0);
    EXPECT_EQ(nullptr, child.m_hWnd);
}
