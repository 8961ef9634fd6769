#include "CSendView.h"
#include "CSerialMonitorSerivce.h"
#include "FileDialog.h"

#include <commctrl.h>
#include <cwchar>

IMPLEMENT_DYNCREATE(CSendView, CControlView)

BEGIN_MESSAGE_MAP(CSendView, CControlView)
    ON_WM_CREATE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(CSendView::WM_SEND_DONE, &CSendView::OnSendDone)
END_MESSAGE_MAP()

namespace {

// In dialog units. BOTTOM_BLOCK has to match the rows in Layout: five rows of 16, 14 down to the
// status line, its height of 10 and the margin of 7 make 111. Adding a row means raising it.
const int MARGIN = 7, ROW_H = 16, BOTTOM_BLOCK = 111;
const UINT_PTR TEXT_SUBCLASS_ID = 1;

// Time for the device to take cb bytes at the configured rate, twice over, plus a margin.
DWORD WriteTimeout(CSerialMonitorSerivce* pService, DWORD cb)
{
    // Counts ten bits on the wire for a byte: 960 bytes at 9600 baud take 1000 ms, doubled to
    // 2000, plus 200 gives 2200 ms. The product is 64-bit because cb * 20000 passes 32 bits from
    // about 215 thousand bytes on. The result is capped at one minute.
    SMS_CONFIG config = {};
    // The fallback rate also keeps the division below from dividing by zero.
    DWORD dwBaud = pService->SMS_GetConfig(&config) && config.dwBaudRate > 0 ? config.dwBaudRate : 9600;
    ULONGLONG ms = 200 + static_cast<ULONGLONG>(cb) * 10 * 1000 * 2 / dwBaud;
    return ms > 60000 ? 60000 : static_cast<DWORD>(ms);
}

} // namespace

CSendView::CSendView() : CControlView(L"Send")
{
    m_hCancel = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CSendView::~CSendView()
{
    // Has to come before the handle is closed, as the worker waits on it, and before m_worker is
    // destroyed, as destroying a joinable std::thread ends the process.
    StopWorker();
    if (m_hCancel != nullptr)
    {
        ::CloseHandle(m_hCancel);
        m_hCancel = nullptr;
    }
}

int CSendView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CControlView::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_history.Load(HISTORY_KEY, HISTORY_VALUE);
    return 0;
}

// Twenty controls and a drop-down list: about 50 ms under Wine, in steps.
void CSendView::FillView()
{
    const DWORD LABEL = SS_LEFT | SS_CENTERIMAGE;
    const DWORD BUTTON = BS_PUSHBUTTON | WS_TABSTOP;
    const RECT none = Dlu(0, 0, 10, 10);   // Layout places everything
    QueueControl(L"STATIC", L"&Text to send:", LABEL, IDC_TEXT_LABEL, none);
    QueueControl(L"EDIT", L"", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP,
                 IDC_TEXT, none, WS_EX_CLIENTEDGE);
    QueueControl(L"STATIC", L"&Line ends:", LABEL, IDC_LINEEND_LABEL, none);
    QueueControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP, IDC_LINEEND, none);
    QueueControl(L"STATIC", L"F&ile:", LABEL, IDC_FILE_LABEL, none);
    QueueControl(L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, IDC_FILE, none, WS_EX_CLIENTEDGE);
    QueueControl(L"BUTTON", L"&Browse...", BUTTON, IDC_BROWSE, none);
    QueueControl(L"STATIC", L"Delay per &character (ms):", LABEL, IDC_CHARDELAY_LABEL, none);
    QueueControl(L"EDIT", L"0", ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, IDC_CHARDELAY, none, WS_EX_CLIENTEDGE);
    QueueControl(L"STATIC", L"Delay per li&ne (ms):", LABEL, IDC_LINEDELAY_LABEL, none);
    QueueControl(L"EDIT", L"0", ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, IDC_LINEDELAY, none, WS_EX_CLIENTEDGE);
    QueueControl(L"BUTTON", L"&Send text", BS_DEFPUSHBUTTON | WS_TABSTOP, IDC_SEND_TEXT, none);
    QueueControl(L"BUTTON", L"Send &file", BUTTON, IDC_SEND_FILE, none);
    QueueControl(L"BUTTON", L"St&op", BUTTON, IDC_CANCEL, none);
    QueueControl(L"BUTTON", L"He&x bytes (41 42 0D 0A)", BS_AUTOCHECKBOX | WS_TABSTOP, IDC_HEX, none);
    QueueControl(L"BUTTON", L"&Repeat every", BS_AUTOCHECKBOX | WS_TABSTOP, IDC_REPEAT, none);
    QueueControl(L"EDIT", L"1000", ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, IDC_REPEAT_MS, none, WS_EX_CLIENTEDGE);
    QueueControl(L"STATIC", L"ms, until stopped", LABEL, IDC_REPEAT_UNIT, none);
    QueueControl(PROGRESS_CLASSW, L"", 0, IDC_PROGRESS, none);
    QueueControl(L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS, IDC_STATUS, none);

    QueueStep([this] {
        HWND hLineEnd = Item(IDC_LINEEND);
        for (LPCWSTR text : { L"CR+LF", L"LF", L"CR", L"None" })
            ::SendMessageW(hLineEnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        ::SendMessageW(hLineEnd, CB_SETCURSEL, SEND_LINE_END_CRLF, 0);
        ::SendMessageW(Item(IDC_PROGRESS), PBM_SETRANGE32, 0, PROGRESS_RANGE);
        ::SendMessageW(Item(IDC_TEXT), EM_LIMITTEXT, 0, 0);   // as much as the control can hold
        ::SetWindowSubclass(Item(IDC_TEXT), TextBoxProc, TEXT_SUBCLASS_ID, reinterpret_cast<DWORD_PTR>(this));
        Layout();
        EnableControls();
    });
}

