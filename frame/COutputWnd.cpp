#include "COutputWnd.h"
#include "ConsoleFont.h"

BEGIN_MESSAGE_MAP(COutputWnd, CDockablePane)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

COutputWnd::COutputWnd() = default;

COutputWnd::~COutputWnd()
{
    // The window normally stopped the server; a pane that never had one still owns the object.
    StopPipeServer();
}

int COutputWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CDockablePane::OnCreate(lpCreateStruct) == -1)
        return -1;

    LOGFONTW lf = {};
    lf.lfHeight = 14;
    wcscpy_s(lf.lfFaceName, L"Calibri");
    HFONT hFont = ::CreateFontIndirectW(&lf);
    if (hFont != nullptr)
        m_font.Attach(hFont);
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.m_hObject), TRUE);

    CRect rectDummy;
    if (!m_wndTabs.Create(CMFCTabCtrl::STYLE_FLAT, rectDummy, this, 1, CMFCTabCtrl::LOCATION_BOTTOM, FALSE))
        return -1;
    if (!m_wndConsole.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_AUTOVSCROLL | ES_MULTILINE,
                             rectDummy, &m_wndTabs, 2))
        return -1;
    ApplyConsoleFont();
    m_wndTabs.AddTab(&m_wndConsole, L"YxConsle", 0, TRUE);

    if (!CreatePipeServer())
    {
        AfxMessageBox(L"Monitor Pipe Create Error!", MB_OK);
        return 0;
    }
    if (!StartPipeServer())
        AfxMessageBox(L"Monitor Pipe start Error!", MB_OK);
    return 0;
}

void COutputWnd::ApplyConsoleFont()
{
    CWinApp* pApp = AfxGetApp();
    CString strFace = pApp ? pApp->GetProfileString(nullptr, ConsoleFont::FACE_VALUE, L"") : CString();
    UINT nPoints = pApp ? pApp->GetProfileInt(nullptr, ConsoleFont::POINTS_VALUE, 0) : 0;
    HDC hdc = ::GetDC(m_hWnd);
    int nDpi = hdc ? ::GetDeviceCaps(hdc, LOGPIXELSY) : 96;
    if (hdc)
        ::ReleaseDC(m_hWnd, hdc);
    LOGFONTW lf = ConsoleFont::LogFont(strFace, nPoints, nDpi);
    HFONT hFont = ::CreateFontIndirectW(&lf);
    if (hFont == nullptr)
        return;
    // The console switches to the new font before the old one is deleted: it draws with
    // whatever font it was last given.
    m_wndConsole.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(hFont), TRUE);
    m_fontConsole.DeleteObject();
    m_fontConsole.Attach(hFont);
}

void COutputWnd::OnSize(UINT nType, int cx, int cy)
{
    CDockablePane::OnSize(nType, cx, cy);
    m_wndTabs.SetWindowPos(nullptr, -1, -1, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void COutputWnd::OnDestroy()
{
    // Before the base call, while the console window still exists for a worker that is sending to
    // it.
    StopPipeServer();
    CDockablePane::OnDestroy();
}
