#include "CPlotView.h"
#include "AfxHandles.h"

#include <commdlg.h>

#include <cmath>
#include <cstdio>

IMPLEMENT_DYNCREATE(CPlotView, CControlView)

BEGIN_MESSAGE_MAP(CPlotView, CControlView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(CPlotView::WM_PLOT_STREAM, &CPlotView::OnStream)
    ON_MESSAGE(WM_ERASEBKGND, &CPlotView::OnEraseBkgnd)
END_MESSAGE_MAP()

namespace {

const int MARGIN = 4, ROW_H = 15, TOP_DLU = MARGIN + 2 * ROW_H + 12;
const COLORREF SERIES_COLOURS[PLOT_MAX_SERIES] = {
    RGB(0, 90, 200), RGB(220, 60, 30), RGB(0, 150, 60), RGB(150, 0, 170),
    RGB(230, 150, 0), RGB(0, 160, 170), RGB(120, 120, 120), RGB(180, 0, 80),
};

RECT Dlu(int x, int y, int w, int h)
{
    return RECT{ x, y, x + w, y + h };
}

ULONGLONG Now()
{
    FILETIME ft;
    ::GetSystemTimePreciseAsFileTime(&ft);
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

std::wstring Widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

} // namespace

int CPlotView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CControlView::OnCreate(lpCreateStruct) == -1)
        return -1;
    const DWORD CHECK = BS_AUTOCHECKBOX | WS_TABSTOP, BUTTON = BS_PUSHBUTTON | WS_TABSTOP;
    const DWORD LABEL = SS_LEFT | SS_CENTERIMAGE, EDIT = ES_AUTOHSCROLL | WS_TABSTOP;
    const RECT none = Dlu(0, 0, 10, 10);
    AddControl(L"BUTTON", L"&Pause", CHECK, IDC_PAUSE, none);
    AddControl(L"BUTTON", L"Pipe &records too", CHECK, IDC_RECORDS, none);
    AddControl(L"STATIC", L"&X:", LABEL, IDC_XAXIS_LABEL, none);
    AddControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP, IDC_XAXIS, none);
    AddControl(L"BUTTON", L"&Auto scale", CHECK, IDC_AUTO, none);
    AddControl(L"STATIC", L"Mi&n:", LABEL, IDC_MIN_LABEL, none);
    AddControl(L"EDIT", L"0", EDIT, IDC_MIN, none, WS_EX_CLIENTEDGE);
    AddControl(L"STATIC", L"Ma&x:", LABEL, IDC_MAX_LABEL, none);
    AddControl(L"EDIT", L"100", EDIT, IDC_MAX, none, WS_EX_CLIENTEDGE);
    AddControl(L"BUTTON", L"Clear", BUTTON, IDC_CLEAR, none);
    AddControl(L"BUTTON", L"Export &CSV...", BUTTON, IDC_EXPORT_CSV, none);
    AddControl(L"BUTTON", L"Export P&NG...", BUTTON, IDC_EXPORT_PNG, none);
    for (UINT i = 0; i < PLOT_MAX_SERIES; ++i)
        AddControl(L"BUTTON", L"", CHECK, IDC_SERIES_FIRST + i, none);
    AddControl(L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS, IDC_STATUS, none);
    AddControl(L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS, IDC_CURSOR, none);
    for (LPCWSTR s : { L"Sample number", L"Time" })
        ::SendMessageW(Item(IDC_XAXIS), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    ::SendMessageW(Item(IDC_XAXIS), CB_SETCURSEL, 0, 0);
    ::SendMessageW(Item(IDC_AUTO), BM_SETCHECK, BST_CHECKED, 0);
    for (UINT i = 0; i < PLOT_MAX_SERIES; ++i)
        ::ShowWindow(Item(IDC_SERIES_FIRST + i), SW_HIDE);
    Layout();
    m_reader.Open(m_hWnd, WM_PLOT_STREAM, DOLK_STREAM_FROM_OLDEST, 2048, 128 * 1024);
    SetTimer(FRAME_TIMER, FRAME_MS);
    ShowStatus();
    return 0;
}

void CPlotView::OnInitialUpdate()
{
    GetDocument()->SetTitle(L"Plot");
    CControlView::OnInitialUpdate();
}

void CPlotView::OnDestroy()
{
    m_reader.Close();
    KillTimer(FRAME_TIMER);
    CControlView::OnDestroy();
}

