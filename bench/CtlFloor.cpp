// The send-then-expect floor: writes TEXT to the port and reads until the device has echoed
// it, as a script would without DOLK. Usage: CtlFloor PORT TEXT. Exit 0 when the echo came.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    HANDLE h = CreateFileW((std::wstring(L"\\\\.\\") + argv[1]).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 3;
    COMMTIMEOUTS to = { MAXDWORD, MAXDWORD, 100, 0, 0 };
    SetCommTimeouts(h, &to);
    std::string text;
    for (const wchar_t* p = argv[2]; *p; ++p)
        text += static_cast<char>(*p);
    DWORD n = 0;
    if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr))
        return 4;
    std::string seen;
    const ULONGLONG tEnd = GetTickCount64() + 10000;
    while (seen.find(text) == std::string::npos && GetTickCount64() < tEnd)
    {
        char c;
        if (ReadFile(h, &c, 1, &n, nullptr) && n == 1)
            seen += c;
    }
    CloseHandle(h);
    return seen.find(text) != std::string::npos ? 0 : 1;
}
