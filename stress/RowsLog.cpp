// The day's log under other programs: a viewer that keeps it open, a program that locks it
// for a while, a disk that fills up.
#include "StressRows.h"

#include <atomic>
#include <thread>

namespace
{
std::string ReadWhole(HANDLE h)
{
    std::string data;
    LARGE_INTEGER zero = {};
    SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0)
        data.append(buf, got);
    return data;
}

std::string ViewerLine(unsigned i) { return "viewed-" + std::to_string(i) + " " + std::string(10 + i % 50, 'v') + "\n"; }
}

// A viewer holds the file open with full sharing, as tail-like viewers and editors do, and
// reads it over and over while records flow: every record must be logged, and every read
// must end on a record's end.
Row LogViewerRow(unsigned nRecords)
{
    Row row = { "Faults: day's log open in a viewer (full sharing)", false, "" };
    CStressDolk dolk;
    if (!StartDolk(dolk, row.detail))
        return row;
    HANDLE hView = CreateFileW(dolk.LogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (hView == INVALID_HANDLE_VALUE)
    {
        row.detail = Format("the viewer cannot open the log (%lu)", GetLastError());
        return row;
    }
    std::atomic<bool> bDone(false);
    unsigned nReads = 0, nTorn = 0;
    std::thread viewer([&] {
        while (!bDone)
        {
            std::string data = ReadWhole(hView);
            ++nReads;
            if (!data.empty() && data.compare(data.size() - 2, 2, "\r\n") != 0)
                ++nTorn;
            Sleep(5);
        }
    });
    std::vector<std::string> expected = { "ready\r\n" };
    unsigned nSendFailed = 0;
    for (unsigned i = 0; i < nRecords; ++i)
    {
        std::string line = ViewerLine(i);
        if (SendMessageBytes(TextRecord(line), 10000) != 0)
            ++nSendFailed;
        expected.push_back(line.substr(0, line.size() - 1) + "\r\n");
    }
    expected.push_back("viewer-end\r\n");
    bool bSettled = Settle(dolk, "viewer-end");
    bDone = true;
    viewer.join();
    // What the viewer itself reads at the end, through its own handle.
    std::string viewed = ReadWhole(hView);
    CloseHandle(hView);
    std::string diff = bSettled ? CompareLog(viewed, expected) : "not settled";
    row.ok = bSettled && nSendFailed == 0 && nTorn == 0 && diff.empty();
    row.detail = Format("%u of %u records logged while the viewer read the file %u times; %u reads ended mid-record; log %s",
                        diff.empty() ? nRecords : 0, nRecords, nReads, nTorn, diff.empty() ? "exact" : diff.c_str());
    if (nSendFailed)
        row.detail += Format("; %u sends failed", nSendFailed);
    return row;
}

// A program that opens the file with no sharing at all (between DOLK's writes, once DOLK has
// let it go) keeps DOLK from writing: the records are shown at once and logged, in order,
// as soon as the program lets go.
Row LogLockedRow()
{
    Row row = { "Faults: day's log locked (share 0), then freed", false, "" };
    CStressDolk dolk;
    if (!StartDolk(dolk, row.detail))
        return row;
    HANDLE hLock = INVALID_HANDLE_VALUE;
    ULONGLONG t0 = Now();
    WaitUntil([&] {
        hLock = CreateFileW(dolk.LogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        return hLock != INVALID_HANDLE_VALUE;
    }, 10000);
    ULONGLONG msToLock = Now() - t0;
    if (hLock == INVALID_HANDLE_VALUE)
    {
        row.detail = "DOLK never let the log go (no lock in 10 s)";
        return row;
    }
    std::vector<std::string> expected = { "ready\r\n" };
    unsigned nShown = 0;
    for (int i = 0; i < 5; ++i)
    {
        std::string line = "held-" + std::to_string(i) + "\n";
        if (SendMessageBytes(TextRecord(line), 10000) == 0 &&
            WaitUntil([&] { return ConsoleEndsWith(dolk, line.substr(0, line.size() - 1) + "\r\n"); }, 10000))
            ++nShown;
        expected.push_back(line.substr(0, line.size() - 1) + "\r\n");
    }
    Sleep(500);
    std::string whileLocked = ReadWhole(hLock);
    CloseHandle(hLock);
    for (int i = 0; i < 5; ++i)
    {
        SendMessageBytes(TextRecord("free-" + std::to_string(i) + "\n"), 10000);
        expected.push_back("free-" + std::to_string(i) + "\r\n");
    }
    expected.push_back("held-end\r\n");
    bool bSettled = Settle(dolk, "held-end");
    std::string diff = bSettled ? CompareLog(ReadLogWhenFree(dolk), expected) : "not settled";
    bool bNothingWhileLocked = whileLocked == "ready\r\n";
    row.ok = nShown == 5 && bNothingWhileLocked && diff.empty();
    row.detail = Format("locked %llu ms after the last write; %u of 5 held records shown at once; all 10 logged in order: %s",
                        msToLock, nShown, diff.empty() ? "yes" : diff.c_str());
    if (!bNothingWhileLocked)
        row.detail += "; the file CHANGED while locked";
    return row;
}
