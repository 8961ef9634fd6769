// The Send plug-in's entry point.
#include "CSendView.h"

extern "C" __declspec(dllexport) void MultiViewDll(CRuntimeClass** ppClass)
{
    *ppClass = RUNTIME_CLASS(CSendView);
}
