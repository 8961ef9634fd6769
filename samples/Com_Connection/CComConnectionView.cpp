#include "CComConnectionView.h"
#include "ConnectionText.h"

#include <dbt.h>

IMPLEMENT_DYNCREATE(CComConnectionView, CControlView)

BEGIN_MESSAGE_MAP(CComConnectionView, CControlView)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(CComConnectionView::WM_BREAK_DONE, &CComConnectionView::OnBreakDone)
    ON_MESSAGE(CComConnectionView::WM_PORTS_FOUND, &CComConnectionView::OnPortsFound)
    ON_MESSAGE(WM_DEVICECHANGE, &CComConnectionView::OnDeviceChange)
END_MESSAGE_MAP()

namespace {

// Rows in dialog units: labels on the left, the choices beside them.
const int LABEL_X = 7, LABEL_W = 56, FIELD_X = 66, FIELD_W = 150, ROW_H = 16, TOP = 7;

RECT Row(int row, int x, int w, int h = 12)
{
    return RECT{ x, TOP + row * ROW_H, x + w, TOP + row * ROW_H + h };
}

CSerialMonitorSerivce* Service()
{
    return CSerialMonitorSerivce::GetActive();
}

} // namespace

// The host brings the view titled "Com_Connection" to the front.
CComConnectionView::CComConnectionView() : CControlView(L"Com_Connection")
{
}

// Destroying a std::thread that is still joinable ends the program, so both are joined first. The
// finder has normally been joined by OnDestroy; the break can outlast the window.
CComConnectionView::~CComConnectionView()
{
    // The break ends by itself within SMS_MAX_BREAK_MS; its message then finds no window.
    if (m_breaker.joinable())
        m_breaker.join();
    if (m_finder.joinable())
        m_finder.join();
}

void CComConnectionView::CreateControls()
{
    const DWORD LABEL = SS_LEFT | SS_CENTERIMAGE;
    const DWORD COMBO = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    struct { UINT nLabel; LPCWSTR lpszLabel; UINT nField; } rows[] = {
        { IDC_PORT_LABEL, L"&Port:", IDC_PORT },
        { IDC_BAUD_LABEL, L"Ba&ud rate:", IDC_BAUD },
        { IDC_DATABITS_LABEL, L"&Data bits:", IDC_DATABITS },
        { IDC_PARITY_LABEL, L"P&arity:", IDC_PARITY },
        { IDC_STOPBITS_LABEL, L"&Stop bits:", IDC_STOPBITS },
        { IDC_FLOW_LABEL, L"&Flow control:", IDC_FLOW },
    };
    int row = 0;
    for (const auto& r : rows)
    {
        QueueControl(L"STATIC", r.lpszLabel, LABEL, r.nLabel, Row(row, LABEL_X, LABEL_W));
        // A drop-down list's height includes its open list. The baud rate can be typed.
        const DWORD style = r.nField == IDC_BAUD ? (COMBO & ~CBS_DROPDOWNLIST) | CBS_DROPDOWN | CBS_AUTOHSCROLL : COMBO;
        QueueControl(L"COMBOBOX", L"", style, r.nField, Row(row, FIELD_X, FIELD_W, 120));
        ++row;
    }
    QueueControl(L"BUTTON", L"&Refresh", BS_PUSHBUTTON | WS_TABSTOP, IDC_REFRESH,
                 Row(0, FIELD_X + FIELD_W + 4, 50, 14));
    QueueControl(L"BUTTON", L"&Connect", BS_DEFPUSHBUTTON | WS_TABSTOP, IDC_CONNECT,
                 Row(row, FIELD_X, 50, 14));
    QueueControl(L"BUTTON", L"D&isconnect", BS_PUSHBUTTON | WS_TABSTOP, IDC_DISCONNECT,
                 Row(row, FIELD_X + 54, 50, 14));
    ++row;
    QueueControl(L"STATIC", L"State:", LABEL, IDC_STATE_LABEL, Row(row, LABEL_X, LABEL_W));
    QueueControl(L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS, IDC_STATE,
                 Row(row, FIELD_X, FIELD_W + 54));
    ++row;
    const DWORD CHECK = BS_AUTOCHECKBOX | WS_TABSTOP;
    QueueControl(L"STATIC", L"Lines:", LABEL, IDC_LINES_LABEL, Row(row, LABEL_X, LABEL_W));
    QueueControl(L"BUTTON", L"D&TR", CHECK, IDC_DTR, Row(row, FIELD_X, 32));
    QueueControl(L"BUTTON", L"RTS", CHECK, IDC_RTS, Row(row, FIELD_X + 34, 32));
    QueueControl(L"BUTTON", L"&Break", BS_PUSHBUTTON | WS_TABSTOP, IDC_BREAK, Row(row, FIELD_X + 70, 40, 14));
    QueueControl(L"EDIT", L"250", ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, IDC_BREAK_MS,
                 Row(row, FIELD_X + 114, 30), WS_EX_CLIENTEDGE);
    QueueControl(L"STATIC", L"ms", LABEL, IDC_BREAK_UNIT, Row(row, FIELD_X + 147, 20));
    ++row;
    QueueControl(L"STATIC", L"Input lines:", LABEL, IDC_INPUTS_LABEL, Row(row, LABEL_X, LABEL_W));
    int x = FIELD_X;
    for (UINT nID : { IDC_CTS, IDC_DSR, IDC_DCD, IDC_RI })
    {
        QueueControl(L"STATIC", L"", LABEL, nID, Row(row, x, 36));
        x += 38;
    }
    QueueControl(L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS, IDC_INPUTS_STATUS, Row(row, x, 200));
    ++row;
    QueueControl(L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS, IDC_LINES_STATUS,
                 Row(row, FIELD_X, FIELD_W + 54));
    ++row;
    QueueControl(L"STATIC", L"Bytes:", LABEL, IDC_COUNTERS_LABEL, Row(row, LABEL_X, LABEL_W));
    QueueControl(L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS, IDC_COUNTERS,
                 Row(row, FIELD_X, FIELD_W + 54));

    QueueStep([this] { FillChoices(); });
}

