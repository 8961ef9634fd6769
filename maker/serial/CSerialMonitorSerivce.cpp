#include "CSerialMonitorSerivce.h"

#include "DolkStream.h"
#include "SerialServiceImpl.h"

#include <cwchar>
#include <new>
#include <string>

namespace {

std::atomic<CSerialMonitorSerivce*> g_pActive{nullptr};

const DWORD RETRY_OPEN_MS = 500;        // a device that went away is looked for this often
const DWORD RETRY_ERROR_MS = 1000;      // a port that refuses us, or no port configured
const DWORD SETTINGS_POLL_MS = 1000;    // how often an open port's settings are compared
const DWORD DEINIT_FLUSH_MS = 300;
const DWORD READ_BYTES = 16384;         // one read; Wine's pty hands over up to this at once

// DOLK_SERIAL_QUEUE_BYTES (decimal, at least 4096) sets a smaller queue, so tests can fill it.
size_t QueueCapacity()
{
    WCHAR buf[32];
    DWORD n = GetEnvironmentVariableW(L"DOLK_SERIAL_QUEUE_BYTES", buf, 32);
    if (n == 0 || n >= 32)
        return CDeviceLogSender::DEFAULT_CAPACITY;
    wchar_t* end = nullptr;
    unsigned long long v = wcstoull(buf, &end, 10);
    return (*end == L'\0' && v >= 4096 && v <= CDeviceLogSender::DEFAULT_CAPACITY) ? static_cast<size_t>(v)
                                                                                   : CDeviceLogSender::DEFAULT_CAPACITY;
}

} // namespace

CTimedLock::CTimedLock(SRWLOCK& lock, bool bExclusive, DWORD dwTimeoutMs)
    : m_lock(lock), m_bExclusive(bExclusive), m_bHeld(false), m_dwWaited(0)
{
    // SRW locks have no timed acquire; a short poll keeps the bound without a kernel object.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        m_bHeld = bExclusive ? TryAcquireSRWLockExclusive(&m_lock) : TryAcquireSRWLockShared(&m_lock);
        const ULONGLONG waited = GetTickCount64() - start;
        m_dwWaited = static_cast<DWORD>(waited);
        if (m_bHeld || waited >= dwTimeoutMs)
            return;
        Sleep(1);
    }
}

CTimedLock::~CTimedLock()
{
    if (!m_bHeld)
        return;
    if (m_bExclusive)
        ReleaseSRWLockExclusive(&m_lock);
    else
        ReleaseSRWLockShared(&m_lock);
}

CSerialMonitorSerivce::Impl::Impl()
    : m_sender(QueueCapacity()), m_state(SMS_STATE_STOPPED), m_bUseEnvironment(true), m_bUserDisconnected(false),
      m_adwLineResult{ERROR_NOT_CONNECTED, ERROR_NOT_CONNECTED}, m_hPort(INVALID_HANDLE_VALUE),
      m_nPortNumber(0), m_dwFlowControl(SMS_FLOW_NONE), m_nReceived(0), m_nSent(0)
{
    InitializeSRWLock(&m_lockState);
    InitializeSRWLock(&m_lockPort);
    InitializeSRWLock(&m_lockWrite);
}

void CSerialMonitorSerivce::Impl::SetState(SMS_STATE state, const std::wstring& reason)
{
    bool changed;
    {
        CExclusiveLockGuard guard(m_lockState);
        changed = m_state != state || m_strReason != reason;
        m_state = state;
        m_strReason = reason;
    }
    // Published outside the lock: the stream copies and returns, but a reader of the state
    // must never wait on it.
    if (changed)
        DolkStreamPublish(DSK_SERIAL_STATE, static_cast<DWORD>(state), 0, reason.c_str(),
                          static_cast<DWORD>(reason.size() * sizeof(wchar_t)));
}

void CSerialMonitorSerivce::Impl::EffectiveConfig(SMS_CONFIG* p) const
{
    SmsReadSettings(p);
    bool env;
    {
        CSharedLockGuard guard(m_lockState);
        env = m_bUseEnvironment;
    }
    if (env)
        SmsApplyEnvironment(p);
}

