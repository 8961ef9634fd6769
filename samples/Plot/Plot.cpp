// The Plot plug-in's entry point.
#include "CPlotView.h"

extern "C" __declspec(dllexport) void MultiViewDll(CRuntimeClass** ppClass)
{
    *ppClass = RUNTIME_CLASS(CPlotView);
}