void CComConnectionView::FillChoices()
{
    auto fill = [this](UINT nID, const CChoice* pChoices, int n) {
        HWND hCombo = Item(nID);
        for (int i = 0; i < n; ++i)
        {
            LRESULT idx = ::SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pChoices[i].lpszText));
            ::SendMessageW(hCombo, CB_SETITEMDATA, idx, pChoices[i].dwValue);
        }
    };
    fill(IDC_DATABITS, g_aDataBits, g_nDataBits);
    fill(IDC_PARITY, g_aParity, g_nParity);
    fill(IDC_STOPBITS, g_aStopBits, g_nStopBits);
    fill(IDC_FLOW, g_aFlowControl, g_nFlowControl);
    HWND hBaud = Item(IDC_BAUD);
    for (int i = 0; i < g_nBaudRates; ++i)
    {
        CString s;
        s.Format(L"%lu", g_adwBaudRates[i]);
        LRESULT idx = ::SendMessageW(hBaud, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.GetString()));
        ::SendMessageW(hBaud, CB_SETITEMDATA, idx, g_adwBaudRates[i]);
    }
    // The lists keep the order above, not alphabetical: CBS_SORT is not set.
}

// Six drop-down lists and some twenty controls: about 100 ms under Wine, in steps.
void CComConnectionView::FillView()
{
    CreateControls();
    QueueStep([this] {
        Layout();
        RefreshPorts();
    });
    QueueStep([this] { ShowService(); });
}

