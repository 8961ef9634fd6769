#include "CControlServer.h"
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

namespace {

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

std::string Utf8(const wchar_t* p, size_t n)
{
    if (n == 0)
        return std::string();
    int cb = WideCharToMultiByte(CP_UTF8, 0, p, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string s(cb > 0 ? cb : 0, '\0');
    if (cb > 0)
        WideCharToMultiByte(CP_UTF8, 0, p, static_cast<int>(n), &s[0], cb, nullptr, nullptr);
    return s;
}

std::string Utf8(const CString& s) { return Utf8(s.GetString(), static_cast<size_t>(s.GetLength())); }

std::wstring Wide(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    int cch = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(cch > 0 ? cch : 0, L'\0');
    if (cch > 0)
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], cch);
    return w;
}

// 8-bit record text as the console shows it: in the ANSI code page.
std::string AnsiToUtf8(const BYTE* p, DWORD cb)
{
    if (cb == 0)
        return std::string();
    int cch = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(p), static_cast<int>(cb), nullptr, 0);
    std::wstring w(cch > 0 ? cch : 0, L'\0');
    if (cch > 0)
        MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(p), static_cast<int>(cb), &w[0], cch);
    return Utf8(w.data(), w.size());
}

// An entry's data as the wire carries it: device bytes as they are, text as UTF-8.
std::string EntryText(const DOLK_STREAM_ENTRY& e)
{
    const bool bWide = e.dwKind == DSK_SERIAL_STATE || (e.dwKind == DSK_RECORD && e.dwType == 2);
    if (bWide)
        return Utf8(reinterpret_cast<const wchar_t*>(e.pData), e.cbData / sizeof(wchar_t));
    if (e.dwKind == DSK_DEVICE_RX || e.dwKind == DSK_DEVICE_TX)
        return std::string(reinterpret_cast<const char*>(e.pData), e.cbData);
    return AnsiToUtf8(e.pData, e.cbData);
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string Err(int code, const std::string& text)
{
    return ctl::JoinLine({ "ERR", std::to_string(code), text });
}

std::string Ok(const std::string& text = std::string())
{
    return text.empty() ? std::string("OK\n") : ctl::JoinLine({ "OK", text });
}

// A queue of jobs run one at a time on a thread of its own.
class CWorker
{
public:
    ~CWorker() { Stop(); }
    void Start()
    {
        m_thread = std::thread([this]() { Run(); });
    }
    void Post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_cv.notify_one();
    }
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
    }

private:
    void Run()
    {
        for (;;)
        {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [this]() { return m_bStop || !m_jobs.empty(); });
                if (m_bStop)
                    return;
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
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    bool m_bStop = false;
};

} // namespace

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
    CWorker m_sendWorker;
    CWorker m_slowWorker;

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
    void OnStreamMessages();
    void OnExpectStream();
    void OnFollowStream();

    // Per client.
    void StartRead(CClient& c);
    void StartWrite(CClient& c);
    void OnRead(CClient& c, DWORD dwError, DWORD cb);
    void OnWritten(CClient& c, DWORD dwError, DWORD cb);
    void Process(CClient& c);
    void Handle(CClient& c, const std::string& line);
    void Reply(CClient& c, const std::string& line, bool bDone = true);
    void Close(CClient& c);
    void Reap();
    bool ReadFollower(CClient& c);
    void EndFollow(CClient& c);
    void FinishStateWait(CClient& c);
    // Runs job on a worker and hands its answer back to the client on this thread.
    void Defer(CWorker& worker, CClient& c, std::function<std::string()> job);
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
    char abRead[READ_CHUNK];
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

namespace {

struct CDeferred
{
    CControlServer::Impl* pServer;
    uint64_t nClient;
    std::string strReply;
};

VOID CALLBACK OnReadDone(DWORD dwError, DWORD cb, LPOVERLAPPED pov)
{
    CClient* c = static_cast<CClient*>(pov->hEvent);
    c->bReadPending = false;
    c->pServer->OnRead(*c, dwError, cb);
}

VOID CALLBACK OnWriteDone(DWORD dwError, DWORD cb, LPOVERLAPPED pov)
{
    CClient* c = static_cast<CClient*>(pov->hEvent);
    c->bWritePending = false;
    c->pServer->OnWritten(*c, dwError, cb);
}

} // namespace

// ---------------------------------------------------------------- user-interface side

LRESULT CALLBACK CControlServer::Impl::UiWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_CTL_UI_JOB)
    {
        Impl* p = reinterpret_cast<Impl*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
        if (p == nullptr)
            return 0;
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> lock(p->m_uiMutex);
            auto it = p->m_uiJobs.find(static_cast<uint64_t>(wParam));
            if (it == p->m_uiJobs.end())
                return 0;
            job = std::move(it->second);
            p->m_uiJobs.erase(it);
        }
        try
        {
            job();
        }
        catch (...)
        {
        }
        return 1;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// On a worker: the job runs on the user-interface thread, or not at all when the window
// does not take it within CONTROL_UI_TIMEOUT_MS.
bool CControlServer::Impl::RunOnUi(std::function<void()> job)
{
    uint64_t nJob;
    {
        std::lock_guard<std::mutex> lock(m_uiMutex);
        nJob = m_nNextUiJob++;
        m_uiJobs[nJob] = std::move(job);
    }
    DWORD_PTR result = 0;
    const LRESULT lr = SendMessageTimeoutW(m_hUiWnd, WM_CTL_UI_JOB, static_cast<WPARAM>(nJob), 0,
                                           SMTO_NORMAL, CONTROL_UI_TIMEOUT_MS, &result);
    std::lock_guard<std::mutex> lock(m_uiMutex);
    // Still in the table: the window never got to it, and now never will.
    if (m_uiJobs.erase(nJob) != 0)
        return false;
    return lr != 0;
}

// ---------------------------------------------------------------- the control thread

