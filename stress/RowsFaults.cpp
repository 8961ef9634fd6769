// Faults: clients that misbehave, a held log, a close in a flood, a device unplugged,
// a plug-in that faults.
#include "StressRows.h"

#include <algorithm>

// A client that connects and never writes; the next normal client must get through.
Row SilentClientRow()
{
    return RunOnDolk("Faults: client connects, never writes", [&](CStressDolk& dolk, Row& row) {
        HANDLE hSilent = OpenPipe(10000);
        if (hSilent == INVALID_HANDLE_VALUE)
        {
            row.detail = "cannot connect";
            return;
        }
        ULONGLONG ms = 0;
        bool bShown = SendAndSee(dolk, "after-silent\n", 15000, &ms);
        CloseHandle(hSilent);
        bool bUp = Settle(dolk, "silent-end");
        row.ok = bShown && ms <= 5000 && bUp;
        row.detail = Format("next client through after %llu ms%s", ms, bShown ? "" : " (NOT shown)");
    });
}

// A client process killed while it holds the pipe open, and one killed inside its writes.
Row KilledClientRow()
{
    return RunOnDolk("Faults: client killed mid-write", [&](CStressDolk& dolk, Row& row) {
        // Each child sets the named event once it is where it is to be killed.
        auto startAndKill = [](const std::wstring& mode, const wchar_t* tag) {
            std::wstring eventName = tag + std::to_wstring(GetCurrentProcessId());
            HANDLE hEvent = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
            Child child;
            child.Start(mode + L" " + eventName);
            bool bThere = WaitForSingleObject(hEvent, 15000) == WAIT_OBJECT_0;
            CloseHandle(hEvent);
            child.Kill();
            return bThere;
        };
        bool bHeld = startAndKill(L"--hold", L"DolkStressHold");
        ULONGLONG msHold = 0;
        bool bFirst = SendAndSee(dolk, "after-kill-1\n", 15000, &msHold);

        // 64 KB messages are read as their first 2048 bytes and dropped; kill the writer while
        // it is in the middle of them.
        bool bWriting = startAndKill(L"--bigwrite", L"DolkStressWrite");
        ULONGLONG msWrite = 0;
        bool bSecond = SendAndSee(dolk, "after-kill-2\n", 15000, &msWrite);
        bool bSettled = Settle(dolk, "kill-end");
        std::string diff = bSettled ? CompareLog(ReadLogWhenFree(dolk), { "ready\r\n", "after-kill-1\r\n",
                                                                          "after-kill-2\r\n", "kill-end\r\n" })
                                    : "not settled";
        row.ok = bHeld && bWriting && bFirst && bSecond && msHold <= 5000 && msWrite <= 5000 && diff.empty();
        row.detail = Format("next client after %llu ms (holder), %llu ms (64 KB writer); log %s", msHold, msWrite,
                            diff.empty() ? "exact" : diff.c_str());
        if (!bHeld)
            row.detail += "; holder never connected";
        if (!bWriting)
            row.detail += "; writer never wrote";
    });
}

Row CloseDuringFloodRow()
{
    return RunOnDolk("Faults: main window closed in a flood", [&](CStressDolk& dolk, Row& row) {
        std::vector<Child> flooders(4);
        for (unsigned i = 0; i < flooders.size(); ++i)
            flooders[i].Start(L"--flood " + std::to_wstring(i));
        // The close comes once every flooder's records have been shown: all four are writing.
        std::vector<bool> seen(flooders.size());
        bool bFlowing = WaitUntil([&] {
            const std::string text = Narrow(dolk.ConsoleText());
            for (unsigned i = 0; i < seen.size(); ++i)
                seen[i] = seen[i] || text.find("L" + std::to_string(i) + "-") != std::string::npos;
            return std::find(seen.begin(), seen.end(), false) == seen.end();
        }, 15000);
        ULONGLONG t0 = Now();
        PostMessageW(dolk.MainWindow(), WM_CLOSE, 0, 0);
        bool bEnded = dolk.WaitForExit(15000);
        ULONGLONG ms = Now() - t0;
        row.ok = bFlowing && bEnded && ms <= 5000 && dolk.ExitCode() == 0;
        row.detail = bEnded ? Format("process ended %llu ms after WM_CLOSE (exit code %lu)", ms, dolk.ExitCode())
                            : "process still running 15 s after WM_CLOSE (HANG)";
        if (!bFlowing)
            row.detail += "; the flood never showed";
    });
}

// ---- Serial device unplugged and plugged back ---------------------------------------------

