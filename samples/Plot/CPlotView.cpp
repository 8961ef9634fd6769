/*
 * Plots numbers from a device stream as moving curves in a child canvas window and exports them as
 * CSV or PNG. Notifications reach OnStream, entries are cut into lines, lines become samples in
 * m_store, and m_bDirty records that the picture is out of date. Stream, mouse and timer paths
 * redraw at most once per FRAME_MS, while buttons and settings redraw at once. MakeFrame picks the
 * range to show and Render draws it, for the screen and the PNG alike. The controls are queued
 * first and the canvas last, because the reader and the timers start only once the canvas exists.
 */
#include "CPlotView.h"
#include "PlotPng.h"
#include "AfxHandles.h"
#include "FileDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

IMPLEMENT_DYNCREATE(CPlotView, CControlView)

BEGIN_MESSAGE_MAP(CPlotView, CControlView)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(CPlotView::WM_PLOT_STREAM, &CPlotView::OnStream)
END_MESSAGE_MAP()

namespace {

const wchar_t CANVAS_CLASS[] = L"DolkPlotCanvas";
// In dialog units, not pixels: Layout and LayoutLegend both pass them through Dlu().
const int MARGIN = 4, ROW_H = 15;
// What one notification may cost the window: a couple of milliseconds of parsing.
const UINT BATCH_ENTRIES = 1024;
const DWORD BATCH_BYTES = 64 * 1024;
// Stream times are FILETIME values, which count 100 ns steps, so differences are divided by this
// to get seconds.
const ULONGLONG TICKS_PER_SECOND = 10000000;

HINSTANCE ThisModule()
{
    // The function's own address identifies the module, so this finds the DLL or program that
    // holds this code, whichever it is. The reference count is left unchanged, so there is nothing
    // to release.
    HMODULE h = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&ThisModule), &h);
    return h;
}

std::wstring Widen(const std::string& s)
{
    // Names and numbers come from the device as bytes; shown as Latin-1, they never fail.
    std::wstring w;
    w.reserve(s.size());
    // The step through unsigned char stops sign extension: byte 0xE9 becomes U+00E9, not U+FFE9.
    for (char c : s)
        w += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return w;
}

std::wstring Thousands(ULONGLONG n)
{
    std::wstring s = std::to_wstring(n);
    // Working from the right keeps the positions still to come valid. 1234567 has 7 digits: i = 4
    // gives 1234,567, then i = 1 gives 1,234,567. With three digits i starts at 0, so no comma is
    // put in front.
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<size_t>(i), L",");
    return s;
}

SYSTEMTIME LocalTime(ULONGLONG nTime)
{
    // FILETIME wants the 64-bit time as its low and high 32-bit halves, in that order.
    FILETIME ft = { static_cast<DWORD>(nTime), static_cast<DWORD>(nTime >> 32) }, local;
    SYSTEMTIME st = {};
    ::FileTimeToLocalFileTime(&ft, &local);
    ::FileTimeToSystemTime(&local, &st);
    return st;
}

// Handed to m_store.Csv as the formatter for times; the text is local time down to the
// millisecond.
std::string CsvTime(ULONGLONG nTime)
{
    SYSTEMTIME st = LocalTime(nTime);
    char buf[40];
    snprintf(buf, sizeof(buf), "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond, st.wMilliseconds);
    return buf;
}

std::wstring AxisText(double v)
{
    wchar_t buf[32];
    // Six significant digits hide rounding noise in tick positions, so 0.30000000000000004 is
    // labelled 0.3; 1234567 becomes 1.23457e+06.
    swprintf(buf, 32, L"%.6g", v);
    return buf;
}

// Reads one number from an edit box by running it through the device line parser. *p is written
// only on success, so a caller's default survives a bad entry.
bool ParseDouble(const CString& s, double* p)
{
    std::string narrow;
    // Characters beyond ASCII become '?', so that none of them can turn into a digit when cut to
    // one byte.
    for (const wchar_t* q = s; *q != 0; ++q)
        narrow += *q < 128 ? static_cast<char>(*q) : '?';
    // Outer spaces have to go before the separator test below, which refuses any space that is
    // left: " 12 " is accepted, "1 2" is not.
    while (!narrow.empty() && narrow.back() == ' ')
        narrow.pop_back();
    while (!narrow.empty() && narrow.front() == ' ')
        narrow.erase(0, 1);
    std::vector<PLOT_VALUE> v;
    // The same number syntax as the device's lines, and nothing else in the box.
    if (!PlotParseLine(narrow.data(), narrow.size(), v) || v.size() != 1 || v[0].strName != "1" ||
        narrow.find_first_of(" ,;\t") != std::string::npos)
        return false;
    *p = v[0].value;
    return true;
}

std::wstring ErrorText(DWORD dwError)
{
    wchar_t* p = nullptr;
    // The system allocates the text, hence the LocalFree below. Inserts are ignored because no
    // arguments are passed for messages that contain placeholders such as %1.
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, dwError, 0, reinterpret_cast<LPWSTR>(&p), 0, nullptr);
    std::wstring s = n != 0 && p != nullptr ? std::wstring(p, n) : std::wstring();
    if (p != nullptr)
        ::LocalFree(p);
    // System messages end in a full stop and a line break, which would split the one-line message
    // in the view.
    while (!s.empty() && (s.back() == L'\n' || s.back() == L'\r' || s.back() == L' ' || s.back() == L'.'))
        s.pop_back();
    // The number is always added, so an error without system text still gives, for example,
    // "(error 5)".
    return s + (s.empty() ? L"" : L" ") + L"(error " + std::to_wstring(dwError) + L")";
}

// Replaces an existing file and allows no sharing while it is written. strError is set only on
// failure, and a file that could not be written in full is deleted, so no partial export stays
// behind.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes, std::wstring& strError)
{
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        strError = ErrorText(::GetLastError());
        return false;
    }
    DWORD n = 0;
    // A short write counts as a failure too, so the byte count is compared as well as the result.
    BOOL bOk = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
    // Read before CloseHandle, which may change the thread's last error.
    DWORD dwError = ::GetLastError();
    ::CloseHandle(h);
    if (!bOk)
    {
        strError = ErrorText(dwError);
        ::DeleteFileW(path.c_str());
    }
    return bOk != FALSE;
}

} // namespace

CPlotView::CPlotView() : CControlView(L"Plot")
{
    // Matches the ticked state that FillView gives the series boxes; the two must start out equal.
    std::fill(std::begin(m_bShown), std::end(m_bShown), true);
}

CPlotView::~CPlotView() = default;

bool CPlotView::RegisterCanvasClass()
{
    WNDCLASSEXW wc = { sizeof(wc) };
    HINSTANCE hInst = ThisModule();
    // The class is registered once per module, so a second view finds it here and goes on.
    if (::GetClassInfoExW(hInst, CANVAS_CLASS, &wc))
        return true;
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = CanvasProc;
    wc.hInstance = hInst;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_CROSS);
    // No background brush: every pixel comes from the back buffer, so nothing flickers.
    wc.hbrBackground = nullptr;
    wc.lpszClassName = CANVAS_CLASS;
    return ::RegisterClassExW(&wc) != 0;
}

