// The stream in-process: order across publishing threads, one coalesced notification,
// notices paced during a flood, batches, the two bounds and what a late reader is told, and
// readers that come and go.
#include "DolkStream.h"

#include "DolkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

const UINT WM_STREAM = WM_APP + 7;

// A message-only window on this thread and the notifications queued for it.
class ReaderWindow
{
public:
    ReaderWindow()
    {
        m_hWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    ~ReaderWindow() { DestroyWindow(m_hWnd); }
    HWND Get() const { return m_hWnd; }

    // Removes and counts the notifications waiting in the queue.
    int TakeNotifications() const
    {
        int n = 0;
        MSG msg;
        while (PeekMessageW(&msg, m_hWnd, WM_STREAM, WM_STREAM, PM_REMOVE))
            ++n;
        return n;
    }

    // Waits (at most 5 s) until a notification is queued, then takes them all: a notice owed
    // within the pacing interval comes from the stream's own thread a little later.
    int WaitNotifications() const
    {
        const ULONGLONG tEnd = GetTickCount64() + 5000;
        int n = TakeNotifications();
        while (n == 0 && GetTickCount64() < tEnd)
        {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_POSTMESSAGE);
            n = TakeNotifications();
        }
        return n;
    }

private:
    HWND m_hWnd = nullptr;
};

struct Got
{
    ULONGLONG nSequence;
    ULONGLONG nTime;
    DWORD dwKind, dwType, dwProcessId;
    std::string data;
};

// Reads everything there is, nBatch entries at a time; adds up what was lost.
std::vector<Got> ReadAll(DOLK_STREAM_READER h, UINT nBatch, ULONGLONG* pnLost = nullptr, int* pnCalls = nullptr)
{
    std::vector<DOLK_STREAM_ENTRY> entries(nBatch);
    std::vector<BYTE> buffer(DOLK_STREAM_MAX_ENTRY_BYTES * 2);
    std::vector<Got> got;
    ULONGLONG nLostAll = 0;
    BOOL bMore = TRUE;
    int nCalls = 0;
    while (bMore)
    {
        UINT n = 0;
        ULONGLONG nLost = 0;
        bMore = DolkStreamRead(h, entries.data(), nBatch, buffer.data(), static_cast<DWORD>(buffer.size()), &n, &nLost);
        ++nCalls;
        nLostAll += nLost;
        for (UINT i = 0; i < n; ++i)
        {
            const DOLK_STREAM_ENTRY& e = entries[i];
            got.push_back(Got{ e.nSequence, e.nTime, e.dwKind, e.dwType, e.dwProcessId,
                               std::string(reinterpret_cast<const char*>(e.pData), e.cbData) });
        }
    }
    if (pnLost != nullptr)
        *pnLost = nLostAll;
    if (pnCalls != nullptr)
        *pnCalls = nCalls;
    return got;
}

void Publish(DWORD dwKind, const std::string& s, DWORD dwType = 0, DWORD dwPid = 0)
{
    DolkStreamPublish(dwKind, dwType, dwPid, s.data(), static_cast<DWORD>(s.size()));
}

// nThreads threads at once, each publishing records "t:i" for i below nEach, of type 3 and
// process id dwPidBase + t; returns once all are done.
void PublishFromThreads(int nThreads, int nEach, DWORD dwPidBase)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < nThreads; ++t)
        threads.emplace_back([=] {
            for (int i = 0; i < nEach; ++i)
                Publish(DSK_RECORD, std::to_string(t) + ":" + std::to_string(i), 3, dwPidBase + t);
        });
    for (std::thread& th : threads)
        th.join();
}

} // namespace