// The shell wrapper watches DOLK_STRESS_CTL for "unplug" and "replug" files, kills or
// restarts socat, and answers with "unplugged" or "replugged".
bool AskWrapper(const std::wstring& ctl, const wchar_t* ask, const wchar_t* answer, DWORD dwMs)
{
    std::wstring answerPath = ctl + L"\\" + answer;
    // An answer left over from an earlier request would satisfy the wait below at once, so it is
    // removed before asking.
    DeleteFileW(answerPath.c_str());
    // The file's existence is the whole request, so it is created empty and closed right away.
    HANDLE h = CreateFileW((ctl + L"\\" + ask).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    bool bOk = WaitUntil([&] { return GetFileAttributesW(answerPath.c_str()) != INVALID_FILE_ATTRIBUTES; }, dwMs);
    DeleteFileW(answerPath.c_str());
    return bOk;
}

// COM6, the device's end of with-device.sh's pair.
HANDLE OpenDevice() { return dolktest::OpenComPort(L"COM6", { 5, 0, 200, 0, 1000 }); }

// Writes tag-0 .. tag-(n-1), one line each, and waits until the console shows all of them in
// that order; returns how many it shows.
unsigned DeviceLinesArrive(HANDLE hDevice, const DolkProcess& dolk, const std::string& tag, unsigned n)
{
    std::string all;
    for (unsigned i = 0; i < n; ++i)
    {
        std::string line = tag + "-" + std::to_string(i) + "\n";
        DWORD cb = 0;
        WriteFile(hDevice, line.data(), static_cast<DWORD>(line.size()), &cb, nullptr);
        all += line.substr(0, line.size() - 1) + "\r\n";
    }
    unsigned nShown = 0;
    WaitUntil([&] {
        std::string text = Narrow(dolk.ConsoleText());
        // Each poll counts afresh over the whole console text; without the reset, the lines found
        // by earlier polls would be added again.
        nShown = 0;
        size_t pos = 0;
        for (unsigned i = 0; i < n; ++i)
        {
            // The line end is part of what is searched for, so that "pre-1" is not found inside
            // "pre-10".
            std::string shown = tag + "-" + std::to_string(i) + "\r\n";
            size_t at = text.find(shown, pos);
            if (at == std::string::npos)
                break;
            ++nShown;
            // The next search starts behind this match, which enforces the order. With pre-3
            // absent the count stays at 3, even if pre-4 is shown.
            pos = at + shown.size();
        }
        return nShown == n;
    }, 10000);
    // After a timeout this is the count of the last poll, so the caller can report a partial
    // result such as 17 of 20.
    return nShown;
}

// Writes line until the console shows it (the service may still be opening its port).
bool DeviceLineArrives(HANDLE hDevice, const DolkProcess& dolk, const std::string& tag, DWORD dwMs, unsigned& nTries)
{
    ULONGLONG start = Now();
    nTries = 0;
    while (Now() - start < dwMs)
    {
        // A new number for each try ties the text found to this very write. On return nTries is
        // the number of lines written, the last one included.
        std::string line = tag + "-" + std::to_string(nTries++) + "\n";
        DWORD cb = 0;
        WriteFile(hDevice, line.data(), static_cast<DWORD>(line.size()), &cb, nullptr);
        std::string shown = line.substr(0, line.size() - 1) + "\r\n";
        if (WaitUntil([&] { return Narrow(dolk.ConsoleText()).find(shown) != std::string::npos; }, 300))
            return true;
    }
    return false;
}

// A row named name on a DOLK started on the serial port: body gets the device's end, open once
// a line from it (szTag) reaches the console, to close when done, and ctl, with-device.sh's
// control folder. Without a device the row passes as skipped; when DOLK does not come up or
// the line never arrives, it fails saying why (szNoData for the line).
Row RunOnDevice(const char* name, const std::wstring& serialPort, const char* szTag, const char* szNoData,
                const std::function<void(CStressDolk& dolk, HANDLE hDevice, const std::wstring& ctl, Row& row)>& body)
{
    Row row = { name, false, "" };
    wchar_t szCtl[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"DOLK_STRESS_CTL", szCtl, MAX_PATH) || serialPort.empty())
    {
        row.ok = true;
        row.detail = "skipped: not run under with-device.sh";
        return row;
    }
    CStressDolk dolk;
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", serialPort.c_str());
    bool bStarted = StartDolk(dolk, row.detail);
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", nullptr);
    if (!bStarted)
        return row;
    HANDLE hDevice = OpenDevice();
    unsigned nTries = 0;
    if (hDevice == INVALID_HANDLE_VALUE || !DeviceLineArrives(hDevice, dolk, szTag, 15000, nTries))
    {
        row.detail = szNoData;
        if (hDevice != INVALID_HANDLE_VALUE)
            CloseHandle(hDevice);
        return row;
    }
    body(dolk, hDevice, szCtl, row);
    return row;
}

