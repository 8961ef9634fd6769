// The day's log under other programs: a viewer that keeps it open, a program that locks it
// for a while, a disk that fills up.
#include "StressRows.h"

#include <atomic>
#include <thread>

namespace
{
std::string ReadWhole(HANDLE h)
{
    LARGE_INTEGER zero = {};
    SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
    return dolktest::ReadAll(h);
}

std::string ViewerLine(unsigned i) { return "viewed-" + std::to_string(i) + " " + std::string(10 + i % 50, 'v') + "\n"; }
}

// A viewer holds the file open with full sharing, as tail-like viewers and editors do, and
// reads it over and over while records flow: every record must be logged, and every read
// must end on a record's end.
Row LogViewerRow(unsigned nRecords)
{
    return RunOnDolk("Faults: day's log open in a viewer (full sharing)", [&](CStressDolk& dolk, Row& row) {
        HANDLE hView = CreateFileW(dolk.LogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        if (hView == INVALID_HANDLE_VALUE)
        {
            row.detail = Format("the viewer cannot open the log (%lu)", GetLastError());
            return;
        }
        std::atomic<bool> bDone(false);
        unsigned nReads = 0, nTorn = 0;
        std::thread viewer([&] {
            while (!bDone)
            {
                std::string data = ReadWhole(hView);
                ++nReads;
                // A read that meets a write in flight may end inside it (a read is not serialised
                // against a write on Linux): a torn end counts when the next read, a moment later,
                // ends inside a record too.
                auto torn = [](const std::string& d) { return !d.empty() && d.compare(d.size() - 2, 2, "\r\n") != 0; };
                if (torn(data))
                {
                    Sleep(1);
                    if (torn(ReadWhole(hView)))
                        ++nTorn;
                }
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
    });
}

// A program that opens the file with no sharing at all (between DOLK's writes, once DOLK has
// let it go) keeps DOLK from writing: the records are shown at once and logged, in order,
// as soon as the program lets go.
Row LogLockedRow()
{
    return RunOnDolk("Faults: day's log locked (share 0), then freed", [&](CStressDolk& dolk, Row& row) {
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
            return;
        }
        std::vector<std::string> expected = { "ready\r\n" };
        unsigned nShown = 0;
        for (int i = 0; i < 5; ++i)
        {
            std::string line = "held-" + std::to_string(i) + "\n";
            if (SendAndSee(dolk, line, 10000))
                ++nShown;
            expected.push_back(AsShown(line));
        }
        // Time for DOLK to try its writes: nothing may reach the file meanwhile.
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
    });
}

// The day's log on a file system that fills up (with-device.sh links it into a 1 MB one):
// a record is in the file whole or not at all, and the ones that did not fit follow in
// order once there is room again.
Row DiskFullRow()
{
    Row row = { "Faults: disk full under the day's log", false, "" };
    wchar_t szSmall[MAX_PATH] = {}, szCtl[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"DOLK_STRESS_SMALL", szSmall, MAX_PATH) ||
        !GetEnvironmentVariableW(L"DOLK_STRESS_CTL", szCtl, MAX_PATH))
    {
        row.ok = true;
        row.detail = "skipped: no small file system (with-device.sh mounts one when it may)";
        return row;
    }
    CStressDolk dolk;
    if (!StartDolk(dolk, row.detail))
        return row;
    // DOLK lets the file go after a second without records; the link replaces it then. Only
    // once no process holds it does an open that shares nothing succeed.
    WaitUntil([&] {
        HANDLE hOnly = CreateFileW(dolk.LogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (hOnly == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(hOnly);
        return true;
    }, 10000);
    std::wstring ctl = szCtl;
    DeleteFileW((ctl + L"\\linked").c_str());
    DeleteFileW(dolk.LogPath().c_str());
    HANDLE h = CreateFileW((ctl + L"\\link").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::string path = Narrow(dolk.LogPath());
    DWORD cb = 0;
    WriteFile(h, path.data(), static_cast<DWORD>(path.size()), &cb, nullptr);
    CloseHandle(h);
    if (!WaitUntil([&] { return GetFileAttributesW((ctl + L"\\linked").c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000))
    {
        row.detail = "the wrapper did not link the log";
        return row;
    }

    // Fill the file system, then give back a little over one page.
    std::wstring filler = std::wstring(szSmall) + L"\\filler";
    HANDLE hFill = CreateFileW(filler.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::string chunk(4096, 'F');
    while (WriteFile(hFill, chunk.data(), static_cast<DWORD>(chunk.size()), &cb, nullptr) && cb == chunk.size())
        ;
    LARGE_INTEGER size = {};
    GetFileSizeEx(hFill, &size);
    size.QuadPart -= 6000;
    SetFilePointerEx(hFill, size, nullptr, FILE_BEGIN);
    SetEndOfFile(hFill);
    CloseHandle(hFill);

    std::vector<std::string> expected;
    unsigned nShown = 0;
    for (int i = 0; i < 16; ++i)
    {
        std::string line = "full-" + std::to_string(i) + " " + std::string(700, static_cast<char>('a' + i)) + "\n";
        if (SendAndSee(dolk, line, 10000))
            ++nShown;
        expected.push_back(AsShown(line));
    }
    // Time for DOLK to try its writes: what it could not write must not reach the file torn.
    Sleep(500);
    // While full: the file holds whole records only.
    std::string whileFull = ReadLogWhenFree(dolk);
    std::string wholePrefix;
    for (const std::string& e : expected)
    {
        if (wholePrefix.size() + e.size() > whileFull.size())
            break;
        wholePrefix += e;
    }
    bool bWhole = whileFull == wholePrefix && whileFull.size() < 16 * 706;
    DeleteFileW(filler.c_str());
    expected.push_back("disk-end\r\n");
    bool bSettled = Settle(dolk, "disk-end");
    std::string log = bSettled ? ReadLogWhenFree(dolk) : std::string();
    std::string diff = bSettled ? CompareLog(log, expected) : "not settled";
    row.ok = nShown == 16 && bWhole && diff.empty();
    row.detail = Format("%u of 16 records shown while the disk was full; the file then held %zu bytes (%s); after room "
                        "returned all 16 logged in order: %s",
                        nShown, whileFull.size(), bWhole ? "whole records only" : "A PART RECORD",
                        diff.empty() ? "yes" : diff.c_str());
    return row;
}

namespace
{
std::string ReadLongPath(const std::wstring& strPath)
{
    return dolktest::ReadWholeFile(L"\\\\?\\" + strPath);
}
}

// DOLK run from a folder so deep that the day's log has a path of more than 256 characters
// logs beside itself as anywhere. The folder is 239 characters: every module's path stays
// under MAX_PATH, since Wine starts no program and loads no DLL from a longer one (the
// daily log's own test covers paths past MAX_PATH).
Row LongPathRow()
{
    Row row = { "Faults: DOLK in a folder of 239 characters", false, "" };
    const size_t FOLDER_LENGTH = 239;
    std::wstring base = std::wstring(DOLK_TEST_DIR_W) + L"\\stress-deep-" + std::to_wstring(GetCurrentProcessId());
    // Each level costs its backslash and at least one letter: one character short of the
    // length cannot be made of levels, so the base takes it (the process id's digits vary).
    if (base.size() + 1 == FOLDER_LENGTH)
        base += L'-';
    std::wstring deep = base;
    std::vector<std::wstring> levels;
    CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr);
    while (deep.size() < FOLDER_LENGTH)
    {
        // At most 48 letters a level, and never leave a single character for the next one:
        // it would be an empty name, two backslashes in a row, which CopyFileW refuses (123).
        size_t n = FOLDER_LENGTH - deep.size() - 1;
        if (n > 48)
            n = n - 48 == 1 ? 47 : 48;
        deep += L"\\" + std::wstring(n, L'd');
        CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr);
        levels.push_back(deep);
    }
    auto cleanup = [&] {
        RemoveFolder(L"\\\\?\\" + deep);
        for (auto it = levels.rbegin(); it != levels.rend(); ++it)
            RemoveDirectoryW((L"\\\\?\\" + *it).c_str());
        RemoveDirectoryW((L"\\\\?\\" + base).c_str());
    };
    if (!CopyBinTo(L"\\\\?\\" + deep))
    {
        cleanup();
        row.detail = "cannot copy the binaries";
        return row;
    }
    std::wstring cmd = L"\"" + deep + L"\\dolk.exe\"";
    const std::wstring exe = L"\\\\?\\" + deep + L"\\dolk.exe";
    STARTUPINFOW si = { sizeof(si) };
    PROCESS_INFORMATION pi = {};
    if (GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        row.detail = "the binaries did not reach the deep folder";
        cleanup();
        return row;
    }
    if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    {
        row.detail = Format("cannot start dolk.exe from a %zu-character path (%lu)", cmd.size() - 2, GetLastError());
        cleanup();
        return row;
    }
    HWND hMain = nullptr, hConsole = nullptr;
    WaitUntil([&] {
        hMain = FindProcessWindow(pi.dwProcessId, nullptr, L"Dolk");
        if (hMain != nullptr)
            hConsole = FindDockedConsole(hMain);
        return hConsole != nullptr;
    }, 30000);
    const std::wstring logPath = TodaysLogPath(deep);
    bool bSent = hConsole != nullptr && SendMessageBytes(TextRecord("deep-1\n"), 20000) == 0 &&
                 SendMessageBytes(TextRecord("deep-2\n"), 20000) == 0;
    bool bShown = bSent && WaitUntil([&] { return Narrow(WindowText(hConsole)).find("deep-2\r\n") != std::string::npos; }, 10000);
    bool bLogged = bShown && WaitUntil([&] { return ReadLongPath(logPath) == "deep-1\r\ndeep-2\r\n"; }, 5000);
    if (hMain != nullptr)
        PostMessageW(hMain, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    cleanup();
    row.ok = bShown && bLogged && logPath.size() > 256;
    row.detail = Format("log path of %zu characters: records %s, %s", logPath.size(), bShown ? "shown" : "NOT shown",
                        bLogged ? "logged exactly" : "NOT logged");
    return row;
}
