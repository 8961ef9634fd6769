// A plug-in whose entry point faults: it writes through a null pointer instead of handing
// back a view class. Copied beside dolk.exe only by the reliability suite.
#include <windows.h>

extern "C" __declspec(dllexport) void __cdecl MultiViewDll(void** ppViewClass)
{
    // volatile keeps the compiler from proving the store undefined and dropping it.
    volatile int* pNowhere = nullptr;
    *pNowhere = 1;
    *ppViewClass = nullptr;
}