DWORD WINAPI CControlServer::Impl::ThreadProc(LPVOID pv)
{
    Impl* p = static_cast<Impl*>(pv);
    try
    {
        p->Run();
    }
    catch (...)
    {
    }
    SetEvent(p->m_started.Get());
    return 0;
}

std::wstring ControlPipeSddl()
{
    // Whoever can write here drives the device: the user who runs DOLK (and the system),
    // not every local account as on the log pipe. Network logons are denied outright.
    std::wstring strUser;
    HANDLE hToken = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken))
    {
        BYTE abInfo[256];
        DWORD cb = 0;
        LPWSTR pszSid = nullptr;
        if (GetTokenInformation(hToken, TokenUser, abInfo, sizeof(abInfo), &cb)
            && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(abInfo)->User.Sid, &pszSid))
        {
            strUser = pszSid;
            LocalFree(pszSid);
        }
        CloseHandle(hToken);
    }
    if (strUser.empty())
        return std::wstring();
    return L"D:P(D;;GA;;;NU)(A;;GA;;;SY)(A;;GA;;;" + strUser + L")";
}

HANDLE CControlServer::Impl::CreateInstance(bool bFirst)
{
    // Without a descriptor the pipe is not made at all: it must never be open to everyone.
    const std::wstring strSddl = ControlPipeSddl();
    PSECURITY_DESCRIPTOR pSd = nullptr;
    if (strSddl.empty()
        || !ConvertStringSecurityDescriptorToSecurityDescriptorW(strSddl.c_str(), SDDL_REVISION_1, &pSd, nullptr))
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES sa = { sizeof(sa), pSd, FALSE };
    const DWORD dwOpen = FILE_FLAG_OVERLAPPED | PIPE_ACCESS_DUPLEX | (bFirst ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    HANDLE h = CreateNamedPipeW(DOLK_CTL_PIPE_NAME, dwOpen,
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                CONTROL_MAX_CLIENTS, PIPE_BUFFER, PIPE_BUFFER, 0, &sa);
    const DWORD dwError = GetLastError();
    LocalFree(pSd);
    SetLastError(dwError);
    if (h != INVALID_HANDLE_VALUE)
        ++m_nInstances;
    return h;
}

void CControlServer::Impl::Listen(CListener& l)
{
    l.bPending = false;
    if (l.hPipe == INVALID_HANDLE_VALUE)
    {
        if (m_nInstances >= CONTROL_MAX_CLIENTS)
            return;
        l.hPipe = CreateInstance(false);
        if (l.hPipe == INVALID_HANDLE_VALUE)
            return;
    }
    ResetEvent(l.event.Get());
    l.ov = OVERLAPPED();
    l.ov.hEvent = l.event.Get();
    if (ConnectNamedPipe(l.hPipe, &l.ov))
    {
        SetEvent(l.event.Get());
        return;
    }
    const DWORD dwError = GetLastError();
    if (dwError == ERROR_IO_PENDING)
        l.bPending = true;
    else if (dwError == ERROR_PIPE_CONNECTED || dwError == ERROR_NO_DATA)
        // The client came before the connect, which then does not signal the event.
        SetEvent(l.event.Get());
    else
    {
        CloseHandle(l.hPipe);
        l.hPipe = INVALID_HANDLE_VALUE;
        --m_nInstances;
    }
}

void CControlServer::Impl::OnListenerSignalled(CListener& l)
{
    if (l.hPipe == INVALID_HANDLE_VALUE)
        return;
    DWORD cb = 0;
    const BOOL bOk = !l.bPending || GetOverlappedResult(l.hPipe, &l.ov, &cb, FALSE);
    HANDLE hPipe = l.hPipe;
    l.hPipe = INVALID_HANDLE_VALUE;
    if (bOk || GetLastError() == ERROR_PIPE_CONNECTED)
        Accept(hPipe);
    else
    {
        CloseHandle(hPipe);
        --m_nInstances;
    }
    Listen(l);
}

void CControlServer::Impl::Accept(HANDLE hPipe)
{
    std::unique_ptr<CClient> c(new CClient());
    c->pServer = this;
    c->nId = m_nNextClient++;
    c->hPipe = hPipe;
    c->ovRead.hEvent = c.get();
    c->ovWrite.hEvent = c.get();
    c->tActivity = GetTickCount64();
    CClient& ref = *c;
    m_clients[c->nId] = std::move(c);
    StartRead(ref);
}

void CControlServer::Impl::Run()
{
    m_dwThreadId = GetCurrentThreadId();
    // The name taken means another DOLK (or someone else) serves it: ours would share its
    // clients. Wine creates a first instance of a taken name, so ask first.
    HANDLE hProbe = CreateFileW(DOLK_CTL_PIPE_NAME, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hProbe != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND)
    {
        if (hProbe != INVALID_HANDLE_VALUE)
            CloseHandle(hProbe);
        SetEvent(m_started.Get());
        return;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DolkControlStream";
    RegisterClassW(&wc);
    m_hStreamWnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (m_hStreamWnd == nullptr || !m_expectReader.Open(m_hStreamWnd, WM_CTL_EXPECT_STREAM, 0))
    {
        if (m_hStreamWnd != nullptr)
            DestroyWindow(m_hStreamWnd);
        SetEvent(m_started.Get());
        return;
    }
    m_listeners.resize(LISTENERS);
    for (unsigned i = 0; i < LISTENERS; ++i)
    {
        m_listeners[i].event.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        m_listeners[i].hPipe = CreateInstance(i == 0);
        if (m_listeners[i].hPipe == INVALID_HANDLE_VALUE && i == 0)
        {
            m_expectReader.Close();
            DestroyWindow(m_hStreamWnd);
            SetEvent(m_started.Get());
            return;
        }
    }
    m_sendWorker.Start();
    m_slowWorker.Start();
    m_bStartOk = true;
    SetEvent(m_started.Get());
    for (CListener& l : m_listeners)
        Listen(l);

    std::vector<HANDLE> handles;
    for (;;)
    {
        handles.clear();
        handles.push_back(m_stop.Get());
        for (CListener& l : m_listeners)
            handles.push_back(l.event.Get());
        const DWORD dwWait = MsgWaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.data(), TICK_MS,
                                                         QS_ALLINPUT, MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
        if (dwWait == WAIT_OBJECT_0)
            break;
        if (dwWait > WAIT_OBJECT_0 && dwWait < WAIT_OBJECT_0 + handles.size())
        {
            CListener& l = m_listeners[dwWait - WAIT_OBJECT_0 - 1];
            ResetEvent(l.event.Get());
            OnListenerSignalled(l);
        }
        else if (dwWait == WAIT_OBJECT_0 + handles.size())
        {
            MSG msg;
            bool bStream = false;
            // A bounded batch, so that a flood of window messages cannot starve the pipes.
            for (int i = 0; i < 64 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
            {
                if (msg.hwnd == m_hStreamWnd && (msg.message == WM_CTL_EXPECT_STREAM || msg.message == WM_CTL_FOLLOW_STREAM))
                    bStream = true;
                else
                    DispatchMessageW(&msg);
            }
            if (bStream)
                OnStreamMessages();
        }
        // Belt and braces: a post the stream could not make (a full queue) is retried only
        // at its next publish, which may never come.
        if (GetTickCount64() - m_tLastStreamRead >= TICK_MS)
            OnStreamMessages();
        CheckDeadlines();
        Reap();
    }

    // Stop: every client goes, and the cancelled I/O comes back before the buffers do.
    std::vector<CClient*> clients;
    for (auto& kv : m_clients)
        clients.push_back(kv.second.get());
    for (CClient* pc : clients)
        Close(*pc);
    for (CListener& l : m_listeners)
        if (l.hPipe != INVALID_HANDLE_VALUE)
        {
            CancelIoEx(l.hPipe, &l.ov);
            if (l.bPending)
            {
                DWORD cb = 0;
                GetOverlappedResult(l.hPipe, &l.ov, &cb, TRUE);
            }
            CloseHandle(l.hPipe);
            l.hPipe = INVALID_HANDLE_VALUE;
        }
    const ULONGLONG tEnd = GetTickCount64() + 2000;
    while (!m_dying.empty() && GetTickCount64() < tEnd)
    {
        SleepEx(20, TRUE);
        Reap();
    }
    // I/O that never came back may still write its client's buffers: those are left.
    for (auto& c : m_dying)
        c.release();
    m_dying.clear();
    m_expectReader.Close();
    DestroyWindow(m_hStreamWnd);
    m_hStreamWnd = nullptr;
}

void CControlServer::Impl::CheckDeadlines()
{
    const ULONGLONG now = GetTickCount64();
    std::vector<CClient*> clients;
    for (auto& kv : m_clients)
        clients.push_back(kv.second.get());
    for (CClient* pc : clients)
    {
        CClient& c = *pc;
        if (c.bClosing)
            continue;
        if (c.bArmed && !c.bMatched && !c.bTimedOut && now >= c.tExpectDeadline)
        {
            c.bTimedOut = true;
            if (c.bWaiting)
            {
                c.bWaiting = false;
                c.bArmed = false;
                Reply(c, Err(DOLK_CTL_ETIMEOUT, "no match in time"));
            }
        }
        if (c.bStateWait && now >= c.tStateDeadline)
            FinishStateWait(c);
        if (c.bWritePending && !c.bFollowing && now - c.tWriteStart > CONTROL_WRITE_TIMEOUT_MS)
        {
            Close(c);
            continue;
        }
        if (!c.bBusy && !c.strIn.empty() && now - c.tLineStart > DOLK_CTL_LINE_TIMEOUT_MS)
        {
            c.strIn.clear();
            c.bCloseAfterFlush = true;
            Reply(c, Err(DOLK_CTL_EUSAGE, "the request did not end with a line feed within "
                                            + std::to_string(DOLK_CTL_LINE_TIMEOUT_MS) + " ms"));
            continue;
        }
        if (!c.bBusy && !c.bWritePending && c.strIn.empty() && now - c.tActivity > DOLK_CTL_IDLE_TIMEOUT_MS)
            Close(c);
    }
}

// ---------------------------------------------------------------- client I/O

void CControlServer::Impl::StartRead(CClient& c)
{
    if (c.bClosing || c.bReadPending)
        return;
    // A client that sends faster than its requests are served waits: its input is not
    // read further until the backlog is served.
    if (c.strIn.size() > 2 * DOLK_CTL_MAX_LINE)
    {
        c.bReadPaused = true;
        return;
    }
    c.bReadPaused = false;
    if (!ReadFileEx(c.hPipe, c.abRead, READ_CHUNK, &c.ovRead, &OnReadDone))
    {
        Close(c);
        return;
    }
    c.bReadPending = true;
}

void CControlServer::Impl::OnRead(CClient& c, DWORD dwError, DWORD cb)
{
    if (c.bClosing)
        return;
    if (dwError != ERROR_SUCCESS && dwError != ERROR_MORE_DATA)
    {
        Close(c);
        return;
    }
    const ULONGLONG now = GetTickCount64();
    c.tActivity = now;
    const char* p = c.abRead;
    DWORD n = cb;
    if (c.bDiscarding)
    {
        const char* lf = static_cast<const char*>(memchr(p, '\n', n));
        if (lf == nullptr)
        {
            c.nDiscarded += n;
            if (c.nDiscarded > MAX_DISCARD)
            {
                Close(c);
                return;
            }
            StartRead(c);
            return;
        }
        c.bDiscarding = false;
        n -= static_cast<DWORD>(lf + 1 - p);
        p = lf + 1;
        c.strOut += Err(DOLK_CTL_ETOOLONG, "the request is longer than " + std::to_string(DOLK_CTL_MAX_LINE) + " bytes");
        StartWrite(c);
    }
    if (c.strIn.empty() && n != 0)
        c.tLineStart = now;
    c.strIn.append(p, n);
    Process(c);
    StartRead(c);
}

void CControlServer::Impl::Process(CClient& c)
{
    // Answers given at once come back here through Reply: the loop serves the next
    // request, never a nested call, however many are queued.
    if (c.bInProcess)
        return;
    c.bInProcess = true;
    // A client that does not read its answers gets no more until it does.
    while (!c.bBusy && !c.bClosing && !c.bCloseAfterFlush && c.strOut.size() < CONTROL_FOLLOW_HIGH_WATER)
    {
        const size_t lf = c.strIn.find('\n');
        if (lf == std::string::npos)
        {
            if (c.strIn.size() >= DOLK_CTL_MAX_LINE)
            {
                c.nDiscarded = c.strIn.size();
                c.strIn.clear();
                c.bDiscarding = true;
            }
            break;
        }
        if (lf + 1 > DOLK_CTL_MAX_LINE)
        {
            c.strIn.erase(0, lf + 1);
            Reply(c, Err(DOLK_CTL_ETOOLONG, "the request is longer than " + std::to_string(DOLK_CTL_MAX_LINE) + " bytes"));
            continue;
        }
        std::string line = c.strIn.substr(0, lf);
        c.strIn.erase(0, lf + 1);
        c.tLineStart = GetTickCount64();
        c.bBusy = true;
        try
        {
            Handle(c, line);
        }
        catch (const std::exception&)
        {
            Reply(c, Err(DOLK_CTL_EUSAGE, "the request could not be served"));
        }
    }
    c.bInProcess = false;
    if (c.bReadPaused && c.strIn.size() <= 2 * DOLK_CTL_MAX_LINE)
        StartRead(c);
}

void CControlServer::Impl::Reply(CClient& c, const std::string& line, bool bDone)
{
    if (c.bClosing)
        return;
    c.strOut += line;
    if (bDone)
        c.bBusy = false;
    StartWrite(c);
    if (bDone)
        Process(c);
}

void CControlServer::Impl::StartWrite(CClient& c)
{
    if (c.bClosing || c.bWritePending)
        return;
    if (c.strOut.empty())
    {
        if (c.bCloseAfterFlush)
            Close(c);
        return;
    }
    const size_t n = c.strOut.size() < WRITE_CHUNK ? c.strOut.size() : WRITE_CHUNK;
    c.strWriting.assign(c.strOut, 0, n);
    c.strOut.erase(0, n);
    c.tWriteStart = GetTickCount64();
    if (!WriteFileEx(c.hPipe, c.strWriting.data(), static_cast<DWORD>(c.strWriting.size()), &c.ovWrite, &OnWriteDone))
    {
        Close(c);
        return;
    }
    c.bWritePending = true;
}

void CControlServer::Impl::OnWritten(CClient& c, DWORD dwError, DWORD cb)
{
    if (c.bClosing)
        return;
    if (dwError != ERROR_SUCCESS)
    {
        Close(c);
        return;
    }
    c.tActivity = GetTickCount64();
    if (cb < c.strWriting.size())
        c.strOut.insert(0, c.strWriting, cb, std::string::npos);
    c.strWriting.clear();
    StartWrite(c);
    if (c.bFollowing)
    {
        // The follower was held back while its queue was full.
        if (c.strOut.size() < CONTROL_FOLLOW_HIGH_WATER / 2)
            while (c.bFollowing && c.strOut.size() < CONTROL_FOLLOW_HIGH_WATER && ReadFollower(c))
            {
            }
    }
    else if (!c.bBusy)
    {
        // Requests wait while the client leaves its answers unread.
        Process(c);
    }
}

void CControlServer::Impl::Close(CClient& c)
{
    if (c.bClosing)
        return;
    c.bClosing = true;
    if (c.bFollowing)
    {
        c.reader.Close();
        c.bFollowing = false;
        --m_nFollowers;
    }
    // Cancelled I/O still calls its completion routine; the client lives until both have.
    CancelIoEx(c.hPipe, nullptr);
    auto it = m_clients.find(c.nId);
    if (it != m_clients.end())
    {
        m_dying.push_back(std::move(it->second));
        m_clients.erase(it);
    }
}

void CControlServer::Impl::Reap()
{
    for (size_t i = 0; i < m_dying.size();)
    {
        CClient& c = *m_dying[i];
        if (c.bReadPending || c.bWritePending)
        {
            ++i;
            continue;
        }
        DisconnectNamedPipe(c.hPipe);
        CloseHandle(c.hPipe);
        --m_nInstances;
        m_dying.erase(m_dying.begin() + static_cast<long>(i));
    }
    // A listener left without an instance (the count was reached) gets one now.
    for (CListener& l : m_listeners)
        if (l.hPipe == INVALID_HANDLE_VALUE && m_nInstances < CONTROL_MAX_CLIENTS)
            Listen(l);
}

void CControlServer::Impl::Defer(CWorker& worker, CClient& c, std::function<std::string()> job)
{
    Impl* self = this;
    const uint64_t nClient = c.nId;
    const DWORD dwThread = m_dwThreadId;
    worker.Post([self, nClient, dwThread, job]() {
        std::unique_ptr<CDeferred> d(new CDeferred{ self, nClient, job() });
        CUniqueHandle thread(OpenThread(THREAD_SET_CONTEXT, FALSE, dwThread));
        if (thread && QueueUserAPC(&Impl::DeferredApc, thread.Get(), reinterpret_cast<ULONG_PTR>(d.get())))
            d.release();
    });
}

VOID CALLBACK CControlServer::Impl::DeferredApc(ULONG_PTR param)
{
    std::unique_ptr<CDeferred> d(reinterpret_cast<CDeferred*>(param));
    auto it = d->pServer->m_clients.find(d->nClient);
    if (it != d->pServer->m_clients.end())
        d->pServer->Reply(*it->second, d->strReply);
}

// ---------------------------------------------------------------- requests

void CControlServer::Impl::Handle(CClient& c, const std::string& line)
{
    std::vector<std::string> w;
    std::string strError;
    if (!ctl::SplitLine(line, w, strError))
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, strError));
        return;
    }
    const std::string cmd = Upper(w[0]);
    if (cmd == "VERSION")
        Reply(c, ctl::JoinLine({ "OK", std::to_string(DOLK_CTL_PROTOCOL), DOLK_VERSION_TEXT }));
    else if (cmd == "STATUS")
        OnStatus(c);
    else if (cmd == "SEND")
        OnSend(c, w);
    else if (cmd == "EXPECT")
        OnExpect(c, w);
    else if (cmd == "WAIT")
        OnWait(c);
    else if (cmd == "FOLLOW")
        OnFollow(c, w);
    else if (cmd == "LINES")
        OnLines(c, w);
    else if (cmd == "BREAK")
        OnBreak(c, w);
    else if (cmd == "CONNECT")
        OnConnect(c, w, false);
    else if (cmd == "OPTIONS")
        OnConnect(c, w, true);
    else if (cmd == "DISCONNECT")
        OnDisconnect(c);
    else if (cmd.empty())
        Reply(c, Err(DOLK_CTL_EUSAGE, "empty request"));
    else
        Reply(c, Err(DOLK_CTL_EUSAGE, "unknown request \"" + w[0].substr(0, 64) + "\""));
}