Row SerialReplugRow(const std::wstring& serialPort)
{
    return RunOnDevice("Faults: serial device unplugged, replugged", serialPort, "before",
                       "the device's data never arrived before the unplug",
                       [&](CStressDolk& dolk, HANDLE hDevice, const std::wstring& ctl, Row& row) {
        const wchar_t* szCtl = ctl.c_str();
        unsigned nTries = 0;
        // Once the port is seen open, every line counts.
        const unsigned nBefore = DeviceLinesArrive(hDevice, dolk, "pre", 20);
        // The stream continues while the device goes away; these may be cut by the unplug.
        DWORD cb = 0;
        for (int i = 0; i < 20; ++i)
            WriteFile(hDevice, "stream\n", 7, &cb, nullptr);
        bool bUnplugged = AskWrapper(szCtl, L"unplug", L"unplugged", 10000);
        CloseHandle(hDevice);
        // The device stays away for a while, as one pulled out by hand: the time is the point.
        Sleep(1000);
        bool bReplugged = AskWrapper(szCtl, L"replug", L"replugged", 10000);
        ULONGLONG t0 = Now();
        hDevice = INVALID_HANDLE_VALUE;
        WaitUntil([&] { return (hDevice = OpenDevice()) != INVALID_HANDLE_VALUE; }, 10000);
        bool bAfter = hDevice != INVALID_HANDLE_VALUE && DeviceLineArrives(hDevice, dolk, "after", 20000, nTries);
        ULONGLONG ms = Now() - t0;
        const unsigned nAfter = bAfter ? DeviceLinesArrive(hDevice, dolk, "post", 20) : 0;
        if (hDevice != INVALID_HANDLE_VALUE)
            CloseHandle(hDevice);
        bool bUp = Settle(dolk, "serial-end");
        row.ok = bUnplugged && bReplugged && bAfter && bUp && nBefore == 20 && nAfter == 20;
        row.detail = bAfter ? Format("data after the replug shown after %llu ms (%u lines tried); lines shown in order: %u of 20 before "
                                     "the unplug, %u of 20 after the replug", ms, nTries, nBefore, nAfter)
                            : std::string("NO data after the replug");
        if (!bUnplugged || !bReplugged)
            row.detail += "; the wrapper did not answer";
    });
}

namespace
{
// Reads a minidump's exception stream (type 6: thread id, then the exception record whose
// first field is the code) and looks the thread up in its thread list (type 3: a count,
// then 48-byte entries starting with the thread id). Layouts as dbghelp writes them.
void ReadDumpException(const std::string& dump, DWORD* pdwThread, DWORD* pdwCode, bool* pbListed)
{
    // An offset past the end reads as 0, so a truncated dump gives wrong values that fail the row,
    // not a read outside the string.
    auto u32 = [&](size_t at) -> DWORD {
        DWORD v = 0;
        if (at + 4 <= dump.size())
            memcpy(&v, dump.data() + at, 4);
        return v;
    };
    // A minidump header takes 32 bytes. With less than that the outputs keep the caller's zeros
    // and false.
    if (dump.size() < 32)
        return;
    const DWORD nStreams = u32(8), rvaDir = u32(12);
    DWORD rvaException = 0, rvaThreads = 0;
    // Directory entries are 12 bytes: type, size, offset. With the directory at 32, entry 0 needs
    // 44 bytes of file and entry 1 needs 56.
    for (DWORD i = 0; i < nStreams && rvaDir + 12 * (i + 1) <= dump.size(); ++i)
    {
        DWORD type = u32(rvaDir + 12 * i), rva = u32(rvaDir + 12 * i + 8);
        if (type == 6)
            rvaException = rva;
        else if (type == 3)
            rvaThreads = rva;
    }
    // Offset 0 is the file's own header, so it can stand for a stream that was not found.
    if (rvaException == 0)
        return;
    *pdwThread = u32(rvaException);
    *pdwCode = u32(rvaException + 8);
    if (rvaThreads == 0)
        return;
    const DWORD nThreads = u32(rvaThreads);
    // The 4 skips the count: the first thread id is at rvaThreads + 4, the second at rvaThreads +
    // 52.
    for (DWORD i = 0; i < nThreads; ++i)
        if (u32(rvaThreads + 4 + 48 * i) == *pdwThread)
            *pbListed = true;
}
}