void CSendView::Layout()
{
    // The text box takes the height left over and the other rows keep theirs. At a height of 300
    // units b is 189 and the status line ends at 293, one margin above the edge. Below the minimum
    // sizes the form stops shrinking and is cut off by the window instead.
    CSize dlu = ClientDlu();
    int w = dlu.cx - 2 * MARGIN;
    if (w < 230)
        w = 230;
    int b = dlu.cy - BOTTOM_BLOCK;         // top of the rows under the text
    if (b < 60)
        b = 60;
    const int labelW = 90;

    PlaceControl(IDC_TEXT_LABEL, Dlu(MARGIN, MARGIN, w, 10));
    PlaceControl(IDC_TEXT, Dlu(MARGIN, MARGIN + 12, w, b - MARGIN - 12 - 4));
    PlaceControl(IDC_LINEEND_LABEL, Dlu(MARGIN, b, labelW, 12));
    // The height of a drop-down combo box includes its opened list, hence 60 rather than 12.
    PlaceControl(IDC_LINEEND, Dlu(MARGIN + labelW, b, 60, 60));
    PlaceControl(IDC_HEX, Dlu(MARGIN + labelW + 66, b, 110, 12));
    PlaceControl(IDC_FILE_LABEL, Dlu(MARGIN, b + ROW_H, labelW, 12));
    // Ends 4 units before the Browse button, which is 50 wide and set against the right margin.
    PlaceControl(IDC_FILE, Dlu(MARGIN + labelW, b + ROW_H, w - labelW - 54, 12));
    PlaceControl(IDC_BROWSE, Dlu(MARGIN + w - 50, b + ROW_H - 1, 50, 14));
    PlaceControl(IDC_CHARDELAY_LABEL, Dlu(MARGIN, b + 2 * ROW_H, labelW, 12));
    PlaceControl(IDC_CHARDELAY, Dlu(MARGIN + labelW, b + 2 * ROW_H, 40, 12));
    PlaceControl(IDC_LINEDELAY_LABEL, Dlu(MARGIN + labelW + 50, b + 2 * ROW_H, 75, 12));
    PlaceControl(IDC_LINEDELAY, Dlu(MARGIN + labelW + 125, b + 2 * ROW_H, 40, 12));
    PlaceControl(IDC_REPEAT, Dlu(MARGIN, b + 3 * ROW_H, labelW, 12));
    PlaceControl(IDC_REPEAT_MS, Dlu(MARGIN + labelW, b + 3 * ROW_H, 40, 12));
    PlaceControl(IDC_REPEAT_UNIT, Dlu(MARGIN + labelW + 44, b + 3 * ROW_H, 80, 12));
    PlaceControl(IDC_SEND_TEXT, Dlu(MARGIN, b + 4 * ROW_H, 50, 14));
    PlaceControl(IDC_SEND_FILE, Dlu(MARGIN + 54, b + 4 * ROW_H, 50, 14));
    PlaceControl(IDC_CANCEL, Dlu(MARGIN + 108, b + 4 * ROW_H, 50, 14));
    PlaceControl(IDC_PROGRESS, Dlu(MARGIN, b + 5 * ROW_H, w, 10));
    PlaceControl(IDC_STATUS, Dlu(MARGIN, b + 5 * ROW_H + 14, w, 10));
}