// Connects the canvas window to its view. MakeCanvas passes the view as the creation parameter,
// WM_NCCREATE stores it in the window's user data, and later messages fetch it from there.
// Messages that come before WM_NCCREATE or after WM_NCDESTROY find a null pointer and get default
// handling.
LRESULT CALLBACK CPlotView::CanvasProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_NCCREATE)
    {
        const CREATESTRUCTW* pcs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pcs->lpCreateParams));
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
    CPlotView* pView = reinterpret_cast<CPlotView*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (uMsg == WM_NCDESTROY)
        ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
    if (pView == nullptr)
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    switch (uMsg)
    {
    case WM_ERASEBKGND:
        // Nonzero tells Windows the background is done; Render fills the whole picture itself.
        return 1;
    case WM_PAINT:
        pView->PaintCanvas();
        return 0;
    case WM_MOUSEMOVE:
    {
        // LOWORD is unsigned; the cast turns 0xFFFF into -1 instead of 65535. A negative
        // m_nCursorX means no cursor to CursorSample.
        int x = static_cast<short>(LOWORD(lParam));
        // Only the horizontal position selects a sample, so purely vertical moves cost no frame.
        if (x != pView->m_nCursorX)
        {
            pView->m_nCursorX = x;
            // Set even when the frame limit holds the drawing back: the next FRAME_TIMER tick then
            // draws the new position.
            pView->m_bDirty = true;
            // The cursor moves at once, even while paused; the frame limit still holds.
            if (::GetTickCount64() - pView->m_nLastFrame >= FRAME_MS)
                pView->Redraw();
        }
        return 0;
    }
    default:
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

// Its thirty controls (a drop-down list costs some 10 ms under Wine) are made in steps once
// the main window is up.
void CPlotView::FillView()
{
    const DWORD LABEL = SS_LEFT | SS_CENTERIMAGE;
    const DWORD BUTTON = BS_PUSHBUTTON | WS_TABSTOP;
    const DWORD CHECK = BS_AUTOCHECKBOX | WS_TABSTOP;
    const DWORD EDIT = ES_AUTOHSCROLL | WS_TABSTOP;
    const RECT none = Dlu(0, 0, 10, 10);   // Layout places everything
    QueueControl(L"BUTTON", L"&Pause", CHECK | BS_PUSHLIKE, IDC_PAUSE, none);
    QueueControl(L"BUTTON", L"Clear", BUTTON, IDC_CLEAR, none);
    // A label's Alt key moves the focus to the control that follows it, so each label has to stay
    // directly in front of its box.
    QueueControl(L"STATIC", L"&X:", LABEL, IDC_X_LABEL, none);
    QueueControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, IDC_X, none);
    QueueControl(L"STATIC", L"&Last:", LABEL, IDC_SPAN_LABEL, none);
    // The same starting text that ApplySettings puts back when the axis returns to sample numbers.
    QueueControl(L"EDIT", L"500", EDIT, IDC_SPAN, none, WS_EX_CLIENTEDGE);
    QueueControl(L"STATIC", L"samples", LABEL, IDC_SPAN_UNIT, none);
    QueueControl(L"BUTTON", L"&Auto Y", CHECK, IDC_AUTO, none);
    QueueControl(L"STATIC", L"from", LABEL, IDC_YMIN_LABEL, none);
    QueueControl(L"EDIT", L"0", EDIT, IDC_YMIN, none, WS_EX_CLIENTEDGE);
    QueueControl(L"STATIC", L"to", LABEL, IDC_YMAX_LABEL, none);
    QueueControl(L"EDIT", L"100", EDIT, IDC_YMAX, none, WS_EX_CLIENTEDGE);
    QueueControl(L"BUTTON", L"Pipe &records", CHECK, IDC_RECORDS, none);
    QueueControl(L"BUTTON", L"C&SV...", BUTTON, IDC_SAVE_CSV, none);
    QueueControl(L"BUTTON", L"P&NG...", BUTTON, IDC_SAVE_PNG, none);
    for (UINT i = 0; i < PLOT_MAX_SERIES; ++i)
        QueueStep([this, i, none] {
            // Made ticked but hidden; UpdateLegend names and shows a box once its series exists.
            // The step captures i and none by value because it may run after FillView has
            // returned.
            HWND h = AddControl(L"BUTTON", L"", CHECK, IDC_SERIES_FIRST + i, none);
            ::SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
            ::ShowWindow(h, SW_HIDE);
        });
    QueueControl(L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS, IDC_READOUT, none);
    QueueControl(L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS, IDC_STATUS, none);
    QueueControl(L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS, IDC_MESSAGE, none);
    QueueStep([this] {
        ::SendMessageW(Item(IDC_AUTO), BM_SETCHECK, BST_CHECKED, 0);
        // The order of the entries is their meaning: ApplySettings compares the selected index
        // with X_TIME, and X_SAMPLE is used as an index just below.
        for (LPCWSTR s : { L"Sample number", L"Time" })
            ::SendMessageW(Item(IDC_X), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        ::SendMessageW(Item(IDC_X), CB_SETCURSEL, X_SAMPLE, 0);
    });
    // Last in the queue, because MakeCanvas lays out all the controls and starts the stream, whose
    // status and messages are written into them.
    QueueStep([this] { MakeCanvas(); });
}

void CPlotView::MakeCanvas()
{
    if (!RegisterCanvasClass())
        return;
    // The last argument is what CanvasProc stores as its view. The 10 by 10 size is only
    // provisional; Layout sets the real one.
    m_hCanvas = ::CreateWindowExW(WS_EX_CLIENTEDGE, CANVAS_CLASS, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_CANVAS)), ThisModule(), this);
    // Without a canvas neither the reader nor the timers are started, and Redraw returns early on
    // the null handle.
    if (m_hCanvas == nullptr)
        return;

    Layout();
    m_reader.Open(m_hWnd, WM_PLOT_STREAM, DOLK_STREAM_FROM_OLDEST, BATCH_ENTRIES, BATCH_BYTES);
    SetTimer(FRAME_TIMER, FRAME_MS);
    SetTimer(STATUS_TIMER, STATUS_MS);
    ShowStatus();
    ShowMessage(L"Move the mouse over the plot to read its values.");
}

void CPlotView::OnDestroy()
{
    // The reader was given m_hWnd to notify, so it is closed while that window still exists, and
    // before the drawing resources go.
    m_reader.Close();
    KillTimer(FRAME_TIMER);
    KillTimer(STATUS_TIMER);
    KillTimer(SETTINGS_TIMER);
    ReleaseBackBuffer();
    CControlView::OnDestroy();
}

