#include "CForwardSpool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CForwardSpoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t szTemp[MAX_PATH];
        GetTempPathW(MAX_PATH, szTemp);
        m_strPath = std::wstring(szTemp) + L"dolk-spool-" + std::to_wstring(GetCurrentProcessId()) + L"-"
                    + std::to_wstring(GetTickCount64()) + L".spool";
    }
    void TearDown() override { DeleteFileW(m_strPath.c_str()); }

    void Open(CForwardSpool& spool)
    {
        std::wstring strError;
        ASSERT_TRUE(spool.Open(m_strPath, strError)) << std::string(strError.begin(), strError.end());
    }

    static std::vector<std::string> All(CForwardSpool& spool)
    {
        std::vector<std::string> messages;
        EXPECT_TRUE(spool.Peek(0, 1u << 30, messages));
        return messages;
    }

    ULONGLONG FileSize() const
    {
        WIN32_FILE_ATTRIBUTE_DATA fad;
        if (!GetFileAttributesExW(m_strPath.c_str(), GetFileExInfoStandard, &fad))
            return 0;
        return (static_cast<ULONGLONG>(fad.nFileSizeHigh) << 32) | fad.nFileSizeLow;
    }

    std::wstring m_strPath;
};

} // namespace

TEST_F(CForwardSpoolTest, WhatWasNotSentIsThereAfterARestartInOrder)
{
    {
        CForwardSpool spool;
        Open(spool);
        for (const char* p : { "a", "", "ccc" })
            ASSERT_TRUE(spool.Append(p));
        EXPECT_EQ(All(spool), (std::vector<std::string>{ "a", "", "ccc" }));
        ASSERT_TRUE(spool.Commit(1));
        EXPECT_EQ(spool.Waiting(), 2u);
    }
    CForwardSpool spool;
    Open(spool);
    EXPECT_EQ(spool.Waiting(), 2u);
    EXPECT_EQ(All(spool), (std::vector<std::string>{ "", "ccc" }));
    ASSERT_TRUE(spool.Append("d"));
    ASSERT_TRUE(spool.Commit(2));
    EXPECT_EQ(All(spool), (std::vector<std::string>{ "d" }));
    ASSERT_TRUE(spool.Commit(1));
    EXPECT_EQ(spool.Waiting(), 0u);
    EXPECT_EQ(FileSize(), CForwardSpool::HEADER_BYTES) << "an empty spool starts over";
}

TEST_F(CForwardSpoolTest, PastTheBoundTheOldestGoAndAreCountedAcrossARestart)
{
    {
        CForwardSpool spool;
        Open(spool);
        spool.SetLimit(100);
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(spool.Append(std::string(29, 'a') + static_cast<char>('0' + i)));
        // 34 bytes an entry with its length: two fit in 100.
        EXPECT_EQ(spool.Waiting(), 2u);
        EXPECT_EQ(spool.Dropped(), 8u);
    }
    CForwardSpool spool;
    Open(spool);
    EXPECT_EQ(spool.Dropped(), 8u);
    const std::vector<std::string> left = All(spool);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].back(), '8');
    EXPECT_EQ(left[1].back(), '9');
    spool.ClearDropped();
    EXPECT_EQ(spool.Dropped(), 0u);
}

TEST_F(CForwardSpoolTest, AnEntryCutShortByACrashIsCutOff)
{
    {
        CForwardSpool spool;
        Open(spool);
        ASSERT_TRUE(spool.Append("one"));
        ASSERT_TRUE(spool.Append("two"));
    }
    // A length that promises 100 bytes, and 3 of them.
    HANDLE h = CreateFileW(m_strPath.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const BYTE torn[7] = { 100, 0, 0, 0, 'x', 'y', 'z' };
    DWORD cb = 0;
    WriteFile(h, torn, sizeof(torn), &cb, nullptr);
    CloseHandle(h);

    CForwardSpool spool;
    Open(spool);
    EXPECT_EQ(spool.Waiting(), 2u);
    ASSERT_TRUE(spool.Append("three"));
    EXPECT_EQ(All(spool), (std::vector<std::string>{ "one", "two", "three" }));
}

TEST_F(CForwardSpoolTest, TheSentPartIsDroppedFromTheFileAndTheRestStaysInOrder)
{
    const int N = 5000, LEFT = 10;
    {
        CForwardSpool spool;
        Open(spool);
        for (int i = 0; i < N; ++i)
            ASSERT_TRUE(spool.Append(std::to_string(i) + std::string(1020, '.')));
        std::vector<std::string> first;
        ASSERT_TRUE(spool.Peek(0, 4000, first));
        EXPECT_EQ(first.size(), 3u) << "a batch stops at its byte bound";
        ASSERT_TRUE(spool.Commit(N - LEFT));
        EXPECT_LT(FileSize(), 64u * 1024) << "compacted";
        ASSERT_TRUE(spool.Append("tail"));
    }
    CForwardSpool spool;
    Open(spool);
    const std::vector<std::string> left = All(spool);
    ASSERT_EQ(left.size(), static_cast<size_t>(LEFT + 1));
    for (int i = 0; i < LEFT; ++i)
        EXPECT_EQ(left[i], std::to_string(N - LEFT + i) + std::string(1020, '.'));
    EXPECT_EQ(left[LEFT], "tail");
}
