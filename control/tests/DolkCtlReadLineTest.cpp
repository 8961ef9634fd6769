// dolkctl.h's line reader over a real byte-mode pipe of the test's own (not DOLK's), with the
// test writing DOLK's side.
#include "dolkctl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Holds both ends of one named pipe in a single thread, so a test writes as the server and then
// reads as the client. The constructor reports no failure itself, which is why each test checks
// hClient first. CloseServer may be called early to break the pipe, and the destructor then closes
// what is left.
struct CPipePair
{
    HANDLE hServer = INVALID_HANDLE_VALUE;
    HANDLE hClient = INVALID_HANDLE_VALUE;
    CPipePair()
    {
        const std::wstring name = L"\\\\.\\pipe\\dolkctl-read-line-" + std::to_wstring(GetCurrentProcessId());
        // Writer and reader share a thread, so what a test writes must fit the 4096-byte buffer,
        // or WriteFile would block with nobody reading.
        hServer = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
                                   4096, 4096, 0, nullptr);
        // Opening the client end connects it to the waiting instance, so no ConnectNamedPipe call
        // is needed.
        hClient = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~CPipePair()
    {
        CloseServer();
        if (hClient != INVALID_HANDLE_VALUE)
            CloseHandle(hClient);
    }
    void CloseServer()
    {
        if (hServer != INVALID_HANDLE_VALUE)
            CloseHandle(hServer);
        // Keeps the destructor from closing the handle a second time.
        hServer = INVALID_HANDLE_VALUE;
    }
    bool Write(const std::string& s) const
    {
        DWORD n = 0;
        return WriteFile(hServer, s.data(), static_cast<DWORD>(s.size()), &n, nullptr) && n == s.size();
    }
};

} // namespace

TEST(DolkCtlReadLine, TakesOneLineAtATimeAndLeavesTheNextInThePipe)
{
    CPipePair p;
    ASSERT_NE(p.hClient, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(p.Write("OK 1\nMATCH a b\npart"));
    char buf[64];
    // The count includes the LF but not the terminating zero.
    EXPECT_EQ(5u, dolk_ctl_read_line(p.hClient, buf, sizeof(buf), 5000));
    EXPECT_STREQ("OK 1\n", buf);
    EXPECT_EQ(10u, dolk_ctl_read_line(p.hClient, buf, sizeof(buf), 5000));
    EXPECT_STREQ("MATCH a b\n", buf);
    // The rest of a line comes later: the reader waits for it.
    ASSERT_TRUE(p.Write("ial\n"));
    EXPECT_EQ(8u, dolk_ctl_read_line(p.hClient, buf, sizeof(buf), 5000));
    EXPECT_STREQ("partial\n", buf);
}

TEST(DolkCtlReadLine, ALongLineComesInPartsOfTheBuffer)
{
    CPipePair p;
    ASSERT_NE(p.hClient, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(p.Write("abcdefghij\n"));
    // Room for four characters and the zero, so 11 bytes come as 4, 4 and 3; only the part that
    // ends in LF finishes the line.
    char buf[5];
    const char* parts[] = { "abcd", "efgh", "ij\n" };
    for (const char* part : parts)
    {
        EXPECT_EQ(strlen(part), dolk_ctl_read_line(p.hClient, buf, sizeof(buf), 5000)) << part;
        EXPECT_STREQ(part, buf);
    }
}

TEST(DolkCtlReadLine, NoWholeLineInTimeOrABrokenPipeGiveZeroAndWhatCame)
{
    CPipePair p;
    ASSERT_NE(p.hClient, INVALID_HANDLE_VALUE);
    char buf[64];
    ASSERT_TRUE(p.Write("ERR 1 cut"));
    // The result is 0 although nine characters arrived, so a caller tells a cut line from silence
    // by the buffer, and the cause by GetLastError.
    EXPECT_EQ(0u, dolk_ctl_read_line(p.hClient, buf, sizeof(buf), 300));
    EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
    EXPECT_STREQ("ERR 1 cut", buf);

    ASSERT_TRUE(p.Write("x"));
    p.CloseServer();
    EXPECT_EQ(0u, dolk_ctl_read_line(p.hClient, buf, sizeof(buf), 5000));
    EXPECT_NE(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError()) << "a closed pipe is told at once, not as a timeout";

    // A buffer of one byte has room for the zero only; it is refused as a bad parameter even
    // though the pipe is already broken.
    EXPECT_EQ(0u, dolk_ctl_read_line(p.hClient, buf, 1, 5000));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}