bool CSendView::OnClick(UINT nID)
{
    switch (nID)
    {
    case IDC_SEND_TEXT: SendText(); return true;
    case IDC_SEND_FILE: SendFile(); return true;
    case IDC_CANCEL: Cancel(); return true;
    case IDC_BROWSE: Browse(); return true;
    }
    return false;
}

// Lenient, unlike the repeat interval: empty or non-numeric text gives 0, and 70000 is cut to
// 60000 without a message.
DWORD CSendView::ReadDelay(UINT nID) const
{
    CString s = GetItemText(nID);
    long n = wcstol(s, nullptr, 10);
    return n < 0 ? 0 : n > 60000 ? 60000 : static_cast<DWORD>(n);
}

void CSendView::SendText()
{
    if (IsSending())
        return;
    DWORD dwRepeatMs = 0;
    if (::SendMessageW(Item(IDC_REPEAT), BM_GETCHECK, 0, 0) == BST_CHECKED)
    {
        CString s = GetItemText(IDC_REPEAT_MS);
        wchar_t* end = nullptr;
        unsigned long ms = wcstoul(s, &end, 10);
        if (s.IsEmpty() || *end != L'\0' || ms == 0 || ms > SEND_MAX_REPEAT_MS)
        {
            CString msg;
            msg.Format(L"Repeat every: give a number of milliseconds from 1 to %lu", SEND_MAX_REPEAT_MS);
            ShowError(msg);
            return;
        }
        dwRepeatMs = static_cast<DWORD>(ms);
    }
    const std::wstring text = GetItemText(IDC_TEXT).str();
    std::string bytes;
    if (::SendMessageW(Item(IDC_HEX), BM_GETCHECK, 0, 0) == BST_CHECKED)
    {
        std::wstring strError;
        if (!ParseHexPayload(text, bytes, strError))
        {
            ShowError(strError.c_str());
            return;
        }
    }
    else
    {
        LRESULT lineEnd = ::SendMessageW(Item(IDC_LINEEND), CB_GETCURSEL, 0, 0);
        if (lineEnd < SEND_LINE_END_CRLF || lineEnd > SEND_LINE_END_NONE)
            lineEnd = SEND_LINE_END_CRLF;
        bytes = BuildTextPayload(text, static_cast<SEND_LINE_END>(lineEnd));
    }
    if (!bytes.empty())
    {
        m_history.Add(text);
        m_history.Save(HISTORY_KEY, HISTORY_VALUE);
    }
    Start(std::move(bytes), dwRepeatMs);
}

BOOL CSendView::HistoryPrevious()
{
    std::wstring text;
    // The current text goes along so that the history can keep an unsent draft and give it back
    // when the user walks down again.
    if (!m_history.Previous(GetItemText(IDC_TEXT).str(), text))
        return FALSE;
    ShowHistoryText(text);
    return TRUE;
}

BOOL CSendView::HistoryNext()
{
    std::wstring text;
    if (!m_history.Next(text))
        return FALSE;
    ShowHistoryText(text);
    return TRUE;
}

void CSendView::ShowHistoryText(const std::wstring& text)
{
    HWND hText = Item(IDC_TEXT);
    ::SetWindowTextW(hText, text.c_str());
    // An empty selection at the end puts the caret on the last line. Down therefore goes on
    // through the history at once, while Up first climbs through the lines of a multi-line entry.
    const int n = ::GetWindowTextLengthW(hText);
    ::SendMessageW(hText, EM_SETSEL, n, n);
}

