#include "CYxLogSender.h"

#include "LogPipeClient.h"
#include "SameText.h"
#include "TestPipeServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

std::string Numbered(int from, int to)
{
    std::string s;
    for (int i = from; i < to; ++i)
        s += "line " + std::to_string(i) + "\n";
    return s;
}

// A sender that gathers posts for dwGatherMs, aimed at a test server's pipe; the test starts
// the server.
struct CGatheringSender
{
    explicit CGatheringSender(DWORD dwGatherMs) : sender(Options(dwGatherMs))
    {
        sender.SetPipeName(server.Name().c_str());
    }

    static CYxLogSender::Options Options(DWORD dwGatherMs)
    {
        CYxLogSender::Options opt;
        opt.dwGatherMs = dwGatherMs;
        return opt;
    }

    CTestPipeServer server;   // made first, gone last: the sender's thread may still use it
    CYxLogSender sender;
};

} // namespace

TEST(CYxLogSender, KeepsOrderAcrossManyPostsAndThreads)
{
    CTestPipeServer server;
    ASSERT_TRUE(server.Start());
    CYxLogSender sender(CYxLogSender::Options{});
    sender.SetPipeName(server.Name().c_str());

    std::string expected;
    for (int i = 0; i < 300; ++i) {
        std::string s = Numbered(i, i + 1);
        expected += s;
        ASSERT_TRUE(sender.Post(s.data(), s.size()));
    }
    // Longer than the 2047 bytes checked per record below, so it must be split: two records hold
    // at most 4094 bytes, hence at least three are needed.
    std::string big(5000, 'z');
    expected += big;
    ASSERT_TRUE(sender.Post(big.data(), big.size()));
    ASSERT_TRUE(sender.Flush(10000));
    // The client's write completes when the server has read; the server files it just after.
    server.WaitForText(expected.size(), 1000);
    EXPECT_TRUE(SameText(expected, server.Text()));
    for (const TestRecord& r : server.Records()) {
        EXPECT_EQ(3u, r.dwType);
        EXPECT_LE(r.cbMessage, 2047u);
        EXPECT_EQ(r.cbText, r.text.size());
    }

    // Posts from several threads each keep their own order.
    const int kThreads = 4;
    std::thread posters[kThreads];
    for (int t = 0; t < kThreads; ++t)
        posters[t] = std::thread([&sender, t] {
            for (int i = 0; i < 100; ++i) {
                std::string s = std::to_string(t) + ":" + std::to_string(i) + "\n";
                sender.Post(s.data(), s.size());
            }
        });
    // All posts must be made before Flush, or it could succeed with text still to come.
    for (std::thread& p : posters)
        p.join();
    ASSERT_TRUE(sender.Flush(10000));
    size_t threaded = 0;
    // Each line is its digits plus a colon and a newline: 490 bytes per thread, 1960 in all.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < 100; ++i)
            threaded += std::to_string(t).size() + std::to_string(i).size() + 2;
    server.WaitForText(expected.size() + threaded, 1000);
    std::string all = server.Text().substr(expected.size());
    for (int t = 0; t < kThreads; ++t) {
        size_t pos = 0;
        for (int i = 0; i < 100; ++i) {
            std::string s = std::to_string(t) + ":" + std::to_string(i) + "\n";
            // Searching on from the end of the previous match proves order within one thread while
            // letting other threads' lines lie between.
            size_t at = all.find(s, pos);
            ASSERT_NE(std::string::npos, at) << s;
            pos = at + s.size();
        }
    }
    EXPECT_EQ(0u, sender.GetDroppedBytes());
}

TEST(CYxLogSender, PostNeverWaitsAndNothingIsLostUntilThePipeAppears)
{
    std::wstring name = CTestPipeServer::UniqueName();
    CYxLogSender::Options opt;
    opt.dwAttemptTimeoutMs = 100;
    CYxLogSender sender(opt);
    sender.SetPipeName(name.c_str());
    std::string text = Numbered(0, 2000);
    ULONGLONG t0 = GetTickCount64();
    for (size_t i = 0; i < text.size(); i += 100)
        sender.Post(text.data() + i, std::min<size_t>(100, text.size() - i));
    // Twenty posts that each waited out one attempt would take 2 s.
    EXPECT_LT(GetTickCount64() - t0, 1000u);
    EXPECT_FALSE(sender.Flush(300));

    CTestPipeServer server(name);
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(sender.Flush(10000));
    server.WaitForText(text.size(), 1000);
    EXPECT_TRUE(SameText(text, server.Text()));
}

TEST(CYxLogSender, GathersSmallPostsIntoFewRecords)
{
    CGatheringSender rig(100);
    ASSERT_TRUE(rig.server.Start());
    for (int i = 0; i < 50; ++i)
        rig.sender.Post("ab", 2);
    ASSERT_TRUE(rig.server.WaitForText(100, 3000));
    EXPECT_LE(rig.server.Records().size(), 2u);
}

TEST(CYxLogSender, ARecordWaitsForMoreUntilTheGatherEndsOrAFlush)
{
    CGatheringSender rig(60000);
    ASSERT_TRUE(rig.server.Start());
    rig.sender.Post("x", 1);
    EXPECT_FALSE(rig.server.WaitForText(1, 500)) << "sent before the gather ended";
    rig.sender.Post("y", 1);
    ASSERT_TRUE(rig.sender.Flush(10000));
    ASSERT_TRUE(rig.server.WaitForText(2, 5000));
    ASSERT_EQ(1u, rig.server.Records().size());
    EXPECT_EQ("xy", rig.server.Records()[0].text);
}

TEST(CYxLogSender, OverCapacityIsDroppedAndCounted)
{
    std::wstring name = CTestPipeServer::UniqueName();
    CYxLogSender::Options opt;
    opt.cbCapacity = 1000;
    opt.dwAttemptTimeoutMs = 50;
    CYxLogSender sender(opt);
    sender.SetPipeName(name.c_str());
    std::string chunk(600, 'c');
    EXPECT_TRUE(sender.Post(chunk.data(), chunk.size()));
    // A post that does not fit is cut, not refused whole: 400 of its 600 bytes fill the queue to
    // 1000, the other 200 count as dropped, and the result is FALSE.
    EXPECT_FALSE(sender.Post(chunk.data(), chunk.size()));
    EXPECT_EQ(200u, sender.GetDroppedBytes());
    EXPECT_EQ(1000u, sender.GetPendingBytes());

    // Shutdown with no pipe gives up after its flush time and drops the rest.
    ULONGLONG t0 = GetTickCount64();
    sender.Shutdown(200);
    EXPECT_LT(GetTickCount64() - t0, 2000u);
    // The 200 bytes dropped earlier plus the 1000 still pending at shutdown.
    EXPECT_EQ(1200u, sender.GetDroppedBytes());
    EXPECT_EQ(0u, sender.GetPendingBytes());
}