bool CSerialMonitorSerivce::Impl::Wait(DWORD ms)
{
    HANDLE waits[2] = {m_hStopEvent.Get(), m_hWakeEvent.Get()};
    return WaitForMultipleObjects(2, waits, FALSE, ms) != WAIT_OBJECT_0;
}

void CSerialMonitorSerivce::Impl::PublishPort(HANDLE hPort, DWORD nNumber, DWORD dwFlowControl)
{
    CExclusiveLockGuard guard(m_lockPort);
    m_hPort = hPort;
    m_nPortNumber = nNumber;
    m_dwFlowControl = dwFlowControl;
}

DWORD WINAPI CSerialMonitorSerivce::Impl::ThreadProc(LPVOID self)
{
    RunThreadBody([self]() { static_cast<Impl*>(self)->Run(); });
    return 0;
}

void CSerialMonitorSerivce::Impl::Run()
{
    for (;;) {
        if (WaitForSingleObject(m_hStopEvent.Get(), 0) == WAIT_OBJECT_0)
            return;
        bool disconnected;
        {
            CSharedLockGuard guard(m_lockState);
            disconnected = m_bUserDisconnected;
        }
        if (disconnected) {
            SetState(SMS_STATE_DISCONNECTED, L"Disconnected");
            if (!Wait(INFINITE))
                return;
            continue;
        }

        SMS_CONFIG cfg;
        EffectiveConfig(&cfg);
        if (cfg.szPortName[0] == L'\0') {
            SetState(SMS_STATE_NO_PORT, L"No serial port is configured");
            if (!Wait(RETRY_ERROR_MS))
                return;
            continue;
        }

        CUniqueHandle hPort(OpenPort(cfg));
        if (!hPort) {
            bool waiting;
            {
                CSharedLockGuard guard(m_lockState);
                waiting = m_state == SMS_STATE_WAITING;
            }
            if (!Wait(waiting ? RETRY_OPEN_MS : RETRY_ERROR_MS))
                return;
            continue;
        }

        ApplyOutputLines(hPort.Get(), cfg);
        PublishPort(hPort.Get(), SmsPortNumber(cfg.szPortName), cfg.dwFlowControl);
        WCHAR text[128];
        swprintf(text, 128, L"%ls at %lu baud", cfg.szPortName, cfg.dwBaudRate);
        SetState(SMS_STATE_CONNECTED, text);

        ReadEnd end = ReadLoop(hPort.Get(), cfg);

        // Withdrawn before it is closed: a caller holding the port finishes first.
        PublishPort(INVALID_HANDLE_VALUE, 0, SMS_FLOW_NONE);
        hPort.Reset();
        {
            CExclusiveLockGuard guard(m_lockState);
            m_adwLineResult[0] = m_adwLineResult[1] = ERROR_NOT_CONNECTED;
        }
        if (end == READ_STOP)
            return;
        if (end == READ_DEVICE_GONE) {
            swprintf(text, 128, L"%ls went away", cfg.szPortName);
            SetState(SMS_STATE_WAITING, text);
            if (!Wait(RETRY_OPEN_MS))
                return;
        }
    }
}

