// The Com_Connection plug-in's entry point.
#include "CComConnectionView.h"

extern "C" __declspec(dllexport) void MultiViewDll(CRuntimeClass** ppClass)
{
    *ppClass = RUNTIME_CLASS(CComConnectionView);
}
