// CDolkStreamReader's batch buffers: private memory only as batches come, and the entries read
// into them as published.
#include "DolkStream.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// This process's resident memory in KB. Read through the system, not /proc/self: under Wine
// a file is opened by the server process, whose own /proc/self that would be.
long ResidentKb()
{
    PROCESS_MEMORY_COUNTERS pmc = { sizeof(pmc) };
    return GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc)) ? static_cast<long>(pmc.WorkingSetSize / 1024) : -1;
}

TEST(DolkStreamReader, OpenReadersTakeNoPrivateMemoryUntilEntriesComeAndThenReadThem)
{
    HWND hWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hWnd);
    const long kbBefore = ResidentKb();
    ASSERT_GT(kbBefore, 0) << "the resident memory of this process could not be read";
    // With their default batches (4,096 entries, 256 KB) sixteen readers once took 6.6 MB.
    const int N = 16;
    std::unique_ptr<CDolkStreamReader> readers[N];
    for (auto& r : readers)
    {
        r.reset(new CDolkStreamReader);
        ASSERT_TRUE(r->Open(hWnd, WM_APP, 0));
    }
    const long kbGrown = ResidentKb() - kbBefore;
    EXPECT_LT(kbGrown, 1024) << N << " open readers took " << kbGrown << " KB";

    const std::string text = "one entry for every reader";
    DolkStreamPublish(DSK_RECORD, 3, 1234, text.data(), static_cast<DWORD>(text.size()));
    for (auto& r : readers)
    {
        const DOLK_STREAM_ENTRY* pEntries = nullptr;
        UINT nRead = 0;
        ULONGLONG nLost = 0;
        r->Read(pEntries, nRead, nLost);
        ASSERT_EQ(1u, nRead);
        EXPECT_EQ(0u, nLost);
        EXPECT_EQ(1234u, pEntries[0].dwProcessId);
        EXPECT_EQ(text, std::string(reinterpret_cast<const char*>(pEntries[0].pData), pEntries[0].cbData));
    }
    for (auto& r : readers)
        r.reset();
    DestroyWindow(hWnd);
}

} // namespace
