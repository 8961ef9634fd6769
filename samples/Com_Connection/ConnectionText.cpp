#include "ConnectionText.h"

#include <wchar.h>

const DWORD g_adwBaudRates[] = { 300, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600,
                                 115200, 230400, 460800, 921600 };
const int g_nBaudRates = sizeof(g_adwBaudRates) / sizeof(g_adwBaudRates[0]);

const CChoice g_aDataBits[] = { { 5, L"5" }, { 6, L"6" }, { 7, L"7" }, { 8, L"8" } };
const CChoice g_aParity[] = { { NOPARITY, L"None" }, { ODDPARITY, L"Odd" }, { EVENPARITY, L"Even" },
                              { MARKPARITY, L"Mark" }, { SPACEPARITY, L"Space" } };
const CChoice g_aStopBits[] = { { ONESTOPBIT, L"1" }, { ONE5STOPBITS, L"1.5" }, { TWOSTOPBITS, L"2" } };
const CChoice g_aFlowControl[] = { { SMS_FLOW_NONE, L"None" }, { SMS_FLOW_RTSCTS, L"RTS/CTS" },
                                   { SMS_FLOW_XONXOFF, L"XON/XOFF" } };
const int g_nDataBits = 4, g_nParity = 5, g_nStopBits = 3, g_nFlowControl = 3;

CString FramingText(const SMS_CONFIG& config)
{
    static const WCHAR parity[] = L"NOEMS";
    CString s;
    s.Format(L"%lu%lc%ls", config.dwDataBits,
             config.dwParity < 5 ? parity[config.dwParity] : L'?',
             config.dwStopBits == ONE5STOPBITS ? L"1.5" : config.dwStopBits == TWOSTOPBITS ? L"2" : L"1");
    return s;
}

CString ConnectionStateText(BOOL bService, SMS_STATE state, LPCWSTR lpszReason, const SMS_CONFIG& config)
{
    if (!bService)
        return L"The serial service is not running";
    CString strReason = lpszReason != nullptr ? lpszReason : L"";
    CString s;
    switch (state)
    {
    case SMS_STATE_CONNECTED:
        s.Format(L"Connected to %ls at %lu baud, %ls", config.szPortName, config.dwBaudRate,
                 FramingText(config).GetString());
        return s;
    case SMS_STATE_WAITING:
        s = L"Waiting for the device";
        if (!strReason.IsEmpty())
            s += L": " + strReason;
        else if (config.szPortName[0] != L'\0')
            s += CString(L" on ") + config.szPortName;
        return s;
    case SMS_STATE_ERROR:
        return strReason.IsEmpty() ? CString(L"Error") : L"Error: " + strReason;
    case SMS_STATE_NO_PORT:
        return L"No port chosen";
    case SMS_STATE_DISCONNECTED:
        return L"Disconnected";
    case SMS_STATE_STOPPED:
    default:
        return L"The serial service is not running";
    }
}

CString PortDisplayName(const SMS_PORT_INFO& port)
{
    CString strName = port.szPortName;
    CString strFriendly = port.szFriendlyName;
    if (strFriendly.IsEmpty() || strFriendly == strName)
        return strName;
    if (strFriendly.Find(L"(" + strName + L")") >= 0)
        return strFriendly;
    return strFriendly + L" (" + strName + L")";
}

BOOL SameConfig(const SMS_CONFIG& a, const SMS_CONFIG& b)
{
    return _wcsicmp(a.szPortName, b.szPortName) == 0 && a.dwBaudRate == b.dwBaudRate &&
           a.dwDataBits == b.dwDataBits && a.dwParity == b.dwParity && a.dwStopBits == b.dwStopBits &&
           a.dwFlowControl == b.dwFlowControl;
}
