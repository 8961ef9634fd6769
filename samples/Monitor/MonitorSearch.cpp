/*
 * Runs filtering, finding and saving of the Monitor's rows each on a thread of its own, so that
 * the window goes on while they work. CMonitorJob starts the thread, runs the derived class's Run
 * in it and posts a message to the window when there is something to collect. Each Run takes rows
 * from the shared store in steps, publishes its results under m_lock and looks at the cancel flag
 * between rows or steps. Regular expressions are timed as they go, and one that costs too much
 * ends the job with an error. Find and save end by themselves, while a filter job goes on waiting
 * for new rows until it is cancelled or fails.
 */
#include "MonitorSearch.h"

namespace {

// Rows copied out of the store per step: the store is held only while they are copied, so the
// window's thread never waits long to add a row.
const size_t STEP_ROWS = 4096;
const size_t STEP_BYTES = 1u << 20;
// A regular expression's thread may recurse along its automaton: a generous stack.
const SIZE_T JOB_STACK = 16u << 20;

} // namespace

// Commas go in from the right, so an insertion never moves a position still to come: 1234567 has 7
// digits, giving commas at 4 and then 1, "1,234,567". Up to three digits the loop does not run.
std::wstring MonitorThousands(ULONGLONG n)
{
    std::wstring s = std::to_wstring(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<size_t>(i), L",");
    return s;
}

// ms is the time of one row when bRow is set, else the projected time for the whole pass, shown in
// whole seconds rounded down (61500 reads as 61 s).
std::wstring MonitorRegexBudget::TooCostly(const std::wstring& pattern, bool bRow, ULONGLONG ms)
{
    return L"The regular expression \"" + pattern + L"\" is too costly for these rows (" +
        (bRow ? MonitorThousands(ms) + L" ms for one row"
              : L"about " + MonitorThousands(ms / 1000) + L" s for all of them") +
        L"): simplify it, or search for plain text";
}

std::wstring MonitorShownText(const MONITOR_ROW& row, const char* p, size_t cb, bool bHex)
{
    if (bHex)
        return MonitorHexText(std::string(p, cb));
    return MonitorDisplayText(MonitorRowText(row, p, cb));
}

CMonitorJob::CMonitorJob(const CMonitorRows& rows, HWND hWnd, UINT uMsg, UINT_PTR nId)
    : m_rows(rows), m_hWnd(hWnd), m_uMsg(uMsg), m_nId(nId)
{
    // An auto-reset event: a Wake that comes while the thread is busy is kept for its next wait,
    // and one wait uses it up.
    m_hWake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ::QueryPerformanceFrequency(&m_freq);
}

CMonitorJob::~CMonitorJob()
{
    // The flag has to be set before the wait below, since a filter job's loop otherwise goes on
    // without end.
    Cancel();
    if (m_hThread != nullptr)
    {
        // A job looks at its flag after every row, and a row's cost is bounded
        // (MONITOR_REGEX_MAX_CHARS): the wait is short.
        ::WaitForSingleObject(m_hThread, INFINITE);
        ::CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    // Closed only after the thread has ended, because WaitForRows waits on this handle.
    if (m_hWake != nullptr)
        ::CloseHandle(m_hWake);
    m_hWake = nullptr;
}

bool CMonitorJob::Start()
{
    // With this flag JOB_STACK is the address space reserved, not memory committed at the start.
    m_hThread = ::CreateThread(nullptr, JOB_STACK, ThreadProc, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (m_hThread == nullptr)
    {
        Fail(L"No thread could be started for the search (error " + std::to_wstring(::GetLastError()) + L")");
        // ThreadProc will not run to set this, so a job that never started has to count as
        // finished here.
        m_bDone = true;
        return false;
    }
    return true;
}

DWORD WINAPI CMonitorJob::ThreadProc(LPVOID p)
{
    CMonitorJob* pJob = static_cast<CMonitorJob*>(p);
    // An exception that left a thread procedure would end the whole process, so each becomes the
    // job's error instead.
    try
    {
        pJob->Run();
    }
    catch (const std::bad_alloc&)
    {
        pJob->Fail(L"Out of memory");
    }
    catch (...)
    {
        pJob->Fail(L"The search failed");
    }
    // Done is set before the message goes out, so the window finds the job finished when it
    // handles it. Clearing m_bTold lets this last message through even if an earlier one has not
    // been answered yet.
    pJob->m_bDone = true;
    pJob->m_bTold = false;
    pJob->Tell();
    return 0;
}

std::wstring CMonitorJob::Error() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strError;
}

void CMonitorJob::Fail(const std::wstring& s)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The first error stays; a later one is usually only its consequence.
    if (m_strError.empty())
        m_strError = s;
}

