#include "LogPipeClient.h"

#include "TestPipeServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// Copies the four bytes out, since a field inside the string need not be aligned for a DWORD. The
// caller must make sure that off + 4 lies within the string.
DWORD DwordAt(const std::string& s, size_t off)
{
    DWORD v;
    std::memcpy(&v, s.data() + off, 4);
    return v;
}

} // namespace

TEST(YxBuildLogRecord, LayoutAndLimits)
{
    std::string rec = YxBuildLogRecord(3, "hello", 5);
    // A 36-byte header and 5 bytes of text. This is an ASSERT because the reads below need those
    // offsets to exist.
    ASSERT_EQ(41u, rec.size());
    EXPECT_EQ(3u, DwordAt(rec, 4));
    EXPECT_EQ(5u, DwordAt(rec, 32));
    // Bytes 0-3 and 8-31 are 4 + 24 = 28 zeros; with the type at 4 and the text length at 32 they
    // make up the whole header.
    EXPECT_EQ(std::string(28, '\0'), rec.substr(0, 4) + rec.substr(8, 24));
    EXPECT_EQ("hello", rec.substr(36));

    std::string big(2012, 'x');
    // 36 + 2011 = 2047 is the largest record; one more byte of text gives an empty string instead
    // of a cut record.
    EXPECT_EQ(2047u, YxBuildLogRecord(3, big.data(), 2011).size());
    EXPECT_TRUE(YxBuildLogRecord(3, big.data(), 2012).empty());
    // Null text is accepted only with length 0, and the record is then the bare header.
    EXPECT_EQ(36u, YxBuildLogRecord(4, nullptr, 0).size());
    EXPECT_TRUE(YxBuildLogRecord(3, nullptr, 1).empty());
}

TEST(YxSendLogRecord, DeliversOneWholeMessagePerRecord)
{
    CTestPipeServer server;
    ASSERT_TRUE(server.Start());
    std::string longest(2011, 'q');
    ASSERT_TRUE(YxSendLogRecord(3, "line\n", 5, 1000, server.Name().c_str()));
    ASSERT_TRUE(YxSendLogRecord(7, longest.data(), 2011, 1000, server.Name().c_str()));
    ASSERT_TRUE(YxSendLogRecord(4, nullptr, 0, 1000, server.Name().c_str()));
    ASSERT_TRUE(server.WaitForRecords(3, 2000));
    std::vector<TestRecord> recs = server.Records();
    ASSERT_EQ(3u, recs.size());
    EXPECT_EQ(41u, recs[0].cbMessage);
    EXPECT_EQ(3u, recs[0].dwType);
    EXPECT_EQ("line\n", recs[0].text);
    EXPECT_EQ(2047u, recs[1].cbMessage);
    EXPECT_EQ(7u, recs[1].dwType);
    EXPECT_EQ(longest, recs[1].text);
    EXPECT_EQ(36u, recs[2].cbMessage);

    SetLastError(0);
    std::string tooLong(2012, 'x');
    EXPECT_FALSE(YxSendLogRecord(3, tooLong.data(), 2012, 100, server.Name().c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BUFFER_OVERFLOW), GetLastError());
}

