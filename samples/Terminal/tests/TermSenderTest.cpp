// The Terminal's sender: no thread of its own until there is something to send, then the
// bytes reach the writer whole and in order.
#include "TermSender.h"

#include "DolkTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace {

// Polls until pred holds or 10 s pass.
template <class P>
bool WaitFor(P pred)
{
    const ULONGLONG tEnd = GetTickCount64() + 10000;
    while (!pred())
    {
        if (GetTickCount64() > tEnd)
            return false;
        Sleep(5);
    }
    return true;
}

TEST(TermSender, StartsItsThreadWithTheFirstBytesAndSendsThemInOrder)
{
    std::mutex lock;
    std::string written;
    const int nBefore = dolktest::ThreadCount();
    ASSERT_GT(nBefore, 0);
    {
        CTermSender sender([&](const BYTE* p, DWORD n, DWORD) {
            std::lock_guard<std::mutex> g(lock);
            written.append(reinterpret_cast<const char*>(p), n);
            return n;
        });
        EXPECT_EQ(nBefore, dolktest::ThreadCount()) << "a sender that has sent nothing holds a thread";
        EXPECT_TRUE(sender.Send(""));
        EXPECT_EQ(nBefore, dolktest::ThreadCount()) << "nothing to send started a thread";

        const std::string paste(10000, 'p');
        ASSERT_TRUE(sender.Send("ab"));
        ASSERT_TRUE(sender.Send(paste));
        ASSERT_TRUE(sender.Send("\r\n"));
        const std::string want = "ab" + paste + "\r\n";
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> g(lock);
            return written.size() >= want.size();
        }));
        EXPECT_TRUE(WaitFor([&] { return sender.Queued() == 0; }));
        std::lock_guard<std::mutex> g(lock);
        EXPECT_EQ(want, written);
        EXPECT_EQ(nBefore + 1, dolktest::ThreadCount());
        EXPECT_EQ(L"", sender.LastError());
    }
    // The destructor joined the thread.
    EXPECT_EQ(nBefore, dolktest::ThreadCount());
}

} // namespace
