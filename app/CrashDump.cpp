#include "CrashDump.h"

#include <dbghelp.h>
#include <csignal>
#include <exception>
#include <stdlib.h>

namespace {

// The dump is written on a thread of its own, started at install with a stack of its own: the
// faulting thread may have no stack left (an overflow) or a corrupt one, and MiniDumpWriteDump
// needs tens of kilobytes. Under Wine a filter that faulted again on an exhausted stack ended
// only its own thread, and left the process half alive with no dump.
const SIZE_T DUMP_THREAD_STACK = 1024 * 1024;
// Kept for a filter that runs on an overflowing thread: it needs only enough to hand over.
const ULONG STACK_GUARANTEE = 64 * 1024;
// A dump under Wine takes about 2 s; one that never finishes must not keep the process.
const DWORD DUMP_WAIT_MS = 60000;

HANDLE g_hDumpThread = nullptr;
HANDLE g_hDumpAsked = nullptr;
HANDLE g_hDumpDone = nullptr;
EXCEPTION_POINTERS* g_pAskedPointers = nullptr;
DWORD g_dwAskedThread = 0;
volatile LONG g_nFatal = 0;

void WriteDumpFile(EXCEPTION_POINTERS* pExceptionInfo, DWORD dwThreadId)
{
    HANDLE hFile = CreateFileW(L"minidump.dmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    MINIDUMP_EXCEPTION_INFORMATION info;
    info.ThreadId = dwThreadId;
    info.ExceptionPointers = pExceptionInfo;
    info.ClientPointers = FALSE;   // the pointers are in this process, which writes the dump
    MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), hFile, MiniDumpNormal,
                      &info, nullptr, nullptr);
    CloseHandle(hFile);
}

DWORD WINAPI DumpThreadProc(LPVOID)
{
    WaitForSingleObject(g_hDumpAsked, INFINITE);
    WriteDumpFile(g_pAskedPointers, g_dwAskedThread);
    SetEvent(g_hDumpDone);
    return 0;
}

// Builds the record of a fatal end that raised no exception, on the calling thread, whose
// stack is not yet unwound, so that the dump shows where the program left.
[[noreturn]] void EndWithCode(DWORD dwCode)
{
    CONTEXT context = {};
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = dwCode;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.ExceptionAddress = reinterpret_cast<PVOID>(context.Rip);
    EXCEPTION_POINTERS pointers = { &record, &context };
    WriteCrashDump(&pointers);
    for (;;)
        Sleep(INFINITE);   // WriteCrashDump ends the process
}

[[noreturn]] void OnTerminate() { EndWithCode(CRASH_UNCAUGHT_CXX_EXCEPTION); }

void __cdecl OnAbortSignal(int) { EndWithCode(CRASH_ABORT); }

void __cdecl OnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, uintptr_t)
{
    EndWithCode(CRASH_INVALID_PARAMETER);
}

void __cdecl OnPureCall() { EndWithCode(CRASH_PURE_CALL); }

} // namespace

LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* pExceptionInfo)
{
    const DWORD dwCode = pExceptionInfo && pExceptionInfo->ExceptionRecord ? pExceptionInfo->ExceptionRecord->ExceptionCode
                                                                           : CRASH_ABORT;
    // One fatal end per process: a second thread that fails meanwhile (the dump thread
    // included) waits here for the first to end the process.
    if (InterlockedExchange(&g_nFatal, 1) != 0) {
        for (;;)
            Sleep(INFINITE);
    }
    if (g_hDumpThread != nullptr) {
        g_pAskedPointers = pExceptionInfo;
        g_dwAskedThread = GetCurrentThreadId();
        SetEvent(g_hDumpAsked);
        WaitForSingleObject(g_hDumpDone, DUMP_WAIT_MS);
    } else {
        WriteDumpFile(pExceptionInfo, GetCurrentThreadId());
    }
    // The whole process ends here, whichever thread failed: returning to the system let the
    // failing thread end alone under Wine.
    TerminateProcess(GetCurrentProcess(), dwCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

void InstallCrashDumpWriter()
{
    if (g_hDumpThread == nullptr) {
        g_hDumpAsked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        g_hDumpDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (g_hDumpAsked != nullptr && g_hDumpDone != nullptr)
            g_hDumpThread = CreateThread(nullptr, DUMP_THREAD_STACK, DumpThreadProc, nullptr,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    }
    ULONG ulGuarantee = STACK_GUARANTEE;
    SetThreadStackGuarantee(&ulGuarantee);
    SetUnhandledExceptionFilter(WriteCrashDump);
    std::set_terminate(OnTerminate);
    signal(SIGABRT, OnAbortSignal);
    // The import library's version only feeds mingw's own checks; msvcrt.dll's checks (its
    // secure string functions) call the handler that msvcrt.dll itself holds, where it has one.
    typedef _invalid_parameter_handler (__cdecl* PFN_SET_IPH)(_invalid_parameter_handler);
    if (HMODULE hCrt = GetModuleHandleW(L"msvcrt.dll")) {
        if (PFN_SET_IPH pfnSet = reinterpret_cast<PFN_SET_IPH>(
                reinterpret_cast<void*>(GetProcAddress(hCrt, "_set_invalid_parameter_handler"))))
            pfnSet(OnInvalidParameter);
    }
    _set_invalid_parameter_handler(OnInvalidParameter);
    _set_purecall_handler(OnPureCall);
}