void CComConnectionView::ShowService()
{
    SMS_CONFIG config = {};
    config.dwBaudRate = 115200;
    config.dwDataBits = 8;
    config.dwParity = NOPARITY;
    config.dwStopBits = ONESTOPBIT;
    config.dwFlowControl = SMS_FLOW_NONE;
    if (CSerialMonitorSerivce* pService = Service())
        pService->SMS_GetConfig(&config);
    ShowConfig(config);
    m_shownConfig = config;
    if (CSerialMonitorSerivce* pService = Service())
    {
        ::SendMessageW(Item(IDC_DTR), BM_SETCHECK, pService->SMS_GetOutputLine(SMS_LINE_DTR) ? BST_CHECKED : BST_UNCHECKED, 0);
        ::SendMessageW(Item(IDC_RTS), BM_SETCHECK, pService->SMS_GetOutputLine(SMS_LINE_RTS) ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    UpdateState();
    UpdateLines();
    SetTimer(STATE_TIMER, STATE_POLL_MS);
    SetTimer(LINES_TIMER, LINES_POLL_MS);
    SetTimer(PORTS_TIMER, PORTS_POLL_MS);
}

void CComConnectionView::OnDestroy()
{
    // The probe ends by itself (each port is opened once); joined here so that it never
    // posts to a window that is gone and no other view's window can take its handle.
    if (m_finder.joinable())
        m_finder.join();
    KillTimer(STATE_TIMER);
    KillTimer(LINES_TIMER);
    KillTimer(PORTS_TIMER);
    CControlView::OnDestroy();
}

void CComConnectionView::Layout()
{
    // The state line takes the width there is, so a long reason stays readable.
    CSize dlu = ClientDlu();
    // The width left after the field's left edge and a margin of 7: a client width of 400 gives
    // 327, while 250 gives 177 and is raised to 204, the width CreateControls used.
    int w = dlu.cx - FIELD_X - 7;
    if (w < FIELD_W + 54)
        w = FIELD_W + 54;
    PlaceControl(IDC_STATE, Row(7, FIELD_X, w));
    PlaceControl(IDC_LINES_STATUS, Row(10, FIELD_X, w));
    PlaceControl(IDC_COUNTERS, Row(11, FIELD_X, w));
    // The input status starts 152 further right, so it gets 152 less: 175 for a w of 327. At the
    // smallest w, 204, the rest would be 52 and the floor of 60 applies.
    PlaceControl(IDC_INPUTS_STATUS, Row(9, FIELD_X + 152, w - 152 > 60 ? w - 152 : 60));
}

void CComConnectionView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == STATE_TIMER)
        UpdateState();
    else if (nIDEvent == LINES_TIMER)
        UpdateLines();
    else if (nIDEvent == PORTS_TIMER)
    {
        // Not behind another view, and not under an open list, whose items would change
        // while the user points at one.
        if (::IsWindowVisible(m_hWnd) && !::SendMessageW(Item(IDC_PORT), CB_GETDROPPEDSTATE, 0, 0))
            RefreshPorts();
    }
    else
        CControlView::OnTimer(nIDEvent);
}

bool CComConnectionView::OnClick(UINT nID)
{
    switch (nID)
    {
    case IDC_CONNECT: Connect(); return true;
    case IDC_DISCONNECT: Disconnect(); return true;
    case IDC_REFRESH: RefreshPorts(); return true;
    case IDC_DTR: SetOutputLine(SMS_LINE_DTR); return true;
    case IDC_RTS: SetOutputLine(SMS_LINE_RTS); return true;
    case IDC_BREAK: SendBreak(); return true;
    }
    return false;
}

