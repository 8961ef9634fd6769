#include "ControlServerImpl.h"

using namespace ctlsrv;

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
    RunThreadBody([p]() { p->Run(); });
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
    if (m_hStreamWnd == nullptr)
    {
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
            DestroyWindow(m_hStreamWnd);
            SetEvent(m_started.Get());
            return;
        }
    }
    // The workers start with their first job.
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
        UnwatchStreamIfIdle();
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
            // Bounded: a connect that never comes back must not keep DOLK from ending. Its
            // OVERLAPPED lives in the listener until the server object goes.
            if (l.bPending && WaitForSingleObject(l.event.Get(), 1000) != WAIT_OBJECT_0)
                continue;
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

// The expect reader is open only while an EXPECT or a CONNECT waits on the stream: an open
// reader is told of every entry, and under Wine each notice costs the wineserver, whether
// anyone waits or not. Opened before the waiting request takes its sequence number, it
// sees every entry from that number on.
bool CControlServer::Impl::WatchStream()
{
    return m_expectReader.IsOpen() || m_expectReader.Open(m_hStreamWnd, WM_CTL_EXPECT_STREAM, 0);
}

void CControlServer::Impl::UnwatchStreamIfIdle()
{
    if (!m_expectReader.IsOpen())
        return;
    for (auto& kv : m_clients)
    {
        const CClient& c = *kv.second;
        if ((c.bArmed && !c.bMatched && !c.bTimedOut) || c.bStateWait)
            return;
    }
    m_expectReader.Close();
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
    c.bReadPending = Issued(c, ReadFileEx(c.hPipe, c.abRead, READ_CHUNK, &c.ovRead, &OnReadDone));
}

bool CControlServer::Impl::Issued(CClient& c, BOOL bStarted)
{
    if (!bStarted)
        Close(c);
    return bStarted != FALSE;
}

bool CControlServer::Impl::Completed(CClient& c, bool bSucceeded)
{
    if (c.bClosing)
        return false;
    if (!bSucceeded)
    {
        Close(c);
        return false;
    }
    return true;
}

void CControlServer::Impl::OnRead(CClient& c, DWORD dwError, DWORD cb)
{
    if (!Completed(c, dwError == ERROR_SUCCESS || dwError == ERROR_MORE_DATA))
        return;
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
    c.bWritePending = Issued(c, WriteFileEx(c.hPipe, c.strWriting.data(), static_cast<DWORD>(c.strWriting.size()),
                                            &c.ovWrite, &OnWriteDone));
}

void CControlServer::Impl::OnWritten(CClient& c, DWORD dwError, DWORD cb)
{
    if (!Completed(c, dwError == ERROR_SUCCESS))
        return;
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

// ---------------------------------------------------------------- CControlServer

CControlServer::CControlServer(CSerialMonitorSerivce& serial, CControlHost& host)
    : m_p(new Impl(serial, host))
{
}

CControlServer::~CControlServer()
{
    Stop();
}

bool CControlServer::Start(bool bWait)
{
    if (m_p->m_hThread != nullptr)
        return bWait ? WaitStarted() : true;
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
    return bWait ? WaitStarted() : true;
}

bool CControlServer::WaitStarted()
{
    if (m_p->m_hThread == nullptr || !m_p->m_started)
        return false;
    // The thread sets the event after m_bStartOk, and the wait orders the read after it.
    return WaitForSingleObject(m_p->m_started.Get(), 5000) == WAIT_OBJECT_0 && m_p->m_bStartOk;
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
