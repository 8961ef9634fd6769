// The "Com_Connection" view: chooses the serial port, its framing and a baud rate (picked or
// typed), connects and disconnects, drives DTR, RTS and break, and shows the service's
// state, the input lines and the byte counts. The choice lives in the service's own
// settings; the service reconnects by itself, and the view polls its state.
#pragma once

#include "CControlView.h"
#include "CSerialMonitorSerivce.h"

#include <thread>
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
        IDC_LINES_LABEL, IDC_DTR, IDC_RTS, IDC_BREAK, IDC_BREAK_MS, IDC_BREAK_UNIT,
        IDC_INPUTS_LABEL, IDC_CTS, IDC_DSR, IDC_DCD, IDC_RI,
        IDC_LINES_STATUS, IDC_COUNTERS_LABEL, IDC_COUNTERS, IDC_INPUTS_STATUS,
    };
    static const UINT_PTR STATE_TIMER = 1;
    static const UINT STATE_POLL_MS = 500;
    static const UINT_PTR LINES_TIMER = 2;
    static const UINT LINES_POLL_MS = 200;
    static const UINT WM_BREAK_DONE = WM_APP + 1;   // wParam: the break's result
    static const UINT WM_PORTS_FOUND = WM_APP + 2;  // the port worker's list is in m_foundPorts
    // The port list is read again when the system says a device came or went, and, because
    // Wine says nothing when a COM name is mapped to a new device, every PORTS_POLL_MS while
    // the view is shown.
    static const UINT_PTR PORTS_TIMER = 3;
    static const UINT PORTS_POLL_MS = 2000;

    CComConnectionView();
    ~CComConnectionView() override;

    // The choices as a configuration (the port empty when none is chosen). FALSE, with
    // strError, when the typed baud rate is no rate.
    BOOL GetChosenConfig(SMS_CONFIG& config, CString& strError) const;
    SMS_CONFIG GetChosenConfig() const;
    // Selects the entries of config, adding a port or baud rate the lists do not hold.
    void ShowConfig(const SMS_CONFIG& config);
    // Re-reads the machine's ports on a worker, keeping the chosen one; the list is filled
    // when the worker's result comes.
    void RefreshPorts();
    BOOL IsFindingPorts() const { return m_finder.joinable(); }
    void Connect();
    void Disconnect();
    void UpdateState();
    void UpdateLines();
    void SetOutputLine(DWORD dwLine);
    void SendBreak();
    BOOL IsSendingBreak() const { return m_breaker.joinable(); }

protected:
    bool OnClick(UINT nID) override;
    void FillView() override;
    void Layout() override;

    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnBreakDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPortsFound(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDeviceChange(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Queues the controls' making, then their choices.
    void CreateControls();
    void FillChoices();
    // The service's configuration, output lines and state, shown once the controls exist.
    void ShowService();
    void SelectPort(LPCWSTR lpszPort);
    void FillPorts(const std::vector<SMS_PORT_INFO>& ports);
    static void SelectByData(HWND hCombo, DWORD dwValue);
    static DWORD SelectedData(HWND hCombo, DWORD dwDefault);

    std::thread m_breaker;                  // holds the break off the window's thread
    DWORD m_dwBreakMs = 0;
    std::thread m_finder;                   // probes the ports off the window's thread
    std::vector<SMS_PORT_INFO> m_foundPorts;   // written by m_finder only, read after it is joined
    bool m_bPortsKnown = false;             // FALSE until the first list is in
    bool m_bFindAgain = false;              // a device changed while the worker ran
    std::vector<SMS_PORT_INFO> m_shownPorts;   // the list as the combo box shows it
    std::vector<CString> m_lstPortNames;   // item data of the port list indexes this
    SMS_CONFIG m_shownConfig = {};          // the service's configuration the lists last showed
};
