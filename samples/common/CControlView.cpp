#include "CControlView.h"

#include <string>

IMPLEMENT_DYNAMIC(CControlView, CView)

BEGIN_MESSAGE_MAP(CControlView, CView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_MESSAGE(CControlView::WM_FILL_VIEW, &CControlView::OnFillView)
    ON_MESSAGE(WM_ERASEBKGND, &CControlView::OnEraseBkgnd)
    ON_MESSAGE(WM_CTLCOLORSTATIC, &CControlView::OnCtlColorStatic)
END_MESSAGE_MAP()

CControlView::CControlView(LPCWSTR lpszTitle) : m_lpszTitle(lpszTitle)
{
}

CControlView::~CControlView()
{
    // The controls are destroyed with the view's window, before this runs.
    if (m_hFont != nullptr)
        ::DeleteObject(m_hFont);
}

void CControlView::OnDraw(HDC)
{
}

void CControlView::OnInitialUpdate()
{
    // The host lists the view under its document's title.
    if (CDocument* pDoc = GetDocument())
        pDoc->SetTitle(m_lpszTitle);
    CView::OnInitialUpdate();
}

int CControlView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CView::OnCreate(lpCreateStruct) == -1)
        return -1;

    HDC hdc = ::GetDC(m_hWnd);
    int nHeight = -::MulDiv(8, ::GetDeviceCaps(hdc, LOGPIXELSY), 72);
    m_hFont = ::CreateFontW(nHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg");
    HFONT hFont = m_hFont != nullptr ? m_hFont : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ hOld = ::SelectObject(hdc, hFont);
    // The dialog base units: the average width of the alphabet and the text height.
    TEXTMETRICW tm = {};
    SIZE size = {};
    ::GetTextMetricsW(hdc, &tm);
    ::GetTextExtentPoint32W(hdc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size);
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(m_hWnd, hdc);
    if (size.cx > 0)
        m_nBaseX = (size.cx / 26 + 1) / 2;
    if (tm.tmHeight > 0)
        m_nBaseY = tm.tmHeight;
    // Posted: the host makes all its views in one message, after its main window has shown;
    // the fills come after that, in slices.
    PostMessage(WM_FILL_VIEW);
    return 0;
}

void CControlView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    Layout();
}

void CControlView::QueueStep(std::function<void()> fnStep)
{
    m_fill.push_back(std::move(fnStep));
}

void CControlView::QueueControl(LPCWSTR lpszClass, LPCWSTR lpszText, DWORD dwStyle, UINT nID, const RECT& rcDlu,
                                DWORD dwExStyle)
{
    // The texts are copied: a caller's buffer may be gone when the step runs.
    std::wstring strClass = lpszClass, strText = lpszText != nullptr ? lpszText : L"";
    QueueStep([this, strClass, strText, dwStyle, nID, rcDlu, dwExStyle] {
        AddControl(strClass.c_str(), strText.c_str(), dwStyle, nID, rcDlu, dwExStyle);
    });
}

LRESULT CControlView::OnFillView(WPARAM, LPARAM)
{
    if (!m_bFillStarted)
    {
        m_bFillStarted = true;
        m_bFilling = true;
        FillView();
    }
    RunFillSlice();
    return 0;
}

void CControlView::RunFillSlice()
{
    if (!m_bFilling)
        return;
    LARGE_INTEGER freq, t0, t;
    ::QueryPerformanceFrequency(&freq);
    ::QueryPerformanceCounter(&t0);
    const LONGLONG nSlice = freq.QuadPart * FILL_SLICE_MS / 1000;
    while (!m_fill.empty())
    {
        std::function<void()> fnStep = std::move(m_fill.front());
        m_fill.pop_front();
        fnStep();
        ::QueryPerformanceCounter(&t);
        if (t.QuadPart - t0.QuadPart >= nSlice && !m_fill.empty())
        {
            // Posted, so that what the queue holds meanwhile (sent messages, the stream's
            // notices, the console's records) goes first.
            PostMessage(WM_FILL_VIEW);
            return;
        }
    }
    // The ids last, in one message: whoever looks a control up by its id (a test, a tool,
    // a command handler) finds the view whole, its lists filled and its states shown.
    for (const auto& made : m_made)
        ::SetWindowLongPtrW(made.second, GWLP_ID, static_cast<LONG_PTR>(made.first));
    m_made.clear();
    m_bFilling = false;
    m_bFilled = true;
}

