// The process's last word on an unhandled exception: "minidump.dmp" in the current
// directory, then the end of the process. Installed once, at static initialisation.
#pragma once

#include <windows.h>

// The exception code recorded (and the exit code) when a C++ exception is not caught:
// the code that g++'s unwinder raises its exceptions with on 64-bit Windows ('GCC ').
const DWORD CRASH_UNCAUGHT_CXX_EXCEPTION = 0x20474343;

// A top-level exception filter: writes the dump and returns EXCEPTION_EXECUTE_HANDLER, so
// the faulting thread's outermost handler ends the process with the exception code.
LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* pExceptionInfo);

// Installs WriteCrashDump with SetUnhandledExceptionFilter (the previous filter is dropped)
// and a std::terminate handler, because an uncaught C++ exception ends in std::terminate
// without ever reaching the filter. That handler writes the dump for the throwing thread
// and ends the process with CRASH_UNCAUGHT_CXX_EXCEPTION, without a dialog.
void InstallCrashDumpWriter();
