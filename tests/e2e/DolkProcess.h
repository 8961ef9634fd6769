// Runs the real dolk.exe from a private copy of the product's files in build/bin and finds
// its windows.
#pragma once

#include <windows.h>
#include "DolkTestSupport.h"
#include "ProcessTestSupport.h"
#include <functional>
#include <string>
#include <vector>

class DolkProcess
{
public:
    DolkProcess() = default;
    ~DolkProcess();   // kills the process if it is still running
    DolkProcess(const DolkProcess&) = delete;
    DolkProcess& operator=(const DolkProcess&) = delete;

    // Copies the product into a fresh folder and starts dolk.exe there; waits for the console.
    bool Start(const std::wstring& args = L"", DWORD dwTimeoutMs = 30000);
    // Starts dolk.exe of a folder the caller prepared (kept: the caller removes it), in the
    // current directory cwd; waits for the console.
    bool StartPrepared(const std::wstring& folder, const std::wstring& cwd, const std::wstring& args = L"",
                       DWORD dwTimeoutMs = 30000);
    // Starts dolk.exe again in the same folder, once the last run has ended (its logs and
    // whatever it left beside them stay); waits for the console.
    bool Restart(const std::wstring& args = L"", DWORD dwTimeoutMs = 30000);
    // Posts WM_CLOSE to the main window and waits for the process to end.
    bool Close(DWORD dwTimeoutMs = 10000);
    bool WaitForExit(DWORD dwTimeoutMs);
    DWORD ExitCode() const;

    // Starts dolk.exe once more from the same folder and waits for that process to end;
    // returns its exit code, or STILL_ACTIVE if it is still running after the time-out
    // (it is then killed).
    DWORD RunAnotherInstance(DWORD dwTimeoutMs = 15000) const;

    HWND MainWindow() const { return m_hMain; }
    HWND Console() const { return m_hConsole; }
    std::wstring ConsoleText() const;
    const std::wstring& Folder() const { return m_strFolder; }
    DWORD ProcessId() const { return m_pi.dwProcessId; }
    HANDLE ProcessHandle() const { return m_pi.hProcess; }

    // The day's log beside the copied executable; ReadLog reads every day's log there, oldest
    // first (empty if there is none).
    std::wstring LogPath() const;
    std::string ReadLog() const;

private:
    // Starts dolk.exe of m_strFolder in cwd and waits for its console. Why a start failed is
    // written to the standard error, which the test's output keeps.
    bool Launch(const std::wstring& cwd, const std::wstring& args, DWORD dwTimeoutMs);
    bool FindWindows();
    PROCESS_INFORMATION m_pi = {};
    std::wstring m_strFolder;
    HWND m_hMain = nullptr;
    HWND m_hConsole = nullptr;
};

// The day's logs in a DOLK folder (RuRIdo_YYYYMMDD.txt), oldest first, as full paths;
// TodaysLogPath is today's, whether it is there or not.
std::vector<std::wstring> DailyLogFiles(const std::wstring& folder);
std::wstring TodaysLogPath(const std::wstring& folder);

// The console of a DOLK main window, docked in its Output pane; NULL if it is not there.
HWND FindDockedConsole(HWND hMain);

// The first window below hParent, at any depth, that holds dialog items nId1 and nId2: a
// view, known by its controls. NULL if there is none.
HWND FindViewByItems(HWND hParent, UINT nId1, UINT nId2);

// Copies the product's files out of build/bin into the folder to (created if missing): the
// files the build lists in product-files.txt, so a DLL a user dropped there stays out.
bool CopyProductTo(const std::wstring& to);

// Polls a condition every 20 ms until it holds or the time is up.
using dolktest::WaitUntil;

// Opens DOLK's log pipe as a client, waiting while it is busy or not yet there; *pnBusy counts
// the busy answers. INVALID_HANDLE_VALUE after dwWaitMs.
HANDLE OpenLogPipe(DWORD dwWaitMs, DWORD dwAccess = GENERIC_READ | GENERIC_WRITE, unsigned* pnBusy = nullptr);

// Sends one record over the real pipe, waiting while it is busy. Returns false on failure.
bool SendLogRecord(DWORD dwType, DWORD cbText, const std::string& text, DWORD dwWaitMs = 10000);
// Sends raw message bytes (any length) as one message.
bool SendRawMessage(const std::string& bytes, DWORD dwWaitMs = 10000);

// What a console program run by RunTool did: its exit code (STILL_ACTIVE if it could not
// start, 99 if it was killed at the time-out), its standard output and error together, and
// how long it ran.
struct ToolResult
{
    DWORD dwExit = STILL_ACTIVE;
    std::string strErr;
    DWORD dwMs = 0;
};

// Runs a console program with input on its standard input and collects what it prints.
ToolResult RunTool(const std::wstring& exe, const std::wstring& args, const std::string& input = std::string(),
                   DWORD dwTimeoutMs = 120000);

// Chooses the sample views from the View menu's first entries one by one until the MDI child
// holding hView is active; false if none of them is.
bool BringViewToFront(HWND hMain, HWND hView);

// Waits (10 s) for the common save dialog of process dwPid whose caption starts with
// szTitle, types path into its file name box and presses its OK button, as a user would,
// then waits for the dialog to go. False, with *pWhy, where any of that fails.
bool SaveInDialog(DWORD dwPid, LPCWSTR szTitle, const std::wstring& path, std::string* pWhy);

// Finds a top-level window of process dwPid whose class is szClass (or any) and caption starts with szCaption.
HWND FindProcessWindow(DWORD dwPid, LPCWSTR szClass, LPCWSTR szCaption);
std::wstring WindowText(HWND hWnd);