// The original bitmap is selected back first, because GDI does not delete a bitmap that is still
// selected into a DC. A null m_hBackDC means nothing is held, so a repeated call does nothing, and
// PaintCanvas takes it as the sign to build a new buffer.
void CPlotView::ReleaseBackBuffer()
{
    if (m_hBackDC == nullptr)
        return;
    ::SelectObject(m_hBackDC, m_hBackOld);
    ::DeleteObject(m_hBackBitmap);
    ::DeleteDC(m_hBackDC);
    m_hBackDC = nullptr;
    m_hBackBitmap = nullptr;
    m_backSize = SIZE{};
}

// Places everything in dialog units, from the top: the control row, the legend row, the canvas,
// then three text lines. The control row has fixed positions and ends at x + 504 whatever the
// window's width; only the canvas and the text lines follow w.
void CPlotView::Layout()
{
    CSize dlu = ClientDlu();
    int w = dlu.cx - 2 * MARGIN;
    if (w < 300)
        w = 300;
    int x = MARGIN, y = MARGIN;
    PlaceControl(IDC_PAUSE, Dlu(x, y - 1, 34, 14));
    PlaceControl(IDC_CLEAR, Dlu(x + 36, y - 1, 30, 14));
    PlaceControl(IDC_X_LABEL, Dlu(x + 72, y, 10, 12));
    // For a drop-down list the height of 100 includes the opened list, not just the closed box.
    PlaceControl(IDC_X, Dlu(x + 84, y, 66, 100));
    PlaceControl(IDC_SPAN_LABEL, Dlu(x + 154, y, 16, 12));
    PlaceControl(IDC_SPAN, Dlu(x + 172, y, 32, 12));
    PlaceControl(IDC_SPAN_UNIT, Dlu(x + 206, y, 28, 12));
    PlaceControl(IDC_AUTO, Dlu(x + 238, y, 36, 12));
    PlaceControl(IDC_YMIN_LABEL, Dlu(x + 276, y, 16, 12));
    PlaceControl(IDC_YMIN, Dlu(x + 294, y, 34, 12));
    PlaceControl(IDC_YMAX_LABEL, Dlu(x + 330, y, 10, 12));
    PlaceControl(IDC_YMAX, Dlu(x + 342, y, 34, 12));
    PlaceControl(IDC_RECORDS, Dlu(x + 384, y, 54, 12));
    PlaceControl(IDC_SAVE_CSV, Dlu(x + 442, y - 1, 30, 14));
    PlaceControl(IDC_SAVE_PNG, Dlu(x + 474, y - 1, 30, 14));
    y += ROW_H;
    // LayoutLegend works out its own row from MARGIN and ROW_H, so a change to y before this point
    // has to be made there too.
    LayoutLegend();
    y += ROW_H;
    // What is left after three text lines of 10 and the bottom margin. With a client height of
    // 200, y is 34 and h is 200 - 34 - 30 - 4 = 132; the text lines then start at 167, 177 and
    // 187.
    int h = dlu.cy - y - 3 * 10 - MARGIN;
    if (h < 40)
        h = 40;
    CRect rc = DluToPixels(Dlu(x, y, w, h));
    ::MoveWindow(m_hCanvas, rc.left, rc.top, rc.Width(), rc.Height(), TRUE);
    PlaceControl(IDC_READOUT, Dlu(x, y + h + 1, w, 10));
    PlaceControl(IDC_STATUS, Dlu(x, y + h + 11, w, 10));
    PlaceControl(IDC_MESSAGE, Dlu(x, y + h + 21, w, 10));
    // The picture depends on the canvas size; the next frame tick redraws it.
    m_bDirty = true;
}

// --- the stream ----------------------------------------------------------------------------

LRESULT CPlotView::OnStream(WPARAM, LPARAM)
{
    // One notification handles one batch, bounded by the limits given to Open, so the window stays
    // responsive between batches.
    ReadBatch();
    // During a flood the queue always holds the next notification, and WM_TIMER and WM_PAINT
    // only come when it is empty: frames are drawn from here too, at the same pace.
    if (m_bDirty && ::GetTickCount64() - m_nLastFrame >= FRAME_MS)
        Redraw();
    return 0;
}

void CPlotView::ReadBatch()
{
    const DOLK_STREAM_ENTRY* pEntries = nullptr;
    UINT n = 0;
    ULONGLONG nLost = 0;
    m_reader.Read(pEntries, n, nLost);
    // The half lines are dropped before the new entries are added. Otherwise "12" held from before
    // the gap and "34" after it would join into a false 1234.
    if (nLost != 0)
    {
        m_nLost += nLost;
        for (auto& rx : m_rx)
            rx.second.Reset();   // the line in hand lost its middle
    }
    for (UINT i = 0; i < n; ++i)
        AddEntry(pEntries[i]);
}

// Turns one stream entry into lines. Received device bytes may stop in the middle of a line, so
// they go through a cutter that lives on in m_rx; records are complete in themselves and use a
// temporary one.
void CPlotView::AddEntry(const DOLK_STREAM_ENTRY& e)
{
    auto add = [this](ULONGLONG t, const std::string& line) { AddLine(t, line); };
    if (e.dwKind == DSK_DEVICE_RX)
    {
        // Each port has its own cutter, made on first use, so bytes from two ports never mix
        // within a line. Port numbers above the maximum share one extra slot.
        m_rx[e.dwType <= DOLK_STREAM_MAX_PORT ? e.dwType : DOLK_STREAM_MAX_PORT + 1].Feed(e.nTime, e.pData, e.cbData, add);
        return;
    }
    // Only record types 2 and 3 are read as text, and only while the box for records is ticked.
    if (e.dwKind != DSK_RECORD || !m_bRecords || (e.dwType != 2 && e.dwType != 3))
        return;
    // A record's last line need not end: each record is cut on its own.
    std::string text;
    if (e.dwType == 2)
    {
        const wchar_t* p = reinterpret_cast<const wchar_t*>(e.pData);
        // Type 2 holds 16-bit characters, so the byte count is halved and an odd last byte is
        // ignored. Codes below 256 are kept as Latin-1 bytes, which Widen turns back later; others
        // become '?'.
        for (DWORD i = 0; i < e.cbData / 2; ++i)
            text += p[i] < 256 ? static_cast<char>(p[i]) : '?';
    }
    else
    {
        text.assign(reinterpret_cast<const char*>(e.pData), e.cbData);
    }
    // Ends the last line, so the cutter hands it out instead of waiting for more.
    text += '\n';
    CPlotLines lines;
    lines.Feed(e.nTime, reinterpret_cast<const BYTE*>(text.data()), text.size(), add);
}

void CPlotView::AddLine(ULONGLONG nTime, const std::string& line)
{
    // A line that added no sample changes nothing in the picture, so no frame is asked for.
    if (!m_store.AddLine(nTime, line))
        return;
    // The first sample's time becomes zero on the time axis and in the readout.
    if (m_store.Total() == 1)
        m_nTimeOrigin = nTime;
    // Samples are still stored during a pause; only the request for a new frame is held back.
    if (!m_bPaused)
        m_bDirty = true;
}