void CMonitorJob::Wake()
{
    if (m_hWake != nullptr)
        ::SetEvent(m_hWake);
}

// Returns after a Wake or after ms without saying which, so the caller has to look for rows again.
// False means the job was cancelled.
bool CMonitorJob::WaitForRows(DWORD ms)
{
    ::WaitForSingleObject(m_hWake, ms);
    return !m_bCancel;
}

void CMonitorJob::Tell()
{
    // The exchange lets one caller through until the flag is cleared, so messages do not pile up
    // in the window's queue however often a job calls this.
    if (m_bCancel || m_bTold.exchange(true))
        return;
    ::PostMessageW(m_hWnd, m_uMsg, m_nId, 0);
}

ULONGLONG CMonitorJob::MsSince(LARGE_INTEGER before) const
{
    LARGE_INTEGER after;
    ::QueryPerformanceCounter(&after);
    // Multiplied before dividing to keep the milliseconds: 25,000 ticks at 10,000,000 a second
    // give 2, where dividing first would give 0.
    return static_cast<ULONGLONG>((after.QuadPart - before.QuadPart) * 1000 / (m_freq.QuadPart ? m_freq.QuadPart : 1));
}

bool CMonitorJob::ThreadCpuMs(ULONGLONG& ms)
{
    FILETIME ftCreation, ftExit, ftKernel, ftUser;
    if (!::GetThreadTimes(::GetCurrentThread(), &ftCreation, &ftExit, &ftKernel, &ftUser))
        return false;
    auto units = [](const FILETIME& ft) { return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; };
    // Thread times come in units of 100 ns, 10,000 to the millisecond. Time the thread spent
    // waiting or preempted is not in them.
    ms = (units(ftKernel) + units(ftUser)) / 10000;
    return true;
}

// Checks one row's time, ms, and then the whole pass, projected from the rows done so far. 2,000
// ms for 10,000 of 1,000,000 rows projects to 200,000 ms. False means that the error is set and
// Run must return.
bool CMonitorJob::WithinBudget(const CTextMatcher& m, ULONGLONG nStartTick, ULONGLONG ms)
{
    if (ms > MonitorRegexBudget::PER_ROW_MS)
    {
        Fail(MonitorRegexBudget::TooCostly(m.Pattern(), true, ms));
        return false;
    }
    ULONGLONG elapsed = ::GetTickCount64() - nStartTick;
    ULONGLONG done = m_nDone, total = m_nTotal;
    // The first second is too short a sample to project from. Once done reaches total there is
    // nothing left to project, so a filter job's later waiting for rows does not count against the
    // pattern.
    if (elapsed >= 1000 && done != 0 && done < total)
    {
        ULONGLONG projected = elapsed * total / done;
        if (projected > MonitorRegexBudget::PER_PASS_MS)
        {
            Fail(MonitorRegexBudget::TooCostly(m.Pattern(), false, projected));
            return false;
        }
    }
    return true;
}

// --- filter ------------------------------------------------------------------------------

CMonitorFilterJob::CMonitorFilterJob(const CMonitorRows& rows, HWND hWnd, UINT uMsg, UINT_PTR nId,
                                     const CRowFilter& filter, ULONGLONG nFrom, ULONGLONG nInitialEnd)
    : CMonitorJob(rows, hWnd, uMsg, nId), m_filter(filter), m_nNext(nFrom), m_nInitialEnd(nInitialEnd)
{
    // Progress covers only the rows present at the start; rows that arrive later are filtered too
    // but not counted.
    m_nTotal = nInitialEnd > nFrom ? nInitialEnd - nFrom : 0;
}

// Hands over the rows found since the last call. Whatever the caller's vector held before is
// discarded, not added to.
void CMonitorFilterJob::Take(std::vector<ULONGLONG>& found, bool& bPassed)
{
    std::lock_guard<std::mutex> guard(m_lock);
    found.swap(m_found);
    m_found.clear();
    bPassed = m_bPassed;
    Told();
}

