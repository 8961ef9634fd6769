// The reliability suite's harness: pipe clients, the suite's own child processes, a fresh
// dolk.exe per row, and the comparison of the day's log with what was sent.
//   Row           one line of the table
//   Child         a child process of the suite (one of its --modes)
//   CStressDolk   a row's DOLK: killed if the row left it running, its folder removed
#pragma once

#include "DolkProcess.h"
#include "LogPipeMessage.h"

#include <functional>
#include <string>
#include <vector>

const wchar_t PIPE_PATH[] = L"\\\\.\\pipe\\Default Log Window";

inline ULONGLONG Now() { return GetTickCount64(); }
std::string Narrow(const std::wstring& w);
std::string Format(const char* fmt, ...);
std::wstring ExePath();
// Deletes a run folder's files and its one level of subfolders.
void RemoveFolder(const std::wstring& folder);
// Copies build/bin (no logs, no dumps) into the folder to.
bool CopyBinTo(const std::wstring& to);

struct Row
{
    std::string name;
    bool ok;
    std::string detail;
};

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

// ---- Pipe clients ----
// Opens the pipe, waiting while it is busy or not yet there. *pnBusy counts busy answers.
HANDLE OpenPipe(DWORD dwWaitMs, DWORD dwAccess = GENERIC_READ | GENERIC_WRITE, unsigned* pnBusy = nullptr);
// A message of the record layout written out here: type at 4, cbText at 32, then the text.
std::string MakeRecord(DWORD dwType, DWORD cbText, const std::string& text);
std::string TextRecord(const std::string& text);
// 0: written whole; 1: the pipe never opened; 2: opened but the write failed.
int SendMessageBytes(const std::string& msg, DWORD dwWaitMs, unsigned* pnBusy = nullptr);
// The load clients' line: its number, its client's and a payload that differs per record.
std::string LoadLine(unsigned id, unsigned seq);

// The record a load client sends: type 3 from even clients, type 2 from odd ones.
std::string LoadRecord(unsigned id, unsigned seq);

// What a run of load clients measured: the wall time, how many gave up, each record's wait
// (open to written, busy retries included) and the slowest client's rate over the fastest's.
struct LoadFigures
{
    ULONGLONG ms = 0;
    unsigned nGaveUp = 0;
    double dRate = 0, dMaxWaitMs = 0, dP99WaitMs = 0, dFairness = 0;
    std::string strWhy;   // why the clients could not be run or measured
};
// Runs nClients --client processes at once; false if they could not be run or measured.
bool RunLoadClients(unsigned nClients, unsigned nPerClient, LoadFigures& fig);

// ---- Child modes of the suite's own executable ----
// Sends count load records; with szStats, writes each record's wait there.
int ClientMain(unsigned id, unsigned count, const wchar_t* szStats);
// nThreads threads that connect, never write and connect again once dropped; sets the
// event at the first connection.
int AttackMain(unsigned nThreads, const wchar_t* szEvent);
int FloodMain(unsigned id);
int HoldMain(const wchar_t* szEvent);
// Writes 64 KB messages over and over, setting the event once it has been inside a write.
int BigWriteMain(const wchar_t* szEvent);

// ---- The day's log and the console ----
std::string ReadLogWhenFree(const DolkProcess& dolk);
bool ConsoleEndsWith(const DolkProcess& dolk, const std::string& tail);
// A record's text as the console and the log show it: its closing "\n" as "\r\n".
std::string AsShown(const std::string& line);
// Sends line (ending in "\n") as a record and waits up to dwMs until the console ends with it;
// *pMs, if given, is how long that took from the send.
bool SendAndSee(const DolkProcess& dolk, const std::string& line, DWORD dwMs, ULONGLONG* pMs = nullptr);
// Sends a marker record and waits until the console shows it: everything sent before it has
// then been logged, since the log writer logs each record before the console gets it.
bool Settle(const DolkProcess& dolk, const std::string& marker, DWORD dwMs = 20000);
// The length of a time-stamp line at pos, 0 if there is none.
size_t TimeStampAt(const std::string& log, size_t pos);
// Matches the log against the records expected in order; time stamps may sit between them.
// Returns an empty string when they agree, else where they part.
std::string CompareLog(const std::string& log, const std::vector<std::string>& expected);
// Starts the row's DOLK and waits until a first record is through.
bool StartDolk(DolkProcess& dolk, std::string& why);
// A row named name on a DOLK of its own: failed with StartDolk's reason when DOLK does not
// come up, else as body leaves its ok and detail. The DOLK ends before the row is returned.
Row RunOnDolk(const std::string& name, const std::function<void(CStressDolk& dolk, Row& row)>& body);
