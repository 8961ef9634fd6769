/*
 * Builds a port configuration in layers: defaults first, then the registry values that read back
 * well, and two environment variables on top when a caller asks for them. Numbers from the
 * registry are loaded unchecked; their ranges are tested only when SmsApplyConfigToDcb lays them
 * over a DCB, which refuses a bad one by field name. The name helpers work on the string alone and
 * do not ask whether the port exists. No state is kept between calls, and the functions that load
 * or store settings open and close the key themselves.
 */
#include "SerialSettings.h"

#include <cwchar>
#include <cwctype>

// Only the first character of the name is cleared; the rest of the array keeps what it held.
void SmsDefaultConfig(SMS_CONFIG* p)
{
    p->szPortName[0] = L'\0';
    p->dwBaudRate = 115200;
    p->dwDataBits = 8;
    p->dwParity = NOPARITY;
    p->dwStopBits = ONESTOPBIT;
    p->dwFlowControl = SMS_FLOW_NONE;
}

namespace {

// Leaves *pValue alone when the value is missing or has another type or size, so whatever the
// caller put there beforehand is the fallback.
void ReadDword(HKEY hKey, LPCWSTR name, DWORD* pValue)
{
    DWORD type = 0, value = 0, cb = sizeof(value);
    if (RegQueryValueExW(hKey, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &cb) == ERROR_SUCCESS
        && type == REG_DWORD && cb == sizeof(value))
        *pValue = value;
}

bool WriteDword(HKEY hKey, LPCWSTR name, DWORD value)
{
    return RegSetValueExW(hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) == ERROR_SUCCESS;
}

// wcsncpy writes no terminator when the source has 63 characters or more, hence the explicit one;
// longer names are cut to 63.
void CopyName(WCHAR (&dst)[64], const wchar_t* src)
{
    wcsncpy(dst, src, 63);
    dst[63] = L'\0';
}

} // namespace

void SmsReadSettings(SMS_CONFIG* p)
{
    SmsDefaultConfig(p);
    HKEY hKey;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SMS_SETTINGS_KEY, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return;
    // A registry string may be stored without its terminator; the zero fill supplies one. A name
    // too long for the buffer fails the query, and the empty default stays.
    WCHAR name[64] = {};
    DWORD type = 0, cb = sizeof(name) - sizeof(WCHAR);   // leaves room for the terminator
    if (RegQueryValueExW(hKey, L"PortName", NULL, &type, reinterpret_cast<BYTE*>(name), &cb) == ERROR_SUCCESS
        && (type == REG_SZ || type == REG_EXPAND_SZ))
        CopyName(p->szPortName, name);
    ReadDword(hKey, L"BaudRate", &p->dwBaudRate);
    ReadDword(hKey, L"DataBits", &p->dwDataBits);
    ReadDword(hKey, L"Parity", &p->dwParity);
    ReadDword(hKey, L"StopBits", &p->dwStopBits);
    ReadDword(hKey, L"FlowControl", &p->dwFlowControl);
    RegCloseKey(hKey);
}

BOOL SmsWriteSettings(const SMS_CONFIG& c)
{
    HKEY hKey;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SMS_SETTINGS_KEY, 0, NULL, 0, KEY_WRITE, NULL, &hKey, NULL) != ERROR_SUCCESS)
        return FALSE;
    // The size has to include the terminator: "COM7" gives (4 + 1) * 2 = 10 bytes.
    DWORD cb = static_cast<DWORD>((wcsnlen(c.szPortName, 63) + 1) * sizeof(WCHAR));
    bool ok = RegSetValueExW(hKey, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.szPortName), cb) == ERROR_SUCCESS;
    // The write stands left of && so that it still runs after an earlier one failed; ok then stays
    // false.
    ok = WriteDword(hKey, L"BaudRate", c.dwBaudRate) && ok;
    ok = WriteDword(hKey, L"DataBits", c.dwDataBits) && ok;
    ok = WriteDword(hKey, L"Parity", c.dwParity) && ok;
    ok = WriteDword(hKey, L"StopBits", c.dwStopBits) && ok;
    ok = WriteDword(hKey, L"FlowControl", c.dwFlowControl) && ok;
    RegCloseKey(hKey);
    return ok;
}

void SmsReadLineSettings(SMS_LINE_SETTINGS* p)
{
    *p = SMS_LINE_SETTINGS();
    HKEY hKey;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SMS_SETTINGS_KEY, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return;
    // These presets survive a missing value, so a line nobody configured is on.
    DWORD dtr = 1, rts = 1;
    ReadDword(hKey, L"DTR", &dtr);
    ReadDword(hKey, L"RTS", &rts);
    RegCloseKey(hKey);
    p->bDtr = dtr != 0;
    p->bRts = rts != 0;
}

BOOL SmsWriteLineSettings(const SMS_LINE_SETTINGS& lines)
{
    HKEY hKey;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SMS_SETTINGS_KEY, 0, NULL, 0, KEY_WRITE, NULL, &hKey, NULL) != ERROR_SUCCESS)
        return FALSE;
    bool ok = WriteDword(hKey, L"DTR", lines.bDtr ? 1 : 0);
    ok = WriteDword(hKey, L"RTS", lines.bRts ? 1 : 0) && ok;
    RegCloseKey(hKey);
    return ok;
}

