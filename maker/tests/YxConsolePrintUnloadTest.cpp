// Built without linking DARovozAdo, so that FreeLibrary really is the last reference.
#include "TestPipeServer.h"

#include <gtest/gtest.h>

#include <windows.h>

// A host that loads the DLL at run time and lets it go while text is still queued (no
// pipe to take it) must neither hang in FreeLibrary nor crash when the sender runs on.
TEST(YxConsolePrintModule, UnloadWithTextQueuedDoesNotHang)
{
    HMODULE h = LoadLibraryW(L"DARovozAdo.dll");
    ASSERT_NE(static_cast<HMODULE>(NULL), h);
    typedef void(__cdecl * PrintFn)(const char*, ...);
    typedef void(__cdecl * PipeFn)(const wchar_t*);
    PrintFn print = reinterpret_cast<PrintFn>(GetProcAddress(h, "yx_console_printf"));
    PipeFn setPipe = reinterpret_cast<PipeFn>(GetProcAddress(h, "yx_console_set_pipe_name"));
    ASSERT_TRUE(print != nullptr && setPipe != nullptr);
    std::wstring nobody = CTestPipeServer::UniqueName();
    setPipe(nobody.c_str());
    print("%s", "nobody listens\n");
    ULONGLONG t0 = GetTickCount64();
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_LT(GetTickCount64() - t0, 1000u);
    Sleep(200);
}
