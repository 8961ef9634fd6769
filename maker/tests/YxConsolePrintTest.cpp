#include "YxConsolePrint.h"

#include "DolkTestSupport.h"
#include "TestPipeServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

class YxConsolePrint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        yx_console_set_pipe_name(m_server.Name().c_str());
    }
    void TearDown() override
    {
        // Flushed while the name still points at this test's server, so that leftover text does
        // not run into the next test.
        yx_console_flush(5000);
        yx_console_set_pipe_name(nullptr);
    }
    CTestPipeServer m_server;
};

} // namespace

TEST_F(YxConsolePrint, FormatsAnyLengthAndSendsTypeThreeInOrder)
{
    std::string line = "-----------Time Stamp[09:03:07]------------\n";
    yx_console_printf("%s", line.c_str());
    yx_console_printf("%d-%s-%c|", 42, "x", 'y');
    // With brackets and end mark this makes 10007 bytes, which takes five records of at most 2011
    // bytes of text.
    std::string big(10000, 'b');
    big += "<end>";
    yx_console_printf("[%s]", big.c_str());
    yx_console_printf("%s", "");   // nothing to send

    std::string expected = line + "42-x-y|" + "[" + big + "]";
    ASSERT_TRUE(yx_console_flush(5000));
    ASSERT_TRUE(m_server.WaitForText(expected.size(), 2000));
    // Compared inside EXPECT_TRUE, so that a mismatch reports a size and not two texts of 10 KB.
    EXPECT_TRUE(m_server.Text() == expected) << "got " << m_server.Text().size() << " bytes";
    for (const TestRecord& r : m_server.Records()) {
        EXPECT_EQ(3u, r.dwType);
        EXPECT_EQ(r.cbText, r.text.size());
        EXPECT_LE(r.cbMessage, 2047u);
    }
}

// The console's pipe worker blocks in SendMessageW to the UI thread after each record,
// and the UI thread is the one that prints time stamps. Printing there must not wait.
namespace {

const UINT WM_TEST_SHOW = WM_APP + 5;
std::string g_shown;

LRESULT CALLBACK ShowWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_TEST_SHOW) {
        // The pointer stays valid because SendMessageW holds the server's thread until this
        // returns. g_shown needs no lock: the procedure runs on the thread that created the
        // window, which is the test's own.
        g_shown += *reinterpret_cast<const std::string*>(wp);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace

TEST_F(YxConsolePrint, PrintingOnTheThreadThatTheServerSendsToNeverWaits)
{
    HWND hwnd = dolktest::CreateTestWindow(L"YxConsolePrintShow", ShowWndProc);
    ASSERT_NE(static_cast<HWND>(NULL), hwnd);
    g_shown.clear();
    m_server.SetOnRecord([hwnd](const TestRecord& r) { SendMessageW(hwnd, WM_TEST_SHOW, reinterpret_cast<WPARAM>(&r.text), 0); });

    std::string expected;
    ULONGLONG worst = 0;
    bool bServerWaitsOnUs = false;
    for (int i = 0; i < 20; ++i) {
        ULONGLONG t0 = GetTickCount64();
        yx_console_printf("tick %d\n", i);
        worst = std::max(worst, GetTickCount64() - t0);
        expected += "tick " + std::to_string(i) + "\n";
        // The server gets into SendMessageW to us while we do not pump: its message stays
        // pending here (GetQueueStatus does not deliver it), so from now on it reads nothing.
        if (!bServerWaitsOnUs)
            bServerWaitsOnUs = dolktest::WaitForSentMessage(5000);
    }
    EXPECT_TRUE(bServerWaitsOnUs);
    // A print that waited for the pipe would wait out the sender's attempt (5 s) each time.
    EXPECT_LT(worst, 2500u);

    auto pumpUntil = [](const std::function<bool()>& done, ULONGLONG ms) {
        ULONGLONG start = GetTickCount64();
        while (!done() && GetTickCount64() - start < ms) {
            MSG msg;
            while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
        }
    };
    // On a loaded machine the records take their time: wait for them, not for a fixed span.
    pumpUntil([&] { return g_shown.size() >= expected.size(); }, 30000);
    EXPECT_EQ(expected, g_shown);
    // The server's thread may be inside SendMessageW to this thread: keep pumping while it
    // stops, or the two wait for each other.
    std::atomic<bool> stopped(false);
    std::thread stopper([&] { m_server.Stop(); stopped = true; });
    pumpUntil([&] { return stopped.load(); }, 30000);
    stopper.join();
    DestroyWindow(hwnd);
}