TEST(YxSendLogRecord, AbsentPipeIsWaitedForUntilTheTimeOut)
{
    std::wstring name = CTestPipeServer::UniqueName();
    ULONGLONG t0 = GetTickCount64();
    EXPECT_FALSE(YxSendLogRecord(3, "x", 1, 1000, name.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    ULONGLONG took = GetTickCount64() - t0;
    EXPECT_GE(took, 990u);
    EXPECT_LT(took, 5000u);

    // One attempt costs a small part of what waiting out the time-out just cost.
    t0 = GetTickCount64();
    EXPECT_FALSE(YxSendLogRecord(3, "x", 1, 0, name.c_str())) << "0 means one attempt";
    EXPECT_LT(GetTickCount64() - t0, took / 4);
}

TEST(YxSendLogRecord, AServerThatNeverReadsDoesNotHoldTheSenderForGood)
{
    std::wstring name = CTestPipeServer::UniqueName();
    // No input buffer: a write completes only when the server reads, which this one never does.
    HANDLE hServer = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                                      1, 0, 0, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hServer);
    std::string big(2000, 'x');
    ULONGLONG t0 = GetTickCount64();
    // A client can open the pipe before ConnectNamedPipe is called on it, so the sender gets as
    // far as its write and has to give up there.
    EXPECT_FALSE(YxSendLogRecord(3, big.data(), static_cast<DWORD>(big.size()), 1500, name.c_str()));
    ULONGLONG took = GetTickCount64() - t0;
    EXPECT_LT(took, 4000u);
    CloseHandle(hServer);
}

TEST(YxSendLogRecord, WaitsForAPipeThatAppearsLater)
{
    // Under Wine an absent pipe makes WaitNamedPipeW return at once: the client must
    // keep trying by itself.
    CTestPipeServer server;
    // The name is fixed when the server object is built, so the client can use it before Start has
    // created the pipe.
    std::thread late([&] { Sleep(300); server.Start(); });
    BOOL ok = YxSendLogRecord(3, "late", 4, 3000, server.Name().c_str());
    late.join();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(server.WaitForText(4, 2000));
}

TEST(YxSendLogRecord, BusyPipeIsWaitedFor)
{
    CTestPipeServer server;
    // Four clients in turn mean about 3 * 150 = 450 ms for the last one, well inside the 3000 ms
    // timeout.
    server.SetHoldMs(150);   // one instance, slow to listen again
    ASSERT_TRUE(server.Start());
    const int kClients = 4;
    BOOL ok[kClients] = {};
    std::thread clients[kClients];
    // i is captured by value and each thread writes only its own slot of ok, which is read after
    // the joins, so no lock is needed.
    for (int i = 0; i < kClients; ++i)
        clients[i] = std::thread([&, i] {
            char c = static_cast<char>('a' + i);
            ok[i] = YxSendLogRecord(3, &c, 1, 3000, server.Name().c_str());
        });
    for (std::thread& t : clients)
        t.join();
    for (int i = 0; i < kClients; ++i)
        EXPECT_TRUE(ok[i]) << "client " << i;
    EXPECT_TRUE(server.WaitForText(kClients, 2000));
}

TEST(YxSendLogText, SplitsLongTextInOrder)
{
    CTestPipeServer server;
    ASSERT_TRUE(server.Start());
    std::string text;
    // 2011 leaves 9 when divided by 26, so the second piece starts at J, not A, and swapped pieces
    // would change the joined text.
    for (int i = 0; i < 5000; ++i)
        text += static_cast<char>('A' + i % 26);
    ASSERT_TRUE(YxSendLogText(3, text.data(), text.size(), 1000, server.Name().c_str()));
    ASSERT_TRUE(server.WaitForText(text.size(), 2000));
    std::vector<TestRecord> recs = server.Records();
    ASSERT_EQ(3u, recs.size());
    EXPECT_EQ(2011u, recs[0].cbText);
    EXPECT_EQ(2011u, recs[1].cbText);
    // 5000 - 2 * 2011 = 978.
    EXPECT_EQ(978u, recs[2].cbText);
    EXPECT_EQ(text, server.Text());
}

// A server that reads a moment after the connection was made still gets the record: the
// sender keeps its end open until the server has taken it (its reply or its disconnect).
// Under Wine a record written and closed before the server's read is lost.
TEST(YxSendLogRecord, ARecordReadLateIsNotLost)
{
    std::wstring name = CTestPipeServer::UniqueName();
    HANDLE hServer = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                                      1, 4096, 4096, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hServer);
    std::string got;
    DWORD cbGot = 0;
    std::thread server([&] {
        // ERROR_PIPE_CONNECTED means the client opened the pipe before this call, which is a good
        // connection too.
        if (!ConnectNamedPipe(hServer, NULL) && GetLastError() != ERROR_PIPE_CONNECTED)
            return;
        Sleep(300);
        char buf[4096];
        if (ReadFile(hServer, buf, sizeof(buf), &cbGot, NULL))
        {
            got.assign(buf, cbGot);
            DWORD cbReply = 0;
            WriteFile(hServer, buf, 0, &cbReply, NULL);
        }
        // Disconnecting discards what the client has not read yet, so the flush comes first.
        FlushFileBuffers(hServer);
        DisconnectNamedPipe(hServer);
    });
    EXPECT_TRUE(YxSendLogRecord(3, "late read", 9, 3000, name.c_str()));
    // got and cbGot are written by the server thread and may be read only after this join.
    server.join();
    CloseHandle(hServer);
    ASSERT_EQ(45u, got.size()) << "the record was lost";
    EXPECT_EQ("late read", got.substr(36));
}