TEST(DolkStream, EntriesFromSeveralThreadsArriveInOrderWithOneNotification)
{
    ReaderWindow wnd;
    DOLK_STREAM_READER h = DolkStreamOpenReader(wnd.Get(), WM_STREAM, 0);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, wnd.TakeNotifications());

    const int THREADS = 4, EACH = 2000;
    PublishFromThreads(THREADS, EACH, 1000);
    // However many entries came, the window was told once.
    EXPECT_EQ(1, wnd.TakeNotifications());

    ULONGLONG nLost = 0;
    std::vector<Got> got = ReadAll(h, 100000, &nLost);
    EXPECT_EQ(0u, nLost);
    ASSERT_EQ(static_cast<size_t>(THREADS * EACH), got.size());
    std::vector<int> next(THREADS, 0);
    for (size_t i = 0; i < got.size(); ++i)
    {
        if (i > 0)
        {
            EXPECT_EQ(got[i - 1].nSequence + 1, got[i].nSequence);
            EXPECT_LE(got[i - 1].nTime, got[i].nTime) << "at " << i;
        }
        int t = static_cast<int>(got[i].dwProcessId) - 1000;
        ASSERT_TRUE(t >= 0 && t < THREADS);
        EXPECT_EQ(std::to_string(t) + ":" + std::to_string(next[t]), got[i].data);
        EXPECT_EQ(static_cast<DWORD>(DSK_RECORD), got[i].dwKind);
        EXPECT_EQ(3u, got[i].dwType);
        ++next[t];
    }

    // Read out: the next entry notifies again, once.
    EXPECT_EQ(0, wnd.TakeNotifications());
    Publish(DSK_DEVICE_RX, "x");
    Publish(DSK_DEVICE_RX, "y");
    EXPECT_EQ(1, wnd.WaitNotifications());
    DolkStreamCloseReader(h);
}

TEST(DolkStream, ABatchThatLeavesEntriesPostsTheNotificationAgain)
{
    ReaderWindow wnd;
    DOLK_STREAM_READER h = DolkStreamOpenReader(wnd.Get(), WM_STREAM, 0);
    ASSERT_NE(nullptr, h);
    for (int i = 0; i < 25; ++i)
        Publish(DSK_DEVICE_TX, std::string(1, static_cast<char>('a' + i)));
    EXPECT_EQ(1, wnd.TakeNotifications());

    DOLK_STREAM_ENTRY entries[10];
    BYTE buffer[DOLK_STREAM_MAX_ENTRY_BYTES];
    std::string text;
    int nMessages = 0;
    for (;;)
    {
        UINT n = 0;
        BOOL bMore = DolkStreamRead(h, entries, 10, buffer, sizeof(buffer), &n, nullptr);
        for (UINT i = 0; i < n; ++i)
            text.append(reinterpret_cast<const char*>(entries[i].pData), entries[i].cbData);
        int nQueued = wnd.TakeNotifications();
        EXPECT_EQ(bMore ? 1 : 0, nQueued);
        if (!bMore)
            break;
        ++nMessages;
    }
    EXPECT_EQ("abcdefghijklmnopqrstuvwxy", text);
    EXPECT_EQ(2, nMessages);
    DolkStreamCloseReader(h);
}

