// The Options plug-in's entry point.
#include "COptionsView.h"

extern "C" __declspec(dllexport) void MultiViewDll(CRuntimeClass** ppClass)
{
    *ppClass = RUNTIME_CLASS(COptionsView);
}