void CMonitorFilterJob::Run()
{
    const ULONGLONG nStart = ::GetTickCount64();
    const CTextMatcher* pRegex[2] = { m_filter.include.IsRegex() && !m_filter.include.IsEmpty() ? &m_filter.include : nullptr,
                                      m_filter.exclude.IsRegex() && !m_filter.exclude.IsEmpty() ? &m_filter.exclude : nullptr };
    // Either pattern being a regular expression is enough to choose the slower path that copies
    // rows and times them.
    const bool bTimed = pRegex[0] != nullptr || pRegex[1] != nullptr;
    CRowBatch batch;
    std::vector<ULONGLONG> found;
    ULONGLONG nLastTell = nStart;
    bool bPassed = false;
    while (!Cancelled())
    {
        bool bAny = false;
        if (bTimed)
        {
            // A regular expression may take long over a row: the rows are copied out first,
            // so the store is never held while it runs.
            bAny = m_rows.CopyRange(m_nNext, ~0ull, STEP_ROWS, STEP_BYTES, batch);
            for (size_t i = 0; i < batch.Count() && !Cancelled(); ++i)
            {
                LARGE_INTEGER before = {};
                ::QueryPerformanceCounter(&before);
                if (m_filter.ShowsRow(batch.Row(i), batch.Data(i), batch.Size(i)))
                    found.push_back(batch.Number(i));
                // Taken from the row's number, not counted up, because rows pushed out of the
                // store leave a gap before the first one copied.
                m_nNext = batch.Number(i) + 1;
                if (m_nNext <= m_nInitialEnd)
                    ++m_nDone;
                auto redo = [&] { m_filter.ShowsRow(batch.Row(i), batch.Data(i), batch.Size(i)); };
                if (!Budget(pRegex[0] != nullptr ? *pRegex[0] : *pRegex[1], nStart, before, redo))
                    return;
            }
        }
        else
        {
            // A substring costs about what copying the row would: it is looked for in place.
            ULONGLONG nBefore = m_nNext, nInitial = 0;
            // The store is held during this call, so the callback only tests and collects.
            // STEP_ROWS bounds how long a thread adding rows can wait.
            m_nNext = m_rows.Visit(m_nNext, ~0ull, STEP_ROWS, [&](ULONGLONG n, const MONITOR_ROW& row, const char* p, size_t cb) {
                if (m_filter.ShowsRow(row, p, cb))
                    found.push_back(n);
                nInitial += n < m_nInitialEnd;
            });
            // Visit also moves on past rows that went, so a changed number means progress even if
            // no row was visited.
            bAny = m_nNext != nBefore;
            m_nDone += nInitial;
        }
        if (!bAny)
        {
            if (!bPassed)
            {
                // Every row there was at the start went (a clear, or the oldest pushed out).
                bPassed = true;
                std::lock_guard<std::mutex> guard(m_lock);
                m_bPassed = true;
            }
            Tell();
            // The limit means that new rows are looked for five times a second even without a
            // Wake.
            if (!WaitForRows(200))
                break;
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Rows and the passed flag change under one lock, so when Take reports the pass
            // complete, its finds have been handed over as well.
            m_found.insert(m_found.end(), found.begin(), found.end());
            if (!bPassed && m_nNext >= m_nInitialEnd)
                bPassed = m_bPassed = true;
        }
        found.clear();
        ULONGLONG now = ::GetTickCount64();
        if (bPassed || now - nLastTell >= 100)
        {
            nLastTell = now;
            Tell();
        }
    }
}

// --- find --------------------------------------------------------------------------------

CMonitorFindJob::CMonitorFindJob(const CMonitorRows& rows, HWND hWnd, UINT uMsg, UINT_PTR nId, const CTextMatcher& find,
                                 std::vector<ULONGLONG>&& list, size_t nFrom, bool bForward, bool bHex)
    : CMonitorJob(rows, hWnd, uMsg, nId), m_find(find), m_list(std::move(list)), m_nFrom(nFrom), m_bForward(bForward),
      m_bHex(bHex)
{
    m_nTotal = m_list.size();
}

ULONGLONG CMonitorFindJob::Found() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nFound;
}

void CMonitorFindJob::Run()
{
    const ULONGLONG nStart = ::GetTickCount64();
    const size_t n = m_list.size();
    CRowBatch batch;
    std::vector<ULONGLONG> numbers;
    ULONGLONG nLastTell = nStart;
    for (size_t k = 1; k <= n && !Cancelled();)
    {
        numbers.clear();
        for (; k <= n && numbers.size() < STEP_ROWS; ++k)
        {
            // k runs from 1 to n, so the search starts beside m_nFrom, wraps round and tries
            // m_nFrom itself last. With n = 5 and m_nFrom = 3, forward gives 4, 0, 1, 2, 3 and
            // backward 2, 1, 0, 4, 3.
            size_t i = m_bForward ? (m_nFrom + k) % n : (m_nFrom + n - k % n) % n;
            numbers.push_back(m_list[i]);
        }
        m_rows.CopyList(numbers.data(), numbers.size(), batch);
        for (size_t i = 0; i < batch.Count() && !Cancelled(); ++i)
        {
            LARGE_INTEGER before = {};
            if (m_find.IsRegex())
                ::QueryPerformanceCounter(&before);
            auto match = [&] {
                // In hex view the pattern is matched against the hex text as shown, which has to
                // be built for every row.
                return m_bHex ? m_find.Matches(MonitorShownText(batch.Row(i), batch.Data(i), batch.Size(i), true))
                              : m_find.MatchesRow(batch.Row(i), batch.Data(i), batch.Size(i));
            };
            bool bHit = match();
            // Checked before the hit is used, so a row over the budget ends the search with an
            // error even if it matched.
            if (m_find.IsRegex() && !Budget(m_find, nStart, before, match))
                return;
            if (bHit)
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // The number comes from the batch: CopyList leaves out rows that went, so i need
                // not be the same place in numbers.
                m_nFound = batch.Number(i);
                return;
            }
        }
        m_nDone = k - 1;
        ULONGLONG now = ::GetTickCount64();
        if (now - nLastTell >= 100)
        {
            nLastTell = now;
            Tell();
        }
    }
}