HANDLE CSerialMonitorSerivce::Impl::OpenPort(const SMS_CONFIG& cfg)
{
    WCHAR text[200];
    const std::wstring path = SmsDevicePath(cfg.szPortName);
    // Overlapped, so that SMS_Send can write while this thread's read is pending:
    // synchronous I/O on one handle would queue the write behind the read.
    CUniqueHandle h(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, NULL));
    if (!h) {
        DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
            swprintf(text, 200, L"%ls is not present", cfg.szPortName);
            SetState(SMS_STATE_WAITING, text);
        } else if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) {
            swprintf(text, 200, L"%ls is in use by another program", cfg.szPortName);
            SetState(SMS_STATE_ERROR, text);
        } else {
            swprintf(text, 200, L"%ls cannot be opened (error %lu)", cfg.szPortName, err);
            SetState(SMS_STATE_ERROR, text);
        }
        return INVALID_HANDLE_VALUE;
    }

    // A driver buffer that holds a few reads' worth rides out a moment when we are busy.
    SetupComm(h.Get(), 65536, 16384);
    SMS_LINE_SETTINGS lines;
    SmsReadLineSettings(&lines);
    DCB before = {};
    before.DCBlength = sizeof(before);
    const wchar_t* why = nullptr;
    const BOOL bRead = GetCommState(h.Get(), &before);
    DCB dcb = before;
    if (!bRead) {
        swprintf(text, 200, L"%ls: cannot read its settings (error %lu)", cfg.szPortName, GetLastError());
        why = L"";
    } else if (!SmsApplyConfigToDcb(cfg, &dcb, &why, lines)) {
        swprintf(text, 200, L"%ls: invalid setting %ls", cfg.szPortName, why);
    } else if (!SetCommState(h.Get(), &dcb)) {
        const DWORD err = GetLastError();
        // Say which part the driver refused: the same framing at the port's old rate tells
        // a rate it cannot make from framing it does not have.
        DCB framing = dcb;
        framing.BaudRate = before.BaudRate;
        if (before.BaudRate != dcb.BaudRate && SetCommState(h.Get(), &framing))
            swprintf(text, 200, L"%ls does not accept %lu baud (error %lu)", cfg.szPortName, cfg.dwBaudRate, err);
        else
            swprintf(text, 200, L"%ls does not accept %lu baud with %lu data bits (error %lu)", cfg.szPortName,
                     cfg.dwBaudRate, cfg.dwDataBits, err);
        why = L"";
    } else {
        // Some drivers take any rate and round it to one they can make; one they cannot
        // make closely enough comes back changed.
        DCB now = {};
        now.DCBlength = sizeof(now);
        if (GetCommState(h.Get(), &now) && now.BaudRate != dcb.BaudRate) {
            swprintf(text, 200, L"%ls does not accept %lu baud (it would run at %lu)", cfg.szPortName,
                     cfg.dwBaudRate, now.BaudRate);
            why = L"";
        }
        // Wine 8 waits the full total time-out with {MAXDWORD, MAXDWORD, N}; {5, 0, 100}
        // returns 5 ms after the last byte, or after 100 ms with nothing, on both systems.
        // No write time-out here: SMS_Send bounds each write itself.
        COMMTIMEOUTS to = {5, 0, 100, 0, 0};
        if (why == nullptr && !SetCommTimeouts(h.Get(), &to)) {
            swprintf(text, 200, L"%ls: cannot set time-outs (error %lu)", cfg.szPortName, GetLastError());
            why = L"";
        }
    }
    if (why != nullptr) {
        SetState(SMS_STATE_ERROR, text);
        return INVALID_HANDLE_VALUE;
    }
    return h.Release();
}

void CSerialMonitorSerivce::Impl::ApplyOutputLines(HANDLE hPort, const SMS_CONFIG& cfg)
{
    SMS_LINE_SETTINGS lines;
    SmsReadLineSettings(&lines);
    // The DCB already asked for these; the escapes say whether the port has the lines at
    // all (a pty fails them with ERROR_NOT_SUPPORTED), which the views show.
    DWORD dtr = EscapeCommFunction(hPort, lines.bDtr ? SETDTR : CLRDTR) ? ERROR_SUCCESS : GetLastError();
    DWORD rts = ERROR_INVALID_PARAMETER;
    if (cfg.dwFlowControl != SMS_FLOW_RTSCTS)
        rts = EscapeCommFunction(hPort, lines.bRts ? SETRTS : CLRRTS) ? ERROR_SUCCESS : GetLastError();
    CExclusiveLockGuard guard(m_lockState);
    m_adwLineResult[0] = dtr;
    m_adwLineResult[1] = rts;
}

// Bytes go to the stream as they were read, zeros included. A record's 8-bit text ends at
// its first zero byte, so a zero would cut off everything after it in the record; zero bytes
// cannot be shown or logged and are left out of the records.
void CSerialMonitorSerivce::Impl::ForwardDeviceBytes(const char* pBytes, DWORD cb)
{
    m_nReceived += cb;
    DolkStreamPublish(DSK_DEVICE_RX, 0, 0, pBytes, cb);
    const char* pEnd = pBytes + cb;
    while (pBytes < pEnd) {
        const char* pZero = static_cast<const char*>(memchr(pBytes, 0, static_cast<size_t>(pEnd - pBytes)));
        const char* pStop = pZero != nullptr ? pZero : pEnd;
        if (pStop > pBytes)
            m_sender.Post(pBytes, static_cast<size_t>(pStop - pBytes));
        pBytes = pStop + (pZero != nullptr ? 1 : 0);
    }
}

