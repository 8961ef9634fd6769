// The "Com_Connection" view: chooses the serial port and its framing, connects and
// disconnects, and shows the serial service's state. The choice lives in the service's own
// settings; the service reconnects by itself, and the view polls its state.
#pragma once

#include "CControlView.h"
#include "CSerialMonitorSerivce.h"

#include <vector>

class CComConnectionView : public CControlView
{
    DECLARE_DYNCREATE(CComConnectionView)
public:
    enum
    {
        IDC_PORT_LABEL = 1000, IDC_PORT, IDC_REFRESH,
        IDC_BAUD_LABEL, IDC_BAUD,
        IDC_DATABITS_LABEL, IDC_DATABITS,
        IDC_PARITY_LABEL, IDC_PARITY,
        IDC_STOPBITS_LABEL, IDC_STOPBITS,
        IDC_FLOW_LABEL, IDC_FLOW,
        IDC_CONNECT, IDC_DISCONNECT,
        IDC_STATE_LABEL, IDC_STATE,
    };
    static const UINT_PTR STATE_TIMER = 1;
    static const UINT STATE_POLL_MS = 500;

    CComConnectionView();
    ~CComConnectionView() override;

    void OnInitialUpdate() override;

    // The choices as a configuration (the port empty when none is chosen).
    SMS_CONFIG GetChosenConfig() const;
    // Selects the entries of config, adding a port or baud rate the lists do not hold.
    void ShowConfig(const SMS_CONFIG& config);
    // Re-reads the machine's ports, keeping the chosen one.
    void RefreshPorts();
    void Connect();
    void Disconnect();
    void UpdateState();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    void SelectPort(LPCWSTR lpszPort);
    static void SelectByData(HWND hCombo, DWORD dwValue);
    static DWORD SelectedData(HWND hCombo, DWORD dwDefault);

    std::vector<CString> m_lstPortNames;   // item data of the port list indexes this
    SMS_CONFIG m_shownConfig = {};          // the service's configuration the lists last showed
};
