// The reliability suite: load, faults, bad input and the pipe's security, each against a
// fresh copy of the real dolk.exe over the real pipe. Prints one table; the exit code is
// non-zero when anything was lost, hung or wrong.
//   DolkStress [--short] [--only ROW]
// Child modes, started by the suite itself:
//   --client ID COUNT   sends COUNT records "L<ID>-<seq> <payload>\n", retrying while busy
//   --flood ID          sends records until the pipe has been gone for 3 s
//   --hold EVENT        connects, sets the named event and waits forever without writing
//   --bigwrite          connects and writes 64 KB messages, over and over
// The serial row needs with-device.sh around the suite (DOLK_STRESS_CTL, COM5/COM6).
#include "DolkProcess.h"
#include "LogPipeMessage.h"
#include "PipeSecurity.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
const wchar_t PIPE_PATH[] = L"\\\\.\\pipe\\Default Log Window";

ULONGLONG Now() { return GetTickCount64(); }

std::string Narrow(const std::wstring& w)
{
    std::string s;
    s.reserve(w.size());
    for (wchar_t c : w)
        s += c < 0x100 ? static_cast<char>(c) : '?';
    return s;
}

std::string Format(const char* fmt, ...)
{
    char buf[512];
    va_list va;
    va_start(va, fmt);
    vsnprintf(buf, sizeof(buf), fmt, va);
    va_end(va);
    return buf;
}

std::wstring ExePath()
{
    wchar_t sz[MAX_PATH];
    GetModuleFileNameW(nullptr, sz, MAX_PATH);
    return sz;
}

struct Row
{
    std::string name;
    bool ok;
    std::string detail;
};

// ---- Pipe clients ---------------------------------------------------------------------

// Opens the pipe, waiting while it is busy or not yet there. *pnBusy counts busy answers.
HANDLE OpenPipe(DWORD dwWaitMs, DWORD dwAccess = GENERIC_READ | GENERIC_WRITE, unsigned* pnBusy = nullptr)
{
    ULONGLONG start = Now();
    for (;;)
    {
        HANDLE h = CreateFileW(PIPE_PATH, dwAccess, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        DWORD dwErr = GetLastError();
        if (Now() - start > dwWaitMs)
            return INVALID_HANDLE_VALUE;
        if (dwErr == ERROR_PIPE_BUSY)
        {
            if (pnBusy)
                ++*pnBusy;
            WaitNamedPipeW(PIPE_PATH, 50);
        }
        else
            Sleep(5);
    }
}

std::string MakeRecord(DWORD dwType, DWORD cbText, const std::string& text)
{
    std::string msg(36, '\0');
    memcpy(&msg[4], &dwType, 4);
    memcpy(&msg[32], &cbText, 4);
    return msg + text;
}

std::string TextRecord(const std::string& text) { return MakeRecord(LOGMSG_TEXTA, static_cast<DWORD>(text.size()), text); }

// 0: written whole; 1: the pipe never opened; 2: opened but the write failed.
int SendMessageBytes(const std::string& msg, DWORD dwWaitMs, unsigned* pnBusy = nullptr)
{
    HANDLE h = OpenPipe(dwWaitMs, GENERIC_READ | GENERIC_WRITE, pnBusy);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    DWORD cb = 0;
    BOOL bOk = WriteFile(h, msg.data(), static_cast<DWORD>(msg.size()), &cb, nullptr);
    CloseHandle(h);
    return bOk && cb == msg.size() ? 0 : 2;
}

// The load clients' line: its number, its client's and a payload that differs per record.
std::string LoadLine(unsigned id, unsigned seq)
{
    std::string s = "L" + std::to_string(id) + "-" + std::to_string(seq) + " ";
    unsigned n = 10 + (id * 7919u + seq * 31u) % 90u;
    for (unsigned k = 0; k < n; ++k)
        s += static_cast<char>(k % 9 == 8 ? ' ' : 'a' + (id + seq + k) % 26);
    return s + "\n";
}

int ClientMain(unsigned id, unsigned count)
{
    unsigned nBusy = 0;
    for (unsigned seq = 0; seq < count; ++seq)
    {
        int r = SendMessageBytes(TextRecord(LoadLine(id, seq)), 120000, &nBusy);
        if (r != 0)
        {
            fprintf(stderr, "client %u: record %u %s (%lu)\n", id, seq, r == 1 ? "gave up" : "write failed",
                    GetLastError());
            return 10 + r;
        }
    }
    return 0;
}

int FloodMain(unsigned id)
{
    for (unsigned seq = 0;; ++seq)
        if (SendMessageBytes(TextRecord(LoadLine(id, seq)), 3000) == 1)
            return 0;
}

int HoldMain(const wchar_t* szEvent)
{
    HANDLE hEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, szEvent);
    HANDLE h = OpenPipe(30000);
    if (h == INVALID_HANDLE_VALUE || !hEvent)
        return 1;
    SetEvent(hEvent);
    Sleep(INFINITE);
    return 0;
}