void CControlServer::Impl::OnStatus(CClient& c)
{
    CSerialMonitorSerivce* pSerial = &m_serial;
    // The channel's own counts, taken here where they live.
    unsigned nExpects = 0;
    for (auto& kv : m_clients)
        nExpects += kv.second->bArmed ? 1 : 0;
    const std::string channel = "clients=" + std::to_string(m_clients.size()) + " followers="
                                + std::to_string(m_nFollowers) + " expects=" + std::to_string(nExpects);
    Defer(m_slowWorker, c, [pSerial, channel]() {
        SMS_CONFIG cfg = {};
        pSerial->SMS_GetConfig(&cfg);
        WCHAR reason[256] = L"";
        const SMS_STATE state = pSerial->SMS_GetState(reason, 256);
        DWORD dwModem = 0;
        const DWORD dwModemResult = pSerial->SMS_GetModemStatus(&dwModem);
        SMS_COUNTERS counters = {};
        pSerial->SMS_GetCounters(&counters);
        static const char* const STATES[] = { "stopped", "no-port", "waiting", "connected", "disconnected", "error", "starting" };
        auto line = [&](const char* name, DWORD mask) {
            if (dwModemResult != ERROR_SUCCESS)
                return std::string(name) + "=?";
            return std::string(name) + ((dwModem & mask) ? "=on" : "=off");
        };
        std::vector<std::string> w = {
            "OK",
            "port=" + Utf8(cfg.szPortName, wcslen(cfg.szPortName)),
            "baud=" + std::to_string(cfg.dwBaudRate),
            "data-bits=" + std::to_string(cfg.dwDataBits),
            "parity=" + ctl::ParityName(cfg.dwParity),
            "stop-bits=" + ctl::StopBitsName(cfg.dwStopBits),
            "flow=" + ctl::FlowName(cfg.dwFlowControl),
            "framing=" + Utf8(FramingText(cfg)),
            std::string("state=") + (state >= 0 && state <= SMS_STATE_STARTING ? STATES[state] : "unknown"),
            "text=" + Utf8(ConnectionStateText(TRUE, state, reason, cfg)),
            std::string("dtr=") + (pSerial->SMS_GetOutputLine(SMS_LINE_DTR) ? "on" : "off"),
            std::string("rts=") + (pSerial->SMS_GetOutputLine(SMS_LINE_RTS) ? "on" : "off"),
            line("cts", MS_CTS_ON), line("dsr", MS_DSR_ON), line("dcd", MS_RLSD_ON), line("ri", MS_RING_ON),
            "lines=" + Utf8(ModemStatusText(dwModemResult)),
            "rx=" + std::to_string(counters.nRxBytes),
            "tx=" + std::to_string(counters.nTxBytes),
            "dropped=" + std::to_string(counters.nDroppedBytes),
        };
        std::string answer = ctl::JoinLine(w);
        answer.insert(answer.size() - 1, " " + channel);
        return answer;
    });
}