bool CSerialMonitorSerivce::Impl::HoldBackForRoom()
{
    // With flow control, not reading is what tells the device to wait: the driver's buffer
    // fills and it drops RTS or sends XOFF. Nothing is lost that way, so the reader waits
    // for room rather than let the queue drop.
    while (!m_sender.WaitForRoom(READ_BYTES, 20)) {
        HANDLE waits[2] = {m_hStopEvent.Get(), m_hWakeEvent.Get()};
        if (WaitForMultipleObjects(2, waits, FALSE, 0) != WAIT_TIMEOUT)
            return false;
    }
    return true;
}

ReadEnd CSerialMonitorSerivce::Impl::ReadLoop(HANDLE hPort, const SMS_CONFIG& cfg)
{
    CUniqueHandle hEvent(CreateEventW(NULL, TRUE, FALSE, NULL));
    if (!hEvent)
        return READ_DEVICE_GONE;
    std::string buf(READ_BYTES, '\0');
    ULONGLONG lastSettingsCheck = GetTickCount64();
    int quickEmptyReads = 0;
    const bool bFlowControl = cfg.dwFlowControl != SMS_FLOW_NONE;
    for (;;) {
        if (bFlowControl && !HoldBackForRoom())
            return WaitForSingleObject(m_hStopEvent.Get(), 0) == WAIT_OBJECT_0 ? READ_STOP : READ_WAKE;
        OVERLAPPED ov = {};
        ov.hEvent = hEvent.Get();
        ResetEvent(hEvent.Get());
        DWORD got = 0;
        const ULONGLONG t0 = GetTickCount64();
        BOOL ok = ReadFile(hPort, &buf[0], READ_BYTES, &got, &ov);
        DWORD err = ok ? ERROR_SUCCESS : GetLastError();
        if (!ok && err == ERROR_IO_PENDING) {
            HANDLE waits[3] = {hEvent.Get(), m_hStopEvent.Get(), m_hWakeEvent.Get()};
            DWORD r = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
            if (r != WAIT_OBJECT_0) {
                CancelIoEx(hPort, &ov);
                GetOverlappedResult(hPort, &ov, &got, TRUE);
                if (got != 0)
                    ForwardDeviceBytes(buf.data(), got);
                return r == WAIT_OBJECT_0 + 1 ? READ_STOP : READ_WAKE;
            }
            ok = GetOverlappedResult(hPort, &ov, &got, TRUE);
            err = ok ? ERROR_SUCCESS : GetLastError();
        }
        // A read that ends by its time-out succeeds with 0 bytes on Windows and fails with
        // ERROR_TIMEOUT under Wine; both just mean the device said nothing.
        if (!ok && err != ERROR_TIMEOUT && err != ERROR_SEM_TIMEOUT)
            return READ_DEVICE_GONE;   // Wine: ERROR_BROKEN_PIPE when the pty went away
        if (got != 0) {
            ForwardDeviceBytes(buf.data(), got);
            quickEmptyReads = 0;
        } else if (GetTickCount64() - t0 < 2) {
            // Nothing, and at once: do not spin on a port that stopped honouring time-outs.
            if (++quickEmptyReads > 3 && WaitForSingleObject(m_hStopEvent.Get(), 20) == WAIT_OBJECT_0)
                return READ_STOP;
        }

        if (GetTickCount64() - lastSettingsCheck >= SETTINGS_POLL_MS) {
            lastSettingsCheck = GetTickCount64();
            SMS_CONFIG now;
            EffectiveConfig(&now);
            if (!SmsSameConfig(now, cfg))
                return READ_RECONFIGURE;
        }
    }
}

// ---------------------------------------------------------------------------------------

CSerialMonitorSerivce::CSerialMonitorSerivce()
    : m_pImpl(new (std::nothrow) Impl)
{
}

CSerialMonitorSerivce::~CSerialMonitorSerivce()
{
    SMS_Deinit();
    delete m_pImpl;
    m_pImpl = nullptr;
}