int BigWriteMain()
{
    std::string msg = MakeRecord(LOGMSG_TEXTA, 65536, std::string(65536, 'B'));
    for (;;)
        SendMessageBytes(msg, 3000);
}

// ---- Child processes --------------------------------------------------------------------

struct Child
{
    PROCESS_INFORMATION pi = {};
    bool Start(const std::wstring& args)
    {
        std::wstring cmd = L"\"" + ExePath() + L"\" " + args;
        STARTUPINFOW si = { sizeof(si) };
        return CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
    }
    DWORD Wait(DWORD dwMs)
    {
        if (WaitForSingleObject(pi.hProcess, dwMs) != WAIT_OBJECT_0)
            return STILL_ACTIVE;
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
    void Kill()
    {
        if (pi.hProcess && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
        {
            TerminateProcess(pi.hProcess, 99);
            WaitForSingleObject(pi.hProcess, 5000);
        }
    }
    ~Child()
    {
        Kill();
        if (pi.hProcess)
        {
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

// ---- The day's log and the console ------------------------------------------------------

// Reading the log while records flow would make DOLK's share-0 open fail and lose them, so
// the suite reads it only once the console shows that the last record is through.
std::string ReadLogWhenFree(const DolkProcess& dolk)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        HANDLE h = CreateFileW(dolk.LogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
        {
            if (GetLastError() != ERROR_SHARING_VIOLATION)
                return std::string();
            Sleep(10);
            continue;
        }
        std::string data;
        char buf[65536];
        DWORD got = 0;
        while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0)
            data.append(buf, got);
        CloseHandle(h);
        return data;
    }
    return std::string();
}

bool ConsoleEndsWith(const DolkProcess& dolk, const std::string& tail)
{
    std::string text = Narrow(dolk.ConsoleText());
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Sends a marker record and waits until the console shows it: everything sent before it has
// then been logged, since the worker logs each record before it shows it.
bool Settle(const DolkProcess& dolk, const std::string& marker, DWORD dwMs = 20000)
{
    if (SendMessageBytes(TextRecord(marker + "\n"), dwMs) != 0)
        return false;
    return WaitUntil([&] { return ConsoleEndsWith(dolk, marker + "\r\n"); }, dwMs);
}

// The time-stamp line arrives every five minutes through the pipe like any record.
size_t TimeStampAt(const std::string& log, size_t pos)
{
    static const char head[] = "-----------Time Stamp[";
    static const char tail[] = "]------------\r\n";
    const size_t cbHead = sizeof(head) - 1, cbTail = sizeof(tail) - 1;
    if (log.compare(pos, cbHead, head) != 0)
        return 0;
    size_t close = log.find(tail, pos + cbHead);
    if (close == std::string::npos || close - pos - cbHead > 8)
        return 0;
    return close + cbTail - pos;
}

// Matches the log against the records expected in order; time stamps may sit between them.
// Returns an empty string when they agree, else where they part.
std::string CompareLog(const std::string& log, const std::vector<std::string>& expected)
{
    size_t pos = 0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const std::string& e = expected[i];
        if (e.empty())
            continue;
        while (log.compare(pos, e.size(), e) != 0)
        {
            size_t cb = TimeStampAt(log, pos);
            if (cb == 0)
                return Format("record %zu differs at log byte %zu", i, pos);
            pos += cb;
        }
        pos += e.size();
    }
    while (pos < log.size())
    {
        size_t cb = TimeStampAt(log, pos);
        if (cb == 0)
            return Format("%zu unexpected bytes after the last record", log.size() - pos);
        pos += cb;
    }
    return std::string();
}

// Deletes a run folder's files and its one level of subfolders.
void RemoveFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE)
    {
        do
        {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveFolder(folder + L"\\" + name);
            else
                DeleteFileW((folder + L"\\" + name).c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

// A row's DOLK: ends the process if the row left it running, then removes its folder.
class CStressDolk : public DolkProcess
{
public:
    ~CStressDolk()
    {
        if (ProcessHandle() && !WaitForExit(0))
        {
            TerminateProcess(ProcessHandle(), 1);
            WaitForExit(5000);
        }
        if (!Folder().empty())
            RemoveFolder(Folder());
    }
};

bool StartDolk(DolkProcess& dolk, std::string& why)
{
    if (!dolk.Start())
    {
        why = "dolk.exe did not come up";
        return false;
    }
    // Wine reuses process ids, so the copy's folder may be an older run's, log and all.
    DeleteFileW(dolk.LogPath().c_str());
    // The pipe may open a moment after the console exists.
    if (!Settle(dolk, "ready"))
    {
        why = "no record reached the console";
        return false;
    }
    return true;
}

// ---- Rows -----------------------------------------------------------------------------

Row LoadRow(unsigned nClients, unsigned nPerClient)
{
    Row row = { Format("Load: %u clients x %u records", nClients, nPerClient), false, "" };
    CStressDolk dolk;
    if (!StartDolk(dolk, row.detail))
        return row;

    std::vector<Child> clients(nClients);
    ULONGLONG t0 = Now();
    for (unsigned i = 0; i < nClients; ++i)
        if (!clients[i].Start(L"--client " + std::to_wstring(i) + L" " + std::to_wstring(nPerClient)))
        {
            row.detail = "cannot start a client";
            return row;
        }
    unsigned nGaveUp = 0;
    for (unsigned i = 0; i < nClients; ++i)
        if (clients[i].Wait(600000) != 0)
            ++nGaveUp;
    ULONGLONG ms = Now() - t0;
    if (!Settle(dolk, "load-end"))
    {
        row.detail = "the end marker never showed";
        return row;
    }
    std::string log = ReadLogWhenFree(dolk);
    std::string console = Narrow(dolk.ConsoleText());

    // Every line is one whole record; each client's records come in its own order, once.
    std::vector<unsigned> next(nClients, 0);
    unsigned nBad = 0, nOutOfOrder = 0;
    size_t pos = 0;
    const std::string first = "ready\r\n", last = "load-end\r\n";
    if (log.compare(0, first.size(), first) == 0)
        pos = first.size();
    while (pos < log.size())
    {
        size_t cbStamp = TimeStampAt(log, pos);
        if (cbStamp)
        {
            pos += cbStamp;
            continue;
        }
        size_t end = log.find("\r\n", pos);
        if (end == std::string::npos)
        {
            ++nBad;
            break;
        }
        std::string line = log.substr(pos, end - pos);
        pos = end + 2;
        if (line + "\r\n" == last && pos == log.size())
            break;
        unsigned id = 0, seq = 0;
        if (sscanf(line.c_str(), "L%u-%u ", &id, &seq) != 2 || id >= nClients ||
            LoadLine(id, seq) != line + "\n")
        {
            ++nBad;
            continue;
        }
        if (seq != next[id])
            ++nOutOfOrder;
        next[id] = seq + 1;
    }
    unsigned nMissing = 0;
    for (unsigned i = 0; i < nClients; ++i)
        nMissing += next[i] < nPerClient ? nPerClient - next[i] : 0;

    // The console only ever appends at its end and trims its start, so what it holds is a
    // tail of what was logged; past the trim it holds at least 180000 characters.
    bool bConsoleTail = !console.empty() && console.size() <= log.size() &&
                        log.compare(log.size() - console.size(), console.size(), console) == 0 &&
                        (log.size() < 240000 ? console.size() == log.size() : console.size() >= 180000);

    double rate = ms ? 1000.0 * nClients * nPerClient / ms : 0;
    row.ok = nGaveUp == 0 && nBad == 0 && nOutOfOrder == 0 && nMissing == 0 && bConsoleTail;
    row.detail = Format("%.0f records/s (%llu ms); gave up %u, missing %u, garbled %u, out of order %u; console %s",
                        rate, ms, nGaveUp, nMissing, nBad, nOutOfOrder,
                        bConsoleTail ? "is the log's tail" : "DIFFERS from the log's tail");
    return row;
}

// A client that connects and never writes; the next normal client must get through.
Row SilentClientRow()
{
    Row row = { "Faults: client connects, never writes", false, "" };
    CStressDolk dolk;
    if (!StartDolk(dolk, row.detail))
        return row;
    HANDLE hSilent = OpenPipe(10000);
    if (hSilent == INVALID_HANDLE_VALUE)
    {
        row.detail = "cannot connect";
        return row;
    }
    ULONGLONG t0 = Now();
    bool bSent = SendMessageBytes(TextRecord("after-silent\n"), 15000) == 0;
    bool bShown = bSent && WaitUntil([&] { return ConsoleEndsWith(dolk, "after-silent\r\n"); }, 15000);
    ULONGLONG ms = Now() - t0;
    CloseHandle(hSilent);
    bool bUp = Settle(dolk, "silent-end");
    row.ok = bShown && ms <= 5000 && bUp;
    row.detail = Format("next client through after %llu ms%s", ms, bShown ? "" : " (NOT shown)");
    return row;
}

// A client process killed while it holds the pipe open, and one killed inside its writes.
Row KilledClientRow()
{
    Row row = { "Faults: client killed mid-write", false, "" };
    CStressDolk dolk;
    if (!StartDolk(dolk, row.detail))
        return row;

    std::wstring eventName = L"DolkStressHold" + std::to_wstring(GetCurrentProcessId());
    HANDLE hEvent = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    Child holder;
    holder.Start(L"--hold " + eventName);
    bool bHeld = WaitForSingleObject(hEvent, 15000) == WAIT_OBJECT_0;
    CloseHandle(hEvent);
    holder.Kill();
    ULONGLONG t0 = Now();
    bool bFirst = SendMessageBytes(TextRecord("after-kill-1\n"), 15000) == 0 &&
                  WaitUntil([&] { return ConsoleEndsWith(dolk, "after-kill-1\r\n"); }, 15000);
    ULONGLONG msHold = Now() - t0;

    // 64 KB messages are read as their first 2048 bytes and dropped; kill the writer while
    // it is in the middle of them.
    Child writer;
    writer.Start(L"--bigwrite");
    Sleep(1500);
    writer.Kill();
    t0 = Now();
    bool bSecond = SendMessageBytes(TextRecord("after-kill-2\n"), 15000) == 0 &&
                   WaitUntil([&] { return ConsoleEndsWith(dolk, "after-kill-2\r\n"); }, 15000);
    ULONGLONG msWrite = Now() - t0;
    bool bSettled = Settle(dolk, "kill-end");
    std::string diff = bSettled ? CompareLog(ReadLogWhenFree(dolk), { "ready\r\n", "after-kill-1\r\n",
                                                                      "after-kill-2\r\n", "kill-end\r\n" })
                                : "not settled";
    row.ok = bHeld && bFirst && bSecond && msHold <= 5000 && msWrite <= 5000 && diff.empty();
    row.detail = Format("next client after %llu ms (holder), %llu ms (64 KB writer); log %s", msHold, msWrite,
                        diff.empty() ? "exact" : diff.c_str());
    if (!bHeld)
        row.detail += "; holder never connected";
    return row;
}

Row LogHeldOpenRow()
{
    Row row = { "Faults: day's log held open (share 0)", false, "" };
    CStressDolk dolk;
    if (!StartDolk(dolk, row.detail))
        return row;
    HANDLE hLog = CreateFileW(dolk.LogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    for (int attempt = 0; hLog == INVALID_HANDLE_VALUE && attempt < 100; ++attempt)
    {
        Sleep(10);
        hLog = CreateFileW(dolk.LogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    }
    if (hLog == INVALID_HANDLE_VALUE)
    {
        row.detail = "cannot hold the log";
        return row;
    }
    unsigned nShown = 0;
    for (int i = 0; i < 5; ++i)
    {
        std::string line = "held-" + std::to_string(i) + "\n";
        if (SendMessageBytes(TextRecord(line), 10000) == 0 &&
            WaitUntil([&] { return ConsoleEndsWith(dolk, line.substr(0, line.size() - 1) + "\r\n"); }, 10000))
            ++nShown;
    }
    CloseHandle(hLog);
    std::vector<std::string> expected = { "ready\r\n" };
    for (int i = 0; i < 5; ++i)
    {
        SendMessageBytes(TextRecord("free-" + std::to_string(i) + "\n"), 10000);
        expected.push_back("free-" + std::to_string(i) + "\r\n");
    }
    expected.push_back("held-end\r\n");
    bool bSettled = Settle(dolk, "held-end");
    std::string diff = bSettled ? CompareLog(ReadLogWhenFree(dolk), expected) : "not settled";
    row.ok = nShown == 5 && diff.empty();
    row.detail = Format("%u of 5 held records shown, none logged: %s; the next 5 logged", nShown,
                        diff.empty() ? "yes" : diff.c_str());
    return row;
}

Row CloseDuringFloodRow()
{
    Row row = { "Faults: main window closed in a flood", false, "" };
    CStressDolk dolk;
    if (!StartDolk(dolk, row.detail))
        return row;
    std::vector<Child> flooders(4);
    for (unsigned i = 0; i < flooders.size(); ++i)
        flooders[i].Start(L"--flood " + std::to_wstring(i));
    bool bFlowing = WaitUntil([&] { return Narrow(dolk.ConsoleText()).find("L3-") != std::string::npos; }, 15000);
    Sleep(500);
    ULONGLONG t0 = Now();
    PostMessageW(dolk.MainWindow(), WM_CLOSE, 0, 0);
    bool bEnded = dolk.WaitForExit(15000);
    ULONGLONG ms = Now() - t0;
    row.ok = bFlowing && bEnded && ms <= 5000;
    row.detail = bEnded ? Format("process ended %llu ms after WM_CLOSE (exit code %lu)", ms, dolk.ExitCode())
                        : "process still running 15 s after WM_CLOSE (HANG)";
    if (!bFlowing)
        row.detail += "; the flood never showed";
    return row;
}

// ---- Serial device unplugged and plugged back ---------------------------------------------

// The shell wrapper watches DOLK_STRESS_CTL for "unplug" and "replug" files, kills or
// restarts socat, and answers with "unplugged" or "replugged".
bool AskWrapper(const std::wstring& ctl, const wchar_t* ask, const wchar_t* answer, DWORD dwMs)
{
    std::wstring answerPath = ctl + L"\\" + answer;
    DeleteFileW(answerPath.c_str());
    HANDLE h = CreateFileW((ctl + L"\\" + ask).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    bool bOk = WaitUntil([&] { return GetFileAttributesW(answerPath.c_str()) != INVALID_FILE_ATTRIBUTES; }, dwMs);
    DeleteFileW(answerPath.c_str());
    return bOk;
}

HANDLE OpenDevice()
{
    HANDLE h = CreateFileW(L"\\\\.\\COM6", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE)
    {
        COMMTIMEOUTS to = { 5, 0, 200, 0, 1000 };
        SetCommTimeouts(h, &to);
    }
    return h;
}

// Writes line until the console shows it (the service may still be opening its port).
bool DeviceLineArrives(HANDLE hDevice, const DolkProcess& dolk, const std::string& tag, DWORD dwMs, unsigned& nTries)
{
    ULONGLONG start = Now();
    nTries = 0;
    while (Now() - start < dwMs)
    {
        std::string line = tag + "-" + std::to_string(nTries++) + "\n";
        DWORD cb = 0;
        WriteFile(hDevice, line.data(), static_cast<DWORD>(line.size()), &cb, nullptr);
        std::string shown = line.substr(0, line.size() - 1) + "\r\n";
        if (WaitUntil([&] { return Narrow(dolk.ConsoleText()).find(shown) != std::string::npos; }, 300))
            return true;
    }
    return false;
}

Row SerialReplugRow(const std::wstring& serialPort)
{
    Row row = { "Faults: serial device unplugged, replugged", false, "" };
    wchar_t szCtl[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"DOLK_STRESS_CTL", szCtl, MAX_PATH) || serialPort.empty())
    {
        row.ok = true;
        row.detail = "skipped: not run under with-device.sh";
        return row;
    }
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", serialPort.c_str());
    CStressDolk dolk;
    bool bStarted = StartDolk(dolk, row.detail);
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", nullptr);
    if (!bStarted)
        return row;

    HANDLE hDevice = OpenDevice();
    unsigned nTries = 0;
    if (hDevice == INVALID_HANDLE_VALUE || !DeviceLineArrives(hDevice, dolk, "before", 15000, nTries))
    {
        row.detail = "the device's data never arrived before the unplug";
        if (hDevice != INVALID_HANDLE_VALUE)
            CloseHandle(hDevice);
        return row;
    }
    // The stream continues while the device goes away.
    DWORD cb = 0;
    for (int i = 0; i < 20; ++i)
        WriteFile(hDevice, "stream\n", 7, &cb, nullptr);
    bool bUnplugged = AskWrapper(szCtl, L"unplug", L"unplugged", 10000);
    CloseHandle(hDevice);
    Sleep(1000);
    bool bReplugged = AskWrapper(szCtl, L"replug", L"replugged", 10000);
    ULONGLONG t0 = Now();
    hDevice = INVALID_HANDLE_VALUE;
    WaitUntil([&] { return (hDevice = OpenDevice()) != INVALID_HANDLE_VALUE; }, 10000);
    bool bAfter = hDevice != INVALID_HANDLE_VALUE && DeviceLineArrives(hDevice, dolk, "after", 20000, nTries);
    ULONGLONG ms = Now() - t0;
    if (hDevice != INVALID_HANDLE_VALUE)
        CloseHandle(hDevice);
    bool bUp = Settle(dolk, "serial-end");
    row.ok = bUnplugged && bReplugged && bAfter && bUp;
    row.detail = bAfter ? Format("data after the replug shown after %llu ms (%u lines tried)", ms, nTries)
                        : std::string("NO data after the replug");
    if (!bUnplugged || !bReplugged)
        row.detail += "; the wrapper did not answer";
    return row;
}

// ---- A plug-in whose entry point faults ---------------------------------------------------

// The product's own files only (DolkProcess.h), so a DLL dropped into build/bin stays out.
bool CopyBinTo(const std::wstring& to)
{
    return CopyProductTo(to);
}

Row FaultPluginRow()
{
    Row row = { "Faults: plug-in entry point faults", false, "" };
    std::wstring folder = std::wstring(DOLK_TEST_DIR_W) + L"\\stress-fault-" + std::to_wstring(GetCurrentProcessId());
    std::wstring cwd = folder + L"\\cwd";
    if (!CopyBinTo(folder) ||
        !CopyFileW((std::wstring(DOLK_TEST_DIR_W) + L"\\FaultPlugin.dll").c_str(), (folder + L"\\FaultPlugin.dll").c_str(), FALSE))
    {
        row.detail = "cannot prepare the folder";
        return row;
    }
    CreateDirectoryW(cwd.c_str(), nullptr);
    DeleteFileW((cwd + L"\\minidump.dmp").c_str());
    std::wstring cmd = L"\"" + folder + L"\\dolk.exe\"";
    STARTUPINFOW si = { sizeof(si) };
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &si, &pi))
    {
        row.detail = "cannot start dolk.exe";
        return row;
    }
    ULONGLONG t0 = Now();
    bool bEnded = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
    ULONGLONG ms = Now() - t0;
    DWORD code = 0;
    if (!bEnded)
        TerminateProcess(pi.hProcess, 1);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    char sig[4] = {};
    DWORD cb = 0, cbFile = 0;
    HANDLE h = CreateFileW((cwd + L"\\minidump.dmp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE)
    {
        cbFile = GetFileSize(h, nullptr);
        ReadFile(h, sig, 4, &cb, nullptr);
        CloseHandle(h);
    }
    bool bDump = cb == 4 && memcmp(sig, "MDMP", 4) == 0;
    bool bNotBeside = GetFileAttributesW((folder + L"\\minidump.dmp").c_str()) == INVALID_FILE_ATTRIBUTES;
    RemoveFolder(folder);
    row.ok = bEnded && bDump && bNotBeside && code == 0xC0000005;
    row.detail = bEnded ? Format("ended after %llu ms, exit code 0x%08lX; minidump.dmp in the current directory: %s (%lu bytes)",
                                 ms, code, bDump ? "MDMP" : "MISSING", cbFile)
                        : std::string("still running after 60 s (HANG)");
    if (!bNotBeside)
        row.detail += "; a dump also beside the executable";
    return row;
}

// ---- Bad input ------------------------------------------------------------------------

// One random message: any size from 0 to 4096, any type, any cbText, no terminator, odd
// UTF-16 lengths and a trailing lead byte included. Types 2 and 3, which reach the
// console, are kept short so that the console does not set the pace.
std::string RandomMessage(std::mt19937& rng)
{
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    uint32_t kind = pick(100);
    DWORD dwType;
    size_t cb;
    if (kind < 8)
    {
        dwType = LOGMSG_TEXTA;
        cb = 36 + pick(64);
    }
    else if (kind < 14)
    {
        dwType = LOGMSG_TEXTW;
        cb = 36 + pick(64);   // odd lengths come up half the time
    }
    else if (kind < 20)
    {
        dwType = LOGMSG_EMPTY;
        cb = pick(4097);
    }
    else
    {
        do
            dwType = pick(4) == 0 ? rng() : pick(16);
        while (dwType == LOGMSG_TEXTA || dwType == LOGMSG_TEXTW);
        cb = pick(10) == 0 ? 2040 + pick(16) : pick(4097);
    }
    std::string msg(cb, '\0');
    for (size_t i = 0; i < cb; ++i)
    {
        uint32_t r = pick(100);
        // Mostly letters and line ends, some zeros, control and high bytes.
        msg[i] = r < 60 ? static_cast<char>('a' + pick(26)) : r < 70 ? '\n' : r < 75 ? '\r' : r < 78 ? '\0'
               : static_cast<char>(pick(256));
    }
    if (cb >= 8)
        memcpy(&msg[4], &dwType, 4);
    if (cb >= 36)
    {
        uint32_t r = pick(4);
        DWORD cbText = r == 0 ? rng() : r == 1 ? static_cast<DWORD>(cb - 36) : r == 2 ? pick(static_cast<uint32_t>(cb - 35)) : 0xFFFFFFFFu;
        memcpy(&msg[32], &cbText, 4);
        // No terminator anywhere in the text, and now and then a lead byte of a two-byte
        // character as the very last byte.
        if (pick(4) == 0)
            for (size_t i = 36; i < cb; ++i)
                if (msg[i] == '\0')
                    msg[i] = 'z';
        if (cb > 36 && pick(8) == 0)
            msg[cb - 1] = static_cast<char>(0x81 + pick(0x1F));
    }
    return msg;
}

// What the model says the log gets for one message: the server reads at most 2048 bytes
// into a cleared 4096-byte buffer and accepts 36 to 2047 of them.
std::string ModelLogBytes(const std::string& msg)
{
    std::vector<BYTE> buf(LOG_PIPE_BUFFER_SIZE, 0);
    DWORD cbRead = static_cast<DWORD>(msg.size() < LOG_PIPE_READ_SIZE ? msg.size() : LOG_PIPE_READ_SIZE);
    memcpy(buf.data(), msg.data(), cbRead);
    if (!IsAcceptedRecordSize(cbRead))
        return std::string();
    return LogBytesForRecord(buf.data());
}

Row BadInputRow(unsigned nMessages)
{
    Row row = { Format("Bad input: %u random messages", nMessages), false, "" };
    CStressDolk dolk;
    if (!StartDolk(dolk, row.detail))
        return row;
    std::mt19937 rng(20240607u);
    std::vector<std::string> expected = { "ready\r\n" };
    unsigned nAccepted = 0, nOpenFailed = 0, nWriteFailed = 0;
    ULONGLONG t0 = Now();
    for (unsigned i = 0; i < nMessages; ++i)
    {
        std::string msg = RandomMessage(rng);
        int r = SendMessageBytes(msg, 15000);
        // A message over 2048 bytes is cut off by the disconnect, so its write may fail.
        if (r == 1)
            ++nOpenFailed;
        else if (r == 2 && msg.size() <= LOG_PIPE_READ_SIZE)
            ++nWriteFailed;
        std::string bytes = ModelLogBytes(msg);
        if (IsAcceptedRecordSize(static_cast<DWORD>(msg.size() < 2048 ? msg.size() : 2048)))
            ++nAccepted;
        expected.push_back(bytes);
        if (r == 1)
            break;
    }
    ULONGLONG ms = Now() - t0;
    expected.push_back("bad-end\r\n");
    bool bSettled = Settle(dolk, "bad-end", 30000);
    DWORD_PTR result = 0;
    bool bResponds = SendMessageTimeoutW(dolk.MainWindow(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
    bool bRunning = !dolk.WaitForExit(0);
    std::string log = bSettled ? ReadLogWhenFree(dolk) : std::string();
    std::string diff = bSettled ? CompareLog(log, expected) : "not settled";
    row.ok = bSettled && bResponds && bRunning && nOpenFailed == 0 && nWriteFailed == 0 && diff.empty();
    row.detail = Format("%.0f messages/s, %u accepted; log %s (%zu bytes); DOLK %s", ms ? 1000.0 * nMessages / ms : 0.0,
                        nAccepted, diff.empty() ? "equals the model" : diff.c_str(), log.size(),
                        bRunning && bResponds ? "up" : "DOWN or hung");
    if (nOpenFailed || nWriteFailed)
        row.detail += Format("; %u opens and %u writes failed", nOpenFailed, nWriteFailed);
    return row;
}

// ---- Security -------------------------------------------------------------------------

std::wstring DaclString(PSECURITY_DESCRIPTOR pSd)
{
    LPWSTR psz = nullptr;
    std::wstring s;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(pSd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &psz, nullptr))
    {
        s = psz;
        LocalFree(psz);
    }
    return s;
}

// Wine traces CreateNamedPipeW's arguments on its "sync" channel; that is the only place
// outside DOLK where the pipe mode it asked for can be read, since GetNamedPipeInfo reports
// no PIPE_REJECT_REMOTE_CLIENTS. The trace goes to the Unix standard error that every Wine
// process of the suite shares, which with-device.sh sends to the file DOLK_STRESS_STDERR.
// Returns the mode, or -1 when there is no trace to read.
long long TracedPipeMode(const std::wstring& traceFile)
{
    HANDLE h = CreateFileW(traceFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    std::string data;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0)
        data.append(buf, got);
    CloseHandle(h);
    // (L"\\\\.\\pipe\\Default Log Window", 0x40000003, 0x00000e, ...
    size_t at = data.find("CreateNamedPipeW (L\"\\\\\\\\.\\\\pipe\\\\Default Log Window\", ");
    if (at == std::string::npos)
        return -1;
    size_t comma = data.find(", ", data.find("\", ", at) + 3);
    return comma == std::string::npos ? -1 : strtoll(data.c_str() + comma + 2, nullptr, 16);
}

Row SecurityRow()
{
    Row row = { "Security: pipe descriptor and mode", false, "" };
    std::wstring folder = std::wstring(DOLK_TEST_DIR_W) + L"\\stress-security-" + std::to_wstring(GetCurrentProcessId());
    wchar_t szTrace[MAX_PATH] = {};
    GetEnvironmentVariableW(L"DOLK_STRESS_STDERR", szTrace, MAX_PATH);
    if (!CopyBinTo(folder))
    {
        row.detail = "cannot prepare the folder";
        return row;
    }
    std::wstring cmd = L"\"" + folder + L"\\dolk.exe\"";
    STARTUPINFOW si = { sizeof(si) };
    PROCESS_INFORMATION pi = {};
    if (szTrace[0])
        SetEnvironmentVariableW(L"WINEDEBUG", L"trace+sync");
    BOOL bStarted = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi);
    SetEnvironmentVariableW(L"WINEDEBUG", nullptr);
    if (!bStarted)
    {
        row.detail = "cannot start dolk.exe";
        return row;
    }

    HANDLE h = OpenPipe(30000, GENERIC_READ | GENERIC_WRITE | READ_CONTROL);
    if (h == INVALID_HANDLE_VALUE)
    {
        row.detail = Format("cannot open the pipe with READ_CONTROL (%lu)", GetLastError());
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return row;
    }
    PSECURITY_DESCRIPTOR pSd = nullptr;
    DWORD dwErr = GetSecurityInfo(h, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr, &pSd);
    std::wstring got = dwErr == ERROR_SUCCESS ? DaclString(pSd) : L"";
    if (pSd)
        LocalFree(pSd);
    PSECURITY_DESCRIPTOR pWant = CreateLogPipeSecurityDescriptor();
    std::wstring want = pWant ? DaclString(pWant) : L"?";
    if (pWant)
        LocalFree(pWant);

    DWORD dwFlags = 0, cbOut = 0, cbIn = 0, nMax = 0;
    BOOL bInfo = GetNamedPipeInfo(h, &dwFlags, &cbOut, &cbIn, &nMax);
    // The record completes the connection the server is waiting to read.
    std::string ping = TextRecord("security\n");
    DWORD cb = 0;
    BOOL bWritten = WriteFile(h, ping.data(), static_cast<DWORD>(ping.size()), &cb, nullptr);
    CloseHandle(h);

    HWND hMain = nullptr;
    WaitUntil([&] { return (hMain = FindProcessWindow(pi.dwProcessId, nullptr, L"Dolk")) != nullptr; }, 10000);
    PostMessageW(hMain, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    long long mode = szTrace[0] ? TracedPipeMode(szTrace) : -1;
    RemoveFolder(folder);

    bool bDacl = !got.empty() && got == want;
    // Wine reports an unlimited pipe's instances as the kernel's -1, Windows as 255.
    bool bMode = bInfo && (dwFlags & PIPE_TYPE_MESSAGE) && (nMax == PIPE_UNLIMITED_INSTANCES || nMax == 0xFFFFFFFFu);
    bool bRemote = mode >= 0 && (mode & PIPE_REJECT_REMOTE_CLIENTS);
    // Without the wrapper there is no trace: the remote check is then reported, not failed.
    row.ok = bDacl && bMode && bWritten && (bRemote || !szTrace[0]);
    row.detail = Format("DACL %s; message type %s, unlimited instances %s, buffers %lu/%lu; mode 0x%02llX: remote clients %s",
                        bDacl ? "as intended" : "DIFFERS", dwFlags & PIPE_TYPE_MESSAGE ? "yes" : "NO",
                        bMode ? "yes" : "NO", cbOut, cbIn, mode, !szTrace[0] ? "not checked (no trace)" : mode < 0 ? "UNKNOWN (no trace found)" : bRemote ? "refused" : "ACCEPTED");
    if (!bDacl)
        row.detail += " got " + Narrow(got) + " want " + Narrow(want);
    return row;
}
}

int wmain(int argc, wchar_t** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"--client" && argc > 3)
        return ClientMain(wcstoul(argv[2], nullptr, 10), wcstoul(argv[3], nullptr, 10));
    if (mode == L"--flood" && argc > 2)
        return FloodMain(wcstoul(argv[2], nullptr, 10));
    if (mode == L"--hold" && argc > 2)
        return HoldMain(argv[2]);
    if (mode == L"--bigwrite")
        return BigWriteMain();

    bool bShort = false;
    std::string only;
    for (int i = 1; i < argc; ++i)
    {
        std::wstring a = argv[i];
        if (a == L"--short")
            bShort = true;
        else if (a == L"--only" && i + 1 < argc)
            only = Narrow(argv[++i]);
        else
        {
            fwprintf(stderr, L"DolkStress: unknown argument %ls\n", a.c_str());
            return 2;
        }
    }

    // Only the serial row gives DOLK a port; the others must not see the device.
    wchar_t szPort[64] = {};
    GetEnvironmentVariableW(L"DOLK_SERIAL_PORT", szPort, 64);
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", nullptr);

    struct Entry { const char* key; std::function<Row()> run; };
    std::vector<Entry> entries = {
        { "load", [&] { return bShort ? LoadRow(4, 100) : LoadRow(16, 1000); } },
        { "silent", SilentClientRow },
        { "killed", KilledClientRow },
        { "held", LogHeldOpenRow },
        { "close", CloseDuringFloodRow },
        { "serial", [&] { return SerialReplugRow(szPort); } },
        { "plugin", FaultPluginRow },
        { "bad", [&] { return BadInputRow(bShort ? 2000 : 100000); } },
        { "security", SecurityRow },
    };
    std::vector<Row> rows;
    for (const Entry& e : entries)
    {
        if (!only.empty() && only != e.key)
            continue;
        ULONGLONG t0 = Now();
        rows.push_back(e.run());
        printf("  [%s] %s (%.1f s)\n", rows.back().ok ? "ok" : "FAIL", rows.back().name.c_str(), (Now() - t0) / 1000.0);
    }

    bool bAllOk = true;
    printf("\n%-44s %-6s %s\n", "Row", "Result", "Figures");
    printf("%s\n", std::string(120, '-').c_str());
    for (const Row& r : rows)
    {
        printf("%-44s %-6s %s\n", r.name.c_str(), r.ok ? "PASS" : "FAIL", r.detail.c_str());
        bAllOk = bAllOk && r.ok;
    }
    printf("%s\n", bAllOk ? "All rows passed." : "Some rows FAILED.");
    return bAllOk ? 0 : 1;
}