void CControlServer::Impl::OnSend(CClient& c, const std::vector<std::string>& w)
{
    uint64_t timeout = SEND_TIMEOUT_MS;
    if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && !ctl::ParseNumber(w[2], 1, 60000, timeout)))
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, "SEND takes the bytes and at most a time-out of 1 to 60000 ms"));
        return;
    }
    CSerialMonitorSerivce* pSerial = &m_serial;
    std::string data = w[1];
    const DWORD dwTimeout = static_cast<DWORD>(timeout);
    Defer(m_sendWorker, c, [pSerial, data, dwTimeout]() {
        DWORD cbWritten = 0;
        if (data.empty())
            return Ok("0");
        // The same call as a typed key: the bytes become the stream's sent entries.
        pSerial->SMS_Send(reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()), &cbWritten,
                          dwTimeout, SMS_PORT_CURRENT);
        if (cbWritten == data.size())
            return Ok(std::to_string(cbWritten));
        WCHAR reason[256] = L"";
        SMS_CONFIG cfg = {};
        pSerial->SMS_GetConfig(&cfg);
        const SMS_STATE state = pSerial->SMS_GetState(reason, 256);
        if (state != SMS_STATE_CONNECTED)
            return Err(DOLK_CTL_ENODEVICE, "no device connected: " + Utf8(ConnectionStateText(TRUE, state, reason, cfg)));
        return Err(DOLK_CTL_EREFUSED, std::to_string(cbWritten) + " of " + std::to_string(data.size())
                                          + " bytes written in " + std::to_string(dwTimeout) + " ms");
    });
}

