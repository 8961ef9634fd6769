#include "CSerialMonitorSerivce.h"
#include "SerialSettings.h"

#include <setupapi.h>

#include <cwchar>
#include <map>
#include <string>

namespace {

// The Ports device class; spelled out to spare the initguid dance for one GUID.
const GUID PORTS_CLASS = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

typedef std::map<DWORD, SMS_PORT_INFO> PortMap;

void AddPort(PortMap& ports, LPCWSTR name, LPCWSTR friendly)
{
    DWORD n = SmsPortNumber(name);
    if (n == 0)
        return;
    SMS_PORT_INFO& info = ports[n];
    if (info.szPortName[0] == L'\0')
        swprintf(info.szPortName, 16, L"COM%lu", n);
    if (friendly != nullptr && friendly[0] != L'\0') {
        wcsncpy(info.szFriendlyName, friendly, 127);
        info.szFriendlyName[127] = L'\0';
    } else if (info.szFriendlyName[0] == L'\0') {
        wcscpy(info.szFriendlyName, info.szPortName);
    }
}

void AddFromSetupApi(PortMap& ports)
{
    HDEVINFO hSet = SetupDiGetClassDevsW(&PORTS_CLASS, NULL, NULL, DIGCF_PRESENT);
    if (hSet == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA dev = {};
    dev.cbSize = sizeof(dev);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(hSet, i, &dev); ++i) {
        WCHAR name[64] = {};
        HKEY hKey = SetupDiOpenDevRegKey(hSet, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (hKey == INVALID_HANDLE_VALUE)
            continue;
        DWORD type = 0, cb = sizeof(name) - sizeof(WCHAR);
        LONG r = RegQueryValueExW(hKey, L"PortName", NULL, &type, reinterpret_cast<BYTE*>(name), &cb);
        RegCloseKey(hKey);
        if (r != ERROR_SUCCESS || type != REG_SZ)
            continue;
        WCHAR friendly[128] = {};
        SetupDiGetDeviceRegistryPropertyW(hSet, &dev, SPDRP_FRIENDLYNAME, NULL,
                                          reinterpret_cast<BYTE*>(friendly), sizeof(friendly) - sizeof(WCHAR), NULL);
        AddPort(ports, name, friendly);
    }
    SetupDiDestroyDeviceInfoList(hSet);
}

void AddFromDeviceMap(PortMap& ports)
{
    HKEY hKey;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        WCHAR value[256], data[64] = {};
        DWORD cchValue = 256, type = 0, cb = sizeof(data) - sizeof(WCHAR);
        LONG r = RegEnumValueW(hKey, i, value, &cchValue, NULL, &type, reinterpret_cast<BYTE*>(data), &cb);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r == ERROR_SUCCESS && type == REG_SZ)
            AddPort(ports, data, nullptr);
    }
    RegCloseKey(hKey);
}

bool RunningUnderWine()
{
    HMODULE hNtdll = GetModuleHandleW(L"ntdll.dll");
    return hNtdll != NULL && GetProcAddress(hNtdll, "wine_get_version") != NULL;
}

// Wine lists only the ports it found at start in the device map, and QueryDosDevice does
// not see a dosdevices link to a pty either; an open without access rights does, and
// there it touches no modem line. On Windows the lists above are complete, and opening
// a port can reset the device behind it, so we never probe there.
void AddByProbing(PortMap& ports)
{
    for (DWORD n = 1; n <= 32; ++n) {
        if (ports.count(n) != 0)
            continue;
        WCHAR name[16], path[24];
        swprintf(name, 16, L"COM%lu", n);
        swprintf(path, 24, L"\\\\.\\COM%lu", n);
        HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            AddPort(ports, name, nullptr);
        } else if (GetLastError() == ERROR_ACCESS_DENIED) {
            AddPort(ports, name, nullptr);   // there, but open elsewhere
        }
    }
}

} // namespace

int CSerialMonitorSerivce::SMS_EnumPorts(SMS_PORT_INFO* pPorts, int nMax)
{
    PortMap ports;
    AddFromSetupApi(ports);
    AddFromDeviceMap(ports);
    if (RunningUnderWine())
        AddByProbing(ports);
    int i = 0;
    for (PortMap::const_iterator it = ports.begin(); it != ports.end(); ++it, ++i) {
        if (pPorts != nullptr && i < nMax)
            pPorts[i] = it->second;
    }
    return i;
}