namespace
{
// Forgets what DOLK remembers of a plug-in's file, so that the next start tries it afresh.
void ForgetPluginVerdict(const wchar_t* pszValue)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Local AppWizard-Generated Applications\\DOLK\\Plug-in probes", 0,
                      KEY_SET_VALUE, &hKey) == ERROR_SUCCESS)
    {
        RegDeleteValueW(hKey, pszValue);
        RegCloseKey(hKey);
    }
}

std::string ReadWholeFile(const std::wstring& path)
{
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(h, nullptr));
    DWORD cb = 0;
    if (!bytes.empty())
        ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &cb, nullptr);
    bytes.resize(cb);
    CloseHandle(h);
    return bytes;
}

// A bad plug-in beside dolk.exe: DOLK starts without it, says why in one console line, and a
// later start skips it from what it remembers, even from another folder.
struct PLUGIN_RUN
{
    bool bPrepared = false, bUp = false, bOneLine = false, bRecords = false, bBeside = false;
    ULONGLONG ms = 0;
    std::string dump;   // minidump.dmp of the current directory, if any
};

PLUGIN_RUN StartWithPlugin(const std::wstring& fixture, const std::string& line, unsigned nRun)
{
    PLUGIN_RUN run;
    std::wstring folder = std::wstring(DOLK_TEST_DIR_W) + L"\\stress-badplugin-" + std::to_wstring(GetCurrentProcessId()) +
                          L"-" + std::to_wstring(nRun);
    std::wstring cwd = folder + L"\\cwd";
    CStressDolk dolk;
    run.bPrepared = CopyBinTo(folder) &&
                    CopyFileW((std::wstring(DOLK_TEST_DIR_W) + L"\\" + fixture).c_str(), (folder + L"\\" + fixture).c_str(), FALSE) &&
                    CreateDirectoryW(cwd.c_str(), nullptr);
    if (!run.bPrepared)
    {
        RemoveFolder(folder);
        return run;
    }
    ULONGLONG t0 = Now();
    run.bUp = dolk.StartPrepared(folder, cwd, L"", 90000);
    run.ms = Now() - t0;
    if (run.bUp)
    {
        run.bRecords = Settle(dolk, "plugin-settled");
        std::string text = Narrow(dolk.ConsoleText());
        size_t at = text.find(line);
        run.bOneLine = at != std::string::npos && text.find(line, at + 1) == std::string::npos;
        dolk.Close();
    }
    run.dump = ReadWholeFile(cwd + L"\\minidump.dmp");
    run.bBeside = GetFileAttributesW((folder + L"\\minidump.dmp").c_str()) != INVALID_FILE_ATTRIBUTES;
    return run;
}
}

Row BadPluginRow(const wchar_t* pszFixture, const char* pszWhy, bool bFaults)
{
    Row row = { std::string("Faults: plug-in that ") + (bFaults ? "faults" : "hangs 30 s") + " at load", false, "" };
    const std::wstring fixture = pszFixture;
    std::wstring value = fixture;
    CharLowerBuffW(&value[0], static_cast<DWORD>(value.size()));
    ForgetPluginVerdict(value.c_str());

    const std::string name = Narrow(fixture);
    const std::string lineFirst = "[DOLK] Plug-in " + name + " skipped: " + pszWhy + " when tried in a separate process.\r\n";
    const std::string lineAgain = "[DOLK] Plug-in " + name + " skipped: " + pszWhy +
                                  " when it was last tried; it is tried again once the file changes.\r\n";
    PLUGIN_RUN first = StartWithPlugin(fixture, lineFirst, 0);
    PLUGIN_RUN again = StartWithPlugin(fixture, lineAgain, 1);
    if (!first.bPrepared || !again.bPrepared)
    {
        row.detail = "cannot prepare the folder";
        return row;
    }
    // A fault in the trial leaves the crash filter's dump where a fault of DOLK's would.
    DWORD dwDumpThread = 0, dwDumpCode = 0;
    bool bThreadListed = false;
    ReadDumpException(first.dump, &dwDumpThread, &dwDumpCode, &bThreadListed);
    bool bDump = first.dump.size() >= 4 && memcmp(first.dump.data(), "MDMP", 4) == 0 && dwDumpCode == 0xC0000005 && bThreadListed;
    bool bNoDump = !bFaults || (again.dump.empty());

    row.ok = first.bUp && first.bOneLine && first.bRecords && again.bUp && again.bOneLine && again.bRecords &&
             !first.bBeside && !again.bBeside && (bFaults ? bDump : first.dump.empty()) && bNoDump;
    row.detail = Format("first start: window after %llu ms, %s, records %s; second start (remembered): window after %llu ms, %s",
                        first.ms, first.bUp ? (first.bOneLine ? "one line says why" : "NO single line saying why") : "NO WINDOW",
                        first.bRecords ? "flow" : "DO NOT FLOW", again.ms,
                        again.bUp ? (again.bOneLine ? "one line says why" : "NO single line saying why") : "NO WINDOW");
    if (bFaults)
        row.detail += Format("; the trial's minidump.dmp in the current directory: %s (code 0x%08lX), none at the second start: %s",
                             bDump ? "MDMP" : "MISSING", dwDumpCode, bNoDump ? "yes" : "NO");
    if (first.bBeside || again.bBeside)
        row.detail += "; a dump beside the executable";
    return row;
}