BOOL CControlView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (lParam != 0 && OnControl(LOWORD(wParam), HIWORD(wParam)))
        return TRUE;
    return CView::OnCommand(wParam, lParam);
}

HWND CControlView::Item(UINT nID) const
{
    if (m_bFilling)
        for (const auto& made : m_made)
            if (made.first == nID)
                return made.second;
    return ::GetDlgItem(m_hWnd, nID);
}

CRect CControlView::DluToPixels(const RECT& rc) const
{
    // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base
    // height. With 6 and 13, a corner at (40, 14) lands on (60, 23).
    return CRect(::MulDiv(rc.left, m_nBaseX, 4), ::MulDiv(rc.top, m_nBaseY, 8),
                 ::MulDiv(rc.right, m_nBaseX, 4), ::MulDiv(rc.bottom, m_nBaseY, 8));
}

CSize CControlView::ClientDlu() const
{
    CRect rc;
    GetClientRect(&rc);
    return CSize(::MulDiv(rc.Width(), 4, m_nBaseX), ::MulDiv(rc.Height(), 8, m_nBaseY));
}

HWND CControlView::AddControl(LPCWSTR lpszClass, LPCWSTR lpszText, DWORD dwStyle, UINT nID,
                              const RECT& rcDlu, DWORD dwExStyle)
{
    CRect rc = DluToPixels(rcDlu);
    // Made during the fill, a control gets its id when the fill ends (RunFillSlice).
    const UINT nCreateID = m_bFilling ? 0 : nID;
    HWND hWnd = ::CreateWindowExW(dwExStyle, lpszClass, lpszText, WS_CHILD | WS_VISIBLE | dwStyle,
                                  rc.left, rc.top, rc.Width(), rc.Height(), m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nCreateID)),
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (hWnd != nullptr)
    {
        if (m_bFilling)
            m_made.emplace_back(nID, hWnd);
        HFONT hFont = m_hFont != nullptr ? m_hFont : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        ::SendMessageW(hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    }
    return hWnd;
}

void CControlView::PlaceControl(UINT nID, const RECT& rcDlu)
{
    CRect rc = DluToPixels(rcDlu);
    ::MoveWindow(Item(nID), rc.left, rc.top, rc.Width(), rc.Height(), TRUE);
}

CString CControlView::GetItemText(UINT nID) const
{
    HWND hItem = Item(nID);
    int n = ::GetWindowTextLengthW(hItem);
    CString s;
    if (n > 0)
    {
        ::GetWindowTextW(hItem, s.GetBuffer(n + 1), n + 1);
        s.ReleaseBuffer();
    }
    return s;
}

void CControlView::SetItemText(UINT nID, LPCWSTR lpszText)
{
    ::SetWindowTextW(Item(nID), lpszText);
}

void CControlView::UpdateItemText(UINT nID, LPCWSTR lpszText)
{
    if (GetItemText(nID) != lpszText)
        SetItemText(nID, lpszText);
}

LRESULT CControlView::OnEraseBkgnd(WPARAM wParam, LPARAM)
{
    CRect rc;
    GetClientRect(&rc);
    ::FillRect(reinterpret_cast<HDC>(wParam), &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    // Tells Windows that the background is already erased.
    return TRUE;
}

LRESULT CControlView::OnCtlColorStatic(WPARAM wParam, LPARAM lParam)
{
    HDC hdc = reinterpret_cast<HDC>(wParam);
    ::SetTextColor(hdc, StaticTextColour(static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)))));
    ::SetBkColor(hdc, ::GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}
