// Two starts close together: one DOLK runs, the other brings it forward and ends, and every
// record lands in the one log.
#include "StressRows.h"

namespace
{
// Owns one started process and both its handles. The destructor makes sure the process is gone, so
// leaving the scope by any path, a break included, leaves no instance running into the next step.
struct CStarted
{
    PROCESS_INFORMATION pi = {};
    ~CStarted()
    {
        // pi stays zeroed when the start was never attempted, as for b after a's CreateProcessW
        // fails; there is then nothing to end or close.
        if (pi.hProcess == nullptr)
            return;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
        {
            TerminateProcess(pi.hProcess, 1);
            // TerminateProcess only begins the ending; the wait gives the process up to 5 s to be
            // really gone.
            WaitForSingleObject(pi.hProcess, 5000);
        }
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
};
}

// Each round gets its own folder, so its log holds that round's records alone. Three counts are
// kept per round: exactly one instance up, at least one start ended, log exact. A start that fails
// leaves the round loop, so the counts stay below nRounds and the row fails.
Row TwoStartsRow(unsigned nRounds)
{
    Row row = { "Faults: two starts 0.1 s apart", false, "" };
    unsigned nOne = 0, nLogged = 0, nLoserEnded = 0;
    std::string why;
    for (unsigned round = 0; round < nRounds; ++round)
    {
        std::wstring folder = std::wstring(DOLK_TEST_DIR_W) + L"\\stress-twice-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(round);
        if (!CopyBinTo(folder))
        {
            row.detail = "cannot prepare the folder";
            return row;
        }
        std::wstring logPath;
        {
            CStarted a, b;
            std::wstring cmd = L"\"" + folder + L"\\dolk.exe\"";
            STARTUPINFOW si = { sizeof(si) };
            // CreateProcessW may write into its command line, so each start gets a modifiable copy
            // of its own.
            std::wstring cmdA = cmd, cmdB = cmd;
            if (!CreateProcessW(nullptr, &cmdA[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &a.pi))
                break;
            Sleep(100);
            if (!CreateProcessW(nullptr, &cmdB[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &b.pi))
                break;
            // The start that lost waits, bounded, for the winner's window and then ends.
            HANDLE ah[2] = { a.pi.hProcess, b.pi.hProcess };
            // The result is WAIT_OBJECT_0 plus the index of the ended process, so 0 or 1 passes; a
            // timeout (258) or a failed wait (0xFFFFFFFF) is not below 2.
            bool bOneEnded = WaitForMultipleObjects(2, ah, FALSE, 20000) - WAIT_OBJECT_0 < 2;
            // Half a second more lets a survivor that is about to end as well do so, and be
            // counted as "neither ran".
            Sleep(500);
            bool bAUp = WaitForSingleObject(a.pi.hProcess, 0) == WAIT_TIMEOUT;
            bool bBUp = WaitForSingleObject(b.pi.hProcess, 0) == WAIT_TIMEOUT;
            if (bOneEnded)
                ++nLoserEnded;
            if (bAUp != bBUp)
                ++nOne;
            else if (why.empty())
                why = bAUp ? "both ran" : "neither ran";

            std::vector<std::string> expected;
            for (int i = 0; i < 30; ++i)
            {
                // Sent with a bare line feed but expected in the log with CR LF: "twice-0-7\n"
                // becomes "twice-0-7\r\n".
                std::string line = "twice-" + std::to_string(round) + "-" + std::to_string(i) + "\n";
                SendMessageBytes(TextRecord(line), 10000);
                expected.push_back(line.substr(0, line.size() - 1) + "\r\n");
            }
            // Both may be up on a failing run: close every main window, then read the log.
            for (HANDLE hProcess : { a.pi.hProcess, b.pi.hProcess })
            {
                DWORD pid = GetProcessId(hProcess);
                HWND hMain = nullptr;
                // The second condition ends the wait at once for the start that has already
                // exited; without it each round would spend the full 5 s looking for a window that
                // cannot appear.
                WaitUntil([&] { return (hMain = FindProcessWindow(pid, nullptr, L"Dolk")) != nullptr ||
                                       WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0; }, 5000);
                if (hMain != nullptr)
                    PostMessageW(hMain, WM_CLOSE, 0, 0);
            }
            // The log is read after both processes have had up to 10 s to end, so that records
            // still being written at the close are in it.
            WaitForMultipleObjects(2, ah, TRUE, 10000);
            logPath = TodaysLogPath(folder);
            std::string log = dolktest::ReadWholeFile(logPath);
            if (CompareLog(log, expected).empty())
                ++nLogged;
            else if (why.empty())
                why = "records missing from the log";
        }
        // Comes after the inner block, whose destructors have ended both processes: Windows does
        // not delete an executable that is still running.
        RemoveFolder(folder);
    }
    row.ok = nOne == nRounds && nLogged == nRounds && nLoserEnded == nRounds;
    row.detail = Format("%u of %u rounds gave one instance, the other start ended in %u; every record in the one log in %u",
                        nOne, nRounds, nLoserEnded, nLogged);
    if (!why.empty())
        row.detail += "; first fault: " + why;
    return row;
}

namespace
{
// Holds the claim the way a squatter does: a thread of its own owns the mutex, since a mutex
// is recursive for its owner.
struct CClaimSquatter
{
    HANDLE hHeld = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hThread = nullptr;
    bool Start()
    {
        hThread = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
            CClaimSquatter* pThis = static_cast<CClaimSquatter*>(p);
            // Created and released in this same thread, because only the owning thread can release
            // a mutex.
            HANDLE hClaim = CreateMutexW(nullptr, TRUE, L"SingleInstanceChecker_Claim_DOLK");
            SetEvent(pThis->hHeld);
            // The thread has to stay alive while it squats: if it ended as owner, the mutex would
            // count as abandoned and the next waiter would be given it.
            WaitForSingleObject(pThis->hEnd, INFINITE);
            if (hClaim)
            {
                ReleaseMutex(hClaim);
                CloseHandle(hClaim);
            }
            return 0;
        }, this, 0, nullptr);
        // Returns only once the thread has reported back, so that DOLK is not started ahead of the
        // claim.
        return hThread != nullptr && WaitForSingleObject(hHeld, 5000) == WAIT_OBJECT_0;
    }
    // The thread waits on hEnd, so it is signalled and waited for before the events are closed.
    // When Start was never called, only the events are left to close.
    ~CClaimSquatter()
    {
        SetEvent(hEnd);
        if (hThread)
        {
            WaitForSingleObject(hThread, 5000);
            CloseHandle(hThread);
        }
        CloseHandle(hHeld);
        CloseHandle(hEnd);
    }
};

// Publishes hWnd as a 4-byte value in a named, pagefile-backed mapping; window handles fit in 32
// bits even in a 64-bit process. The caller must keep the returned handle open, since the name and
// the value vanish with the last handle. Returns null when the mapping cannot be created.
HANDLE MakeMarker(HWND hWnd)
{
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, L"SingleInstanceChecker_MMF_DOLK");
    if (void* p = MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 4))
    {
        *static_cast<DWORD*>(p) = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(hWnd));
        UnmapViewOfFile(p);
    }
    return h;
}
}