void CPlotView::OnSize(UINT nType, int cx, int cy)
{
    CControlView::OnSize(nType, cx, cy);
    Layout();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CPlotView::Layout()
{
    int x = MARGIN, y = MARGIN;
    PlaceControl(IDC_PAUSE, Dlu(x, y, 34, 12));
    PlaceControl(IDC_RECORDS, Dlu(x + 38, y, 70, 12));
    PlaceControl(IDC_XAXIS_LABEL, Dlu(x + 112, y, 10, 12));
    PlaceControl(IDC_XAXIS, Dlu(x + 124, y, 64, 60));
    PlaceControl(IDC_AUTO, Dlu(x + 194, y, 50, 12));
    PlaceControl(IDC_MIN_LABEL, Dlu(x + 246, y, 18, 12));
    PlaceControl(IDC_MIN, Dlu(x + 264, y, 36, 12));
    PlaceControl(IDC_MAX_LABEL, Dlu(x + 304, y, 20, 12));
    PlaceControl(IDC_MAX, Dlu(x + 324, y, 36, 12));
    PlaceControl(IDC_CLEAR, Dlu(x + 366, y - 1, 32, 14));
    PlaceControl(IDC_EXPORT_CSV, Dlu(x + 402, y - 1, 54, 14));
    PlaceControl(IDC_EXPORT_PNG, Dlu(x + 460, y - 1, 54, 14));
    y += ROW_H;
    for (UINT i = 0; i < PLOT_MAX_SERIES; ++i)
        PlaceControl(IDC_SERIES_FIRST + i, Dlu(x + static_cast<int>(i) * 62, y, 60, 12));
    y += ROW_H;
    CSize dlu = ClientDlu();
    PlaceControl(IDC_STATUS, Dlu(x, y, dlu.cx / 2, 10));
    PlaceControl(IDC_CURSOR, Dlu(x + dlu.cx / 2, y, dlu.cx / 2 - 2 * MARGIN, 10));
}

RECT CPlotView::PlotRect() const
{
    CRect rcClient;
    GetClientRect(&rcClient);
    CRect top = DluToPixels(Dlu(0, 0, 1, TOP_DLU));
    RECT rc = { 4, top.bottom, rcClient.right - 4, rcClient.bottom - 4 };
    if (rc.bottom < rc.top + 20)
        rc.bottom = rc.top + 20;
    return rc;
}

LRESULT CPlotView::OnEraseBkgnd(WPARAM wParam, LPARAM)
{
    // Only around the plot: the plot itself is drawn whole from its back buffer.
    HDC hdc = reinterpret_cast<HDC>(wParam);
    CRect rc;
    GetClientRect(&rc);
    RECT plot = PlotRect();
    int nSaved = ::SaveDC(hdc);
    ::ExcludeClipRect(hdc, plot.left, plot.top, plot.right, plot.bottom);
    ::FillRect(hdc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    ::RestoreDC(hdc, nSaved);
    return TRUE;
}

// --- the stream ------------------------------------------------------------------------------

LRESULT CPlotView::OnStream(WPARAM, LPARAM)
{
    const DOLK_STREAM_ENTRY* pEntries = nullptr;
    UINT n = 0;
    ULONGLONG nLost = 0;
    m_bBehind = m_reader.Read(pEntries, n, nLost);
    const bool bRecords = ::SendMessageW(Item(IDC_RECORDS), BM_GETCHECK, 0, 0) == BST_CHECKED;
    auto line = [this](ULONGLONG t, const std::string& s) { AddLine(t, s); };
    for (UINT i = 0; i < n; ++i)
    {
        const DOLK_STREAM_ENTRY& e = pEntries[i];
        if (e.dwKind == DSK_DEVICE_RX)
        {
            m_rx.Feed(e.nTime, e.pData, e.cbData, line);
        }
        else if (bRecords && e.dwKind == DSK_RECORD && e.dwType == 3)
        {
            std::string text(reinterpret_cast<const char*>(e.pData), e.cbData);
            size_t start = 0;
            for (size_t at = text.find('\n'); start < text.size(); at = text.find('\n', start))
            {
                size_t stop = at == std::string::npos ? text.size() : at;
                AddLine(e.nTime, text.substr(start, stop - start));
                start = stop + 1;
            }
        }
    }
    return 0;
}

void CPlotView::AddLine(ULONGLONG nTime, const std::string& line)
{
    m_data.AddLine(nTime, line);
    m_bDirty = true;
}

void CPlotView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != FRAME_TIMER)
    {
        CControlView::OnTimer(nIDEvent);
        return;
    }
    if (!m_bBehind)
        m_rx.Flush(Now(), false, [this](ULONGLONG t, const std::string& s) { AddLine(t, s); });
    if (!m_bDirty)
        return;
    m_bDirty = false;
    ShowLegend();
    ShowStatus();
    if (::SendMessageW(Item(IDC_PAUSE), BM_GETCHECK, 0, 0) != BST_CHECKED)
    {
        RECT rc = PlotRect();
        ::InvalidateRect(m_hWnd, &rc, FALSE);
    }
}