// --- drawing -------------------------------------------------------------------------------

void CPlotView::Redraw()
{
    // Nothing to draw on before the controls are made.
    if (m_hCanvas == nullptr)
        return;
    // The time is taken before painting, so the frame interval runs from start to start. This
    // function does not check the limit itself: callers that must keep the pace do so first.
    // UpdateWindow paints before it returns, without waiting for the message queue to empty.
    m_nLastFrame = ::GetTickCount64();
    m_bDirty = false;
    if (m_nLegend != m_store.SeriesCount())
        UpdateLegend();
    ::InvalidateRect(m_hCanvas, nullptr, FALSE);
    ::UpdateWindow(m_hCanvas);
}

// Draws the whole picture into a back buffer and copies it over in one go. The buffer is made
// again when the canvas size changes or after OnTimer has released it.
void CPlotView::PaintCanvas()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hCanvas, &ps);
    RECT rc;
    ::GetClientRect(m_hCanvas, &rc);
    if (rc.right > 0 && rc.bottom > 0)
    {
        if (m_hBackDC == nullptr || m_backSize.cx != rc.right || m_backSize.cy != rc.bottom)
        {
            ReleaseBackBuffer();
            // A DIB section, not a compatible bitmap: under Wine a compatible bitmap's bits live
            // in the host's C heap, which keeps the pages once they are freed; a section's are
            // given back when it is deleted (see OnTimer).
            BITMAPINFO bi = {};
            bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
            bi.bmiHeader.biWidth = rc.right;
            // A negative height makes the rows run from top to bottom.
            bi.bmiHeader.biHeight = -rc.bottom;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 32;
            bi.bmiHeader.biCompression = BI_RGB;
            void* pBits = nullptr;
            m_hBackBitmap = ::CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &pBits, nullptr, 0);
            if (m_hBackBitmap == nullptr)
                m_hBackBitmap = ::CreateCompatibleBitmap(hdc, rc.right, rc.bottom);
            m_hBackDC = ::CreateCompatibleDC(hdc);
            // The DC's original bitmap is kept, because ReleaseBackBuffer has to put it back
            // before deleting ours.
            m_hBackOld = ::SelectObject(m_hBackDC, m_hBackBitmap);
            m_backSize = SIZE{ rc.right, rc.bottom };
        }
        Render(m_hBackDC, rc.right, rc.bottom);
        ::BitBlt(hdc, 0, 0, rc.right, rc.bottom, m_hBackDC, 0, 0, SRCCOPY);
        // ShowStatus derives the frame rate from this count, and OnTimer uses the paint time to
        // decide when the buffer has been idle long enough.
        ++m_nFrames;
        m_tLastPaint = ::GetTickCount64();
    }
    ::EndPaint(m_hCanvas, &ps);
    // Render has just set m_strReadout for the sample under the cursor, so the text line follows
    // the same frame.
    UpdateItemText(IDC_READOUT, m_strReadout.c_str());
}

double CPlotView::XOf(const PLOT_SAMPLE& s) const
{
    // The unsigned difference is read as signed, so a sample stamped one second before the origin
    // gives -1 rather than a huge number.
    if (m_nXMode == X_TIME)
        return static_cast<double>(static_cast<LONGLONG>(s.nTime - m_nTimeOrigin)) / TICKS_PER_SECOND;
    return static_cast<double>(s.nNumber);
}

// Chooses the samples and the axis ranges for one picture. bData is set only at the end, once both
// ranges are complete and neither has zero width, since the drawing code divides by them.
CPlotView::FRAME CPlotView::MakeFrame(int cx, int cy) const
{
    FRAME f;
    // The margins leave room for the Y labels on the left and the X labels below.
    f.rcPlot = RECT{ 64, 10, cx - 14, cy - 24 };
    // The empty store must be caught here: Size() - 1 below would wrap round to a huge index.
    if (f.rcPlot.right <= f.rcPlot.left + 10 || f.rcPlot.bottom <= f.rcPlot.top + 10 || m_store.Size() == 0)
        return f;

    // The newest sample shown: the newest held, or the one in front when the user paused.
    size_t nLast = m_store.Size() - 1;
    if (m_bPaused)
    {
        // The frozen sample is looked up by its number. The index found may belong to another
        // sample if that one is gone, so the number is compared as well.
        size_t i = m_store.IndexOfNumber(m_nFrozenNumber);
        if (i == m_store.Size() || m_store.Sample(i).nNumber != m_nFrozenNumber)
            return f;   // gone from the store while paused
        nLast = i;
    }
    f.nTo = nLast + 1;
    const PLOT_SAMPLE& last = m_store.Sample(nLast);
    if (m_nXMode == X_TIME)
    {
        // A span of 10 seconds is 100,000,000 ticks. The comparison in the next line keeps the
        // unsigned subtraction from going below zero.
        ULONGLONG nSpan = static_cast<ULONGLONG>(m_span * TICKS_PER_SECOND);
        f.nFrom = m_store.IndexOfTime(last.nTime > nSpan ? last.nTime - nSpan : 0);
        f.x1 = XOf(last);
        // With 3 seconds of data and a span of 10, x1 = 3 and x0 = -7; the step below raises x0 to
        // 0, the first sample.
        f.x0 = f.x1 - m_span;
        // Until the span fills, the axis spans what there is.
        f.x0 = std::max(f.x0, XOf(m_store.Sample(f.nFrom)));
    }
    else
    {
        size_t nSpan = static_cast<size_t>(m_span);
        // nTo is one past the last sample, so nTo = 1200 with a span of 500 starts at 700 and
        // shows exactly 500. With only 300 samples it starts at 0.
        f.nFrom = f.nTo > nSpan ? f.nTo - nSpan : 0;
        f.x0 = XOf(m_store.Sample(f.nFrom));
        f.x1 = XOf(last);
    }
    // A single sample, or several with the same time, gives an axis of zero width. Sample 7 alone
    // gets 6.5 to 7.5, which puts it in the middle and avoids a division by zero.
    if (f.x1 <= f.x0)
    {
        f.x0 -= 0.5;
        f.x1 += 0.5;
    }
    if (m_bAuto)
    {
        // Without a usable range, the axis falls back to 0 to 1.
        if (!PlotAutoRange(m_store, f.nFrom, f.nTo, m_bShown, &f.y0, &f.y1))
        {
            f.y0 = 0;
            f.y1 = 1;
        }
    }
    else
    {
        // ApplySettings takes these over only when the first is below the second.
        f.y0 = m_yMin;
        f.y1 = m_yMax;
    }
    f.bData = true;
    return f;
}