// A reader that reads at once on every notice, as a view does: a flood of entries published
// a tenth of a millisecond apart comes in far fewer notices than entries, yet every entry
// is read, in order; and an entry that comes alone just after a read is still told.
TEST(DolkStream, AFloodIsToldInFewNoticesAndALoneLastEntryIsStillTold)
{
    ReaderWindow wnd;
    DOLK_STREAM_READER h = DolkStreamOpenReader(wnd.Get(), WM_STREAM, 0);
    ASSERT_NE(nullptr, h);
    const int RECORDS = 3000;
    std::atomic<bool> bDone{ false };
    std::thread publisher([&bDone] {
        LARGE_INTEGER f, t0, t;
        QueryPerformanceFrequency(&f);
        for (int i = 0; i < RECORDS; ++i)
        {
            QueryPerformanceCounter(&t0);
            do
                QueryPerformanceCounter(&t);
            while ((t.QuadPart - t0.QuadPart) * 10000 < f.QuadPart);
            Publish(DSK_RECORD, "r" + std::to_string(i), 3);
        }
        bDone = true;
    });
    std::vector<DOLK_STREAM_ENTRY> entries(4096);
    std::vector<BYTE> buffer(4 * DOLK_STREAM_MAX_ENTRY_BYTES);
    std::vector<std::string> got;
    int nNotices = 0;
    const ULONGLONG tEnd = GetTickCount64() + 60000;
    while (got.size() < static_cast<size_t>(RECORDS) && GetTickCount64() < tEnd)
    {
        const int n = wnd.WaitNotifications();
        if (n == 0 && bDone)
            break;   // everything published and nothing told for 5 s: entries went untold
        if (n == 0)
            continue;
        nNotices += n;
        UINT nRead = 0;
        DolkStreamRead(h, entries.data(), static_cast<UINT>(entries.size()), buffer.data(),
                       static_cast<DWORD>(buffer.size()), &nRead, nullptr);
        for (UINT i = 0; i < nRead; ++i)
            got.emplace_back(reinterpret_cast<const char*>(entries[i].pData), entries[i].cbData);
    }
    publisher.join();
    EXPECT_TRUE(bDone);
    ASSERT_EQ(static_cast<size_t>(RECORDS), got.size());
    for (int i = 0; i < RECORDS; ++i)
        ASSERT_EQ("r" + std::to_string(i), got[i]);
    // 3,000 entries over at least 300 ms: about one notice per DOLK_STREAM_NOTICE_MS, not one per entry.
    EXPECT_LT(nNotices, RECORDS / 10) << nNotices << " notices";

    // A notice, a read of everything, then one more entry at once: inside the interval, so
    // only the stream's pacer can tell it.
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE(round);
        Publish(DSK_DEVICE_RX, "a");
        ASSERT_EQ(1, wnd.WaitNotifications());
        ASSERT_EQ(1u, ReadAll(h, 100).size());
        Publish(DSK_DEVICE_RX, "lone");
        ASSERT_EQ(1, wnd.WaitNotifications());
        std::vector<Got> last = ReadAll(h, 100);
        ASSERT_EQ(1u, last.size());
        EXPECT_EQ("lone", last[0].data);
    }
    DolkStreamCloseReader(h);
}

namespace {

} // namespace

// The thread that tells owed notices exists only while they come: once the stream is quiet
// the process has as many threads as before.
TEST(DolkStream, ThePacerEndsOnceTheStreamIsQuiet)
{
    ReaderWindow wnd;
    DOLK_STREAM_READER h = DolkStreamOpenReader(wnd.Get(), WM_STREAM, 0);
    ASSERT_NE(nullptr, h);
    const int nBefore = dolktest::ThreadCount();
    ASSERT_GT(nBefore, 0);
    // Entries just after each read are owed until the pacer tells them; it is seen running.
    bool bSeen = false;
    const ULONGLONG tEnd = GetTickCount64() + 10000;
    while (!bSeen && GetTickCount64() < tEnd)
    {
        Publish(DSK_DEVICE_RX, "p");
        ASSERT_EQ(1, wnd.WaitNotifications());
        ReadAll(h, 100);
        bSeen = dolktest::ThreadCount() > nBefore;
    }
    EXPECT_TRUE(bSeen);
    ReadAll(h, 100);
    int nNow = dolktest::ThreadCount();
    while (nNow != nBefore && GetTickCount64() < tEnd + 5000)
    {
        Sleep(20);
        nNow = dolktest::ThreadCount();
    }
    EXPECT_EQ(nBefore, nNow);
    wnd.TakeNotifications();
    DolkStreamCloseReader(h);
}