void CControlServer::Impl::OnExpect(CClient& c, const std::vector<std::string>& w)
{
    uint64_t timeout = 0;
    if (w.size() != 3 || !ctl::ParseNumber(w[2], 0, 86400000, timeout))
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, "EXPECT takes a regular expression and a time-out of 0 to 86400000 ms"));
        return;
    }
    // The polynomial executor: a user's pattern such as (a+)+$ must not backtrack for ever
    // on the control thread. It takes no back-references.
    std::regex re;
    try
    {
        re.assign(w[1], std::regex_constants::ECMAScript | std::regex_constants::multiline | std::regex_constants::__polynomial);
    }
    catch (const std::regex_error& e)
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, std::string("bad regular expression: ") + e.what()));
        return;
    }
    c.re = std::move(re);
    c.bArmed = true;
    c.bWaiting = false;
    c.bMatched = false;
    c.bTimedOut = false;
    c.strSeen.clear();
    c.nSearchFrom = 0;
    c.strMatch.clear();
    // Only what is published from here on counts: the wait is in place before the script's
    // next request can send anything.
    c.nArmSeq = DolkStreamNextSequence(nullptr);
    c.tExpectDeadline = GetTickCount64() + timeout;
    Reply(c, Ok());
}

void CControlServer::Impl::OnWait(CClient& c)
{
    if (!c.bArmed)
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, "WAIT needs an EXPECT before it"));
        return;
    }
    // Output already read may be waiting in the stream's queue: take it first.
    OnExpectStream();
    if (c.bMatched)
    {
        c.bArmed = false;
        Reply(c, ctl::JoinLine({ "MATCH", c.strMatch }));
    }
    else if (c.bTimedOut)
    {
        c.bArmed = false;
        Reply(c, Err(DOLK_CTL_ETIMEOUT, "no match in time"));
    }
    else
        c.bWaiting = true;
}

