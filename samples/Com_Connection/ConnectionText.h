// The texts and choice lists of the connection view, as values, so tests can check them
// without a window or a device.
#pragma once

#include "CString.h"
#include "CSerialMonitorSerivce.h"

#include <vector>

// The baud rates offered; a configured rate that is not among them is added to the list.
extern const DWORD g_adwBaudRates[];
extern const int g_nBaudRates;

struct CChoice
{
    DWORD dwValue;
    LPCWSTR lpszText;
};
extern const CChoice g_aDataBits[];    // 5..8
extern const CChoice g_aParity[];      // None, Odd, Even, Mark, Space
extern const CChoice g_aStopBits[];    // 1, 1.5, 2
extern const CChoice g_aFlowControl[]; // None, RTS/CTS, XON/XOFF
extern const int g_nDataBits, g_nParity, g_nStopBits, g_nFlowControl;

// "8N1", "7E2", "8O1.5".
CString FramingText(const SMS_CONFIG& config);

// What the state line says: connected, waiting for the device, error with its reason, ...
// bService FALSE: no running serial service in this process.
CString ConnectionStateText(BOOL bService, SMS_STATE state, LPCWSTR lpszReason, const SMS_CONFIG& config);

// The same port (ignoring case), rate and framing.
BOOL SameConfig(const SMS_CONFIG& a, const SMS_CONFIG& b);

// The port list entry: the friendly name, with the port's name when the friendly name does not
// already carry it.
CString PortDisplayName(const SMS_PORT_INFO& port);

// The same ports in the same order, each with the same names: the list need not be shown again.
BOOL SamePorts(const std::vector<SMS_PORT_INFO>& a, const std::vector<SMS_PORT_INFO>& b);

// A typed baud rate: a whole number from 1 to 4294967295, spaces around it allowed. FALSE
// with strError saying what to type.
BOOL ParseBaudText(LPCWSTR lpszText, DWORD* pdwBaud, CString& strError);

// What the line-status row says after DTR or RTS was set (bOn) or cleared: the service's
// answer (ERROR_SUCCESS, ERROR_NOT_CONNECTED, ERROR_NOT_SUPPORTED, ...) in words.
CString OutputLineText(LPCWSTR lpszLine, BOOL bOn, DWORD dwResult);

// What the line-status row says after a break of dwMs.
CString BreakText(DWORD dwMs, DWORD dwResult);

// One input line's indicator: "CTS on", "CTS off", or "CTS ?" when the lines cannot be
// read (dwResult not ERROR_SUCCESS).
CString ModemLineText(LPCWSTR lpszLine, DWORD dwMask, DWORD dwStatus, DWORD dwResult);

// Why the input lines show "?": empty when they could be read.
CString ModemStatusText(DWORD dwResult);

// "RX 1234 bytes, TX 56 bytes", with ", 7 dropped" when any were.
CString CountersText(const SMS_COUNTERS& counters);
