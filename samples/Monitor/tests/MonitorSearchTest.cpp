// The Monitor's jobs on their own threads, with this thread adding rows as the window's does:
// a filter's first pass and the rows that follow it, cancelling, the regular-expression
// bound, and a find that wraps.
#include "MonitorSearch.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The jobs run on threads of their own; a minute is far more than any of them takes.
bool WaitFor(const std::function<bool()>& done, DWORD ms = 60000)
{
    return dolktest::WaitUntil(done, ms, 5);
}

// Row i reads "row i", and every seventh also " ERROR".
std::string RowText(size_t i)
{
    return "row " + std::to_string(i) + (i % 7 == 0 ? " ERROR\r\n" : "\r\n");
}

void AddRows(CMonitorRows& rows, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
    {
        std::string s = RowText(i);
        rows.Add(i, MS_DEVICE, 0, 0, 0, s.data(), s.size());
    }
}

CRowFilter Include(const wchar_t* pattern, bool bRegex)
{
    CRowFilter f;
    std::wstring e;
    EXPECT_TRUE(f.include.Set(pattern, bRegex, false, e)) << pattern;
    return f;
}

// The posts of a job to a window of this thread, counted.
int g_nPosts = 0;
LRESULT CALLBACK CountingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_APP)
        ++g_nPosts;
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

} // namespace

TEST(CMonitorFilterJob, FindsTheRowsHeldThenFollowsNewOnes)
{
    std::unique_ptr<CMonitorRows> rows(new CMonitorRows());
    const size_t N = 200000;
    AddRows(*rows, 0, N);
    for (bool bRegex : { false, true })
    {
        SCOPED_TRACE(bRegex ? "regex" : "substring");
        CMonitorFilterJob job(*rows, nullptr, WM_APP, 1, Include(bRegex ? L"err(or)?$" : L"error", bRegex),
                              rows->First(), rows->End());
        ASSERT_TRUE(job.Start());
        std::vector<ULONGLONG> got, more;
        bool bPassed = false;
        ASSERT_TRUE(WaitFor([&] {
            job.Take(more, bPassed);
            got.insert(got.end(), more.begin(), more.end());
            return bPassed;
        }));
        std::vector<ULONGLONG> expect;
        for (size_t i = 0; i < N; i += 7)
            expect.push_back(rows->First() + i);
        ASSERT_EQ(expect, got);
        EXPECT_EQ(N, job.Done());

        // Rows added while it runs are looked at too, in order.
        const ULONGLONG nBase = rows->End();
        AddRows(*rows, N, N + 50);
        job.Wake();
        std::vector<ULONGLONG> expectMore;
        for (size_t i = N; i < N + 50; ++i)
            if (i % 7 == 0)
                expectMore.push_back(nBase + (i - N));
        got.clear();
        ASSERT_TRUE(WaitFor([&] {
            job.Take(more, bPassed);
            got.insert(got.end(), more.begin(), more.end());
            return got.size() >= expectMore.size();
        }));
        EXPECT_EQ(expectMore, got);
        EXPECT_FALSE(job.IsDone());
        EXPECT_EQ(L"", job.Error());
        rows->Clear();
        AddRows(*rows, 0, N);
    }
}

TEST(CMonitorFilterJob, StopsWhenCancelledAndAtTheRegularExpressionsBound)
{
    std::unique_ptr<CMonitorRows> rows(new CMonitorRows());
    AddRows(*rows, 0, 1000000);
    {
        CMonitorFilterJob job(*rows, nullptr, WM_APP, 1, Include(L"row 9999999", false), rows->First(), rows->End());
        ASSERT_TRUE(job.Start());
        job.Cancel();
        ASSERT_TRUE(WaitFor([&] { return job.IsDone(); }));
        EXPECT_LT(job.Done(), job.Total()) << "cancelled after the whole pass";
    }

    // Rows of 4,095 'a' and a 'b': (a+)+$ costs about 0.3 s a row even on the polynomial
    // executor; the job stops on its own and says why.
    rows->Clear();
    const std::string row = std::string(4095, 'a') + "b";
    for (int i = 0; i < 300; ++i)
        rows->Add(i, MS_DEVICE, 0, 0, 0, row.data(), row.size());
    CMonitorFilterJob job(*rows, nullptr, WM_APP, 2, Include(L"(a+)+$", true), rows->First(), rows->End());
    ASSERT_TRUE(job.Start());
    ASSERT_TRUE(WaitFor([&] { return job.IsDone(); }, 120000));
    std::wstring err = job.Error();
    EXPECT_EQ(0u, err.find(L"The regular expression \"(a+)+$\" is too costly for these rows (")) << err;
    EXPECT_LT(job.Done(), job.Total());
}