// Every reader reads one batch, after the queue is rid of the stream's other messages: a
// read that leaves entries posts afresh, and extra reads (a follower's after its write, a
// WAIT's) would otherwise pile duplicates into the queue until posts fail.
void CControlServer::Impl::OnStreamMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, m_hStreamWnd, WM_CTL_EXPECT_STREAM, WM_CTL_FOLLOW_STREAM, PM_REMOVE))
    {
    }
    m_tLastStreamRead = GetTickCount64();
    OnExpectStream();
    OnFollowStream();
}

void CControlServer::Impl::OnExpectStream()
{
    const DOLK_STREAM_ENTRY* pEntries = nullptr;
    UINT nRead = 0;
    ULONGLONG nLost = 0;
    std::vector<CClient*> watchers;
    for (auto& kv : m_clients)
        if ((kv.second->bArmed && !kv.second->bMatched && !kv.second->bTimedOut) || kv.second->bStateWait)
            watchers.push_back(kv.second.get());
    // One batch per message; the stream posts again while more remain.
    m_expectReader.Read(pEntries, nRead, nLost);
    if (watchers.empty())
        return;
    for (CClient* pc : watchers)
    {
        CClient& c = *pc;
        bool bNew = false;
        for (UINT i = 0; i < nRead; ++i)
        {
            const DOLK_STREAM_ENTRY& e = pEntries[i];
            if (e.nSequence < c.nArmSeq && !c.bStateWait)
                continue;
            if (c.bStateWait && e.dwKind == DSK_SERIAL_STATE && e.nSequence >= c.nStateSeq)
            {
                const bool bFinal = c.bWantDisconnected
                                        ? e.dwType == SMS_STATE_DISCONNECTED
                                        : (e.dwType == SMS_STATE_CONNECTED || e.dwType == SMS_STATE_ERROR
                                           || e.dwType == SMS_STATE_WAITING || e.dwType == SMS_STATE_NO_PORT);
                if (bFinal)
                    c.tStateDeadline = 0;   // answered below, after the batch
            }
            if (c.bArmed && !c.bMatched && e.dwKind == DSK_DEVICE_RX && e.nSequence >= c.nArmSeq)
            {
                c.strSeen.append(reinterpret_cast<const char*>(e.pData), e.cbData);
                bNew = true;
            }
        }
        if (c.bStateWait && c.tStateDeadline == 0)
            FinishStateWait(c);
        if (!bNew || c.bMatched)
            continue;
        std::smatch m;
        if (std::regex_search(c.strSeen, m, c.re))
        {
            c.bMatched = true;
            c.strMatch = m.str(0);
            if (c.bWaiting)
            {
                c.bWaiting = false;
                c.bArmed = false;
                Reply(c, ctl::JoinLine({ "MATCH", c.strMatch }));
            }
        }
        else if (c.strSeen.size() > CONTROL_EXPECT_WINDOW)
            c.strSeen.erase(0, c.strSeen.size() - CONTROL_EXPECT_WINDOW);
    }
}

void CControlServer::Impl::OnFollow(CClient& c, const std::vector<std::string>& w)
{
    // FOLLOW WHAT FROM COUNT: all|device|records, now|oldest, 0 = until the client goes.
    uint64_t count = 0;
    const std::string what = w.size() > 1 ? w[1] : "all";
    const std::string from = w.size() > 2 ? w[2] : "now";
    if (w.size() > 4 || (what != "all" && what != "device" && what != "records") || (from != "now" && from != "oldest")
        || (w.size() > 3 && !ctl::ParseNumber(w[3], 0, UINT64_MAX, count)))
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, "FOLLOW takes all, device or records; now or oldest; and a count"));
        return;
    }
    if (m_nFollowers >= CONTROL_MAX_FOLLOWERS)
    {
        Reply(c, Err(DOLK_CTL_EBUSY, std::to_string(CONTROL_MAX_FOLLOWERS) + " clients follow the stream already"));
        return;
    }
    if (!c.reader.Open(m_hStreamWnd, WM_CTL_FOLLOW_STREAM, from == "oldest" ? DOLK_STREAM_FROM_OLDEST : 0))
    {
        Reply(c, Err(DOLK_CTL_EBUSY, "the stream has no reader free"));
        return;
    }
    ++m_nFollowers;
    c.bFollowing = true;
    c.bDevice = what != "records";
    c.bRecords = what != "device";
    c.bSinceStart = from == "oldest";
    c.bFirstBatch = true;
    c.nLeft = count;
    c.bCounted = count != 0;
    Reply(c, Ok(), false);
    while (c.bFollowing && c.strOut.size() < CONTROL_FOLLOW_HIGH_WATER && ReadFollower(c))
    {
    }
}

