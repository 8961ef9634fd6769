/*
 * Crashes AppCoreProbe.exe on purpose, in a temporary folder of its own each time, and checks what
 * is left behind: the process's exit code and minidump.dmp. The first test runs a table of crash
 * modes and compares the dump's exception stream, parsed here from the raw bytes, with the
 * expected code and with the thread id in thread.txt. The other two put a junk minidump.dmp in
 * place first, one free to be replaced and one held open during the crash.
 */
#include "CrashDump.h"
#include "DolkTestSupport.h"

#include <dbghelp.h>
#include <gtest/gtest.h>
#include <cstdlib>

namespace {

using namespace dolktest;

const DWORD DUMP_RUN_TIMEOUT_MS = 60000;

// bFound separates a dump without a usable exception stream from one whose fields are really zero.
struct DumpException { bool bFound = false; DWORD dwThreadId = 0; DWORD dwCode = 0; };

// The exception stream of a minidump file's bytes.
DumpException ReadExceptionStream(const std::string& dump)
{
    DumpException result;
    if (dump.size() < sizeof(MINIDUMP_HEADER))
        return result;
    const auto* pHeader = reinterpret_cast<const MINIDUMP_HEADER*>(dump.data());
    for (ULONG32 i = 0; i < pHeader->NumberOfStreams; ++i) {
        // Entries lie back to back, 12 bytes each: with the directory at 32, entry 2 starts at 56.
        size_t offDir = pHeader->StreamDirectoryRva + i * sizeof(MINIDUMP_DIRECTORY);
        // Later entries lie further on still, so the first one past the end finishes the search.
        if (offDir + sizeof(MINIDUMP_DIRECTORY) > dump.size())
            break;
        const auto* pDir = reinterpret_cast<const MINIDUMP_DIRECTORY*>(dump.data() + offDir);
        if (pDir->StreamType != ExceptionStream || pDir->Location.Rva + sizeof(MINIDUMP_EXCEPTION_STREAM) > dump.size())
            continue;
        const auto* pStream = reinterpret_cast<const MINIDUMP_EXCEPTION_STREAM*>(dump.data() + pDir->Location.Rva);
        result.bFound = true;
        result.dwThreadId = pStream->ThreadId;
        result.dwCode = pStream->ExceptionRecord.ExceptionCode;
    }
    return result;
}

// Each run starts in a folder of its own, away from the probe's folder: the dump must land
// in the current directory.
TEST(CrashDump, UnhandledExceptionLeavesDumpInCurrentDirectory)
{
    // dwCode is expected twice, as the process's exit code and as the code in the dump's exception
    // record.
    struct { const wchar_t* mode; DWORD dwCode; } cases[] = {
        { L"av-main",    0xC0000005 },
        { L"av-thread",  0xC0000005 },
        { L"cxx-main",   CRASH_UNCAUGHT_CXX_EXCEPTION },
        { L"cxx-thread", CRASH_UNCAUGHT_CXX_EXCEPTION },
        { L"overflow-main", 0xC00000FD },
        { L"overflow-thread", 0xC00000FD },
        { L"terminate", CRASH_UNCAUGHT_CXX_EXCEPTION },
        { L"abort", CRASH_ABORT },
        { L"nomem-wndproc", 0xC0000017 },   // STATUS_NO_MEMORY, raised where the framework stops it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        CTempDir dir(L"dolk-crash");
        CTestProcess probe;
        ASSERT_TRUE(probe.Start(L"AppCoreProbe.exe", c.mode, dir.Path().c_str()));
        // A dialog (Windows' or the debugger's) would hold the process past the time-out.
        EXPECT_EQ(c.dwCode, probe.Wait(DUMP_RUN_TIMEOUT_MS));

        std::string dump = ReadWholeFile(dir.File(L"minidump.dmp"));
        ASSERT_GE(dump.size(), 4u);
        EXPECT_EQ("MDMP", dump.substr(0, 4));
        DumpException ex = ReadExceptionStream(dump);
        ASSERT_TRUE(ex.bFound);
        EXPECT_EQ(c.dwCode, ex.dwCode);
        DWORD dwFaultingThread = strtoul(ReadWholeFile(dir.File(L"thread.txt")).c_str(), nullptr, 10);
        // strtoul gives 0 for empty text, so this catches a missing thread.txt before two zero ids
        // could compare equal.
        EXPECT_NE(0u, dwFaultingThread);
        EXPECT_EQ(dwFaultingThread, ex.dwThreadId);
    }
}

void WriteJunk(const std::wstring& path, size_t cb)
{
    std::string junk(cb, 'x');
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD cbWritten = 0;
    WriteFile(h, junk.data(), static_cast<DWORD>(junk.size()), &cbWritten, nullptr);
    // Opened with no sharing, so it must be closed before the probe can write to the same path.
    CloseHandle(h);
}

TEST(CrashDump, LaterFaultReplacesEarlierFile)
{
    CTempDir dir(L"dolk-crash");
    // Larger than any dump of the probe, so a file that was not emptied first would show.
    const size_t cbOld = 8 * 1024 * 1024;
    WriteJunk(dir.File(L"minidump.dmp"), cbOld);

    CTestProcess probe;
    ASSERT_TRUE(probe.Start(L"AppCoreProbe.exe", L"av-main", dir.Path().c_str()));
    EXPECT_EQ(0xC0000005u, probe.Wait(DUMP_RUN_TIMEOUT_MS));
    std::string dump = ReadWholeFile(dir.File(L"minidump.dmp"));
    EXPECT_EQ("MDMP", dump.substr(0, 4));
    EXPECT_LT(dump.size(), cbOld);
}

TEST(CrashDump, FileHeldOpenElsewhereStillEndsTheProcess)
{
    CTempDir dir(L"dolk-crash");
    std::wstring path = dir.File(L"minidump.dmp");
    WriteJunk(path, 16);
    // Share mode 0 makes other opens of the file fail until hHeld is closed.
    HANDLE hHeld = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);

    CTestProcess probe;
    ASSERT_TRUE(probe.Start(L"AppCoreProbe.exe", L"av-main", dir.Path().c_str()));
    EXPECT_EQ(0xC0000005u, probe.Wait(DUMP_RUN_TIMEOUT_MS));
    // Released before the read below, which the exclusive handle would block as well.
    CloseHandle(hHeld);
    EXPECT_EQ(std::string(16, 'x'), ReadWholeFile(path));
}

} // namespace