// A busy machine: the job's thread loses its processor for a quarter of a second, several
// times, in the middle of rows that each cost microseconds. The rows are not too costly.
TEST(CMonitorFilterJob, AThreadThatWaitsForAProcessorIsNotTakenForACostlyExpression)
{
    std::unique_ptr<CMonitorRows> rows(new CMonitorRows());
    const std::string row = std::string(30, 'a') + "b\n";
    const size_t N = 40000;
    for (size_t i = 0; i < N; ++i)
        rows->Add(i, MS_DEVICE, 0, 0, 0, row.data(), row.size());
    const std::vector<DWORD> before = dolktest::ThreadIds();
    CMonitorFilterJob job(*rows, nullptr, WM_APP, 1, Include(L"(a+)+$", true), rows->First(), rows->End());
    ASSERT_TRUE(job.Start());
    const std::vector<DWORD> added = dolktest::ThreadsSince(before);
    ASSERT_EQ(1u, added.size()) << "the job's thread is not the one new thread";
    HANDLE hThread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, added[0]);
    ASSERT_NE(nullptr, hThread);
    int nStalls = 0;
    for (ULONGLONG nNext = 2000; nStalls < 4 && !job.IsDone(); nNext += N / 8)
    {
        // Well inside the rows, where the thread spends its time matching.
        if (!WaitFor([&] { return job.Done() >= nNext || job.IsDone(); }) || job.Done() + 1000 >= N)
            break;
        if (SuspendThread(hThread) == static_cast<DWORD>(-1))
            break;   // the thread ended: the job stopped, and says why below
        Sleep(250);
        ResumeThread(hThread);
        ++nStalls;
    }
    CloseHandle(hThread);
    std::vector<ULONGLONG> found;
    bool bPassed = false;
    ASSERT_TRUE(WaitFor([&] {
        job.Take(found, bPassed);
        return bPassed || job.IsDone();
    }));
    EXPECT_EQ(L"", job.Error());
    EXPECT_EQ(N, job.Done());
    EXPECT_FALSE(job.IsDone()) << "the job stopped on its own";
    EXPECT_GE(nStalls, 2) << "the pass ended before the stalls";
}

// A job posts once and then waits until the window has taken what there was (Take, which
// tells the job so): a window that takes each post gets the next, and with it the rows found
// since.
TEST(CMonitorFilterJob, PostsAgainOnceTheWindowHasTakenWhatThereWas)
{
    HWND hWnd = dolktest::CreateTestWindow(L"MonitorJobPosts", CountingProc);
    ASSERT_NE(nullptr, hWnd);
    g_nPosts = 0;
    std::unique_ptr<CMonitorRows> rows(new CMonitorRows());
    AddRows(*rows, 0, 100);
    CMonitorFilterJob job(*rows, hWnd, WM_APP, 1, Include(L"error", false), rows->First(), rows->End());
    ASSERT_TRUE(job.Start());
    int nTaken = 0;
    std::vector<ULONGLONG> got, more;
    bool bPassed = false;
    // Rows 98, 105 and 112 are the last with " ERROR" in each round.
    const size_t LAST[] = { 98, 105, 112 };
    for (size_t nRound = 0; nRound < 3; ++nRound)
    {
        SCOPED_TRACE("round " + std::to_string(nRound));
        const ULONGLONG nWant = rows->First() + LAST[nRound];
        EXPECT_TRUE(dolktest::PumpUntil([&] {
            if (g_nPosts > nTaken)
            {
                nTaken = g_nPosts;
                job.Take(more, bPassed);
                got.insert(got.end(), more.begin(), more.end());
            }
            return std::find(got.begin(), got.end(), nWant) != got.end();
        }, 10000)) << g_nPosts << " posts, " << got.size() << " rows found";
        AddRows(*rows, 100 + 8 * nRound, 108 + 8 * nRound);
        job.Wake();
    }
    EXPECT_TRUE(bPassed);
    DestroyWindow(hWnd);
}

