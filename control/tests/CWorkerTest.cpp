// The control server's job queue on its own: its thread comes and goes with the work.
#include "ControlServerImpl.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

namespace {

using dolktest::WaitUntil;

// A worker's thread exists only while it has had a job lately, and comes back with the next.
TEST(CWorkerTest, StartsWithItsFirstJobEndsWhenIdleAndStartsAgainInOrder)
{
    ctlsrv::CWorker worker(300);
    EXPECT_FALSE(worker.IsRunning());
    std::mutex m;
    std::vector<int> done;
    auto job = [&](int n) { return [&, n] { std::lock_guard<std::mutex> lock(m); done.push_back(n); }; };
    auto count = [&] { std::lock_guard<std::mutex> lock(m); return done.size(); };
    for (int i = 0; i < 3; ++i)
        worker.Post(job(i));
    EXPECT_TRUE(worker.IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return count() == 3; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !worker.IsRunning(); }, 10000)) << "the idle thread did not end";
    worker.Post(job(3));
    ASSERT_TRUE(WaitUntil([&] { return count() == 4; }, 10000)) << "no thread after an idle end";
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
    worker.Post(job(4));
    ASSERT_TRUE(WaitUntil([&] { return count() == 5; }, 10000)) << "no thread after a stop";
    EXPECT_EQ(done, (std::vector<int>{ 0, 1, 2, 3, 4 }));
}

} // namespace
