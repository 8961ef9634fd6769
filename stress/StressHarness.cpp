#include "StressHarness.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>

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


// ---- Pipe clients ---------------------------------------------------------------------

HANDLE OpenPipe(DWORD dwWaitMs, DWORD dwAccess, unsigned* pnBusy)
{
    return OpenLogPipe(dwWaitMs, dwAccess, pnBusy);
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
int SendMessageBytes(const std::string& msg, DWORD dwWaitMs, unsigned* pnBusy)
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

std::string LoadRecord(unsigned id, unsigned seq)
{
    std::string line = LoadLine(id, seq);
    if (id % 2 == 0)
        return TextRecord(line);
    // Odd clients send UTF-16 with its zero character; the line is ASCII, so the log and the
    // console get the same bytes as for type 3. It ends in CR LF, which the log's rule and
    // the console both leave as CR LF.
    line.insert(line.size() - 1, "\r");
    std::string wide;
    for (char c : line)
        wide += std::string{ c, '\0' };
    wide += std::string(2, '\0');
    return MakeRecord(LOGMSG_TEXTW, static_cast<DWORD>(wide.size()), wide);
}

int ClientMain(unsigned id, unsigned count, const wchar_t* szStats)
{
    unsigned nBusy = 0;
    LARGE_INTEGER freq, t0, t1, tStart;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&tStart);
    std::vector<double> waits;
    waits.reserve(count);
    for (unsigned seq = 0; seq < count; ++seq)
    {
        QueryPerformanceCounter(&t0);
        int r = SendMessageBytes(LoadRecord(id, seq), 120000, &nBusy);
        QueryPerformanceCounter(&t1);
        waits.push_back(1000.0 * (t1.QuadPart - t0.QuadPart) / freq.QuadPart);
        if (r != 0)
        {
            fprintf(stderr, "client %u: record %u %s (%lu)\n", id, seq, r == 1 ? "gave up" : "write failed",
                    GetLastError());
            return 10 + r;
        }
    }
    if (szStats != nullptr)
    {
        // One wait per line in ms, then the client's whole time.
        FILE* f = _wfopen(szStats, L"w");
        if (f == nullptr)
            return 20;
        for (double w : waits)
            fprintf(f, "%.2f\n", w);
        fprintf(f, "%.2f\n", 1000.0 * (t1.QuadPart - tStart.QuadPart) / freq.QuadPart);
        fclose(f);
    }
    return 0;
}

bool RunLoadClients(unsigned nClients, unsigned nPerClient, LoadFigures& fig)
{
    fig = LoadFigures();
    std::vector<Child> clients(nClients);
    std::vector<std::wstring> stats(nClients);
    ULONGLONG t0 = Now();
    for (unsigned i = 0; i < nClients; ++i)
    {
        stats[i] = std::wstring(DOLK_TEST_DIR_W) + L"\\stress-client-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(i) + L".txt";
        DeleteFileW(stats[i].c_str());
        if (!clients[i].Start(L"--client " + std::to_wstring(i) + L" " + std::to_wstring(nPerClient) + L" \"" + stats[i] + L"\""))
        {
            fig.strWhy = Format("client %u did not start (error %lu)", i, GetLastError());
            return false;
        }
    }
    std::string exits;
    for (unsigned i = 0; i < nClients; ++i)
    {
        const DWORD dwExit = clients[i].Wait(600000);
        exits += Format("%s%lu", i ? "," : "", dwExit);
        if (dwExit != 0)
            ++fig.nGaveUp;
    }
    fig.ms = Now() - t0;
    std::vector<double> all;
    double dMinRate = 0, dMaxRate = 0;
    for (unsigned i = 0; i < nClients; ++i)
    {
        FILE* f = _wfopen(stats[i].c_str(), L"r");
        if (f == nullptr)
            continue;
        std::vector<double> v;
        double d;
        while (fscanf(f, "%lf", &d) == 1)
            v.push_back(d);
        fclose(f);
        DeleteFileW(stats[i].c_str());
        if (v.size() != nPerClient + 1)
            continue;
        double rate = v.back() > 0 ? 1000.0 * nPerClient / v.back() : 0;
        dMinRate = i == 0 || rate < dMinRate ? rate : dMinRate;
        dMaxRate = rate > dMaxRate ? rate : dMaxRate;
        all.insert(all.end(), v.begin(), v.end() - 1);
    }
    if (all.empty())
    {
        fig.strWhy = "no client's figures; exit codes " + exits;
        return false;
    }
    std::sort(all.begin(), all.end());
    fig.dMaxWaitMs = all.back();
    fig.dP99WaitMs = all[all.size() * 99 / 100];
    fig.dFairness = dMaxRate > 0 ? dMinRate / dMaxRate : 0;
    fig.dRate = fig.ms ? 1000.0 * nClients * nPerClient / fig.ms : 0;
    return true;
}

