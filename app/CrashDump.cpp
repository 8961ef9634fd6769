#include "CrashDump.h"

#include <dbghelp.h>
#include <exception>

LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* pExceptionInfo)
{
    HANDLE hFile = CreateFileW(L"minidump.dmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) {
        MINIDUMP_EXCEPTION_INFORMATION info;
        info.ThreadId = GetCurrentThreadId();
        info.ExceptionPointers = pExceptionInfo;
        info.ClientPointers = TRUE;
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), hFile, MiniDumpNormal,
                          &info, nullptr, nullptr);
        CloseHandle(hFile);
    }
    return EXCEPTION_EXECUTE_HANDLER;
}

namespace {

// Runs on the thread that threw, with its stack not yet unwound, so the captured context
// and the dump's stack show where the exception left the program.
[[noreturn]] void OnTerminate()
{
    CONTEXT context = {};
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = CRASH_UNCAUGHT_CXX_EXCEPTION;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.ExceptionAddress = reinterpret_cast<PVOID>(context.Rip);
    EXCEPTION_POINTERS pointers = { &record, &context };
    WriteCrashDump(&pointers);
    // As after a fault: no destructors, no ExitInstance, no message.
    TerminateProcess(GetCurrentProcess(), CRASH_UNCAUGHT_CXX_EXCEPTION);
    for (;;)
        Sleep(INFINITE);   // TerminateProcess on ourselves does not return
}

} // namespace

void InstallCrashDumpWriter()
{
    SetUnhandledExceptionFilter(WriteCrashDump);
    std::set_terminate(OnTerminate);
}