void CControlServer::Impl::OnFollowStream()
{
    std::vector<CClient*> followers;
    for (auto& kv : m_clients)
        if (kv.second->bFollowing)
            followers.push_back(kv.second.get());
    for (CClient* pc : followers)
        if (pc->bFollowing && pc->strOut.size() < CONTROL_FOLLOW_HIGH_WATER)
            ReadFollower(*pc);
}

// One batch for one follower. True when more remain.
bool CControlServer::Impl::ReadFollower(CClient& c)
{
    const DOLK_STREAM_ENTRY* pEntries = nullptr;
    UINT nRead = 0;
    ULONGLONG nLost = 0;
    const bool bMore = c.reader.Read(pEntries, nRead, nLost);
    if (c.bFirstBatch && nRead > 0)
    {
        c.bFirstBatch = false;
        // From the start: what the ring let go before this reader opened is lost too.
        if (c.bSinceStart && pEntries[0].nSequence > 1)
            nLost += pEntries[0].nSequence - 1;
    }
    if (nLost != 0)
        c.strOut += "LOST " + std::to_string(nLost) + "\n";
    for (UINT i = 0; i < nRead && c.bFollowing; ++i)
    {
        const DOLK_STREAM_ENTRY& e = pEntries[i];
        const bool bDevice = e.dwKind == DSK_DEVICE_RX || e.dwKind == DSK_DEVICE_TX || e.dwKind == DSK_SERIAL_STATE;
        if (bDevice ? !c.bDevice : !c.bRecords)
            continue;
        c.strOut += ctl::JoinLine({ "E", std::to_string(e.nSequence), std::to_string(e.nTime), ctl::KindName(e.dwKind),
                                    std::to_string(e.dwType), std::to_string(e.dwProcessId), EntryText(e) });
        if (c.bCounted && --c.nLeft == 0)
            EndFollow(c);
    }
    StartWrite(c);
    return bMore && c.bFollowing;
}

void CControlServer::Impl::EndFollow(CClient& c)
{
    c.reader.Close();
    c.bFollowing = false;
    --m_nFollowers;
    Reply(c, "END\n");
}

static std::string LineWords(DWORD dwResult, const CString& text, int* pCode)
{
    if (dwResult == ERROR_SUCCESS)
        *pCode = 0;
    else if (dwResult == ERROR_NOT_CONNECTED)
        *pCode = DOLK_CTL_ENODEVICE;
    else
        *pCode = DOLK_CTL_EREFUSED;
    return Utf8(text);
}

void CControlServer::Impl::OnLines(CClient& c, const std::vector<std::string>& w)
{
    // LINES DTR on|off [RTS on|off]
    std::vector<std::pair<DWORD, BOOL>> lines;
    bool bOk = w.size() >= 3 && w.size() % 2 == 1;
    for (size_t i = 1; bOk && i + 1 < w.size(); i += 2)
    {
        const std::string name = Upper(w[i]);
        const std::string value = Upper(w[i + 1]);
        if ((name != "DTR" && name != "RTS") || (value != "ON" && value != "OFF"))
            bOk = false;
        else
            lines.emplace_back(name == "DTR" ? SMS_LINE_DTR : SMS_LINE_RTS, value == "ON");
    }
    if (!bOk)
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, "LINES takes DTR or RTS, each with on or off"));
        return;
    }
    CSerialMonitorSerivce* pSerial = &m_serial;
    Defer(m_slowWorker, c, [pSerial, lines]() {
        std::string text;
        int worst = 0;
        for (const auto& l : lines)
        {
            const DWORD dwResult = pSerial->SMS_SetOutputLine(l.first, l.second);
            int code = 0;
            const std::string words = LineWords(dwResult, OutputLineText(l.first == SMS_LINE_DTR ? L"DTR" : L"RTS",
                                                                         l.second, dwResult), &code);
            text += (text.empty() ? "" : "; ") + words;
            if (code > worst)
                worst = code;
        }
        return worst == 0 ? Ok(text) : Err(worst, text);
    });
}

void CControlServer::Impl::OnBreak(CClient& c, const std::vector<std::string>& w)
{
    uint64_t ms = 250;
    if (w.size() > 2 || (w.size() == 2 && !ctl::ParseNumber(w[1], 1, SMS_MAX_BREAK_MS, ms)))
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, Utf8(BreakText(0, ERROR_INVALID_PARAMETER))));
        return;
    }
    CSerialMonitorSerivce* pSerial = &m_serial;
    const DWORD dwMs = static_cast<DWORD>(ms);
    Defer(m_slowWorker, c, [pSerial, dwMs]() {
        const DWORD dwResult = pSerial->SMS_SendBreak(dwMs);
        int code = 0;
        const std::string text = LineWords(dwResult, BreakText(dwMs, dwResult), &code);
        return code == 0 ? Ok(text) : Err(code, text);
    });
}