void CPlotView::ShowLegend()
{
    const std::vector<std::string>& names = m_data.Names();
    for (; m_nLegend < names.size(); ++m_nLegend)
    {
        HWND h = Item(IDC_SERIES_FIRST + static_cast<UINT>(m_nLegend));
        ::SetWindowTextW(h, Widen(names[m_nLegend]).c_str());
        ::SendMessageW(h, BM_SETCHECK, m_shown[m_nLegend] ? BST_CHECKED : BST_UNCHECKED, 0);
        ::ShowWindow(h, SW_SHOW);
    }
}

void CPlotView::ShowStatus()
{
    wchar_t buf[160];
    swprintf(buf, 160, L"%llu samples, %zu series, %llu lines without a number%ls",
             static_cast<ULONGLONG>(m_data.Samples().size()), m_data.Names().size(), m_data.Skipped(),
             ::SendMessageW(Item(IDC_PAUSE), BM_GETCHECK, 0, 0) == BST_CHECKED ? L" (paused)" : L"");
    UpdateItemText(IDC_STATUS, buf);
}

// --- drawing ---------------------------------------------------------------------------------

void CPlotView::OnDraw(HDC hdc)
{
    RECT rc = PlotRect();
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0)
        return;
    HDC hMem = ::CreateCompatibleDC(hdc);
    CUniqueGdiObject<HBITMAP> bitmap(::CreateCompatibleBitmap(hdc, w, h));
    {
        CScopedSelect select(hMem, bitmap.Get());
        RECT local = { 0, 0, w, h };
        Render(hMem, local);
        ::BitBlt(hdc, rc.left, rc.top, w, h, hMem, 0, 0, SRCCOPY);
    }
    ::DeleteDC(hMem);
}

