/*
 * Turns the serial service's configuration, state, result codes and counters into the words a
 * connection window shows, and reads a typed baud rate back into a number. The functions take
 * values and return a string or a BOOL, keeping no state between calls. Two of them feed others:
 * FramingText supplies the end of the connected state's line, and ErrorWords the wording for
 * results that the output-line, break and input-line texts do not treat themselves. The tables
 * pair device values with the labels of pick lists.
 */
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
// Written by hand: a row added to one of the four tables above needs its count raised here too, or
// code that goes by the count stops before it.
const int g_nDataBits = 4, g_nParity = 5, g_nStopBits = 3, g_nFlowControl = 3;

CString FramingText(const SMS_CONFIG& config)
{
    // Indexed by the parity value, NOPARITY 0 to SPACEPARITY 4, so 8 data bits, EVENPARITY (2) and
    // TWOSTOPBITS give "8E2". A parity of 5 or more shows as "?", while an unknown stop-bit value
    // falls through to "1".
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
    // A null reason counts as an empty one. The waiting text prefers the reason and names the port
    // only when there is none.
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
    // The brackets are part of the search, so COM1 is not taken as present in "Adapter (COM10)";
    // that entry gets " (COM1)" appended.
    if (strFriendly.Find(L"(" + strName + L")") >= 0)
        return strFriendly;
    return strFriendly + L" (" + strName + L")";
}

BOOL SamePorts(const std::vector<SMS_PORT_INFO>& a, const std::vector<SMS_PORT_INFO>& b)
{
    if (a.size() != b.size())
        return FALSE;
    for (size_t i = 0; i < a.size(); ++i)
        if (wcscmp(a[i].szPortName, b[i].szPortName) != 0 || wcscmp(a[i].szFriendlyName, b[i].szFriendlyName) != 0)
            return FALSE;
    return TRUE;
}

BOOL SameConfig(const SMS_CONFIG& a, const SMS_CONFIG& b)
{
    return _wcsicmp(a.szPortName, b.szPortName) == 0 && a.dwBaudRate == b.dwBaudRate &&
           a.dwDataBits == b.dwDataBits && a.dwParity == b.dwParity && a.dwStopBits == b.dwStopBits &&
           a.dwFlowControl == b.dwFlowControl;
}

BOOL ParseBaudText(LPCWSTR lpszText, DWORD* pdwBaud, CString& strError)
{
    const wchar_t* p = lpszText != nullptr ? lpszText : L"";
    while (*p == L' ')
        ++p;
    const wchar_t* digits = p;
    unsigned long long value = 0;
    // The bound is tested before each digit is taken: the value is at most 4294967295 then, so the
    // next step reaches at most 42949672959 and cannot wrap in 64 bits. A longer number leaves the
    // loop too large and is refused below.
    while (*p >= L'0' && *p <= L'9' && value <= 0xFFFFFFFFull)
        value = value * 10 + static_cast<unsigned>(*p++ - L'0');
    const bool bDigits = p != digits;
    while (*p == L' ')
        ++p;
    // For "96 00" the scan stops at the second group, so the end of the text is not reached and
    // the input is refused. *pdwBaud is written on success only.
    if (!bDigits || *p != L'\0' || value == 0 || value > 0xFFFFFFFFull)
    {
        strError = L"Baud rate: type a whole number of bits per second, such as 115200";
        return FALSE;
    }
    *pdwBaud = static_cast<DWORD>(value);
    return TRUE;
}

namespace
{

// The shared tail of the messages below, for results a caller has no sentence of its own for; the
// number is kept where the words alone do not tell the cause.
CString ErrorWords(DWORD dwResult)
{
    CString s;
    switch (dwResult)
    {
    case ERROR_NOT_SUPPORTED:
        s.Format(L"this port has no modem lines (error %lu)", dwResult);
        break;
    case ERROR_BUSY:
        s = L"the port is busy with a write; try again";
        break;
    default:
        s.Format(L"the port refused it (error %lu)", dwResult);
        break;
    }
    return s;
}

} // namespace

CString OutputLineText(LPCWSTR lpszLine, BOOL bOn, DWORD dwResult)
{
    CString s;
    LPCWSTR what = bOn ? L"set" : L"cleared";
    switch (dwResult)
    {
    case ERROR_SUCCESS:
        s.Format(L"%ls %ls", lpszLine, what);
        break;
    case ERROR_NOT_CONNECTED:
        s.Format(L"%ls will be %ls when the port opens", lpszLine, what);
        break;
    case ERROR_INVALID_PARAMETER:
        s.Format(L"%ls is driven by RTS/CTS flow control", lpszLine);
        break;
    default:
        // The strings of this message stay alive until Format returns, which is what makes passing
        // the temporary's GetString() valid.
        s.Format(L"%ls not %ls: %ls; the choice is kept for the next connect", lpszLine, what,
                 ErrorWords(dwResult).GetString());
        break;
    }
    return s;
}

CString BreakText(DWORD dwMs, DWORD dwResult)
{
    CString s;
    if (dwResult == ERROR_SUCCESS)
        s.Format(L"Break of %lu ms sent", dwMs);
    else if (dwResult == ERROR_NOT_CONNECTED)
        s = L"Break not sent: no port is open";
    else if (dwResult == ERROR_INVALID_PARAMETER)
        s.Format(L"Break: give a length from 1 to %lu ms", SMS_MAX_BREAK_MS);
    else
        s.Format(L"Break not sent: %ls", ErrorWords(dwResult).GetString());
    return s;
}

CString ModemLineText(LPCWSTR lpszLine, DWORD dwMask, DWORD dwStatus, DWORD dwResult)
{
    CString s;
    // The result is looked at before the status bits, so a failed read shows "?" whatever dwStatus
    // holds.
    s.Format(L"%ls %ls", lpszLine, dwResult != ERROR_SUCCESS ? L"?" : (dwStatus & dwMask) ? L"on" : L"off");
    return s;
}

CString ModemStatusText(DWORD dwResult)
{
    if (dwResult == ERROR_SUCCESS)
        return CString();
    if (dwResult == ERROR_NOT_CONNECTED)
        return L"Input lines: no port is open";
    return L"Input lines unknown: " + ErrorWords(dwResult);
}

CString CountersText(const SMS_COUNTERS& c)
{
    CString s;
    s.Format(L"RX %llu bytes, TX %llu bytes", c.nRxBytes, c.nTxBytes);
    if (c.nDroppedBytes != 0)
    {
        CString d;
        d.Format(L", %llu dropped", c.nDroppedBytes);
        s += d;
    }
    return s;
}