void CComConnectionView::SelectByData(HWND hCombo, DWORD dwValue)
{
    int n = static_cast<int>(::SendMessageW(hCombo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        if (static_cast<DWORD>(::SendMessageW(hCombo, CB_GETITEMDATA, i, 0)) == dwValue)
        {
            ::SendMessageW(hCombo, CB_SETCURSEL, i, 0);
            return;
        }
    // No entry for the value: keeping the old selection would show a setting that is not in force.
    ::SendMessageW(hCombo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

DWORD CComConnectionView::SelectedData(HWND hCombo, DWORD dwDefault)
{
    LRESULT i = ::SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
    return i == CB_ERR ? dwDefault : static_cast<DWORD>(::SendMessageW(hCombo, CB_GETITEMDATA, i, 0));
}

void CComConnectionView::RefreshPorts()
{
    // Probing COM1..COM32 and asking SetupAPI for the friendly names takes tens of
    // milliseconds under Wine, which the view's creation would add to the start.
    if (IsFindingPorts())
        return;
    HWND hWnd = m_hWnd;
    // Started only after the test above, since assigning to a joinable std::thread ends the
    // program. The worker writes m_foundPorts before it posts, and OnPortsFound reads it after the
    // join, so no lock is needed.
    m_finder = std::thread([this, hWnd]() {
        SMS_PORT_INFO ports[64];
        int n = CSerialMonitorSerivce::SMS_EnumPorts(ports, 64);
        // The clamp keeps the copy inside the array should the count exceed 64; a count of 0 or
        // less gives an empty list.
        if (n > 64)
            n = 64;
        m_foundPorts.assign(ports, ports + (n > 0 ? n : 0));
        ::PostMessageW(hWnd, WM_PORTS_FOUND, 0, 0);
    });
}

LRESULT CComConnectionView::OnPortsFound(WPARAM, LPARAM)
{
    if (m_finder.joinable())
        m_finder.join();
    if (!SamePorts(m_foundPorts, m_shownPorts) || !m_bPortsKnown)
        FillPorts(m_foundPorts);
    if (m_bFindAgain)
    {
        m_bFindAgain = false;
        RefreshPorts();
    }
    return 0;
}

LRESULT CComConnectionView::OnDeviceChange(WPARAM wParam, LPARAM)
{
    // Only the event's code is read: lParam may point at a structure, but what changed is
    // read from the system again, not from the message.
    // Before the fill ends there is no list to refresh: the fill reads the ports itself.
    if (IsFilled() && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE ||
                       wParam == DBT_DEVNODES_CHANGED))
    {
        if (IsFindingPorts())
            m_bFindAgain = true;
        else
            RefreshPorts();
    }
    return TRUE;
}

void CComConnectionView::FillPorts(const std::vector<SMS_PORT_INFO>& ports)
{
    // What is chosen now, which may be the user's pick made while the probe ran.
    CString strChosen = GetChosenConfig().szPortName;
    m_bPortsKnown = true;

    HWND hPort = Item(IDC_PORT);
    ::SendMessageW(hPort, CB_RESETCONTENT, 0, 0);
    m_lstPortNames.clear();
    m_shownPorts = ports;
    for (size_t i = 0; i < ports.size(); ++i)
    {
        m_lstPortNames.push_back(ports[i].szPortName);
        LRESULT idx = ::SendMessageW(hPort, CB_ADDSTRING, 0,
                                     reinterpret_cast<LPARAM>(PortDisplayName(ports[i]).GetString()));
        ::SendMessageW(hPort, CB_SETITEMDATA, idx, i);
    }
    if (!strChosen.IsEmpty())
        SelectPort(strChosen);
}

void CComConnectionView::SelectPort(LPCWSTR lpszPort)
{
    HWND hPort = Item(IDC_PORT);
    for (size_t i = 0; i < m_lstPortNames.size(); ++i)
        if (m_lstPortNames[i].CompareNoCase(lpszPort) == 0)
        {
            SelectByData(hPort, static_cast<DWORD>(i));
            return;
        }
    // A port that is not there now (the device is unplugged) stays the choice. Before the
    // first probe is in, nothing is known of it yet: it shows by its name alone.
    m_lstPortNames.push_back(lpszPort);
    CString strText = m_bPortsKnown ? CString(lpszPort) + L" (not present)" : CString(lpszPort);
    LRESULT idx = ::SendMessageW(hPort, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(strText.GetString()));
    ::SendMessageW(hPort, CB_SETITEMDATA, idx, m_lstPortNames.size() - 1);
    ::SendMessageW(hPort, CB_SETCURSEL, idx, 0);
}

void CComConnectionView::ShowConfig(const SMS_CONFIG& config)
{
    if (config.szPortName[0] != L'\0')
        SelectPort(config.szPortName);
    else
        ::SendMessageW(Item(IDC_PORT), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);

    HWND hBaud = Item(IDC_BAUD);
    SelectByData(hBaud, config.dwBaudRate);
    // True when the list had no entry for the rate: SelectByData cleared the selection and
    // SelectedData returned 0. A rate of 12345 that no entry holds is then added and selected. For
    // a rate of 0 nothing is added.
    if (SelectedData(hBaud, 0) != config.dwBaudRate && config.dwBaudRate != 0)
    {
        CString s;
        s.Format(L"%lu", config.dwBaudRate);
        LRESULT idx = ::SendMessageW(hBaud, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.GetString()));
        ::SendMessageW(hBaud, CB_SETITEMDATA, idx, config.dwBaudRate);
        ::SendMessageW(hBaud, CB_SETCURSEL, idx, 0);
    }
    SelectByData(Item(IDC_DATABITS), config.dwDataBits);
    SelectByData(Item(IDC_PARITY), config.dwParity);
    SelectByData(Item(IDC_STOPBITS), config.dwStopBits);
    SelectByData(Item(IDC_FLOW), config.dwFlowControl);
}

SMS_CONFIG CComConnectionView::GetChosenConfig() const
{
    SMS_CONFIG config = {};
    CString strError;
    GetChosenConfig(config, strError);
    return config;
}

BOOL CComConnectionView::GetChosenConfig(SMS_CONFIG& config, CString& strError) const
{
    config = SMS_CONFIG();
    HWND hPort = Item(IDC_PORT);
    LRESULT i = ::SendMessageW(hPort, CB_GETCURSEL, 0, 0);
    if (i != CB_ERR)
    {
        size_t n = static_cast<size_t>(::SendMessageW(hPort, CB_GETITEMDATA, i, 0));
        // A failed CB_GETITEMDATA returns -1, which becomes the largest size_t and fails this
        // test; the port name then stays empty.
        if (n < m_lstPortNames.size())
            wcsncpy_s(config.szPortName, m_lstPortNames[n], _TRUNCATE);
    }
    // The baud box's text is what counts: a picked entry puts its number there, and a typed
    // rate is only there.
    BOOL bBaud = ParseBaudText(GetItemText(IDC_BAUD), &config.dwBaudRate, strError);
    // A rate is put in and the other fields are still filled, because FillPorts reads the chosen
    // port through the overload that drops the error.
    if (!bBaud)
        config.dwBaudRate = 115200;
    config.dwDataBits = SelectedData(Item(IDC_DATABITS), 8);
    config.dwParity = SelectedData(Item(IDC_PARITY), NOPARITY);
    config.dwStopBits = SelectedData(Item(IDC_STOPBITS), ONESTOPBIT);
    config.dwFlowControl = SelectedData(Item(IDC_FLOW), SMS_FLOW_NONE);
    return bBaud;
}

void CComConnectionView::Connect()
{
    CSerialMonitorSerivce* pService = Service();
    if (pService == nullptr)
    {
        UpdateState();
        return;
    }
    SMS_CONFIG config = {};
    CString strError;
    if (!GetChosenConfig(config, strError))
    {
        // Shown where the state is read; the next poll puts the state back.
        UpdateItemText(IDC_STATE, strError);
        return;
    }
    // Stored in the service's settings, so the next start connects the same way.
    pService->SMS_SetConfig(&config);
    // Read back from the service rather than copied from config, so the next UpdateState finds no
    // difference and leaves the lists alone.
    pService->SMS_GetConfig(&m_shownConfig);
    pService->SMS_Connect();
    UpdateState();
}

void CComConnectionView::Disconnect()
{
    if (CSerialMonitorSerivce* pService = Service())
        pService->SMS_Disconnect();
    UpdateState();
}

void CComConnectionView::UpdateState()
{
    CSerialMonitorSerivce* pService = Service();
    WCHAR reason[256] = L"";
    SMS_CONFIG config = {};
    SMS_STATE state = SMS_STATE_STOPPED;
    if (pService != nullptr)
    {
        // The comparison below is with m_shownConfig, not with the lists, so choices the user has
        // made but not applied survive the polls until the service's configuration changes.
        pService->SMS_GetConfig(&config);
        state = pService->SMS_GetState(reason, 256);
        // Someone else changed the configuration (another view, the service's own settings):
        // the lists follow it.
        if (!SameConfig(config, m_shownConfig))
        {
            ShowConfig(config);
            m_shownConfig = config;
        }
    }
    UpdateItemText(IDC_STATE, ConnectionStateText(pService != nullptr, state, reason, config));
    ::EnableWindow(Item(IDC_CONNECT), pService != nullptr);
    ::EnableWindow(Item(IDC_DISCONNECT), pService != nullptr && state != SMS_STATE_DISCONNECTED);
}

void CComConnectionView::SetOutputLine(DWORD dwLine)
{
    const UINT nID = dwLine == SMS_LINE_DTR ? IDC_DTR : IDC_RTS;
    LPCWSTR lpszLine = dwLine == SMS_LINE_DTR ? L"DTR" : L"RTS";
    // The box is a BS_AUTOCHECKBOX and has already changed its mark when the click arrives, so
    // this is the state asked for, not the old one.
    const BOOL bOn = ::SendMessageW(Item(nID), BM_GETCHECK, 0, 0) == BST_CHECKED;
    CSerialMonitorSerivce* pService = Service();
    if (pService == nullptr)
    {
        UpdateItemText(IDC_LINES_STATUS, L"The serial service is not running");
        return;
    }
    // Only ERROR_INVALID_PARAMETER puts the mark back; after other errors it keeps what the user
    // asked for, and the status text is made from the result.
    const DWORD dwResult = pService->SMS_SetOutputLine(dwLine, bOn);
    // A line the service will not take (RTS under RTS/CTS) shows what is in force instead.
    if (dwResult == ERROR_INVALID_PARAMETER)
        ::SendMessageW(Item(nID), BM_SETCHECK, pService->SMS_GetOutputLine(dwLine) ? BST_CHECKED : BST_UNCHECKED, 0);
    UpdateItemText(IDC_LINES_STATUS, OutputLineText(lpszLine, bOn, dwResult));
}

void CComConnectionView::SendBreak()
{
    CSerialMonitorSerivce* pService = Service();
    if (pService == nullptr)
    {
        UpdateItemText(IDC_LINES_STATUS, L"The serial service is not running");
        return;
    }
    if (IsSendingBreak())
        return;
    CString s = GetItemText(IDC_BREAK_MS);
    wchar_t* end = nullptr;
    // end stops at the first character that is no digit, so "250" passes and "25x" is refused.
    // ES_NUMBER only filters typing, so pasted text can still bring such characters.
    unsigned long ms = wcstoul(s, &end, 10);
    if (s.IsEmpty() || *end != L'\0' || ms == 0 || ms > SMS_MAX_BREAK_MS)
    {
        UpdateItemText(IDC_LINES_STATUS, BreakText(0, ERROR_INVALID_PARAMETER));
        return;
    }
    m_dwBreakMs = static_cast<DWORD>(ms);
    ::EnableWindow(Item(IDC_BREAK), FALSE);
    UpdateItemText(IDC_LINES_STATUS, L"Sending a break...");
    HWND hWnd = m_hWnd;
    const DWORD dwMs = m_dwBreakMs;
    // The lambda captures copies and not this, so it touches no member of the view. The service
    // behind pService has to exist until the break is over.
    m_breaker = std::thread([hWnd, pService, dwMs]() {
        const DWORD dwResult = pService->SMS_SendBreak(dwMs);
        ::PostMessageW(hWnd, WM_BREAK_DONE, dwResult, 0);
    });
}

LRESULT CComConnectionView::OnBreakDone(WPARAM wParam, LPARAM)
{
    // Joined before the button is enabled: while the thread is joinable IsSendingBreak is true, so
    // UpdateLines would disable the button at its next tick and SendBreak would return without a
    // break.
    if (m_breaker.joinable())
        m_breaker.join();
    ::EnableWindow(Item(IDC_BREAK), TRUE);
    UpdateItemText(IDC_LINES_STATUS, BreakText(m_dwBreakMs, static_cast<DWORD>(wParam)));
    return 0;
}

void CComConnectionView::UpdateLines()
{
    CSerialMonitorSerivce* pService = Service();
    DWORD dwStatus = 0;
    // Without a service, ERROR_NOT_CONNECTED goes the same way as a failed query. ERROR_BUSY
    // leaves the whole method, so the counts and the enabled states also wait for the next tick,
    // 200 ms later.
    const DWORD dwResult = pService != nullptr ? pService->SMS_GetModemStatus(&dwStatus) : ERROR_NOT_CONNECTED;
    // A busy port keeps what was last shown rather than flicker to "?".
    if (dwResult == ERROR_BUSY)
        return;
    struct { UINT nID; LPCWSTR lpszName; DWORD dwMask; } lines[] = {
        { IDC_CTS, L"CTS", MS_CTS_ON }, { IDC_DSR, L"DSR", MS_DSR_ON },
        { IDC_DCD, L"DCD", MS_RLSD_ON }, { IDC_RI, L"RI", MS_RING_ON },
    };
    for (const auto& l : lines)
        UpdateItemText(l.nID, ModemLineText(l.lpszName, l.dwMask, dwStatus, dwResult));
    UpdateItemText(IDC_INPUTS_STATUS, ModemStatusText(dwResult));
    SMS_COUNTERS counters = {};
    if (pService != nullptr)
        pService->SMS_GetCounters(&counters);
    UpdateItemText(IDC_COUNTERS, CountersText(counters));

    SMS_CONFIG config = {};
    // Under RTS/CTS flow control RTS belongs to the handshake, so its box is disabled. The break
    // button also depends on IsSendingBreak, or this poll would enable it again in the middle of a
    // break.
    const bool bRtsCts = pService != nullptr && pService->SMS_GetConfig(&config) && config.dwFlowControl == SMS_FLOW_RTSCTS;
    ::EnableWindow(Item(IDC_RTS), pService != nullptr && !bRtsCts);
    ::EnableWindow(Item(IDC_DTR), pService != nullptr);
    ::EnableWindow(Item(IDC_BREAK), pService != nullptr && !IsSendingBreak());
}