// Paints one complete picture into the given DC and sets m_strReadout as a side effect. What is
// drawn later covers what came before: grid, frame, series, cursor, legend.
void CPlotView::Render(HDC hdc, int cx, int cy)
{
    RECT rcAll = { 0, 0, cx, cy };
    CUniqueGdiObject<HBRUSH> white(::CreateSolidBrush(RGB(255, 255, 255)));
    ::FillRect(hdc, &rcAll, white.Get());
    CScopedSelect font(hdc, m_hFont != nullptr ? m_hFont : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, RGB(60, 60, 60));

    FRAME f = MakeFrame(cx, cy);
    const RECT& rp = f.rcPlot;
    // Cleared before the early return, so an empty plot also empties the readout line.
    m_strReadout.clear();
    if (!f.bData)
    {
        LPCWSTR text = m_store.Size() == 0 ? L"Waiting for lines with numbers from the device" : L"Nothing to show";
        ::DrawTextW(hdc, text, -1, &rcAll, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }

    // Grid and axis labels.
    CUniqueGdiObject<HPEN> gridPen(::CreatePen(PS_SOLID, 1, RGB(225, 225, 225)));
    CUniqueGdiObject<HPEN> framePen(::CreatePen(PS_SOLID, 1, RGB(120, 120, 120)));
    const double w = rp.right - rp.left, h = rp.bottom - rp.top;
    // Map values to pixels. With the left edge at 64, a width of 500 and an x range of 0 to 1000,
    // x = 250 lands at 64 + 125 = 189. py subtracts from the bottom because pixel rows count
    // downwards.
    auto px = [&](double x) { return rp.left + static_cast<int>(std::lround((x - f.x0) / (f.x1 - f.x0) * w)); };
    auto py = [&](double y) { return rp.bottom - static_cast<int>(std::lround((y - f.y0) / (f.y1 - f.y0) * h)); };
    {
        CScopedSelect pen(hdc, gridPen.Get());
        // Asks for one tick per 40 pixels of height and no fewer than 2: a height of 300 asks for
        // 7. The X axis below allows 90 pixels each, since its labels stand side by side.
        for (double t : PlotTicks(f.y0, f.y1, std::max(2, static_cast<int>(h) / 40)))
        {
            int y = py(t);
            ::MoveToEx(hdc, rp.left, y, nullptr);
            ::LineTo(hdc, rp.right, y);
            std::wstring s = AxisText(t);
            RECT rcText = { 0, y - 8, rp.left - 4, y + 8 };
            ::DrawTextW(hdc, s.c_str(), -1, &rcText, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        }
        std::vector<double> xt = PlotTicks(f.x0, f.x1, std::max(2, static_cast<int>(w) / 90));
        for (double t : xt)
        {
            // Sample numbers are whole.
            if (m_nXMode == X_SAMPLE && t != std::floor(t))
                continue;
            int x = px(t);
            ::MoveToEx(hdc, x, rp.top, nullptr);
            ::LineTo(hdc, x, rp.bottom);
            std::wstring s = AxisText(t) + (m_nXMode == X_TIME ? L" s" : L"");
            RECT rcText = { x - 50, rp.bottom + 3, x + 50, rp.bottom + 20 };
            ::DrawTextW(hdc, s.c_str(), -1, &rcText, DT_CENTER | DT_TOP | DT_SINGLELINE);
        }
    }
    {
        CScopedSelect pen(hdc, framePen.Get());
        // Rectangle also fills its inside; the null brush leaves the grid visible.
        CScopedSelect brush(hdc, ::GetStockObject(NULL_BRUSH));
        ::Rectangle(hdc, rp.left - 1, rp.top - 1, rp.right + 2, rp.bottom + 2);
    }

    // The series, clipped to the frame.
    int nSaved = ::SaveDC(hdc);
    ::IntersectClipRect(hdc, rp.left, rp.top, rp.right + 1, rp.bottom + 1);
    for (size_t i = 0; i < m_store.SeriesCount(); ++i)
        if (m_bShown[i])
            DrawSeries(hdc, f, i);

    // The cursor: a line through the sample nearest the mouse, and the values read out.
    size_t nCursor = CursorSample(f);
    // The largest size_t is CursorSample's answer for no cursor.
    if (nCursor != static_cast<size_t>(-1))
    {
        const PLOT_SAMPLE& s = m_store.Sample(nCursor);
        int x = px(XOf(s));
        // Declared before its selection below, so it is destroyed after it; a pen must not be
        // deleted while selected.
        CUniqueGdiObject<HPEN> cursorPen(::CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
        CScopedSelect pen(hdc, cursorPen.Get());
        ::MoveToEx(hdc, x, rp.top, nullptr);
        ::LineTo(hdc, x, rp.bottom + 1);
        for (size_t i = 0; i < m_store.SeriesCount(); ++i)
        {
            // A series without a value in this line gets no dot; the readout shows a dash for it.
            if (!m_bShown[i] || std::isnan(s.v[i]))
                continue;
            CUniqueGdiObject<HBRUSH> dot(::CreateSolidBrush(SERIES_COLOURS[i]));
            RECT rcDot = { x - 3, py(s.v[i]) - 3, x + 4, py(s.v[i]) + 4 };
            ::FillRect(hdc, &rcDot, dot.Get());
        }
        m_strReadout = ReadoutText(nCursor);
    }
    ::RestoreDC(hdc, nSaved);

    // The legend, inside the frame's top right corner, so the PNG carries it too.
    int yLegend = rp.top + 4;
    // Comes after RestoreDC, so the clipping used for the series no longer applies. Hidden series
    // take up no row.
    for (size_t i = 0; i < m_store.SeriesCount(); ++i)
    {
        if (!m_bShown[i])
            continue;
        std::wstring name = Widen(m_store.SeriesName(i));
        SIZE size = {};
        ::GetTextExtentPoint32W(hdc, name.c_str(), static_cast<int>(name.size()), &size);
        // A colour bar 16 pixels wide and 3 high to the left of the name. With the right edge at
        // 600 and a name 40 wide, the bar runs from 534 to 550 and the text from 554 to 594.
        RECT rcKey = { rp.right - size.cx - 26, yLegend + size.cy / 2 - 1, rp.right - size.cx - 10,
                       yLegend + size.cy / 2 + 2 };
        CUniqueGdiObject<HBRUSH> key(::CreateSolidBrush(SERIES_COLOURS[i]));
        ::FillRect(hdc, &rcKey, key.Get());
        ::SetTextColor(hdc, SERIES_COLOURS[i]);
        ::TextOutW(hdc, rp.right - size.cx - 6, yLegend, name.c_str(), static_cast<int>(name.size()));
        yLegend += size.cy + 1;
    }
}

// One pixel column may hold many samples: it gets its first, lowest, highest and last
// value, so a frame costs the same for 500 samples as for 100,000 and spikes still show.
void CPlotView::DrawSeries(HDC hdc, const FRAME& f, size_t nSeries) const
{
    const RECT& rp = f.rcPlot;
    const double w = rp.right - rp.left, h = rp.bottom - rp.top;
    // Two one-pixel lines a pixel apart instead of one pen two pixels wide: Wine draws wide
    // pens through paths, tens of times slower once a frame holds thousands of points.
    CUniqueGdiObject<HPEN> linePen(::CreatePen(PS_SOLID, 1, SERIES_COLOURS[nSeries]));
    CScopedSelect pen(hdc, linePen.Get());
    std::vector<POINT> pts;
    // Polyline needs at least two points, so a lone point is stretched to one pixel. The second
    // pass is the same line one pixel lower, which makes it two pixels thick.
    auto flush = [&] {
        if (pts.size() == 1)
            pts.push_back(POINT{ pts[0].x + 1, pts[0].y });
        if (pts.size() > 1)
        {
            ::Polyline(hdc, pts.data(), static_cast<int>(pts.size()));
            for (POINT& pt : pts)
                ++pt.y;
            ::Polyline(hdc, pts.data(), static_cast<int>(pts.size()));
        }
        pts.clear();
    };
    auto yOf = [&](double v) {
        double y = rp.bottom - (v - f.y0) / (f.y1 - f.y0) * h;
        // GDI coordinates are 32-bit; far outside the frame is as good as the edge.
        return static_cast<int>(std::max(-1e6, std::min(1e6, y)));
    };
    // INT_MIN stands for no column yet, so the first call of emit adds nothing.
    int nCol = INT_MIN;
    double first = 0, lo = 0, hi = 0, last = 0;
    // Writes out the finished column, all points at the same x. The values 5, 9, 2, 6 give the
    // points 5, 2, 9, 6: the stroke covers the full range and still joins its neighbours at the
    // first and last value. A flat column needs only the first and last.
    auto emit = [&] {
        if (nCol == INT_MIN)
            return;
        pts.push_back(POINT{ nCol, yOf(first) });
        if (lo != first || hi != first)
        {
            pts.push_back(POINT{ nCol, yOf(lo) });
            pts.push_back(POINT{ nCol, yOf(hi) });
        }
        pts.push_back(POINT{ nCol, yOf(last) });
    };
    for (size_t n = f.nFrom; n < f.nTo; ++n)
    {
        const PLOT_SAMPLE& s = m_store.Sample(n);
        double v = s.v[nSeries];
        if (std::isnan(v))
            continue;   // a line without this series: the line goes on to its next value
        // The same mapping as px in Render, so the curve lines up with the grid and the cursor.
        // Rounding sends neighbouring samples to one column when they are dense.
        int col = rp.left + static_cast<int>(std::lround((XOf(s) - f.x0) / (f.x1 - f.x0) * w));
        if (col != nCol)
        {
            emit();
            nCol = col;
            first = lo = hi = v;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        last = v;
    }
    // A column is written when the next one begins, so the last one has to be written here, before
    // flush draws.
    emit();
    flush();
}

size_t CPlotView::CursorSample(const FRAME& f) const
{
    const RECT& rp = f.rcPlot;
    // Negative after Clear, until the mouse moves over the canvas again.
    if (m_nCursorX < 0 || f.nTo <= f.nFrom)
        return static_cast<size_t>(-1);
    // A mouse in the margins is moved to the nearer edge, so it selects the first or last sample
    // shown.
    int x = std::max<int>(rp.left, std::min<int>(rp.right, m_nCursorX));
    // The inverse of px in Render: from a pixel back to a value on the X axis.
    double xv = f.x0 + (x - rp.left) * (f.x1 - f.x0) / (rp.right - rp.left);
    // Nearest in x: samples are in x order, so a binary search finds the neighbours.
    size_t lo = f.nFrom, hi = f.nTo - 1;
    // Ends at the first sample not left of the mouse, or at the last one shown if there is none.
    while (lo < hi)
    {
        size_t mid = (lo + hi) / 2;
        if (XOf(m_store.Sample(mid)) < xv)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The sample before may be closer. A tie goes to the earlier one: at 4.5 between samples 4 and
    // 5 the result is 4.
    if (lo > f.nFrom && std::fabs(XOf(m_store.Sample(lo - 1)) - xv) <= std::fabs(XOf(m_store.Sample(lo)) - xv))
        --lo;
    return lo;
}

std::wstring CPlotView::ReadoutText(size_t nIndex) const
{
    const PLOT_SAMPLE& s = m_store.Sample(nIndex);
    SYSTEMTIME st = LocalTime(s.nTime);
    wchar_t head[96];
    // The clock time is local; the value in brackets is seconds since the first sample, the same
    // zero as the time axis.
    swprintf(head, 96, L"Sample %llu at %02u:%02u:%02u.%03u (%.3f s):", s.nNumber, st.wHour, st.wMinute, st.wSecond,
             st.wMilliseconds, static_cast<double>(static_cast<LONGLONG>(s.nTime - m_nTimeOrigin)) / TICKS_PER_SECOND);
    std::wstring text = head;
    for (size_t i = 0; i < m_store.SeriesCount(); ++i)
    {
        if (!m_bShown[i])
            continue;
        text += L" " + Widen(m_store.SeriesName(i)) + L"=" +
                (std::isnan(s.v[i]) ? std::wstring(L"-") : Widen(PlotNumberText(s.v[i])));
    }
    return text;
}

// --- controls ------------------------------------------------------------------------------

// Each legend box as wide as its name needs (a fixed width cut the longer names); the boxes
// follow each other, the short ones no narrower than before.
void CPlotView::LayoutLegend()
{
    // The same row that Layout leaves free for the legend. The width of 58 is the minimum for a
    // box.
    CRect rcRow = DluToPixels(Dlu(MARGIN, MARGIN + ROW_H, 58, 12));
    HWND hFirst = Item(IDC_SERIES_FIRST);
    // The text has to be measured in the font the boxes use, not the window DC's default, or the
    // widths would be wrong.
    HFONT hFont = hFirst ? reinterpret_cast<HFONT>(::SendMessageW(hFirst, WM_GETFONT, 0, 0)) : nullptr;
    HDC hdc = ::GetDC(m_hWnd);
    HGDIOBJ hOld = hFont ? ::SelectObject(hdc, hFont) : nullptr;
    const int nBox = ::GetSystemMetrics(SM_CXMENUCHECK) + 6;   // the box and the gap after it
    const int nGap = DluToPixels(Dlu(0, 0, 6, 1)).Width();
    int x = rcRow.left;
    for (UINT i = 0; i < PLOT_MAX_SERIES; ++i)
    {
        CString text = GetItemText(IDC_SERIES_FIRST + i);
        SIZE size = {};
        ::GetTextExtentPoint32W(hdc, text.GetString(), text.GetLength(), &size);
        // Two pixels each side for the focus frame around the text.
        int cx = nBox + size.cx + 4;
        if (cx < rcRow.Width())
            cx = rcRow.Width();
        ::MoveWindow(Item(IDC_SERIES_FIRST + i), x, rcRow.top, cx, rcRow.Height(), TRUE);
        // Only boxes in use move the position on; the unused ones are all put at the next free
        // place.
        if (i < m_store.SeriesCount())
            x += cx + nGap;
    }
    if (hFont)
        ::SelectObject(hdc, hOld);
    ::ReleaseDC(m_hWnd, hdc);
}

void CPlotView::UpdateLegend()
{
    // Remembers the count this legend was built for. Redraw and ShowStatus compare it with the
    // store to notice new series.
    m_nLegend = m_store.SeriesCount();
    for (UINT i = 0; i < PLOT_MAX_SERIES; ++i)
    {
        HWND h = Item(IDC_SERIES_FIRST + i);
        bool bUsed = i < m_store.SeriesCount();
        if (bUsed)
            UpdateItemText(IDC_SERIES_FIRST + i, Widen(m_store.SeriesName(i)).c_str());
        ::ShowWindow(h, bUsed ? SW_SHOW : SW_HIDE);
    }
    // Only now, because the widths are measured from the names just set.
    LayoutLegend();
}

COLORREF CPlotView::StaticTextColour(UINT nID) const
{
    // A legend box takes its series' colour; the ID's offset is the index into the colour table.
    if (nID >= IDC_SERIES_FIRST && nID <= IDC_SERIES_LAST)
        return SERIES_COLOURS[nID - IDC_SERIES_FIRST];
    return CControlView::StaticTextColour(nID);
}

bool CPlotView::OnControl(UINT nID, UINT nCode)
{
    if (nCode == BN_CLICKED)
    {
        if (nID >= IDC_SERIES_FIRST && nID <= IDC_SERIES_LAST)
        {
            size_t i = nID - IDC_SERIES_FIRST;
            // An automatic check box has already changed its state when the click arrives, so this
            // reads the new one.
            m_bShown[i] = ::SendMessageW(Item(nID), BM_GETCHECK, 0, 0) == BST_CHECKED;
            Redraw();
            return true;
        }
        switch (nID)
        {
        case IDC_PAUSE: SetPaused(::SendMessageW(Item(IDC_PAUSE), BM_GETCHECK, 0, 0) == BST_CHECKED); return true;
        case IDC_CLEAR: Clear(); return true;
        case IDC_SAVE_CSV: ExportDialog(false); return true;
        case IDC_SAVE_PNG: ExportDialog(true); return true;
        case IDC_AUTO:
        case IDC_RECORDS: ApplySettings(); return true;
        }
    }
    if (nCode == CBN_SELCHANGE && nID == IDC_X)
    {
        ApplySettings();
        return true;
    }
    if (nCode == EN_CHANGE && (nID == IDC_SPAN || nID == IDC_YMIN || nID == IDC_YMAX))
    {
        // Applied once typing pauses, so a half-typed "-" is not an error.
        SetTimer(SETTINGS_TIMER, SETTINGS_DELAY_MS);
        return true;
    }
    return false;
}

// Reads all the settings again, whichever control changed. A value that does not parse leaves the
// previous one in force and is explained in the message line.
void CPlotView::ApplySettings()
{
    // Windows timers repeat; stopping it here makes the delay run out only once.
    KillTimer(SETTINGS_TIMER);
    m_bRecords = ::SendMessageW(Item(IDC_RECORDS), BM_GETCHECK, 0, 0) == BST_CHECKED;
    int nMode = static_cast<int>(::SendMessageW(Item(IDC_X), CB_GETCURSEL, 0, 0)) == X_TIME ? X_TIME : X_SAMPLE;
    if (nMode != m_nXMode)
    {
        // The span's unit changes with the axis: 500 samples, or 10 seconds.
        m_nXMode = nMode;
        SetItemText(IDC_SPAN, nMode == X_TIME ? L"10" : L"500");
        SetItemText(IDC_SPAN_UNIT, nMode == X_TIME ? L"seconds" : L"samples");
        // Writing the new text into the span box raises EN_CHANGE, and OnControl answers that by
        // starting this timer. Without this a second, needless run would follow.
        KillTimer(SETTINGS_TIMER);
    }
    std::wstring problem;
    double span = 0;
    // The limits are a year in seconds, or as many samples as the store can hold.
    double maxSpan = m_nXMode == X_TIME ? 86400.0 * 365 : static_cast<double>(m_store.Capacity());
    // At least two samples are required on the sample axis, and a fraction is cut off: 500.7
    // becomes 500.
    if (ParseDouble(GetItemText(IDC_SPAN), &span) && span > 0 && span <= maxSpan &&
        (m_nXMode == X_TIME || span >= 2))
        m_span = m_nXMode == X_TIME ? span : std::floor(span);
    else
        problem = m_nXMode == X_TIME ? L"The span is a number of seconds above 0"
                                     : L"The span is a number of samples from 2 to " + Thousands(m_store.Capacity());
    m_bAuto = ::SendMessageW(Item(IDC_AUTO), BM_GETCHECK, 0, 0) == BST_CHECKED;
    ::EnableWindow(Item(IDC_YMIN), !m_bAuto);
    ::EnableWindow(Item(IDC_YMAX), !m_bAuto);
    // If the range does not read, only m_bAuto goes back to true. The check box stays unticked and
    // the two boxes stay enabled, so the user can finish typing and the next run tries again.
    if (!m_bAuto)
    {
        double lo = 0, hi = 0;
        if (ParseDouble(GetItemText(IDC_YMIN), &lo) && ParseDouble(GetItemText(IDC_YMAX), &hi) && lo < hi)
        {
            m_yMin = lo;
            m_yMax = hi;
        }
        else
        {
            // Nothing half-right is drawn: the scale stays automatic until the range reads.
            m_bAuto = true;
            if (problem.empty())
                problem = L"The Y range needs two numbers, the first below the second; the scale stays automatic";
        }
    }
    ShowMessage(problem.empty() ? L"Settings applied" : problem);
    m_bDirty = true;
    Redraw();
}

void CPlotView::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent)
    {
    case FRAME_TIMER:
        // Draws when the stream is quiet, and catches up on changes that the frame limit held back
        // elsewhere.
        if (m_bDirty && ::GetTickCount64() - m_nLastFrame >= FRAME_MS)
            Redraw();
        // A canvas that has not been painted for a while (another view in front, or nothing
        // new to draw) gives its back buffer back: the next paint makes it again.
        if (m_hBackDC != nullptr && ::GetTickCount64() - m_tLastPaint >= BACK_BUFFER_KEEP_MS)
            ReleaseBackBuffer();
        break;
    case STATUS_TIMER:
        ShowStatus();
        break;
    case SETTINGS_TIMER:
        ApplySettings();
        break;
    default:
        CControlView::OnTimer(nIDEvent);
        break;
    }
}

// Also called by Clear, so it sets the check box itself. BM_SETCHECK raises no click, so this does
// not call itself again through OnControl.
void CPlotView::SetPaused(bool bPaused)
{
    ::SendMessageW(Item(IDC_PAUSE), BM_SETCHECK, bPaused ? BST_CHECKED : BST_UNCHECKED, 0);
    SetItemText(IDC_PAUSE, bPaused ? L"Resume" : L"&Pause");
    m_bPaused = bPaused;
    // Keeps the sample's number rather than its index, because the number still identifies the
    // sample after older ones have left the store.
    m_nFrozenNumber = m_store.Size() != 0 ? m_store.Newest().nNumber : 0;
    ShowStatus();
    Redraw();
}

void CPlotView::Clear()
{
    m_store.Clear();
    // Half-received lines go too, so nothing from before the clearing ends up in the first new
    // sample.
    m_rx.clear();
    m_nLost = 0;
    m_nCursorX = -1;
    std::fill(std::begin(m_bShown), std::end(m_bShown), true);
    for (UINT i = 0; i < PLOT_MAX_SERIES; ++i)
        ::SendMessageW(Item(IDC_SERIES_FIRST + i), BM_SETCHECK, BST_CHECKED, 0);
    // The frozen sample no longer exists, so the pause ends. This comes after the store is
    // cleared, so the frozen number is not taken from old data.
    if (m_bPaused)
        SetPaused(false);
    UpdateLegend();
    ShowStatus();
    Redraw();
}

void CPlotView::ShowStatus()
{
    // While paused no frame is drawn, but a new series still gets its legend box.
    if (m_nLegend != m_store.SeriesCount())
        UpdateLegend();
    // Frames per second over the last status period.
    ULONGLONG nNow = ::GetTickCount64();
    // SetPaused and Clear also call this between timer ticks; waiting for a full second keeps a
    // very short period from giving a wild rate.
    if (nNow - m_nLastTick >= 1000)
    {
        // 45 frames in 1500 ms give 45 * 1000 / 1500 = 30. The first call has no earlier tick to
        // measure from and reports 0.
        m_fps = m_nLastTick == 0 ? 0 : (m_nFrames - m_nFramesAtTick) * 1000.0 / static_cast<double>(nNow - m_nLastTick);
        m_nLastTick = nNow;
        m_nFramesAtTick = m_nFrames;
    }
    std::wstring s = Thousands(m_store.Total()) + L" samples (" + Thousands(m_store.Size()) + L" held), " +
                     std::to_wstring(m_store.SeriesCount()) + L" series | lines without a number: " +
                     Thousands(m_store.Skipped());
    // The counters for unusual events appear only once they are above zero.
    if (m_store.Unplaced() != 0)
        s += L" | values past the eighth series: " + Thousands(m_store.Unplaced());
    if (m_nLost != 0)
        s += L" | stream entries lost: " + Thousands(m_nLost);
    if (m_bPaused)
        s += L" | paused at sample " + Thousands(m_nFrozenNumber);
    wchar_t fps[32];
    swprintf(fps, 32, L" | %.0f frames/s", m_fps);
    s += fps;
    UpdateItemText(IDC_STATUS, s.c_str());
}

void CPlotView::ShowMessage(const std::wstring& s)
{
    UpdateItemText(IDC_MESSAGE, s.c_str());
}

// --- export --------------------------------------------------------------------------------

void CPlotView::ExportDialog(bool bPng)
{
    std::wstring strPath = bPng ? L"plot.png" : L"plot.csv";
    DWORD nFilter = 1;
    // A filter is a list of strings ended by an empty one: the written \0 ends the last pattern
    // and the literal's own terminator ends the list. If no path is chosen, nothing is written.
    if (!AskSavePath(m_hWnd, bPng ? L"PNG image (*.png)\0*.png\0" : L"CSV (*.csv)\0*.csv\0",
                     bPng ? L"Export the plot as PNG" : L"Export the samples as CSV", bPng ? L"png" : L"csv", strPath,
                     nFilter))
        return;
    if (bPng)
        SavePng(strPath);
    else
        SaveCsv(strPath);
}

bool CPlotView::SaveCsv(const std::wstring& strPath)
{
    std::wstring strError;
    // The text comes from the store and not from the frame, so the span, a pause and hidden series
    // have no influence on it.
    if (!WriteWholeFile(strPath, m_store.Csv(CsvTime), strError))
    {
        ShowMessage(L"Could not write " + strPath + L": " + strError);
        return false;
    }
    ShowMessage(L"Saved " + Thousands(m_store.Size()) + L" samples to " + strPath);
    return true;
}

// Renders the plot afresh into its own bitmap at the canvas's present size instead of copying the
// screen, so windows in front of it do not show and the back buffer need not exist.
bool CPlotView::SavePng(const std::wstring& strPath)
{
    RECT rc;
    ::GetClientRect(m_hCanvas, &rc);
    const int cx = rc.right, cy = rc.bottom;
    if (cx <= 0 || cy <= 0)
    {
        ShowMessage(L"The plot has no size to export");
        return false;
    }
    // A top-down 32-bit DIB, so the rows come out in the PNG's order.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = -cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    HDC hScreen = ::GetDC(m_hCanvas);
    HDC hdc = ::CreateCompatibleDC(hScreen);
    ::ReleaseDC(m_hCanvas, hScreen);
    CUniqueGdiObject<HBITMAP> dib(::CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &pBits, nullptr, 0));
    // The three results are tested together, so one place cleans up; the DC may exist even when
    // the bitmap does not.
    if (hdc == nullptr || dib.Get() == nullptr || pBits == nullptr)
    {
        if (hdc != nullptr)
            ::DeleteDC(hdc);
        ShowMessage(L"Could not make an image of the plot");
        return false;
    }
    {
        // The inner scope ends the selection before the DC is deleted below.
        CScopedSelect sel(hdc, dib.Get());
        std::wstring strReadout = m_strReadout;
        Render(hdc, cx, cy);
        // Render has overwritten the readout; the text that belongs to the screen is put back.
        // GdiFlush then completes any batched drawing, which must be done before the bits are read
        // directly.
        m_strReadout = strReadout;
        ::GdiFlush();
    }
    ::DeleteDC(hdc);
    std::vector<uint8_t> rgb(static_cast<size_t>(cx) * cy * 3);
    const uint8_t* p = static_cast<const uint8_t*>(pBits);
    // Rows of 32-bit pixels have no padding, so pixel i starts at byte i * 4 throughout. The DIB
    // stores blue, green, red and an unused byte: 30 20 10 00 becomes 10 20 30.
    for (size_t i = 0, n = static_cast<size_t>(cx) * cy; i < n; ++i)
    {
        rgb[i * 3] = p[i * 4 + 2];
        rgb[i * 3 + 1] = p[i * 4 + 1];
        rgb[i * 3 + 2] = p[i * 4];
    }
    std::wstring strError;
    const std::string png = PlotEncodePng(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), rgb, &strError);
    // An empty result means the encoding failed; nothing has been written to disk at this point.
    if (png.empty())
    {
        ShowMessage(L"Could not make the PNG: " + strError);
        return false;
    }
    if (!WriteWholeFile(strPath, png, strError))
    {
        ShowMessage(L"Could not write " + strPath + L": " + strError);
        return false;
    }
    ShowMessage(L"Saved the plot (" + std::to_wstring(cx) + L" x " + std::to_wstring(cy) + L") to " + strPath);
    return true;
}
