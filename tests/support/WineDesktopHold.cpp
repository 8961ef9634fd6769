// WineDesktopHold: keeps the test prefix's desktop in use for a whole test run.
//
// Wine starts the desktop process (explorer.exe /desktop) from the first program that needs
// the desktop, and hands it that program's standard error. Started from inside ctest, it
// keeps the test's output pipe open after the test has exited, so ctest waits for it: one
// second after the last window closes if the prefix is idle, and for as long as any other
// test keeps the desktop in use (until the test's time-out) when tests run in parallel.
// scripts/run-tests starts this program first, with its output on /dev/null, so the
// desktop starts with no pipe of ctest's and stays up until the run ends.
//
// Usage: WineDesktopHold.exe READY-FILE. The file is written once the desktop is up; the
// program then waits until the prefix's wineserver is stopped.
#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2)
        return 2;
    // The first call that needs the desktop window starts the desktop process and waits
    // until its window exists.
    if (GetDesktopWindow() == NULL)
        return 1;
    // A window of our own makes this process one of the desktop's users for certain.
    HWND hwnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
    if (hwnd == NULL)
        return 1;
    HANDLE hReady = CreateFileW(argv[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (hReady == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(hReady);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
