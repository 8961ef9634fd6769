// The control server's insides, shared by its two sources: CControlServer.cpp (the threads,
// the pipe's instances and each client's I/O) and CControlServerRequests.cpp (the requests
// and the stream). CWorker: a queue of jobs on a thread of its own. Impl: the server's
// state, owned by CControlServer. CClient: one connection, owned by Impl.
#pragma once

#include "CControlServer.h"
#include "CodePageText.h"
#include "ControlProtocol.h"
#include "DolkOptions.h"
#include "ConnectionText.h"
#include "CSerialMonitorSerivce.h"
#include "DolkStream.h"
#include "AfxHandles.h"
#include "dolkctl.h"

#include <windows.h>
#include <sddl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#ifndef DOLK_VERSION_TEXT
#define DOLK_VERSION_TEXT "0"
#endif

namespace ctlsrv {

const UINT WM_CTL_EXPECT_STREAM = WM_APP + 1;
const UINT WM_CTL_FOLLOW_STREAM = WM_APP + 2;
const UINT WM_CTL_UI_JOB = WM_APP + 3;
// Instances listening at once; another is made as each one connects.
const unsigned LISTENERS = 4;
const DWORD PIPE_BUFFER = 65536;
const DWORD READ_CHUNK = 4096;
const DWORD WRITE_CHUNK = 65536;
// Bytes of an overlong request read and dropped before its end; more ends the connection.
const uint64_t MAX_DISCARD = 64ull * 1024 * 1024;
const DWORD SEND_TIMEOUT_MS = 2000;
const DWORD STATE_TIMEOUT_MS = 3000;
const DWORD TICK_MS = 250;

inline std::string Utf8(const wchar_t* p, size_t n) { return NarrowText(p, n); }
inline std::string Utf8(const CString& s) { return Utf8(s.GetString(), static_cast<size_t>(s.GetLength())); }
inline std::wstring Wide(const std::string& s) { return WideText(s); }

// 8-bit record text as the console shows it: in the ANSI code page.
inline std::string AnsiToUtf8(const BYTE* p, DWORD cb)
{
    return NarrowText(WideText(reinterpret_cast<const char*>(p), cb, CP_ACP));
}

// An entry's data as the wire carries it: device bytes as they are, text as UTF-8.
inline std::string EntryText(const DOLK_STREAM_ENTRY& e)
{
    const bool bWide = e.dwKind == DSK_SERIAL_STATE || (e.dwKind == DSK_RECORD && e.dwType == 2);
    if (bWide)
        return Utf8(reinterpret_cast<const wchar_t*>(e.pData), e.cbData / sizeof(wchar_t));
    if (e.dwKind == DSK_DEVICE_RX || e.dwKind == DSK_DEVICE_TX)
        return std::string(reinterpret_cast<const char*>(e.pData), e.cbData);
    return AnsiToUtf8(e.pData, e.cbData);
}

inline std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

inline std::string Err(int code, const std::string& text)
{
    return ctl::JoinLine({ "ERR", std::to_string(code), text });
}

inline std::string Ok(const std::string& text = std::string())
{
    return text.empty() ? std::string("OK\n") : ctl::JoinLine({ "OK", text });
}

// A queue of jobs run one at a time on a thread of its own. The thread starts with the
// first job and ends after IDLE_MS without one: under Wine an idle thread costs about a
// megabyte of private memory, and most runs never send a SEND or an EXPECT.
class CWorker
{
public:
    static const DWORD IDLE_MS = 30000;

    explicit CWorker(DWORD dwIdleMs = IDLE_MS) : m_dwIdleMs(dwIdleMs) {}
    ~CWorker() { Stop(); }
    void Post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bStop)
            return;
        m_jobs.push_back(std::move(job));
        if (!m_bRunning)
        {
            // A thread that ended on its own has left the lock for good: joining it here is short.
            if (m_thread.joinable())
                m_thread.join();
            m_bRunning = true;
            m_thread = std::thread([this]() { Run(); });
        }
        m_cv.notify_one();
    }
    // Drops the jobs not begun, waits for the one running; Post may start the thread again.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
            m_jobs.clear();
            m_cv.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = false;
        m_bRunning = false;
    }
    bool IsRunning()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bRunning;
    }

private:
    void Run()
    {
        for (;;)
        {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                const bool bWoken = m_cv.wait_for(lock, std::chrono::milliseconds(m_dwIdleMs),
                                                  [this]() { return m_bStop || !m_jobs.empty(); });
                if (m_bStop || !bWoken)
                {
                    m_bRunning = false;
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // No exception leaves the thread: a job that throws only loses its answer.
            try
            {
                job();
            }
            catch (...)
            {
            }
        }
    }
    const DWORD m_dwIdleMs;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    bool m_bStop = false;
    bool m_bRunning = false;
};

} // namespace ctlsrv

struct CClient;

struct CControlServer::Impl
{
    Impl(CSerialMonitorSerivce& serial, CControlHost& host) : m_serial(serial), m_host(host) {}

    CSerialMonitorSerivce& m_serial;
    CControlHost& m_host;

    // The user-interface side: a message-only window of that thread and the jobs for it,
    // found by number (a message never carries a pointer: anyone may post to the window).
    HWND m_hUiWnd = nullptr;
    std::mutex m_uiMutex;
    std::map<uint64_t, std::function<void()>> m_uiJobs;
    uint64_t m_nNextUiJob = 1;
    bool RunOnUi(std::function<void()> job);
    static LRESULT CALLBACK UiWndProc(HWND, UINT, WPARAM, LPARAM);

