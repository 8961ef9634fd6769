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

    CComConnectionView();
    ~CComConnectionView() override;

    void OnInitialUpdate() override;

    // The choices as a configuration (the port empty when none is chosen). FALSE, with
    // strError, when the typed baud rate is no rate.
    BOOL GetChosenConfig(SMS_CONFIG& config, CString& strError) const;
    SMS_CONFIG GetChosenConfig() const;
    // Selects the entries of config, adding a port or baud rate the lists do not hold.
    void ShowConfig(const SMS_CONFIG& config);
    // Re-reads the machine's ports, keeping the chosen one.
    void RefreshPorts();
    void Connect();
    void Disconnect();
    void UpdateState();
    void UpdateLines();
    void SetOutputLine(DWORD dwLine);
    void SendBreak();
    BOOL IsSendingBreak() const { return m_breaker.joinable(); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnBreakDone(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    void SelectPort(LPCWSTR lpszPort);
    static void SelectByData(HWND hCombo, DWORD dwValue);
    static DWORD SelectedData(HWND hCombo, DWORD dwDefault);

    std::thread m_breaker;                  // holds the break off the window's thread
    DWORD m_dwBreakMs = 0;
    std::vector<CString> m_lstPortNames;   // item data of the port list indexes this
    SMS_CONFIG m_shownConfig = {};          // the service's configuration the lists last showed
};
