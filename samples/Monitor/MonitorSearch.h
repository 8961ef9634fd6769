// The Monitor's long work, each on a thread of its own so that the window never waits for it:
//   CMonitorJob        a job's thread, its cancel flag and its progress; the base of
//   CMonitorFilterJob  which rows a filter shows: every row held, then the rows that follow
//   CMonitorFindJob    the next shown row whose text a find matches, from a row, wrapping
//   CMonitorSaveJob    the shown rows written to a file as text or CSV (UTF-8)
//   MonitorRegexBudget the bound on what a regular expression may cost
//   MonitorThousands   a count as the status line and the messages write it ("1,048,576")
// The view owns its jobs. A job reads the store only through CMonitorRows::Copy*; it tells the
// window by a posted message that carries its number and nothing else; the window takes the
// results from the job object it holds. A new job of a kind cancels the one before it, which
// ends at its next row.
#pragma once

#include "MonitorRows.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

std::wstring MonitorThousands(ULONGLONG n);

// A regular expression that costs more than PER_ROW_MS on one row, or whose pass over the rows
// would take more than PER_PASS_MS (judged after the first second), is too costly: the job
// stops and says so in these words. (The window never waits for a job; these bound how long
// a user waits for an answer.)
struct MonitorRegexBudget
{
    static const DWORD PER_ROW_MS = 100;
    static const DWORD PER_PASS_MS = 120000;
    // The message for a pattern that went over a bound (ms the row or the pass took or would).
    static std::wstring TooCostly(const std::wstring& pattern, bool bRow, ULONGLONG ms);
};

class CMonitorJob
{
public:
    CMonitorJob(const CMonitorRows& rows, HWND hWnd, UINT uMsg, UINT_PTR nId);
    virtual ~CMonitorJob();   // cancels and waits for the thread

    bool Start();
    void Cancel() { m_bCancel = true; Wake(); }
    bool IsDone() const { return m_bDone; }
    UINT_PTR Id() const { return m_nId; }
    // Rows looked at and of how many, for the status line.
    ULONGLONG Done() const { return m_nDone; }
    ULONGLONG Total() const { return m_nTotal; }
    // Set when the job stopped on its own (a bound, a file error); read once done.
    std::wstring Error() const;
    // More rows are in the store (the filter follows them).
    void Wake();

protected:
    virtual void Run() = 0;
    bool Cancelled() const { return m_bCancel; }
    void Tell();                       // posts the message, at most once until Told()
    void Fail(const std::wstring& s);
    // Times one regular-expression match begun at before; false (with the error set) past a
    // bound. redo runs the same match once more: a row that seems to go over the bound is
    // judged by the processor time this thread spends on it, since the clock also counts the
    // time the thread waited for a processor, and on a busy machine that can be long.
    template <class REDO> bool Budget(const CTextMatcher& m, ULONGLONG nStartTick, LARGE_INTEGER before, REDO redo)
    {
        ULONGLONG ms = MsSince(before), nCpuBefore = 0, nCpuAfter = 0;
        if (ms > MonitorRegexBudget::PER_ROW_MS && ThreadCpuMs(nCpuBefore))
        {
            redo();
            if (ThreadCpuMs(nCpuAfter))
                ms = nCpuAfter - nCpuBefore;
        }
        return WithinBudget(m, nStartTick, ms);
    }
    ULONGLONG MsSince(LARGE_INTEGER before) const;
    // The processor time this thread has used (in steps of 10 ms under Wine, 15.6 on Windows).
    static bool ThreadCpuMs(ULONGLONG& ms);
    bool WithinBudget(const CTextMatcher& m, ULONGLONG nStartTick, ULONGLONG nRowMs);
    bool WaitForRows(DWORD ms);

    const CMonitorRows& m_rows;
    std::atomic<ULONGLONG> m_nDone{ 0 }, m_nTotal{ 0 };
    mutable std::mutex m_lock;         // guards the results of the derived jobs and m_strError

public:
    void Told() { m_bTold = false; }   // the window took what there was

private:
    static DWORD WINAPI ThreadProc(LPVOID p);

    HWND m_hWnd;
    UINT m_uMsg;
    UINT_PTR m_nId;
    HANDLE m_hThread = nullptr;
    HANDLE m_hWake = nullptr;          // auto-reset: rows arrived or cancelled
    std::atomic<bool> m_bCancel{ false }, m_bDone{ false }, m_bTold{ false };
    std::wstring m_strError;
    LARGE_INTEGER m_freq = {};
};

class CMonitorFilterJob : public CMonitorJob
{
public:
    // Looks at the rows from nFrom; the pass is complete once it has passed nInitialEnd.
    CMonitorFilterJob(const CMonitorRows& rows, HWND hWnd, UINT uMsg, UINT_PTR nId, const CRowFilter& filter,
                      ULONGLONG nFrom, ULONGLONG nInitialEnd);
    // The rows shown found since the last call, ascending; bPassed: the first pass is complete.
    void Take(std::vector<ULONGLONG>& found, bool& bPassed);

protected:
    void Run() override;

private:
    const CRowFilter m_filter;
    ULONGLONG m_nNext, m_nInitialEnd;
    std::vector<ULONGLONG> m_found;
    bool m_bPassed = false;
};

class CMonitorFindJob : public CMonitorJob
{
public:
    // Looks through the listed rows from the one after nFrom (before it, backwards), wrapping,
    // at the text as shown (bHex: the hex display).
    CMonitorFindJob(const CMonitorRows& rows, HWND hWnd, UINT uMsg, UINT_PTR nId, const CTextMatcher& find,
                    std::vector<ULONGLONG>&& list, size_t nFrom, bool bForward, bool bHex);
    // The row found, or ~0 when none is (read once done).
    ULONGLONG Found() const;

protected:
    void Run() override;

private:
    const CTextMatcher m_find;
    const std::vector<ULONGLONG> m_list;
    size_t m_nFrom;
    bool m_bForward, m_bHex;
    ULONGLONG m_nFound = ~0ull;
};

class CMonitorSaveJob : public CMonitorJob
{
public:
    CMonitorSaveJob(const CMonitorRows& rows, HWND hWnd, UINT uMsg, UINT_PTR nId, std::wstring strPath, bool bCsv,
                    bool bHex, std::vector<ULONGLONG>&& list);
    const std::wstring& Path() const { return m_strPath; }
    // Rows written, and rows that went from the store before they could be (read once done).
    void Counts(ULONGLONG& nWritten, ULONGLONG& nGone) const;

protected:
    void Run() override;

private:
    const std::wstring m_strPath;
    const bool m_bCsv, m_bHex;
    const std::vector<ULONGLONG> m_list;
    ULONGLONG m_nWritten = 0, m_nGone = 0;
};

// The row's text as the Monitor shows it: the hex display or the text without its line end.
std::wstring MonitorShownText(const MONITOR_ROW& row, const char* p, size_t cb, bool bHex);
