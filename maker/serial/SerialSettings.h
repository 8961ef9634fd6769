// Settings of the serial monitor service: the registry key, the environment overrides,
// and turning a configuration into a device path and a DCB. No port is touched here.
#pragma once

#include "CSerialMonitorSerivce.h"

#include <string>

#define SMS_SETTINGS_KEY L"Software\\YX\\SerialMonitorService"

void SmsDefaultConfig(SMS_CONFIG* pConfig);

// The output lines' choice, kept beside the port's settings as "DTR" and "RTS".
struct SMS_LINE_SETTINGS
{
    bool bDtr = true;
    bool bRts = true;
};
void SmsReadLineSettings(SMS_LINE_SETTINGS* pLines);
BOOL SmsWriteLineSettings(const SMS_LINE_SETTINGS& lines);

// Reads the values present under HKCU\SMS_SETTINGS_KEY over the defaults.
void SmsReadSettings(SMS_CONFIG* pConfig);
BOOL SmsWriteSettings(const SMS_CONFIG& config);

// DOLK_SERIAL_PORT (a port name) and DOLK_SERIAL_BAUD (decimal) when set and valid.
void SmsApplyEnvironment(SMS_CONFIG* pConfig);

// "COM5" -> "\\.\COM5"; a name that already starts with "\\" is kept. Empty for no port.
std::wstring SmsDevicePath(LPCWSTR pszPortName);

// 5 for "COM5" (any case), 0 for anything else.
DWORD SmsPortNumber(LPCWSTR pszPortName);

// Lays the configuration and the output lines over a DCB read from the port. FALSE for
// values the DCB cannot hold (pszWhy names the field). RTS/CTS flow control drives RTS
// whatever lines says.
BOOL SmsApplyConfigToDcb(const SMS_CONFIG& config, DCB* pDcb, const wchar_t** pszWhy,
                         const SMS_LINE_SETTINGS& lines = SMS_LINE_SETTINGS());

bool SmsSameConfig(const SMS_CONFIG& a, const SMS_CONFIG& b);
