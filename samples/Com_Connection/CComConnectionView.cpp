#include "CComConnectionView.h"
#include "ConnectionText.h"

IMPLEMENT_DYNCREATE(CComConnectionView, CControlView)

BEGIN_MESSAGE_MAP(CComConnectionView, CControlView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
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

CComConnectionView::CComConnectionView() = default;
CComConnectionView::~CComConnectionView() = default;

int CComConnectionView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CControlView::OnCreate(lpCreateStruct) == -1)
        return -1;

    const DWORD LABEL = SS_LEFT | SS_CENTERIMAGE;
    const DWORD COMBO = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    struct { UINT nLabel; LPCWSTR lpszLabel; UINT nField; } rows[] = {
        { IDC_PORT_LABEL, L"&Port:", IDC_PORT },
        { IDC_BAUD_LABEL, L"&Baud rate:", IDC_BAUD },
        { IDC_DATABITS_LABEL, L"&Data bits:", IDC_DATABITS },
        { IDC_PARITY_LABEL, L"P&arity:", IDC_PARITY },
        { IDC_STOPBITS_LABEL, L"&Stop bits:", IDC_STOPBITS },
        { IDC_FLOW_LABEL, L"&Flow control:", IDC_FLOW },
    };
    int row = 0;
    for (const auto& r : rows)
    {
        AddControl(L"STATIC", r.lpszLabel, LABEL, r.nLabel, Row(row, LABEL_X, LABEL_W));
        // A drop-down list's height includes its open list.
        AddControl(L"COMBOBOX", L"", COMBO, r.nField, Row(row, FIELD_X, FIELD_W, 120));
        ++row;
    }
    AddControl(L"BUTTON", L"&Refresh", BS_PUSHBUTTON | WS_TABSTOP, IDC_REFRESH,
               Row(0, FIELD_X + FIELD_W + 4, 50, 14));
    AddControl(L"BUTTON", L"&Connect", BS_DEFPUSHBUTTON | WS_TABSTOP, IDC_CONNECT,
               Row(row, FIELD_X, 50, 14));
    AddControl(L"BUTTON", L"D&isconnect", BS_PUSHBUTTON | WS_TABSTOP, IDC_DISCONNECT,
               Row(row, FIELD_X + 54, 50, 14));
    ++row;
    AddControl(L"STATIC", L"State:", LABEL, IDC_STATE_LABEL, Row(row, LABEL_X, LABEL_W));
    AddControl(L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS, IDC_STATE,
               Row(row, FIELD_X, FIELD_W + 54));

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

    SetTimer(STATE_TIMER, STATE_POLL_MS);
    return 0;
}

void CComConnectionView::OnInitialUpdate()
{
    // The host lists the view under its document's title and brings "Com_Connection" to the front.
    GetDocument()->SetTitle(L"Com_Connection");
    CControlView::OnInitialUpdate();

    SMS_CONFIG config = {};
    config.dwBaudRate = 115200;
    config.dwDataBits = 8;
    config.dwParity = NOPARITY;
    config.dwStopBits = ONESTOPBIT;
    config.dwFlowControl = SMS_FLOW_NONE;
    if (CSerialMonitorSerivce* pService = Service())
        pService->SMS_GetConfig(&config);
    RefreshPorts();
    ShowConfig(config);
    m_shownConfig = config;
    UpdateState();
}

void CComConnectionView::OnDestroy()
{
    KillTimer(STATE_TIMER);
    CControlView::OnDestroy();
}

void CComConnectionView::OnSize(UINT nType, int cx, int cy)
{
    CControlView::OnSize(nType, cx, cy);
    Layout();
}

void CComConnectionView::Layout()
{
    // The state line takes the width there is, so a long reason stays readable.
    CSize dlu = ClientDlu();
    int w = dlu.cx - FIELD_X - 7;
    if (w < FIELD_W + 54)
        w = FIELD_W + 54;
    PlaceControl(IDC_STATE, Row(7, FIELD_X, w));
}

void CComConnectionView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == STATE_TIMER)
        UpdateState();
    else
        CControlView::OnTimer(nIDEvent);
}

BOOL CComConnectionView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (lParam != 0 && HIWORD(wParam) == BN_CLICKED)
    {
        switch (LOWORD(wParam))
        {
        case IDC_CONNECT: Connect(); return TRUE;
        case IDC_DISCONNECT: Disconnect(); return TRUE;
        case IDC_REFRESH: RefreshPorts(); return TRUE;
        }
    }
    return CControlView::OnCommand(wParam, lParam);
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
    CString strChosen = GetChosenConfig().szPortName;

    SMS_PORT_INFO ports[64];
    int n = CSerialMonitorSerivce::SMS_EnumPorts(ports, 64);
    if (n > 64)
        n = 64;

    HWND hPort = Item(IDC_PORT);
    ::SendMessageW(hPort, CB_RESETCONTENT, 0, 0);
    m_lstPortNames.clear();
    for (int i = 0; i < n; ++i)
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
    // A port that is not there now (the device is unplugged) stays the choice.
    m_lstPortNames.push_back(lpszPort);
    CString strText = CString(lpszPort) + L" (not present)";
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
    HWND hPort = Item(IDC_PORT);
    LRESULT i = ::SendMessageW(hPort, CB_GETCURSEL, 0, 0);
    if (i != CB_ERR)
    {
        size_t n = static_cast<size_t>(::SendMessageW(hPort, CB_GETITEMDATA, i, 0));
        if (n < m_lstPortNames.size())
            wcsncpy_s(config.szPortName, m_lstPortNames[n], _TRUNCATE);
    }
    config.dwBaudRate = SelectedData(Item(IDC_BAUD), 115200);
    config.dwDataBits = SelectedData(Item(IDC_DATABITS), 8);
    config.dwParity = SelectedData(Item(IDC_PARITY), NOPARITY);
    config.dwStopBits = SelectedData(Item(IDC_STOPBITS), ONESTOPBIT);
    config.dwFlowControl = SelectedData(Item(IDC_FLOW), SMS_FLOW_NONE);
    return config;
}

void CComConnectionView::Connect()
{
    CSerialMonitorSerivce* pService = Service();
    if (pService == nullptr)
    {
        UpdateState();
        return;
    }
    SMS_CONFIG config = GetChosenConfig();
    // Stored in the service's settings, so the next start connects the same way.
    pService->SMS_SetConfig(&config);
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