void CPlotView::Render(HDC hdc, const RECT& rc)
{
    ::FillRect(hdc, &rc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    HFONT hFont = m_hFont != nullptr ? m_hFont : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    CScopedSelect font(hdc, hFont);
    ::SetBkMode(hdc, TRANSPARENT);
    const std::deque<PLOT_SAMPLE>& samples = m_data.Samples();
    const RECT area = { rc.left + 60, rc.top + 8, rc.right - 10, rc.bottom - 24 };
    CUniqueGdiObject<HPEN> gridPen(::CreatePen(PS_DOT, 1, RGB(200, 200, 200)));
    CUniqueGdiObject<HPEN> axisPen(::CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    {
        CScopedSelect pen(hdc, axisPen.Get());
        ::MoveToEx(hdc, area.left, area.top, nullptr);
        ::LineTo(hdc, area.left, area.bottom);
        ::LineTo(hdc, area.right, area.bottom);
    }
    if (samples.empty() || area.right <= area.left || area.bottom <= area.top)
    {
        ::TextOutW(hdc, area.left + 8, area.top + 8, L"No numbers yet", 14);
        return;
    }

    double lo = 0, hi = 0;
    if (::SendMessageW(Item(IDC_AUTO), BM_GETCHECK, 0, 0) == BST_CHECKED)
    {
        if (!m_data.Range(m_shown, lo, hi))
            lo = 0, hi = 1;
    }
    else
    {
        lo = wcstod(GetItemText(IDC_MIN), nullptr);
        hi = wcstod(GetItemText(IDC_MAX), nullptr);
    }
    if (!(hi > lo))
    {
        double mid = lo;
        lo = mid - 1;
        hi = mid + 1;
    }
    const bool bTime = ::SendMessageW(Item(IDC_XAXIS), CB_GETCURSEL, 0, 0) == 1;
    auto xOf = [&](const PLOT_SAMPLE& s) {
        double x0 = bTime ? static_cast<double>(samples.front().nTime) : static_cast<double>(samples.front().nIndex);
        double x1 = bTime ? static_cast<double>(samples.back().nTime) : static_cast<double>(samples.back().nIndex);
        double x = bTime ? static_cast<double>(s.nTime) : static_cast<double>(s.nIndex);
        double f = x1 > x0 ? (x - x0) / (x1 - x0) : 1.0;
        return area.left + static_cast<int>(f * (area.right - area.left));
    };
    auto yOf = [&](double v) {
        double f = (v - lo) / (hi - lo);
        return area.bottom - static_cast<int>(f * (area.bottom - area.top));
    };

    // Grid and labels: five steps on each axis.
    wchar_t label[64];
    for (int k = 0; k <= 4; ++k)
    {
        double v = lo + (hi - lo) * k / 4;
        int y = yOf(v);
        {
            CScopedSelect pen(hdc, gridPen.Get());
            ::MoveToEx(hdc, area.left, y, nullptr);
            ::LineTo(hdc, area.right, y);
        }
        int n = swprintf(label, 64, L"%.4g", v);
        ::TextOutW(hdc, rc.left + 4, y - 7, label, n);
    }
    ULONGLONG nFirst = samples.front().nIndex, nLast = samples.back().nIndex;
    double seconds = static_cast<double>(samples.back().nTime - samples.front().nTime) / 1e7;
    int n = bTime ? swprintf(label, 64, L"0 s") : swprintf(label, 64, L"%llu", nFirst);
    ::TextOutW(hdc, area.left, area.bottom + 4, label, n);
    n = bTime ? swprintf(label, 64, L"%.3f s", seconds) : swprintf(label, 64, L"%llu", nLast);
    SIZE size = {};
    ::GetTextExtentPoint32W(hdc, label, n, &size);
    ::TextOutW(hdc, area.right - size.cx, area.bottom + 4, label, n);

    // Each series: at most one point per pixel column, its last value there.
    const int nColumns = area.right - area.left + 1;
    for (size_t k = 0; k < m_data.Names().size(); ++k)
    {
        if (!m_shown[k])
            continue;
        CUniqueGdiObject<HPEN> pen(::CreatePen(PS_SOLID, 2, SERIES_COLOURS[k]));
        CScopedSelect select(hdc, pen.Get());
        std::vector<POINT> points;
        points.reserve(static_cast<size_t>(nColumns));
        for (const PLOT_SAMPLE& s : samples)
        {
            if (std::isnan(s.v[k]))
                continue;
            POINT pt = { xOf(s), yOf(s.v[k]) };
            if (!points.empty() && points.back().x == pt.x)
                points.back() = pt;
            else
                points.push_back(pt);
        }
        if (points.size() == 1)
            ::Ellipse(hdc, points[0].x - 2, points[0].y - 2, points[0].x + 3, points[0].y + 3);
        else if (points.size() > 1)
            ::Polyline(hdc, points.data(), static_cast<int>(points.size()));
    }
    // The legend, in the series' colours, at the top right.
    int yLegend = area.top + 2;
    for (size_t k = 0; k < m_data.Names().size(); ++k)
    {
        if (!m_shown[k])
            continue;
        std::wstring name = Widen(m_data.Names()[k]);
        SIZE sz = {};
        ::GetTextExtentPoint32W(hdc, name.c_str(), static_cast<int>(name.size()), &sz);
        RECT swatch = { area.right - sz.cx - 22, yLegend + 4, area.right - sz.cx - 8, yLegend + 8 };
        CUniqueGdiObject<HBRUSH> brush(::CreateSolidBrush(SERIES_COLOURS[k]));
        ::FillRect(hdc, &swatch, brush.Get());
        ::SetTextColor(hdc, SERIES_COLOURS[k]);
        ::TextOutW(hdc, area.right - sz.cx - 4, yLegend, name.c_str(), static_cast<int>(name.size()));
        yLegend += sz.cy + 2;
    }
    ::SetTextColor(hdc, RGB(0, 0, 0));
    if (m_nCursorX >= area.left && m_nCursorX <= area.right)
    {
        CScopedSelect pen(hdc, axisPen.Get());
        ::MoveToEx(hdc, m_nCursorX, area.top, nullptr);
        ::LineTo(hdc, m_nCursorX, area.bottom);
    }
}

void CPlotView::OnMouseMove(UINT, CPoint point)
{
    RECT rc = PlotRect();
    const std::deque<PLOT_SAMPLE>& samples = m_data.Samples();
    if (!::PtInRect(&rc, point) || samples.empty())
        return;
    m_nCursorX = point.x - rc.left;
    int left = 60, right = rc.right - rc.left - 10;
    double f = right > left ? static_cast<double>(m_nCursorX - left) / (right - left) : 1.0;
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    size_t i = static_cast<size_t>(f * static_cast<double>(samples.size() - 1) + 0.5);
    const PLOT_SAMPLE& s = samples[i];
    std::wstring text = L"Sample " + std::to_wstring(s.nIndex) + L":";
    wchar_t buf[64];
    for (size_t k = 0; k < m_data.Names().size(); ++k)
    {
        if (std::isnan(s.v[k]))
            continue;
        swprintf(buf, 64, L" %ls=%.6g", Widen(m_data.Names()[k]).c_str(), s.v[k]);
        text += buf;
    }
    SetItemText(IDC_CURSOR, text.c_str());
    ::InvalidateRect(m_hWnd, &rc, FALSE);
}

// --- commands --------------------------------------------------------------------------------

BOOL CPlotView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nID = LOWORD(wParam);
    if (lParam != 0 && HIWORD(wParam) == BN_CLICKED)
    {
        if (nID >= IDC_SERIES_FIRST && nID <= IDC_SERIES_LAST)
        {
            m_shown[nID - IDC_SERIES_FIRST] = ::SendMessageW(Item(nID), BM_GETCHECK, 0, 0) == BST_CHECKED;
            m_bDirty = true;
            return TRUE;
        }
        switch (nID)
        {
        case IDC_CLEAR:
            m_data.Clear();
            m_rx.Reset();
            for (UINT i = 0; i < PLOT_MAX_SERIES; ++i)
                ::ShowWindow(Item(IDC_SERIES_FIRST + i), SW_HIDE);
            m_nLegend = 0;
            m_shown.assign(PLOT_MAX_SERIES, true);
            m_bDirty = true;
            return TRUE;
        case IDC_EXPORT_CSV: Export(false); return TRUE;
        case IDC_EXPORT_PNG: Export(true); return TRUE;
        case IDC_PAUSE:
        case IDC_AUTO:
            m_bDirty = true;
            return TRUE;
        }
    }
    if ((HIWORD(wParam) == EN_CHANGE && (nID == IDC_MIN || nID == IDC_MAX))
        || (HIWORD(wParam) == CBN_SELCHANGE && nID == IDC_XAXIS))
    {
        m_bDirty = true;
        return TRUE;
    }
    return CControlView::OnCommand(wParam, lParam);
}

void CPlotView::Export(bool bPng)
{
    WCHAR path[MAX_PATH];
    wcscpy_s(path, bPng ? L"plot.png" : L"plot.csv");
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = bPng ? L"PNG image (*.png)\0*.png\0" : L"CSV (*.csv)\0*.csv\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = L"Export the plot";
    ofn.lpstrDefExt = bPng ? L"png" : L"csv";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (::GetSaveFileNameW(&ofn))
        bPng ? ExportPng(path) : ExportCsv(path);
}

bool CPlotView::WriteBytes(const std::wstring& strPath, const std::string& bytes)
{
    HANDLE h = ::CreateFileW(strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool bOk = h != INVALID_HANDLE_VALUE
               && ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    DWORD dwError = ::GetLastError();
    if (h != INVALID_HANDLE_VALUE)
        ::CloseHandle(h);
    SetItemText(IDC_CURSOR, bOk ? (L"Exported to " + strPath).c_str()
                                : (L"Could not write " + strPath + L" (error " + std::to_wstring(dwError) + L")").c_str());
    return bOk;
}

bool CPlotView::ExportCsv(const std::wstring& strPath)
{
    return WriteBytes(strPath, PlotCsv(m_data));
}

bool CPlotView::ExportPng(const std::wstring& strPath)
{
    RECT plot = PlotRect();
    int w = plot.right - plot.left, h = plot.bottom - plot.top;
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;   // top-down rows
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    HDC hdc = ::CreateCompatibleDC(nullptr);
    CUniqueGdiObject<HBITMAP> dib(::CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0));
    bool bOk = false;
    if (dib && pBits != nullptr)
    {
        {
            CScopedSelect select(hdc, dib.Get());
            RECT local = { 0, 0, w, h };
            Render(hdc, local);
            ::GdiFlush();
        }
        bOk = WriteBytes(strPath, PlotPng(static_cast<const DWORD*>(pBits), w, h));
    }
    ::DeleteDC(hdc);
    return bOk;
}
