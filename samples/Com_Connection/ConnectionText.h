// The texts and choice lists of the connection view, as values, so tests can check them
// without a window or a device.
#pragma once

#include "CString.h"
#include "CSerialMonitorSerivce.h"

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
