#include "COptionsView.h"
#include "ConsoleFont.h"

#include <vector>

IMPLEMENT_DYNCREATE(COptionsView, CControlView)

BEGIN_MESSAGE_MAP(COptionsView, CControlView)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// In command order, 210 to 218, as the looks' menus name them.
const LPCWSTR LOOK_NAMES[9] = {
    L"Windows 2000", L"Office XP", L"Windows XP", L"Office 2003", L"Visual Studio.NET 2005",
    L"Office 2007 (Blue Style)", L"Office 2007 (Black Style)", L"Office 2007 (Silver Style)",
    L"Office 2007 (Aqua Style)",
};

} // namespace

COptionsView::COptionsView() : CControlView(L"Options")
{
}

// Some forty controls and the installed fonts: about 80 ms under Wine, in steps.
void COptionsView::FillView()
{
    QueueControl(L"BUTTON", L"Application look", BS_GROUPBOX, IDC_LOOK_GROUP, Dlu(7, 7, 160, 14 + 9 * 13));
    for (int i = 0; i < 9; ++i)
    {
        // WS_GROUP on the first only: the nine are one group for the arrow keys.
        QueueControl(L"BUTTON", LOOK_NAMES[i], BS_AUTORADIOBUTTON | WS_TABSTOP | (i == 0 ? WS_GROUP : 0),
                     IDC_LOOK_FIRST + i, Dlu(15, 19 + i * 13, 145, 11));
    }
    QueueControl(L"STATIC", L"A look applies at once and is kept for the next start.", SS_LEFT, IDC_LOOK_NOTE,
                 Dlu(7, 26 + 9 * 13, 220, 10));
    FillLogsGroup();
    QueueStep([this] { ShowStoredLook(); });
    // Below both columns: the looks on the left, the logs and forwarding (to y 205) on the right.
    FillConsoleFontGroup(212);
    QueueStep([this] { SetTimer(REFRESH_TIMER, REFRESH_MS); });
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

// --- the console's font ----------------------------------------------------------------

const DWORD COptionsView::FONT_SIZES[] = { 8, 9, 10, 11, 12, 14, 16, 18, 20, 24 };
const int COptionsView::FONT_SIZE_COUNT = sizeof(FONT_SIZES) / sizeof(FONT_SIZES[0]);

namespace {

// The installed families, once each; vertical ('@') variants are for vertical text only.
std::vector<CString> FontFaces(HWND hWnd)
{
    std::vector<CString> faces;
    HDC hdc = ::GetDC(hWnd);
    LOGFONTW lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExW(hdc, &lf, [](const LOGFONTW* plf, const TEXTMETRICW*, DWORD, LPARAM lp) -> int {
        auto* pFaces = reinterpret_cast<std::vector<CString>*>(lp);
        if (plf->lfFaceName[0] != L'@' && ConsoleFont::IsUsableFace(plf->lfFaceName))
            pFaces->push_back(plf->lfFaceName);
        return 1;
    }, reinterpret_cast<LPARAM>(&faces), 0);
    ::ReleaseDC(hWnd, hdc);
    return faces;
}

void AddUnique(HWND hCombo, LPCWSTR lpszFace)
{
    if (::SendMessageW(hCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(lpszFace)) == CB_ERR)
        ::SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszFace));
}

} // namespace