Row FaultPluginRow()
{
    return BadPluginRow(L"FaultPlugin.dll", "it faulted while loading (exception 0xC0000005)", true);
}

Row HangPluginRow()
{
    return BadPluginRow(L"HangPlugin.dll", "it did not finish loading within 5.0 s", false);
}

// A 10 MB device flood (80-byte lines at full speed) while the suite keeps every core busy:
// DOLK goes on answering and shows the flood's last line; should it end, the row says whether
// it left a dump and whether the whole process ended.
Row DeviceFloodRow(const std::wstring& serialPort, unsigned nMegabytes)
{
    return RunOnDevice("Faults: device flood on a loaded machine", serialPort, "flood-start", "the device's data never arrived",
                       [&](CStressDolk& dolk, HANDLE hDevice, const std::wstring& ctl, Row& row) {
        // The load: spinning threads, one per core up to four (the machine may be shared), for the
        // length of the flood.
        volatile LONG nStop = 0;
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        const DWORD nSpinners = std::min<DWORD>(si.dwNumberOfProcessors, 4);
        std::vector<HANDLE> spinners;
        for (DWORD i = 0; i < nSpinners; ++i)
            spinners.push_back(CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
                volatile LONG* pStop = static_cast<volatile LONG*>(p);
                while (*pStop == 0)
                    for (volatile int k = 0; k < 100000; ++k) {}
                return 0;
            }, const_cast<LONG*>(&nStop), 0, nullptr));

        std::string block;
        for (unsigned n = 0; block.size() + 80 <= 4000; ++n)
        {
            char line[81];
            snprintf(line, sizeof(line), "%08u %-70s\n", n, "flood flood flood flood flood flood flood flood flood flood flood");
            block.append(line, 80);
        }
        const ULONGLONG cbTotal = static_cast<ULONGLONG>(nMegabytes) << 20;
        ULONGLONG cbSent = 0, t0 = Now();
        bool bGone = false;
        while (cbSent < cbTotal)
        {
            DWORD cb = 0;
            if (!WriteFile(hDevice, block.data(), static_cast<DWORD>(block.size()), &cb, nullptr))
                break;
            cbSent += cb;
            if ((cbSent & 0xFFFFF) < block.size() && WaitForSingleObject(dolk.ProcessHandle(), 0) == WAIT_OBJECT_0)
            {
                bGone = true;
                break;
            }
        }
        ULONGLONG msSend = Now() - t0;
        unsigned nEndTries = 0;
        bool bEnd = !bGone && DeviceLineArrives(hDevice, dolk, "flood-end", 120000, nEndTries);
        ULONGLONG msAll = Now() - t0;
        InterlockedExchange(&nStop, 1);
        for (HANDLE h : spinners)
            if (h)
            {
                WaitForSingleObject(h, 5000);
                CloseHandle(h);
            }
        CloseHandle(hDevice);

        DWORD_PTR r = 0;
        bool bAnswers = SendMessageTimeoutW(dolk.MainWindow(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &r) != 0;
        bool bEnded = WaitForSingleObject(dolk.ProcessHandle(), 0) == WAIT_OBJECT_0;
        bool bDump = GetFileAttributesW((dolk.Folder() + L"\\minidump.dmp").c_str()) != INVALID_FILE_ATTRIBUTES;
        row.ok = bEnd && bAnswers && !bEnded && !bDump;
        row.detail = Format("%.1f MB written in %llu ms beside %lu spinning threads; the last line shown after %llu ms: %s; "
                            "window answers: %s; process %s%s",
                            cbSent / 1048576.0, msSend, nSpinners, msAll, bEnd ? "yes" : "NO",
                            bAnswers ? "yes" : "NO", bEnded ? "ENDED" : "running", bDump ? ", a minidump was written" : "");
    });
}