void SmsApplyEnvironment(SMS_CONFIG* p)
{
    WCHAR buf[64];
    // The return value is the length without terminator if the text fitted, the size needed if it
    // did not, and 0 if unset. Only 1 to 63 means buf holds a whole value.
    DWORD n = GetEnvironmentVariableW(L"DOLK_SERIAL_PORT", buf, 64);
    if (n > 0 && n < 64)
        CopyName(p->szPortName, buf);
    n = GetEnvironmentVariableW(L"DOLK_SERIAL_BAUD", buf, 64);
    if (n > 0 && n < 64) {
        wchar_t* end = nullptr;
        unsigned long baud = wcstoul(buf, &end, 10);
        // The whole text must be a number: "57600" passes, while "fast" stops at its first
        // character and "9600x" at the x, and both leave the rate as it was.
        if (end != buf && *end == L'\0' && baud > 0 && baud <= 0xFFFFFFFFul)
            p->dwBaudRate = static_cast<DWORD>(baud);
    }
}

std::wstring SmsDevicePath(LPCWSTR name)
{
    if (name == nullptr || name[0] == L'\0')
        return std::wstring();
    if (name[0] == L'\\')
        return name;
    // COM10 and above only open through the device namespace; COM1..9 take it too.
    return std::wstring(L"\\\\.\\") + name;
}

DWORD SmsPortNumber(LPCWSTR name)
{
    if (name == nullptr)
        return 0;
    if (wcsncmp(name, L"\\\\.\\", 4) == 0)
        name += 4;
    // The digit test is needed because wcstoul would skip blanks and take a sign, as in "COM 5" or
    // "COM-1".
    if (_wcsnicmp(name, L"COM", 3) != 0 || !iswdigit(name[3]))
        return 0;
    wchar_t* end = nullptr;
    unsigned long n = wcstoul(name + 3, &end, 10);
    // COM0 also yields 0, the same answer as for a name that is no port.
    return (*end == L'\0' && n <= 255) ? static_cast<DWORD>(n) : 0;
}

BOOL SmsApplyConfigToDcb(const SMS_CONFIG& c, DCB* d, const wchar_t** pszWhy, const SMS_LINE_SETTINGS& lines)
{
    const wchar_t* why = nullptr;
    // The first bad field ends the chain, so one name is reported even if several are wrong, and
    // the DCB is still untouched then.
    if (c.dwBaudRate == 0)
        why = L"BaudRate";
    else if (c.dwDataBits < 5 || c.dwDataBits > 8)
        why = L"DataBits";
    else if (c.dwParity > SPACEPARITY)
        why = L"Parity";
    else if (c.dwStopBits > TWOSTOPBITS)
        why = L"StopBits";
    else if (c.dwFlowControl > SMS_FLOW_XONXOFF)
        why = L"FlowControl";
    if (why != nullptr) {
        if (pszWhy != nullptr)
            *pszWhy = why;
        return FALSE;
    }
    // Fields not assigned below keep what the caller's DCB held.
    d->DCBlength = sizeof(DCB);
    d->BaudRate = c.dwBaudRate;
    d->ByteSize = static_cast<BYTE>(c.dwDataBits);
    d->Parity = static_cast<BYTE>(c.dwParity);
    d->StopBits = static_cast<BYTE>(c.dwStopBits);
    d->fBinary = TRUE;
    d->fParity = c.dwParity != NOPARITY;
    d->fErrorChar = FALSE;
    d->fNull = FALSE;
    d->fAbortOnError = FALSE;
    d->fDsrSensitivity = FALSE;
    d->fOutxDsrFlow = FALSE;
    d->fDtrControl = lines.bDtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    const bool rtscts = c.dwFlowControl == SMS_FLOW_RTSCTS;
    const bool xonxoff = c.dwFlowControl == SMS_FLOW_XONXOFF;
    d->fOutxCtsFlow = rtscts;
    d->fRtsControl = rtscts ? RTS_CONTROL_HANDSHAKE : lines.bRts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    d->fOutX = xonxoff;
    d->fInX = xonxoff;
    // Without XON/XOFF the characters and limits stay as the port reported them.
    if (xonxoff) {
        d->XonChar = 0x11;
        d->XoffChar = 0x13;
        d->XonLim = 2048;
        d->XoffLim = 512;
    }
    return TRUE;
}

// Port names compare without case, so "com5" and "COM5" are no change, but "COM5" and "\\.\COM5"
// are.
bool SmsSameConfig(const SMS_CONFIG& a, const SMS_CONFIG& b)
{
    return _wcsicmp(a.szPortName, b.szPortName) == 0 && a.dwBaudRate == b.dwBaudRate
        && a.dwDataBits == b.dwDataBits && a.dwParity == b.dwParity && a.dwStopBits == b.dwStopBits
        && a.dwFlowControl == b.dwFlowControl;
}
