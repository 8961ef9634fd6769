// A library that a test plug-in imports; the loader test places it where the search must not look.
#include <windows.h>

extern "C" __declspec(dllexport) int TestPluginDepValue() { return 42; }
