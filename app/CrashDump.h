// The process's last word on an unhandled exception: "minidump.dmp" in the current
// directory, then the end of the process. Installed once, at static initialisation.
#pragma once

#include <windows.h>

// The exception code recorded (and the exit code) when a C++ exception is not caught:
// the code that g++'s unwinder raises its exceptions with on 64-bit Windows ('GCC ').
const DWORD CRASH_UNCAUGHT_CXX_EXCEPTION = 0x20474343;

// The codes recorded (and the exit codes) for fatal ends that raise no exception: abort()
// (STATUS_FATAL_APP_EXIT), the C runtime's invalid-parameter handler
// (STATUS_INVALID_CRUNTIME_PARAMETER), and a pure virtual call through the runtime's handler.
const DWORD CRASH_ABORT = 0x40000015;
const DWORD CRASH_INVALID_PARAMETER = 0xC0000417;
const DWORD CRASH_PURE_CALL = 0xC0000025;

// A top-level exception filter: has the dump written (on the dump thread, see below) and ends
// the whole process with the exception code; it does not return.
LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* pExceptionInfo);

// Installs WriteCrashDump with SetUnhandledExceptionFilter (the previous filter is dropped),
// starts the dump thread (its own reserved stack, so a stack overflow still gets its dump),
// keeps a stack guarantee on the calling thread, and routes every fatal end that never
// reaches the filter to the dump: std::terminate (an uncaught C++ exception, g++'s pure
// virtual call), abort(), the runtime's invalid-parameter and pure-call handlers. Each writes
// the dump for the failing thread and ends the process with its code, without a dialog.
void InstallCrashDumpWriter();