Row SquatterRow()
{
    Row row = { "Faults: another program holds the start-up names", false, "" };
    // The squatter's own window, minimised: a start that took the marker at its word would
    // bring it forward.
    HWND hForeign = CreateWindowExW(0, L"STATIC", L"squatter", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hForeign, SW_MINIMIZE);
    const char* kinds[] = { "claim held, marker 0", "event under the claim's name, marker the squatter's window" };
    std::string figures;
    bool bAll = true;
    for (int kind = 0; kind < 2; ++kind)
    {
        // Declared before dolk, so it is destroyed after it and the claim outlasts the DOLK under
        // test.
        CClaimSquatter claim;
        HANDLE hEvent = nullptr, hMarker = nullptr;
        // Kernel objects of different types share one namespace: while an event has this name,
        // CreateMutexW on it fails with ERROR_INVALID_HANDLE rather than finding a held mutex.
        bool bSquatting = kind == 0 ? claim.Start()
                                    : (hEvent = CreateEventW(nullptr, TRUE, FALSE, L"SingleInstanceChecker_Claim_DOLK")) != nullptr;
        hMarker = MakeMarker(kind == 0 ? nullptr : hForeign);
        ULONGLONG t0 = Now();
        CStressDolk dolk;
        bool bStarted = bSquatting && hMarker != nullptr && dolk.Start();
        ULONGLONG ms = Now() - t0;
        bool bSaid = bStarted && WaitUntil([&] {
            return Narrow(dolk.ConsoleText()).find("[DOLK] Another program holds DOLK's start-up names") != std::string::npos;
        }, 10000);
        // Still minimised means that DOLK did not restore the window, which in the second case the
        // marker points to.
        bool bLeftAlone = IsIconic(hForeign) != FALSE;
        // A second start finds the first by its window and ends.
        DWORD dwSecond = bStarted ? dolk.RunAnotherInstance() : STILL_ACTIVE;
        // STILL_ACTIVE also stands in for a second start that was not tried, so either way it
        // fails this case; the loop still goes on to the other one.
        bool bOk = bStarted && bSaid && bLeftAlone && dwSecond != STILL_ACTIVE;
        bAll = bAll && bOk;
        figures += Format("%s%s: %s after %llu ms, told in the console: %s, squatter's window left alone: %s, a second start %s",
                          kind ? "; " : "", kinds[kind], bStarted ? "window up" : "NO WINDOW", ms, bSaid ? "yes" : "NO",
                          bLeftAlone ? "yes" : "NO", dwSecond != STILL_ACTIVE ? "ended" : "DID NOT END");
        if (bStarted)
            dolk.Close();
        if (hMarker)
            CloseHandle(hMarker);
        if (hEvent)
            CloseHandle(hEvent);
    }
    DestroyWindow(hForeign);
    row.ok = bAll;
    row.detail = figures;
    return row;
}
