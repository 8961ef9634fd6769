// The Monitor plug-in's entry point.
#include "CMonitorView.h"

extern "C" __declspec(dllexport) void MultiViewDll(CRuntimeClass** ppClass)
{
    *ppClass = RUNTIME_CLASS(CMonitorView);
}