int AttackMain(unsigned nThreads, const wchar_t* szEvent)
{
    HANDLE hEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, szEvent);
    if (hEvent == nullptr)
        return 1;
    // Each thread connects and never writes; when the server drops it, it connects again.
    auto attacker = [](LPVOID pEvent) -> DWORD {
        for (;;)
        {
            HANDLE h = CreateFileW(PIPE_PATH, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE)
            {
                if (GetLastError() == ERROR_PIPE_BUSY)
                    WaitNamedPipeW(PIPE_PATH, 20);
                else
                    Sleep(5);
                continue;
            }
            SetEvent(static_cast<HANDLE>(pEvent));
            DWORD cbAvail = 0;
            while (PeekNamedPipe(h, nullptr, 0, nullptr, &cbAvail, nullptr))
                Sleep(10);
            CloseHandle(h);
        }
    };
    for (unsigned i = 0; i < nThreads; ++i)
        CloseHandle(CreateThread(nullptr, 64 * 1024, attacker, hEvent, 0, nullptr));
    Sleep(INFINITE);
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

int BigWriteMain(const wchar_t* szEvent)
{
    HANDLE hEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, szEvent);
    if (!hEvent)
        return 1;
    std::string msg = MakeRecord(LOGMSG_TEXTA, 65536, std::string(65536, 'B'));
    // DOLK takes the first 2048 bytes and drops the connection, so the write mostly fails
    // part way: an opened pipe (anything but 1) means the writer has been inside a write.
    for (;;)
        if (SendMessageBytes(msg, 3000) != 1)
            SetEvent(hEvent);
}

// ---- Child processes --------------------------------------------------------------------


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
        std::string data = dolktest::ReadAll(h);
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

std::string AsShown(const std::string& line)
{
    return line.substr(0, line.size() - 1) + "\r\n";
}

bool SendAndSee(const DolkProcess& dolk, const std::string& line, DWORD dwMs, ULONGLONG* pMs)
{
    const ULONGLONG t0 = Now();
    const bool bSeen = SendMessageBytes(TextRecord(line), dwMs) == 0 &&
                       WaitUntil([&] { return ConsoleEndsWith(dolk, AsShown(line)); }, dwMs);
    if (pMs != nullptr)
        *pMs = Now() - t0;
    return bSeen;
}

// Sends a marker record and waits until the console shows it: everything sent before it has
// then been logged, since the log writer logs each record before the console gets it.
bool Settle(const DolkProcess& dolk, const std::string& marker, DWORD dwMs)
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

Row RunOnDolk(const std::string& name, const std::function<void(CStressDolk& dolk, Row& row)>& body)
{
    Row row = { name, false, "" };
    CStressDolk dolk;
    if (StartDolk(dolk, row.detail))
        body(dolk, row);
    return row;
}

// ---- A plug-in whose entry point faults ---------------------------------------------------

// The product's own files only (DolkProcess.h), so a DLL dropped into build/bin stays out.
bool CopyBinTo(const std::wstring& to)
{
    return CopyProductTo(to);
}