// --- save --------------------------------------------------------------------------------

CMonitorSaveJob::CMonitorSaveJob(const CMonitorRows& rows, HWND hWnd, UINT uMsg, UINT_PTR nId, std::wstring strPath,
                                 bool bCsv, bool bHex, std::vector<ULONGLONG>&& list)
    : CMonitorJob(rows, hWnd, uMsg, nId), m_strPath(std::move(strPath)), m_bCsv(bCsv), m_bHex(bHex),
      m_list(std::move(list))
{
    m_nTotal = m_list.size();
}

void CMonitorSaveJob::Counts(ULONGLONG& nWritten, ULONGLONG& nGone) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    nWritten = m_nWritten;
    nGone = m_nGone;
}

void CMonitorSaveJob::Run()
{
    // An existing file of this name is emptied at once, and no other process can open it while the
    // save runs.
    HANDLE hFile = ::CreateFileW(m_strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        Fail(L"Could not save " + m_strPath + L" (error " + std::to_wstring(::GetLastError()) + L")");
        return;
    }
    // The CSV header is the start of the first chunk, so it is written even when the list is
    // empty.
    std::string chunk = m_bCsv ? MonitorUtf8(MONITOR_CSV_HEADER) : std::string();
    CRowBatch batch;
    ULONGLONG nPrevious = 0, nWritten = 0, nGone = 0;
    bool bHasPrevious = false, bOk = true;
    ULONGLONG nLastTell = ::GetTickCount64();
    DWORD dwError = 0;
    auto write = [&] {
        DWORD written = 0;
        if (!chunk.empty()
            && (!::WriteFile(hFile, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) || written != chunk.size()))
        {
            dwError = ::GetLastError();
            bOk = false;
        }
        chunk.clear();
    };
    // A cancel takes effect only between steps; a step once begun is formatted to its end.
    for (size_t at = 0; at < m_list.size() && bOk && !Cancelled(); at += STEP_ROWS)
    {
        size_t n = m_list.size() - at < STEP_ROWS ? m_list.size() - at : STEP_ROWS;
        m_rows.CopyList(m_list.data() + at, n, batch);
        // CopyList leaves out rows that went since the list was made: 4,096 asked for and 4,000
        // copied adds 96.
        nGone += n - batch.Count();
        for (size_t i = 0; i < batch.Count(); ++i)
        {
            const MONITOR_ROW& row = batch.Row(i);
            std::wstring text = MonitorShownText(row, batch.Data(i), batch.Size(i), m_bHex);
            std::wstring delta = MonitorDeltaText(row.nTime, nPrevious, bHasPrevious);
            chunk += MonitorUtf8(m_bCsv ? MonitorCsvLine(row, text, delta) : MonitorTextLine(row, text, delta));
            // The delta is measured from the last row saved, which need not be its neighbour in
            // the store.
            nPrevious = row.nTime;
            bHasPrevious = true;
            ++nWritten;
            if (chunk.size() >= 256 * 1024)
                write();
        }
        m_nDone = at + n;
        ULONGLONG now = ::GetTickCount64();
        if (now - nLastTell >= 100)
        {
            nLastTell = now;
            Tell();
        }
    }
    // The rest is written after a cancel too, so that the file holds the number of rows the
    // message below gives.
    if (bOk)
        write();
    ::CloseHandle(hFile);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nWritten = nWritten;
        m_nGone = nGone;
    }
    if (!bOk)
        Fail(L"Could not write " + m_strPath + L" (error " + std::to_wstring(dwError) + L")");
    else if (Cancelled())
        Fail(L"The save was cancelled; " + m_strPath + L" holds the first " + MonitorThousands(nWritten) + L" rows");
}