int CSerialMonitorSerivce::SMS_Init()
{
    Impl* p = m_pImpl;
    if (p == nullptr)
        return 0;
    if (p->m_hThread)
        return 1;
    p->m_hStopEvent.Reset(CreateEventW(NULL, TRUE, FALSE, NULL));
    p->m_hWakeEvent.Reset(CreateEventW(NULL, FALSE, FALSE, NULL));
    p->m_hWriteEvent.Reset(CreateEventW(NULL, TRUE, FALSE, NULL));
    if (p->m_hStopEvent && p->m_hWakeEvent && p->m_hWriteEvent) {
        {
            CExclusiveLockGuard guard(p->m_lockState);
            p->m_bUserDisconnected = false;
        }
        p->SetState(SMS_STATE_STARTING, L"Starting");
        p->m_hThread.Reset(CreateThread(NULL, 0, Impl::ThreadProc, p, 0, NULL));
    }
    if (!p->m_hThread) {
        p->m_hStopEvent.Reset();
        p->m_hWakeEvent.Reset();
        p->m_hWriteEvent.Reset();
        p->SetState(SMS_STATE_STOPPED, L"The service thread could not be started");
        return 0;
    }
    g_pActive.store(this);
    return 1;
}

void CSerialMonitorSerivce::SMS_Deinit()
{
    Impl* p = m_pImpl;
    if (p == nullptr || !p->m_hThread)
        return;
    CSerialMonitorSerivce* self = this;
    g_pActive.compare_exchange_strong(self, nullptr);
    SetEvent(p->m_hStopEvent.Get());
    WaitForSingleObject(p->m_hThread.Get(), INFINITE);
    p->m_hThread.Reset();
    p->m_sender.Shutdown(DEINIT_FLUSH_MS);
    p->m_hStopEvent.Reset();
    p->m_hWakeEvent.Reset();
    {
        // A caller of SMS_Send may still hold the write event; it finishes first.
        CExclusiveLockGuard guard(p->m_lockWrite);
        p->m_hWriteEvent.Reset();
    }
    p->SetState(SMS_STATE_STOPPED, L"Not started");
}

int CSerialMonitorSerivce::SMS_Send(const BYTE* pData, DWORD cbData, DWORD* pcbWritten, DWORD dwTimeoutMs, DWORD dwPort)
{
    if (pcbWritten != nullptr)
        *pcbWritten = 0;
    Impl* p = m_pImpl;
    if (p == nullptr || (pData == nullptr && cbData != 0))
        return 0;
    if (cbData == 0)
        return 1;
    DWORD written = 0;
    {
        // The time-out covers the wait for the port too: another caller's long write must
        // not hold up, say, a key typed on the user-interface thread for longer than asked.
        CTimedLock write(p->m_lockWrite, true, dwTimeoutMs);
        if (!write.Held())
            return 0;
        CTimedLock port(p->m_lockPort, false, write.Waited() >= dwTimeoutMs ? 0 : dwTimeoutMs - write.Waited());
        const DWORD waited = write.Waited() + port.Waited();
        dwTimeoutMs = waited >= dwTimeoutMs ? 0 : dwTimeoutMs - waited;
        if (port.Held() && p->m_hPort != INVALID_HANDLE_VALUE && p->m_hWriteEvent
            && (dwPort == SMS_PORT_CURRENT || dwPort == p->m_nPortNumber)) {
            OVERLAPPED ov = {};
            ov.hEvent = p->m_hWriteEvent.Get();
            ResetEvent(ov.hEvent);
            if (WriteFile(p->m_hPort, pData, cbData, &written, &ov)) {
                GetOverlappedResult(p->m_hPort, &ov, &written, FALSE);
            } else if (GetLastError() == ERROR_IO_PENDING) {
                // Bounded here rather than by the port's write time-out, so that the caller's
                // time-out holds whatever the flow control does.
                if (WaitForSingleObject(ov.hEvent, dwTimeoutMs) != WAIT_OBJECT_0)
                    CancelIoEx(p->m_hPort, &ov);
                GetOverlappedResult(p->m_hPort, &ov, &written, TRUE);
                if (written > cbData)
                    written = 0;
            } else {
                written = 0;
            }
        }
    }
    if (written != 0) {
        p->m_nSent += written;
        DolkStreamPublish(DSK_DEVICE_TX, 0, 0, pData, written);
    }
    if (pcbWritten != nullptr)
        *pcbWritten = written;
    return written == cbData;
}