// Up on the first line and Down on the last walk the history, as in a shell; Ctrl+Up and
// Ctrl+Down do it from any line. Elsewhere the keys move the caret as usual.
LRESULT CALLBACK CSendView::TextBoxProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR dwRefData)
{
    if (uMsg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) && (::GetKeyState(VK_MENU) & 0x8000) == 0)
    {
        CSendView* pView = reinterpret_cast<CSendView*>(dwRefData);
        const bool bCtrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
        // An index of -1 asks for the line holding the caret. The edit control counts wrapped
        // lines too, so one long paragraph can span several lines here.
        const LRESULT line = ::SendMessageW(hWnd, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0);
        const LRESULT lines = ::SendMessageW(hWnd, EM_GETLINECOUNT, 0, 0);
        // The key is swallowed only when an entry was shown; at either end of the history it falls
        // through to the edit control.
        if (wParam == VK_UP && (bCtrl || line == 0) && pView->HistoryPrevious())
            return 0;
        if (wParam == VK_DOWN && (bCtrl || line == lines - 1) && pView->HistoryNext())
            return 0;
    }
    else if (uMsg == WM_NCDESTROY)
    {
        ::RemoveWindowSubclass(hWnd, TextBoxProc, TEXT_SUBCLASS_ID);
    }
    return ::DefSubclassProc(hWnd, uMsg, wParam, lParam);
}

void CSendView::SendFile()
{
    if (IsSending())
        return;
    CString strPath = GetItemText(IDC_FILE);
    if (strPath.IsEmpty())
    {
        ShowError(L"Choose a file first");
        return;
    }
    std::string bytes;
    std::wstring strError;
    if (!ReadFileBytes(strPath, bytes, strError))
    {
        ShowError(strError.c_str());
        return;
    }
    Start(std::move(bytes), 0);
}

void CSendView::Browse()
{
    std::wstring strPath;
    if (AskOpenPath(m_hWnd, L"All files (*.*)\0*.*\0Text files (*.txt)\0*.txt\0", strPath))
        SetItemText(IDC_FILE, strPath.c_str());
}

void CSendView::Start(std::string bytes, DWORD dwRepeatMs)
{
    if (bytes.empty())
    {
        ShowError(L"Nothing to send");
        return;
    }
    CSerialMonitorSerivce* pService = CSerialMonitorSerivce::GetActive();
    if (pService == nullptr)
    {
        ShowError(L"The serial service is not running");
        return;
    }

    DWORD dwCharDelay = ReadDelay(IDC_CHARDELAY);
    DWORD dwLineDelay = ReadDelay(IDC_LINEDELAY);
    m_nSent = 0;
    m_nTotal = bytes.size();
    m_nRound = 0;
    m_dwRepeatMs = dwRepeatMs;
    m_result = SEND_RESULT();
    ::ResetEvent(m_hCancel);
    HWND hWnd = m_hWnd;
    HANDLE hCancel = m_hCancel;

    m_worker = std::thread([this, hWnd, hCancel, pService, dwCharDelay, dwLineDelay, dwRepeatMs,
                            data = std::move(bytes)]() {
        SEND_CALLBACKS cb;
        cb.send = [pService](const BYTE* p, DWORD n) -> DWORD {
            DWORD written = 0;
            pService->SMS_Send(p, n, &written, WriteTimeout(pService, n), SMS_PORT_CURRENT);
            return written;
        };
        cb.wait = [hCancel](DWORD ms) -> BOOL { return ::WaitForSingleObject(hCancel, ms) == WAIT_OBJECT_0; };
        cb.progress = [this](size_t nSent, size_t) {
            // Each round starts by reporting 0 bytes sent.
            if (nSent == 0)
                ++m_nRound;
            m_nSent = nSent;
        };
        SEND_RESULT result;
        try
        {
            result = RunRepeatedSendJob(data, dwCharDelay, dwLineDelay, dwRepeatMs, cb);
        }
        catch (...)
        {
            // No exception may leave a thread; report it as a failed send.
            result.outcome = SEND_RESULT::FAILED;
            result.nSent = m_nSent;
        }
        m_result = result;
        ::PostMessageW(hWnd, WM_SEND_DONE, 0, 0);
    });

    SetTimer(PROGRESS_TIMER, PROGRESS_POLL_MS);
    ShowProgress();
    EnableControls();
}

void CSendView::Cancel()
{
    // Only signals. The buttons and the status change later, when the worker notices and
    // OnSendDone runs.
    if (IsSending())
        ::SetEvent(m_hCancel);
}

