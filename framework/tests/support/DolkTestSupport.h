// What the tests of framework/, app/, plugins/ and res/ share: waiting and polling, this
// thread's message pump, folders and files of a test, and the programs a test starts.
//   WaitUntil, PumpFor, PumpUntil  bounded waits, with or without this thread's messages
//   WaitForSentMessage             another thread blocked in SendMessage to this one
//   CreateTestWindow               a small hidden window of a procedure of the test's own
//   TestBinDir, ReadWholeFile      the test's own folder, a file read whole
// Devices, probers, saved settings and window pixels are in ProcessTestSupport.h.
//   CTempDir                       a fresh folder, removed with its files
//   CTestProcess                   a started program, killed if it outlives the test
// Plain Win32, nothing of the framework or the application.
#pragma once

#include <windows.h>
#include <functional>
#include <string>
#include <vector>

namespace dolktest {

// Polls condition every pollMs until it holds (true) or timeoutMs have passed (false).
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs, DWORD pollMs = 20);

// The threads a process has now (this one by default); -1 when they cannot be counted.
int ThreadCount(DWORD dwPid = GetCurrentProcessId());
// The ids of those threads, ascending (empty when they cannot be listed), and those of them
// not in an earlier list. A process may run threads that live a moment (a notice owed, a
// writer that ends when idle): a test that means one thread follows that thread, not a count.
// Wine hands a freed thread id out again only after many others, so an id names one thread
// for the length of a test.
std::vector<DWORD> ThreadIds(DWORD dwPid = GetCurrentProcessId());
std::vector<DWORD> ThreadsSince(const std::vector<DWORD>& earlier, DWORD dwPid = GetCurrentProcessId());

// Handles this thread's messages for ms milliseconds (at least once); WM_QUIT is dropped, so
// a window that posts it does not end the test's own loop.
void PumpFor(DWORD ms);

// As WaitUntil, handling this thread's messages meanwhile: another process that restores or
// activates one of this thread's windows waits until this thread takes the message.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs);

// Waits, without handling it, until a message that another thread sends to this one is
// pending: that thread is then blocked in SendMessage until this one pumps. Looking marks the
// message as seen (a later GetQueueStatus or MsgWait* no longer reports it as new).
bool WaitForSentMessage(DWORD timeoutMs);

// A hidden 10 x 10 top-level window of class szClass (registered here on the first call)
// whose messages go to proc; NULL if it could not be made.
HWND CreateTestWindow(const wchar_t* szClass, WNDPROC proc);

// The folder of the running test executable, with a trailing backslash.
std::wstring TestBinDir();

// The whole content of a file, empty if it cannot be read. It is opened with every share
// mode (OpenForReading); ReadAll reads an open handle from where it stands to its end.
std::string ReadWholeFile(const std::wstring& path);
HANDLE OpenForReading(const std::wstring& path);
std::string ReadAll(HANDLE h);

// A fresh, empty folder under the temp folder, removed with its files when this goes.
class CTempDir
{
public:
    explicit CTempDir(const wchar_t* tag);
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring File(const wchar_t* name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

class CTestProcess
{
public:
    CTestProcess() = default;
    ~CTestProcess();   // kills the process if it still runs
    CTestProcess(const CTestProcess&) = delete;
    CTestProcess& operator=(const CTestProcess&) = delete;

    struct Options
    {
        const wchar_t* dir = nullptr;          // working folder; NULL: the test's
        const wchar_t* stdoutFile = nullptr;   // where its stdout goes, if anywhere
        int nShow = -1;                        // the show command it is given, if any
    };

    // Starts exe, a full path or a name beside the test, with args.
    bool Start(const std::wstring& exe, const std::wstring& args, const Options& options);
    bool Start(const std::wstring& exe, const std::wstring& args, const wchar_t* dir = nullptr,
               const wchar_t* stdoutFile = nullptr);

    // The exit code, or STILL_ACTIVE after timeoutMs.
    DWORD Wait(DWORD timeoutMs) const;
    bool Running() const { return Wait(0) == STILL_ACTIVE; }
    void Kill();
    DWORD Id() const { return m_pi.dwProcessId; }
    HANDLE Handle() const { return m_pi.hProcess; }

private:
    PROCESS_INFORMATION m_pi = {};
};

// Holds a worker's thread on its way out (its ending hook: void (*)(void*), this as context)
// until the test has done what must race with the end: hEnding is set once the thread is
// ending, and the thread goes on when the test sets hGoOn (or after 10 s).
struct CEndingGate
{
    HANDLE hEnding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hGoOn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CEndingGate() = default;
    CEndingGate(const CEndingGate&) = delete;
    CEndingGate& operator=(const CEndingGate&) = delete;
    ~CEndingGate()
    {
        CloseHandle(hEnding);
        CloseHandle(hGoOn);
    }
    static void OnEnding(void* pContext)
    {
        CEndingGate* pGate = static_cast<CEndingGate*>(pContext);
        SetEvent(pGate->hEnding);
        WaitForSingleObject(pGate->hGoOn, 10000);
    }
};

} // namespace dolktest