void CSerialMonitorSerivce::Impl::Wake()
{
    if (m_hWakeEvent)
        SetEvent(m_hWakeEvent.Get());
}

void CSerialMonitorSerivce::Impl::SetUserDisconnected(bool bDisconnected)
{
    {
        CExclusiveLockGuard guard(m_lockState);
        m_bUserDisconnected = bDisconnected;
    }
    Wake();
}

DWORD CSerialMonitorSerivce::Impl::PortError(const CTimedLock& port) const
{
    if (!port.Held())
        return ERROR_BUSY;
    return m_hPort == INVALID_HANDLE_VALUE ? ERROR_NOT_CONNECTED : ERROR_SUCCESS;
}

CSerialMonitorSerivce* CSerialMonitorSerivce::GetActive()
{
    return g_pActive.load();
}

BOOL CSerialMonitorSerivce::SMS_GetConfig(SMS_CONFIG* pConfig) const
{
    if (m_pImpl == nullptr || pConfig == nullptr)
        return FALSE;
    m_pImpl->EffectiveConfig(pConfig);
    return TRUE;
}

BOOL CSerialMonitorSerivce::SMS_SetConfig(const SMS_CONFIG* pConfig)
{
    if (m_pImpl == nullptr || pConfig == nullptr)
        return FALSE;
    SMS_CONFIG c = *pConfig;
    c.szPortName[63] = L'\0';
    if (!SmsWriteSettings(c))
        return FALSE;
    {
        CExclusiveLockGuard guard(m_pImpl->m_lockState);
        m_pImpl->m_bUseEnvironment = false;
    }
    m_pImpl->Wake();
    return TRUE;
}

void CSerialMonitorSerivce::SMS_Connect()
{
    if (m_pImpl != nullptr)
        m_pImpl->SetUserDisconnected(false);
}

void CSerialMonitorSerivce::SMS_Disconnect()
{
    if (m_pImpl != nullptr)
        m_pImpl->SetUserDisconnected(true);
}

SMS_STATE CSerialMonitorSerivce::SMS_GetState(LPWSTR pszReason, DWORD cchReason) const
{
    if (m_pImpl == nullptr) {
        if (pszReason != nullptr && cchReason != 0)
            pszReason[0] = L'\0';
        return SMS_STATE_STOPPED;
    }
    CSharedLockGuard guard(m_pImpl->m_lockState);
    if (pszReason != nullptr && cchReason != 0) {
        wcsncpy(pszReason, m_pImpl->m_strReason.c_str(), cchReason - 1);
        pszReason[cchReason - 1] = L'\0';
    }
    return m_pImpl->m_state;
}

void CSerialMonitorSerivce::SMS_SetLogPipeName(LPCWSTR pipeName)
{
    if (m_pImpl != nullptr)
        m_pImpl->m_sender.SetPipeName(pipeName);
}

void CSerialMonitorSerivce::SMS_SetRecordSink(SMS_RECORD_SINK pfn, void* pContext)
{
    if (m_pImpl != nullptr)
        m_pImpl->m_sender.SetRecordSink(pfn, pContext);
}

ULONGLONG CSerialMonitorSerivce::SMS_GetReceivedBytes() const
{
    return m_pImpl != nullptr ? m_pImpl->m_nReceived.load() : 0;
}

ULONGLONG CSerialMonitorSerivce::SMS_GetDroppedBytes() const
{
    return m_pImpl != nullptr ? m_pImpl->m_sender.GetDroppedBytes() : 0;
}

void CSerialMonitorSerivce::SMS_GetCounters(SMS_COUNTERS* pCounters) const
{
    if (pCounters == nullptr)
        return;
    *pCounters = SMS_COUNTERS();
    if (m_pImpl == nullptr)
        return;
    pCounters->nRxBytes = m_pImpl->m_nReceived.load();
    pCounters->nTxBytes = m_pImpl->m_nSent.load();
    pCounters->nDroppedBytes = m_pImpl->m_sender.GetDroppedBytes();
}