void CSendView::StopWorker()
{
    // Runs from both OnDestroy and the destructor; the second call finds nothing to join.
    if (m_worker.joinable())
    {
        // The worker waits at most one write's time-out before it sees the cancel, and it
        // only posts to this window, so joining here cannot deadlock.
        ::SetEvent(m_hCancel);
        m_worker.join();
    }
}

void CSendView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == PROGRESS_TIMER)
        ShowProgress();
    else
        CControlView::OnTimer(nIDEvent);
}

void CSendView::ShowProgress()
{
    // Each counter is read once, so the bar and the text show the same figures while the worker
    // goes on counting.
    size_t nSent = m_nSent, nTotal = m_nTotal;
    // Scales to 0..1000: 512 of 2048 bytes gives 250. The widening matters in a 32-bit build,
    // where 5,000,000 * 1000 would overflow size_t. The total is 0 before the first send.
    int pos = nTotal == 0 ? 0 : static_cast<int>(static_cast<ULONGLONG>(nSent) * PROGRESS_RANGE / nTotal);
    ::SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, pos, 0);
    if (IsSending())
    {
        CString s;
        if (m_dwRepeatMs != 0)
            s.Format(L"Sending round %llu: %llu of %llu bytes", static_cast<ULONGLONG>(m_nRound.load()),
                     static_cast<ULONGLONG>(nSent), static_cast<ULONGLONG>(nTotal));
        else
            s.Format(L"Sending: %llu of %llu bytes", static_cast<ULONGLONG>(nSent), static_cast<ULONGLONG>(nTotal));
        UpdateItemText(IDC_STATUS, s);
    }
}

LRESULT CSendView::OnSendDone(WPARAM, LPARAM)
{
    if (m_worker.joinable())
        m_worker.join();
    KillTimer(PROGRESS_TIMER);
    m_nSent = m_result.nSent;
    ShowProgress();

    ULONGLONG nSent = m_result.nSent, nTotal = m_nTotal;
    CString s;
    switch (m_result.outcome)
    {
    case SEND_RESULT::DONE:
        s.Format(L"Sent %llu bytes", nSent);
        break;
    case SEND_RESULT::CANCELLED:
        if (m_dwRepeatMs != 0 && nSent == nTotal)
            s.Format(L"Stopped after %llu rounds of %llu bytes", static_cast<ULONGLONG>(m_result.nRounds), nTotal);
        else if (m_dwRepeatMs != 0)
            s.Format(L"Stopped after %llu rounds of %llu bytes and %llu bytes of the next",
                     static_cast<ULONGLONG>(m_result.nRounds), nTotal, nSent);
        else
            s.Format(L"Cancelled after %llu of %llu bytes", nSent, nTotal);
        break;
    case SEND_RESULT::FAILED:
    {
        WCHAR reason[256] = L"";
        CSerialMonitorSerivce* pService = CSerialMonitorSerivce::GetActive();
        SMS_STATE state = pService != nullptr ? pService->SMS_GetState(reason, 256) : SMS_STATE_STOPPED;
        LPCWSTR why = state != SMS_STATE_CONNECTED ? L"not connected" : L"the device did not take the data in time";
        s.Format(L"Stopped after %llu of %llu bytes: %ls%ls%ls%ls", nSent, nTotal, why,
                 reason[0] ? L" (" : L"", reason, reason[0] ? L")" : L"");
        break;
    }
    }
    if (m_result.outcome == SEND_RESULT::FAILED)
        ShowError(s);
    else
        SetItemText(IDC_STATUS, s);
    EnableControls();
    return 0;
}

void CSendView::ShowError(LPCWSTR lpszText)
{
    // A bar left full from the last send would read as success beside the error.
    ::SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, 0, 0);
    SetItemText(IDC_STATUS, lpszText);
}

void CSendView::EnableControls()
{
    // The text, file name, line end and delay boxes stay usable, since the running send works on
    // its own copies.
    BOOL bSending = IsSending();
    for (UINT nID : { IDC_SEND_TEXT, IDC_SEND_FILE, IDC_BROWSE, IDC_HEX, IDC_REPEAT, IDC_REPEAT_MS })
        ::EnableWindow(Item(nID), !bSending);
    ::EnableWindow(Item(IDC_CANCEL), bSending);
}

void CSendView::OnDestroy()
{
    KillTimer(PROGRESS_TIMER);
    // Done while the window still exists, because the worker posts to its handle.
    StopWorker();
    CControlView::OnDestroy();
}
