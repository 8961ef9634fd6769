// A plug-in whose DllMain sleeps 30 s at load, then hands back nothing. Copied beside
// dolk.exe only by the reliability suite.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH)
        Sleep(30000);
    return TRUE;
}

extern "C" __declspec(dllexport) void __cdecl MultiViewDll(void** ppViewClass)
{
    *ppViewClass = nullptr;
}