// Both bounds drop the oldest entries; a reader learns how many it missed and reads on from
// the oldest one still held. Large publishes arrive as consecutive entries of at most
// DOLK_STREAM_MAX_ENTRY_BYTES.
TEST(DolkStream, AReaderThatFallsBehindLosesTheOldestAndIsToldHowMany)
{
    struct Case
    {
        const char* name;
        int nPublish;
        DWORD cbEach;
        ULONGLONG nExpectLost;
        size_t nExpectHeld;
    };
    const DWORD MB = 1024 * 1024;
    const Case cases[] = {
        { "entries", DOLK_STREAM_MAX_ENTRIES + 123, 3, 123, DOLK_STREAM_MAX_ENTRIES },
        // 20 MB in 64 KB entries: 320 entries, of which 16 MB (256 entries) fit.
        { "bytes", 20, MB, 64, 256 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReaderWindow wnd;
        DOLK_STREAM_READER h = DolkStreamOpenReader(wnd.Get(), WM_STREAM, 0);
        ASSERT_NE(nullptr, h);
        std::vector<std::string> model;
        for (int i = 0; i < c.nPublish; ++i)
        {
            std::string s(c.cbEach, static_cast<char>('A' + i % 26));
            s.replace(0, std::min<size_t>(s.size(), 3), std::to_string(i % 1000).substr(0, c.cbEach));
            Publish(DSK_DEVICE_RX, s);
            for (DWORD at = 0; at < c.cbEach; at += DOLK_STREAM_MAX_ENTRY_BYTES)
                model.push_back(s.substr(at, DOLK_STREAM_MAX_ENTRY_BYTES));
        }
        ULONGLONG nLost = 0;
        std::vector<Got> got = ReadAll(h, 512, &nLost);
        EXPECT_EQ(c.nExpectLost, nLost);
        ASSERT_EQ(c.nExpectHeld, got.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(model[model.size() - got.size() + i], got[i].data) << "entry " << i;
        DolkStreamCloseReader(h);
    }
}

TEST(DolkStream, ReadersStartAtTheOldestOrTheNextAndCloseCleanly)
{
    Publish(DSK_SELF, "before", 3);
    ReaderWindow wnd;
    DOLK_STREAM_READER hOld = DolkStreamOpenReader(wnd.Get(), WM_STREAM, DOLK_STREAM_FROM_OLDEST);
    ASSERT_NE(nullptr, hOld);
    // It has something to read at once, so it is told at once.
    EXPECT_EQ(1, wnd.TakeNotifications());
    std::vector<Got> got = ReadAll(hOld, 100000);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ("before", got.back().data);
    EXPECT_EQ(static_cast<DWORD>(DSK_SELF), got.back().dwKind);
    DolkStreamCloseReader(hOld);

    DOLK_STREAM_READER hNew = DolkStreamOpenReader(wnd.Get(), WM_STREAM, 0);
    ASSERT_NE(nullptr, hNew);
    EXPECT_EQ(0, wnd.TakeNotifications());
    EXPECT_TRUE(ReadAll(hNew, 10).empty());
    DolkStreamCloseReader(hNew);
    // A closed reader is not told.
    Publish(DSK_SELF, "after", 3);
    EXPECT_EQ(0, wnd.TakeNotifications());

    EXPECT_EQ(nullptr, DolkStreamOpenReader(nullptr, WM_STREAM, 0));
    std::vector<DOLK_STREAM_READER> all;
    for (int i = 0; i < DOLK_STREAM_MAX_READERS; ++i)
        all.push_back(DolkStreamOpenReader(wnd.Get(), WM_STREAM, 0));
    for (DOLK_STREAM_READER h : all)
        EXPECT_NE(nullptr, h);
    EXPECT_EQ(nullptr, DolkStreamOpenReader(wnd.Get(), WM_STREAM, 0));
    for (DOLK_STREAM_READER h : all)
        DolkStreamCloseReader(h);
    DOLK_STREAM_READER hAgain = DolkStreamOpenReader(wnd.Get(), WM_STREAM, 0);
    EXPECT_NE(nullptr, hAgain);
    DolkStreamCloseReader(hAgain);
}

// A reader whose thread never pumps (a hung window) holds up no publisher: its queue fills,
// the posts fail, and publishing goes on; once the queue is drained it is told again.
TEST(DolkStream, AHungReaderDoesNotHoldUpPublishers)
{
    ReaderWindow wnd;
    DOLK_STREAM_READER h = DolkStreamOpenReader(wnd.Get(), WM_STREAM, 0);
    ASSERT_NE(nullptr, h);
    // Fill this thread's queue (Windows takes 10,000 posts) so that the stream's post fails.
    for (int i = 0; i < 12000 && PostMessageW(wnd.Get(), WM_APP + 8, 0, 0); ++i)
    {
    }
    std::thread publisher([] {
        for (int i = 0; i < 20000; ++i)
            Publish(DSK_DEVICE_RX, "z");
    });
    publisher.join();
    MSG msg;
    while (PeekMessageW(&msg, wnd.Get(), WM_APP + 8, WM_APP + 8, PM_REMOVE))
    {
    }
    // Either the first post got through and is still queued, or it failed and this one posts.
    Publish(DSK_DEVICE_RX, "!");
    EXPECT_EQ(1, wnd.WaitNotifications());
    std::vector<Got> got = ReadAll(h, 100000);
    ASSERT_EQ(20001u, got.size());
    EXPECT_EQ("!", got.back().data);
    DolkStreamCloseReader(h);
}

namespace {

struct TapLog
{
    std::vector<Got> got;
};

void CALLBACK Tap(void* pContext, const DOLK_STREAM_ENTRY* pEntry)
{
    static_cast<TapLog*>(pContext)->got.push_back(
        Got{ pEntry->nSequence, pEntry->nTime, pEntry->dwKind, pEntry->dwType, pEntry->dwProcessId,
             std::string(reinterpret_cast<const char*>(pEntry->pData), pEntry->cbData) });
}

} // namespace

// The tap sees what the ring itself no longer holds: more entries than it keeps, from
// several threads, in the stream's order, a long publish in its pieces.
TEST(DolkStream, TheTapSeesEveryEntryInOrderEvenWhenTheRingDropsThem)
{
    TapLog log;
    ASSERT_TRUE(DolkStreamSetTap(&Tap, &log));
    EXPECT_FALSE(DolkStreamSetTap(&Tap, &log)) << "a second tap is refused";
    const ULONGLONG nFirst = DolkStreamNextSequence(nullptr);

    const int THREADS = 3, EACH = DOLK_STREAM_MAX_ENTRIES / 2;
    PublishFromThreads(THREADS, EACH, 100);
    const std::string big(DOLK_STREAM_MAX_ENTRY_BYTES + 10, 'x');
    Publish(DSK_DEVICE_RX, big);
    ASSERT_TRUE(DolkStreamSetTap(nullptr, nullptr));
    Publish(DSK_DEVICE_RX, "after");

    ASSERT_EQ(log.got.size(), static_cast<size_t>(THREADS * EACH + 2));
    std::vector<int> next(THREADS, 0);
    for (size_t i = 0; i < THREADS * EACH; ++i)
    {
        const Got& g = log.got[i];
        ASSERT_EQ(g.nSequence, nFirst + i);
        if (i > 0)
        {
            ASSERT_GE(g.nTime, log.got[i - 1].nTime);
        }
        const int t = static_cast<int>(g.dwProcessId) - 100;
        ASSERT_TRUE(t >= 0 && t < THREADS);
        ASSERT_EQ(g.data, std::to_string(t) + ":" + std::to_string(next[t]++)) << "each thread's entries in its order";
    }
    const Got& a = log.got[THREADS * EACH];
    const Got& b = log.got[THREADS * EACH + 1];
    EXPECT_EQ(a.data.size(), static_cast<size_t>(DOLK_STREAM_MAX_ENTRY_BYTES));
    EXPECT_EQ(b.data, std::string(10, 'x'));
    EXPECT_EQ(a.nTime, b.nTime);
    EXPECT_EQ(b.dwKind, static_cast<DWORD>(DSK_DEVICE_RX));
}