    // The control thread.
    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadId = 0;
    CUniqueHandle m_stop;
    CUniqueHandle m_started;
    std::atomic<bool> m_bRunning{ false };
    bool m_bStartOk = false;
    HWND m_hStreamWnd = nullptr;
    CDolkStreamReader m_expectReader;
    ctlsrv::CWorker m_sendWorker;
    ctlsrv::CWorker m_slowWorker;

    struct CListener
    {
        HANDLE hPipe = INVALID_HANDLE_VALUE;
        CUniqueHandle event;
        OVERLAPPED ov = {};
        bool bPending = false;
    };
    std::vector<CListener> m_listeners;
    std::map<uint64_t, std::unique_ptr<CClient>> m_clients;
    std::vector<std::unique_ptr<CClient>> m_dying;   // closed, I/O still pending
    uint64_t m_nNextClient = 1;
    unsigned m_nInstances = 0;   // listening and connected
    unsigned m_nFollowers = 0;
    ULONGLONG m_tLastStreamRead = 0;

    static DWORD WINAPI ThreadProc(LPVOID);
    void Run();
    HANDLE CreateInstance(bool bFirst);
    void Listen(CListener& l);
    void OnListenerSignalled(CListener& l);
    void Accept(HANDLE hPipe);
    void CheckDeadlines();
    bool WatchStream();
    void UnwatchStreamIfIdle();
    void OnStreamMessages();
    void OnExpectStream();
    void OnFollowStream();

    // Per client.
    void StartRead(CClient& c);
    void StartWrite(CClient& c);
    void OnRead(CClient& c, DWORD dwError, DWORD cb);
    void OnWritten(CClient& c, DWORD dwError, DWORD cb);
    // After ReadFileEx or WriteFileEx: whether the operation is under way; the client is
    // closed when it could not be started.
    bool Issued(CClient& c, BOOL bStarted);
    // A completion's first step: false, with nothing more to do, when the client is closing
    // or the operation failed (the client is then closed).
    bool Completed(CClient& c, bool bSucceeded);
    void Process(CClient& c);
    void Handle(CClient& c, const std::string& line);
    void Reply(CClient& c, const std::string& line, bool bDone = true);
    void Close(CClient& c);
    void Reap();
    bool ReadFollower(CClient& c);
    void EndFollow(CClient& c);
    // The client is answered by the first state entry from now on that shows the state it
    // waits for (the connection up, or down with bWantDisconnected), or at the deadline.
    void BeginStateWait(CClient& c, bool bWantDisconnected, ULONGLONG nTimeoutMs);
    void FinishStateWait(CClient& c);
    // Runs job on a worker and hands its answer back to the client on this thread.
    void Defer(ctlsrv::CWorker& worker, CClient& c, std::function<std::string()> job);
    static VOID CALLBACK DeferredApc(ULONG_PTR);

    void OnStatus(CClient& c);
    void OnSend(CClient& c, const std::vector<std::string>& w);
    void OnExpect(CClient& c, const std::vector<std::string>& w);
    void OnWait(CClient& c);
    void OnFollow(CClient& c, const std::vector<std::string>& w);
    void OnLines(CClient& c, const std::vector<std::string>& w);
    void OnBreak(CClient& c, const std::vector<std::string>& w);
    void OnConnect(CClient& c, const std::vector<std::string>& w, bool bOptions);
    void OnDisconnect(CClient& c);
};

struct CClient
{
    CControlServer::Impl* pServer = nullptr;
    uint64_t nId = 0;
    HANDLE hPipe = INVALID_HANDLE_VALUE;
    // The OVERLAPPEDs come first so a completion routine finds the client from either;
    // ReadFileEx and WriteFileEx leave hEvent to the caller, who keeps the client there.
    OVERLAPPED ovRead = {};
    OVERLAPPED ovWrite = {};
    bool bReadPending = false;
    bool bWritePending = false;
    bool bReadPaused = false;
    bool bClosing = false;
    bool bCloseAfterFlush = false;
    char abRead[ctlsrv::READ_CHUNK];
    std::string strIn;
    bool bDiscarding = false;
    uint64_t nDiscarded = 0;
    std::string strOut;
    std::string strWriting;
    bool bBusy = false;
    bool bInProcess = false;
    ULONGLONG tActivity = 0;
    ULONGLONG tLineStart = 0;
    ULONGLONG tWriteStart = 0;

    // EXPECT / WAIT
    bool bArmed = false;
    bool bWaiting = false;
    bool bMatched = false;
    bool bTimedOut = false;
    std::regex re;
    ULONGLONG nArmSeq = 0;
    ULONGLONG tExpectDeadline = 0;
    std::string strSeen;
    size_t nSearchFrom = 0;
    std::string strMatch;

    // FOLLOW
    bool bFollowing = false;
    CDolkStreamReader reader;
    bool bDevice = true;
    bool bRecords = true;
    bool bSinceStart = false;
    bool bFirstBatch = true;
    uint64_t nLeft = 0;           // entries still to send; 0: until the client goes
    bool bCounted = false;

    // CONNECT / DISCONNECT: the answer waits for the service's next state.
    bool bStateWait = false;
    bool bWantDisconnected = false;
    ULONGLONG nStateSeq = 0;
    ULONGLONG tStateDeadline = 0;
    bool bStateOptions = false;
};

