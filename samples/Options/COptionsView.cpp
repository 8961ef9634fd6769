#include "COptionsView.h"

IMPLEMENT_DYNCREATE(COptionsView, CControlView)

BEGIN_MESSAGE_MAP(COptionsView, CControlView)
    ON_WM_CREATE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

RECT Dlu(int x, int y, int w, int h)
{
    return RECT{ x, y, x + w, y + h };
}

// In command order, 210 to 218, as the looks' menus name them.
const LPCWSTR LOOK_NAMES[9] = {
    L"Windows 2000", L"Office XP", L"Windows XP", L"Office 2003", L"Visual Studio.NET 2005",
    L"Office 2007 (Blue Style)", L"Office 2007 (Black Style)", L"Office 2007 (Silver Style)",
    L"Office 2007 (Aqua Style)",
};

} // namespace

int COptionsView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CControlView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // Eleven controls: about 9 ms of the start under Wine.
    FillLater();
    return 0;
}

void COptionsView::FillView()
{
    AddControl(L"BUTTON", L"Application look", BS_GROUPBOX, IDC_LOOK_GROUP, Dlu(7, 7, 160, 14 + 9 * 13));
    for (int i = 0; i < 9; ++i)
    {
        // WS_GROUP on the first only: the nine are one group for the arrow keys.
        AddControl(L"BUTTON", LOOK_NAMES[i], BS_AUTORADIOBUTTON | WS_TABSTOP | (i == 0 ? WS_GROUP : 0),
                   IDC_LOOK_FIRST + i, Dlu(15, 19 + i * 13, 145, 11));
    }
    AddControl(L"STATIC", L"A look applies at once and is kept for the next start.", SS_LEFT, IDC_LOOK_NOTE,
               Dlu(7, 26 + 9 * 13, 220, 10));
    FillLogsGroup();
    ShowStoredLook();
    SetTimer(REFRESH_TIMER, REFRESH_MS);
}

void COptionsView::OnInitialUpdate()
{
    GetDocument()->SetTitle(L"Options");
    CControlView::OnInitialUpdate();
}

void COptionsView::OnDestroy()
{
    KillTimer(REFRESH_TIMER);
    CControlView::OnDestroy();
}

UINT COptionsView::StoredLook()
{
    CWinApp* pApp = AfxGetApp();
    return pApp != nullptr ? pApp->GetProfileInt(nullptr, L"ApplicationLook", LOOK_DEFAULT) : LOOK_DEFAULT;
}

void COptionsView::ShowStoredLook()
{
    UINT nLook = StoredLook();
    if (nLook == m_nShown)
        return;
    m_nShown = nLook;
    // A stored value outside 210 to 218 checks none of the nine.
    for (UINT i = 0; i < 9; ++i)
        ::SendMessageW(Item(IDC_LOOK_FIRST + i), BM_SETCHECK,
                       nLook == LOOK_COMMAND_FIRST + i ? BST_CHECKED : BST_UNCHECKED, 0);
}

void COptionsView::ChooseLook(UINT nCommand)
{
    // Posted, not sent: the frame redraws every window while it applies the look, this
    // view included, and the button that was clicked is still in its click handler.
    HWND hFrame = ::GetAncestor(m_hWnd, GA_ROOT);
    if (hFrame != nullptr)
        ::PostMessageW(hFrame, WM_COMMAND, MAKEWPARAM(nCommand, 0), 0);
}

BOOL COptionsView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nID = LOWORD(wParam);
    if (lParam != 0 && HIWORD(wParam) == BN_CLICKED && nID >= IDC_LOOK_FIRST && nID <= IDC_LOOK_LAST)
    {
        ChooseLook(LOOK_COMMAND_FIRST + (nID - IDC_LOOK_FIRST));
        return TRUE;
    }
    if (lParam != 0 && OnLogsCommand(nID, HIWORD(wParam)))
        return TRUE;
    return CControlView::OnCommand(wParam, lParam);
}

void COptionsView::OnTimer(UINT_PTR nIDEvent)
{
    // The look may also change by the command from elsewhere; the choice follows the setting.
    if (nIDEvent == REFRESH_TIMER)
    {
        ShowStoredLook();
        RefreshForwardState();
    }
    else
        CControlView::OnTimer(nIDEvent);
}