TEST(CMonitorFindJob, FindsForwardAndBackWrappingInTheShownText)
{
    std::unique_ptr<CMonitorRows> rows(new CMonitorRows());
    AddRows(*rows, 0, 30);
    // The shown rows: every other one.
    std::vector<ULONGLONG> list;
    for (ULONGLONG n = rows->First(); n < rows->End(); n += 2)
        list.push_back(n);
    struct Case
    {
        const wchar_t* pattern;
        bool bRegex, bHex;
        size_t nFrom;
        bool bForward;
        ULONGLONG found;   // a row number, or ~0
    };
    const Case cases[] = {
        { L"error", false, false, 0, true, 14 },        // rows 0, 14, 28 hold it; from 0 the next is 14
        { L"error", false, false, 14, true, 0 },        // from 28 (index 14) it wraps to 0
        { L"error", false, false, 7, false, 0 },        // back from 14 (index 7)
        { L"error", false, false, 0, false, 28 },       // back from 0 wraps to 28
        { L"^row 2\\d ", true, false, 0, true, 28 },   // " ERROR" follows only 28
        { L"0D 0A", false, true, 0, true, 2 },          // in hex, every row ends so
        { L"0D 0A", false, false, 0, true, ~0ull },     // the text shown has no line end
        { L"row 1 ", false, false, 0, true, ~0ull },    // row 1 is not shown
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pattern << " from " << c.nFrom << (c.bForward ? " forward" : " back"));
        CTextMatcher m;
        std::wstring e;
        ASSERT_TRUE(m.Set(c.pattern, c.bRegex, false, e));
        std::vector<ULONGLONG> copy = list;
        CMonitorFindJob job(*rows, nullptr, WM_APP, 1, m, std::move(copy), c.nFrom, c.bForward, c.bHex);
        ASSERT_TRUE(job.Start());
        ASSERT_TRUE(WaitFor([&] { return job.IsDone(); }));
        EXPECT_EQ(c.found == ~0ull ? ~0ull : rows->First() + c.found, job.Found());
    }
}

// A save writes the listed rows as shown (here in hex), one line each, and counts the rows
// that went from the store before it reached them.
TEST(CMonitorSaveJob, WritesTheListedRowsAndCountsThoseThatWent)
{
    std::unique_ptr<CMonitorRows> rows(new CMonitorRows());
    AddRows(*rows, 0, 10);
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    const std::wstring path = std::wstring(dir) + L"MonitorSaveJobTest.txt";
    std::vector<ULONGLONG> list = { rows->First() + 1, rows->First() + 7 };
    {
        CMonitorSaveJob job(*rows, nullptr, WM_APP, 1, path, false, true, std::move(list));
        ASSERT_TRUE(job.Start());
        ASSERT_TRUE(WaitFor([&] { return job.IsDone(); }));
        EXPECT_EQ(L"", job.Error());
        ULONGLONG nWritten = 0, nGone = 0;
        job.Counts(nWritten, nGone);
        EXPECT_EQ(2u, nWritten);
        EXPECT_EQ(0u, nGone);
    }
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    char buf[4096];
    DWORD n = 0;
    ReadFile(h, buf, sizeof(buf), &n, nullptr);
    CloseHandle(h);
    std::string file(buf, n);
    const std::string first = "\tDevice\t\t72 6F 77 20 31 0D 0A  row 1..\r\n";
    const std::string second = "\tDevice\t\t72 6F 77 20 37 20 45 52 52 4F 52 0D 0A  row 7 ERROR..\r\n";
    size_t at = file.find(first);
    ASSERT_NE(std::string::npos, at) << file;
    EXPECT_NE(std::string::npos, file.find(second, at + first.size())) << file;
    EXPECT_EQ(2, std::count(file.begin(), file.end(), '\n')) << file;

    // Rows that went before the save reached them.
    std::vector<ULONGLONG> gone = { rows->First() + 2, rows->First() + 3 };
    rows->Clear();
    CMonitorSaveJob job(*rows, nullptr, WM_APP, 2, path, true, false, std::move(gone));
    ASSERT_TRUE(job.Start());
    ASSERT_TRUE(WaitFor([&] { return job.IsDone(); }));
    ULONGLONG nWritten = 0, nGone = 0;
    job.Counts(nWritten, nGone);
    EXPECT_EQ(0u, nWritten);
    EXPECT_EQ(2u, nGone);
    DeleteFileW(path.c_str());
}
