#include "FwTestUtil.h"
#include "FwTestRes.h"
#include <gtest/gtest.h>

namespace {

const UINT WM_PROBE_ACT = WM_USER + 50;

// Once the modal loop runs, the dialog records its state and then does what the test asks.
class CProbeDialog : public CDialog
{
public:
    explicit CProbeDialog(UINT nAction) : CDialog(IDD_FW_TEST), m_nAction(nAction) {}
    UINT m_nAction;
    bool m_bInit = false;
    int m_nPressed = 0;
    HWND m_hOwnerSeen = nullptr;
    bool m_bOwnerDisabled = false;
    CString m_strEdit;

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_bInit = true;
        GetDlgItem(IDC_FW_TEST_EDIT)->SetWindowText(L"set in init");
        // Posted, not sent, so that it is handled after OnInitDialog has returned and the text set
        // above can be read back.
        PostMessage(WM_PROBE_ACT);
        return TRUE;
    }
    LRESULT OnAct(WPARAM, LPARAM)
    {
        m_hOwnerSeen = ::GetWindow(m_hWnd, GW_OWNER);
        m_bOwnerDisabled = m_hOwnerSeen && !::IsWindowEnabled(m_hOwnerSeen);
        GetDlgItem(IDC_FW_TEST_EDIT)->GetWindowText(m_strEdit);
        // Sent, so OnPress has run before any of the closing actions below starts.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FW_TEST_BUTTON, BN_CLICKED),
                    reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDC_FW_TEST_BUTTON)));
        switch (m_nAction) {
        case 1: PostMessage(WM_COMMAND, IDOK); break;
        // The key goes to the edit control through the queue, so the modal loop must translate it
        // into a dialog command before the control sees it.
        case 2: ::PostMessageW(::GetDlgItem(m_hWnd, IDC_FW_TEST_EDIT), WM_KEYDOWN, VK_ESCAPE, 0); break;
        case 3: PostMessage(WM_SYSCOMMAND, SC_CLOSE); break;
        case 4: ::PostMessageW(::GetDlgItem(m_hWnd, IDC_FW_TEST_EDIT), WM_KEYDOWN, VK_RETURN, 0); break;
        // 77 differs from IDOK and IDCANCEL, so it can only come from EndDialog's argument.
        case 5: EndDialog(77); break;
        }
        return 0;
    }
    void OnPress() { ++m_nPressed; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeDialog, CDialog)
    ON_MESSAGE(WM_PROBE_ACT, &CProbeDialog::OnAct)
    ON_COMMAND(IDC_FW_TEST_BUTTON, &CProbeDialog::OnPress)
END_MESSAGE_MAP()

class CProbeApp : public CWinApp
{
};

} // namespace

TEST(CDialogModal, ClosedByOkEscEnterCloseBoxOrEndDialog)
{
    CProbeApp app;
    CWnd mainWnd;
    ASSERT_TRUE(CreateTopLevel(mainWnd, L"dialog owner"));
    mainWnd.ShowWindow(SW_SHOWNORMAL);
    // DoModal is given no parent, so the dialog must find its owner through the application's main
    // window.
    app.m_pMainWnd = &mainWnd;

    struct Case { UINT nAction; INT_PTR nExpected; const char* what; };
    const Case cases[] = {
        { 1, IDOK, "posted IDOK" }, { 2, IDCANCEL, "Esc" }, { 3, IDCANCEL, "caption close box" },
        { 4, IDOK, "Enter on the default button" }, { 5, 77, "EndDialog" },
    };
    for (const Case& c : cases) {
        CProbeDialog dlg(c.nAction);
        EXPECT_EQ(c.nExpected, dlg.DoModal()) << c.what;
        EXPECT_TRUE(dlg.m_bInit) << c.what;
        EXPECT_EQ(1, dlg.m_nPressed) << c.what;   // the dialog's own map ran the command
        EXPECT_EQ(mainWnd.m_hWnd, dlg.m_hOwnerSeen) << c.what;
        EXPECT_TRUE(dlg.m_bOwnerDisabled) << c.what;
        EXPECT_STREQ(L"set in init", dlg.m_strEdit.GetString()) << c.what;
        // The object outlives its window, and the owner must be enabled again by the time DoModal
        // returns.
        EXPECT_EQ(nullptr, dlg.m_hWnd) << c.what;
        EXPECT_TRUE(mainWnd.IsWindowEnabled()) << c.what;
    }
    // mainWnd is destroyed before app, so the pointer is cleared while both still exist.
    app.m_pMainWnd = nullptr;
}

