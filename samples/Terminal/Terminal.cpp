// The Terminal plug-in's entry point.
#include "CTerminalView.h"

extern "C" __declspec(dllexport) void MultiViewDll(CRuntimeClass** ppClass)
{
    *ppClass = RUNTIME_CLASS(CTerminalView);
}