void COptionsView::FillConsoleFontGroup(int y)
{
    QueueControl(L"BUTTON", L"Console font", BS_GROUPBOX, IDC_FONT_GROUP, Dlu(7, y, 220, 50));
    QueueControl(L"STATIC", L"&Font:", SS_LEFT, IDC_FONT_FACE_LABEL, Dlu(15, y + 14, 28, 10));
    QueueControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP | WS_GROUP, IDC_FONT_FACE,
                 Dlu(45, y + 12, 120, 150));
    QueueControl(L"STATIC", L"Si&ze:", SS_LEFT, IDC_FONT_SIZE_LABEL, Dlu(15, y + 30, 28, 10));
    QueueControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, IDC_FONT_SIZE,
                 Dlu(45, y + 28, 60, 150));
    QueueControl(L"STATIC", L"The console changes at once.", SS_LEFT, IDC_FONT_NOTE, Dlu(110, y + 30, 112, 10));
    QueueStep([this] {
        HWND hFace = Item(IDC_FONT_FACE);
        for (const CString& face : FontFaces(m_hWnd))
            AddUnique(hFace, face);
        AddUnique(hFace, ConsoleFont::DEFAULT_FACE);
    });
    QueueStep([this] {
        HWND hSize = Item(IDC_FONT_SIZE);
        LRESULT i = ::SendMessageW(hSize, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Default"));
        ::SendMessageW(hSize, CB_SETITEMDATA, i, 0);
        for (int n = 0; n < FONT_SIZE_COUNT; ++n)
        {
            CString s;
            s.Format(L"%lu", FONT_SIZES[n]);
            i = ::SendMessageW(hSize, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.GetString()));
            ::SendMessageW(hSize, CB_SETITEMDATA, i, FONT_SIZES[n]);
        }
        ShowStoredConsoleFont();
    });
}

void COptionsView::ShowStoredConsoleFont()
{
    CWinApp* pApp = AfxGetApp();
    CString strFace = pApp ? pApp->GetProfileString(nullptr, ConsoleFont::FACE_VALUE, L"") : CString();
    DWORD dwPoints = pApp ? pApp->GetProfileInt(nullptr, ConsoleFont::POINTS_VALUE, 0) : 0;
    // What the console uses: an unusable stored value shows as the default it falls back to.
    LOGFONTW lf = ConsoleFont::LogFont(strFace, dwPoints, 96);
    HWND hFace = Item(IDC_FONT_FACE);
    AddUnique(hFace, lf.lfFaceName);
    ::SendMessageW(hFace, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(lf.lfFaceName));
    HWND hSize = Item(IDC_FONT_SIZE);
    int nCount = static_cast<int>(::SendMessageW(hSize, CB_GETCOUNT, 0, 0));
    int nSel = 0;
    for (int i = 0; i < nCount; ++i)
        if (static_cast<DWORD>(::SendMessageW(hSize, CB_GETITEMDATA, i, 0)) == dwPoints)
            nSel = i;
    ::SendMessageW(hSize, CB_SETCURSEL, nSel, 0);
}

void COptionsView::ChooseConsoleFont()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
        return;
    CString strFace = GetItemText(IDC_FONT_FACE);
    HWND hSize = Item(IDC_FONT_SIZE);
    LRESULT i = ::SendMessageW(hSize, CB_GETCURSEL, 0, 0);
    DWORD dwPoints = i == CB_ERR ? 0 : static_cast<DWORD>(::SendMessageW(hSize, CB_GETITEMDATA, i, 0));
    pApp->WriteProfileString(nullptr, ConsoleFont::FACE_VALUE, strFace);
    pApp->WriteProfileInt(nullptr, ConsoleFont::POINTS_VALUE, static_cast<int>(dwPoints));
    // Posted: the frame redraws the console, and the list that changed is still in its handler.
    HWND hFrame = ::GetAncestor(m_hWnd, GA_ROOT);
    if (hFrame != nullptr)
        ::PostMessageW(hFrame, WM_COMMAND, MAKEWPARAM(ConsoleFont::APPLY_COMMAND, 0), 0);
}

bool COptionsView::OnControl(UINT nID, UINT nCode)
{
    if (nCode == CBN_SELCHANGE && (nID == IDC_FONT_FACE || nID == IDC_FONT_SIZE))
    {
        ChooseConsoleFont();
        return true;
    }
    if (nCode == BN_CLICKED && nID >= IDC_LOOK_FIRST && nID <= IDC_LOOK_LAST)
    {
        ChooseLook(LOOK_COMMAND_FIRST + (nID - IDC_LOOK_FIRST));
        return true;
    }
    return OnLogsCommand(nID, nCode);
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