TEST(CDialogModal, MissingTemplateFails)
{
    CDialog dlg(4242);
    // -1 tells a failure to create the dialog from a result such as IDCANCEL.
    EXPECT_EQ(-1, dlg.DoModal());
    EXPECT_EQ(nullptr, dlg.m_hWnd);
}

TEST(CDialogModeless, CreateBindsAndDestroysWithTheObject)
{
    // Kept outside the block so that the window can be checked after the dialog object is gone.
    HWND hDlg;
    {
        CDialog dlg;
        ASSERT_TRUE(dlg.Create(IDD_FW_TEST));
        hDlg = dlg;
        EXPECT_EQ(&dlg, CWnd::FromHandlePermanent(hDlg));
        dlg.SendMessage(WM_COMMAND, IDCANCEL);   // OnCancel ends a modeless dialog too
        EXPECT_FALSE(IsWindow(hDlg));
        EXPECT_EQ(nullptr, dlg.m_hWnd);
        // The same object can create a new window after the first is destroyed. This one is left
        // open, so that the destructor has to destroy it.
        ASSERT_TRUE(dlg.Create(IDD_FW_TEST));
        hDlg = dlg;
    }
    EXPECT_FALSE(IsWindow(hDlg));
}

TEST(CDialogPlacement, CenteredOverTheOwnerAndKeptOnTheWorkArea)
{
    const CRect rcWork(0, 0, 1280, 994);
    const struct { CRect rcOwner; CRect rcExpected; const char* what; } cases[] = {
        { CRect(200, 100, 1000, 700), CRect(500, 325, 700, 475), "inside: centred" },
        { CRect(-300, 100, 100, 500), CRect(0, 225, 200, 375), "owner off the left edge: at the edge" },
        { CRect(1100, 900, 1600, 1300), CRect(1080, 844, 1280, 994), "owner off the bottom right" },
        { CRect(0, 0, 150, 100), CRect(0, 0, 200, 150), "owner smaller than the dialog" },
    };
    for (const auto& c : cases) {
        CRect rc = CDialog::CenteredRect(CRect(0, 0, 200, 150), c.rcOwner, rcWork);
        EXPECT_TRUE(rc == c.rcExpected) << c.what << ": " << rc.left << "," << rc.top;
    }
    // Larger than the work area: the caption and the left edge stay in view.
    CRect rc = CDialog::CenteredRect(CRect(0, 0, 1500, 1200), CRect(200, 100, 1000, 700), rcWork);
    EXPECT_EQ(0, rc.left);
    EXPECT_EQ(0, rc.top);
}

TEST(CDialogPlacement, AModalDialogOpensOverItsOwner)
{
    CProbeApp app;
    CWnd mainWnd;
    ASSERT_TRUE(CreateTopLevel(mainWnd, L"dialog owner"));
    mainWnd.SetWindowPos(nullptr, 400, 300, 600, 400, SWP_NOZORDER);
    mainWnd.ShowWindow(SW_SHOWNORMAL);
    app.m_pMainWnd = &mainWnd;
    struct CWhere : CProbeDialog
    {
        CWhere() : CProbeDialog(1) {}
        CRect m_rc;
        BOOL OnInitDialog() override
        {
            GetWindowRect(m_rc);
            return CProbeDialog::OnInitDialog();
        }
    } dlg;
    EXPECT_EQ(IDOK, dlg.DoModal());
    CPoint centre((dlg.m_rc.left + dlg.m_rc.right) / 2, (dlg.m_rc.top + dlg.m_rc.bottom) / 2);
    EXPECT_NEAR(700, centre.x, 1);
    EXPECT_NEAR(500, centre.y, 1);
    app.m_pMainWnd = nullptr;
}