void CControlServer::Impl::OnConnect(CClient& c, const std::vector<std::string>& w, bool bOptions)
{
    DolkSettings s;
    uint64_t timeout = STATE_TIMEOUT_MS;
    for (size_t i = 1; i < w.size(); ++i)
    {
        std::string key, value, strError;
        if (!ctl::SplitKeyValue(w[i], key, value))
        {
            Reply(c, Err(DOLK_CTL_EUSAGE, "\"" + w[i].substr(0, 64) + "\" is not key=value"));
            return;
        }
        if (key == "timeout")
        {
            if (!ctl::ParseNumber(value, 0, 60000, timeout))
            {
                Reply(c, Err(DOLK_CTL_EUSAGE, "timeout: give 0 to 60000 ms"));
                return;
            }
            continue;
        }
        if ((!bOptions && key == "look") || !SetDolkSetting(s, key, value, strError))
        {
            Reply(c, Err(DOLK_CTL_EUSAGE, strError.empty() ? "unknown setting \"" + key + "\"" : strError));
            return;
        }
    }
    SMS_CONFIG before = {};
    m_serial.SMS_GetConfig(&before);
    SMS_CONFIG cfg = before;
    if (s.bPort)
        wcsncpy_s(cfg.szPortName, 64, Wide(s.strPort).c_str(), _TRUNCATE);
    if (s.bBaud)
        cfg.dwBaudRate = s.nBaud;
    if (s.bDataBits)
        cfg.dwDataBits = s.nDataBits;
    if (s.bParity)
        cfg.dwParity = s.nParity;
    if (s.bStopBits)
        cfg.dwStopBits = s.nStopBits;
    if (s.bFlow)
        cfg.dwFlowControl = s.nFlow;
    if (!bOptions && cfg.szPortName[0] == L'\0')
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, "no port chosen: give one, such as COM5"));
        return;
    }

    if (bOptions)
    {
        // A second start of dolk.exe: the settings as the view's Connect takes them, then
        // the look and the window, which need the user-interface thread.
        if (s.AnySerial())
        {
            m_serial.SMS_SetConfig(&cfg);
            m_serial.SMS_Connect();
        }
        Impl* self = this;
        const uint32_t nLook = s.bLook ? s.nLookId : 0;
        Defer(m_slowWorker, c, [self, nLook]() {
            std::string strLook;
            const bool bRan = self->RunOnUi([self, nLook, &strLook]() {
                if (nLook != 0)
                    strLook = self->m_host.ApplyLook(nLook);
                self->m_host.BringToFront();
            });
            if (!bRan)
                return Err(DOLK_CTL_EBUSY, "the window did not answer within " + std::to_string(CONTROL_UI_TIMEOUT_MS) + " ms");
            if (!strLook.empty())
                return Err(DOLK_CTL_EREFUSED, strLook);
            return Ok("applied");
        });
        return;
    }

    WCHAR reason[256] = L"";
    const SMS_STATE state = m_serial.SMS_GetState(reason, 256);
    if (SameConfig(before, cfg) && state == SMS_STATE_CONNECTED)
    {
        Reply(c, Ok(Utf8(ConnectionStateText(TRUE, state, reason, cfg))));
        return;
    }
    // The state entry that answers comes after this sequence number.
    c.bStateWait = true;
    c.bWantDisconnected = false;
    c.nStateSeq = DolkStreamNextSequence(nullptr);
    c.tStateDeadline = GetTickCount64() + timeout;
    if (!SameConfig(before, cfg))
        m_serial.SMS_SetConfig(&cfg);
    m_serial.SMS_Connect();
}

void CControlServer::Impl::OnDisconnect(CClient& c)
{
    WCHAR reason[256] = L"";
    if (m_serial.SMS_GetState(reason, 256) == SMS_STATE_DISCONNECTED)
    {
        Reply(c, Ok(Utf8(CString(L"Disconnected"))));
        return;
    }
    c.bStateWait = true;
    c.bWantDisconnected = true;
    c.nStateSeq = DolkStreamNextSequence(nullptr);
    c.tStateDeadline = GetTickCount64() + STATE_TIMEOUT_MS;
    m_serial.SMS_Disconnect();
}

void CControlServer::Impl::FinishStateWait(CClient& c)
{
    c.bStateWait = false;
    SMS_CONFIG cfg = {};
    m_serial.SMS_GetConfig(&cfg);
    WCHAR reason[256] = L"";
    const SMS_STATE state = m_serial.SMS_GetState(reason, 256);
    const std::string text = Utf8(ConnectionStateText(TRUE, state, reason, cfg));
    const bool bOk = c.bWantDisconnected ? state == SMS_STATE_DISCONNECTED : state == SMS_STATE_CONNECTED;
    Reply(c, bOk ? Ok(text) : Err(DOLK_CTL_ENODEVICE, text));
}

// ---------------------------------------------------------------- CControlServer

CControlServer::CControlServer(CSerialMonitorSerivce& serial, CControlHost& host)
    : m_p(new Impl(serial, host))
{
}

CControlServer::~CControlServer()
{
    Stop();
}

bool CControlServer::Start()
{
    if (m_p->m_hThread != nullptr)
        return m_p->m_bStartOk;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &Impl::UiWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DolkControlWindow";
    RegisterClassW(&wc);
    m_p->m_hUiWnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (m_p->m_hUiWnd == nullptr)
        return false;
    SetWindowLongPtrW(m_p->m_hUiWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_p.get()));
    m_p->m_stop.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_p->m_started.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_p->m_stop || !m_p->m_started)
        return false;
    m_p->m_hThread = CreateThread(nullptr, 0, &Impl::ThreadProc, m_p.get(), 0, nullptr);
    if (m_p->m_hThread == nullptr)
        return false;
    WaitForSingleObject(m_p->m_started.Get(), 5000);
    return m_p->m_bStartOk;
}

void CControlServer::Stop()
{
    if (m_p->m_hThread != nullptr)
    {
        SetEvent(m_p->m_stop.Get());
        // The workers may be inside SendMessageTimeout to our window: pump while waiting.
        const ULONGLONG tEnd = GetTickCount64() + 5000;
        for (;;)
        {
            const ULONGLONG now = GetTickCount64();
            if (now >= tEnd)
                break;
            const DWORD dw = MsgWaitForMultipleObjects(1, &m_p->m_hThread, FALSE, static_cast<DWORD>(tEnd - now), QS_SENDMESSAGE);
            if (dw != WAIT_OBJECT_0 + 1)
                break;
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        m_p->m_sendWorker.Stop();
        m_p->m_slowWorker.Stop();
        CloseHandle(m_p->m_hThread);
        m_p->m_hThread = nullptr;
    }
    if (m_p->m_hUiWnd != nullptr)
    {
        SetWindowLongPtrW(m_p->m_hUiWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_p->m_hUiWnd);
        m_p->m_hUiWnd = nullptr;
    }
}
