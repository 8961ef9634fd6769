#include "CSerialMonitorSerivce.h"

#include "CYxLogSender.h"
#include "DolkStream.h"
#include "LogPipeClient.h"
#include "SerialSettings.h"

#include <atomic>
#include <cwchar>
#include <new>
#include <string>

namespace {

std::atomic<CSerialMonitorSerivce*> g_pActive{nullptr};

const DWORD RETRY_OPEN_MS = 500;        // a device that went away is looked for this often
const DWORD RETRY_ERROR_MS = 1000;      // a port that refuses us, or no port configured
const DWORD SETTINGS_POLL_MS = 1000;    // how often an open port's settings are compared
const DWORD DEINIT_FLUSH_MS = 300;

CYxLogSender::Options SenderOptions()
{
    CYxLogSender::Options opt;
    opt.dwType = YX_LOG_TYPE_TEXTA;
    // A device's bytes trickle in a few at a time; gathering for a moment makes records
    // of useful size instead of one connection per byte.
    opt.dwGatherMs = 15;
    opt.dwYieldMs = 2;
    opt.dwRetryMs = 50;
    // Short attempts: a failed one is simply retried, and SMS_Deinit may have to wait for
    // the one in flight.
    opt.dwAttemptTimeoutMs = 250;
    opt.cbCapacity = 4u << 20;
    return opt;
}

enum ReadEnd { READ_STOP, READ_WAKE, READ_RECONFIGURE, READ_DEVICE_GONE };

} // namespace

struct CSerialMonitorSerivce::Impl
{
    Impl();
    ~Impl();

    static DWORD WINAPI ThreadProc(LPVOID self);
    void Run();
    HANDLE OpenPort(const SMS_CONFIG& cfg);
    ReadEnd ReadLoop(HANDLE hPort, const SMS_CONFIG& cfg);
    void PostDeviceBytes(const char* pBytes, DWORD cb);
    void PublishPort(HANDLE hPort, DWORD nNumber);
    void SetState(SMS_STATE state, const std::wstring& reason);
    void EffectiveConfig(SMS_CONFIG* pConfig) const;
    bool Wait(DWORD ms);     // false when asked to stop

    CYxLogSender m_sender;

    mutable SRWLOCK m_lockState;
    SMS_STATE m_state;
    std::wstring m_strReason;
    bool m_bUseEnvironment;
    bool m_bUserDisconnected;

    // m_hPort is the service thread's handle; SMS_Send borrows it under m_csPort, and the
    // service thread takes it back under m_csPort before it closes it.
    CRITICAL_SECTION m_csPort;
    HANDLE m_hPort;
    DWORD m_nPortNumber;
    HANDLE m_hWriteEvent;

    HANDLE m_hThread;        // NULL while not running
    HANDLE m_hStopEvent;     // NULL while not running
    HANDLE m_hWakeEvent;     // auto-reset: the configuration or the connect wish changed
    std::atomic<ULONGLONG> m_nReceived;
};

CSerialMonitorSerivce::Impl::Impl()
    : m_sender(SenderOptions()), m_state(SMS_STATE_STOPPED), m_bUseEnvironment(true),
      m_bUserDisconnected(false), m_hPort(INVALID_HANDLE_VALUE), m_nPortNumber(0), m_hWriteEvent(NULL),
      m_hThread(NULL), m_hStopEvent(NULL), m_hWakeEvent(NULL), m_nReceived(0)
{
    InitializeSRWLock(&m_lockState);
    InitializeCriticalSection(&m_csPort);
}

CSerialMonitorSerivce::Impl::~Impl()
{
    DeleteCriticalSection(&m_csPort);
}

void CSerialMonitorSerivce::Impl::SetState(SMS_STATE state, const std::wstring& reason)
{
    AcquireSRWLockExclusive(&m_lockState);
    const bool bChanged = m_state != state || m_strReason != reason;
    m_state = state;
    m_strReason = reason;
    ReleaseSRWLockExclusive(&m_lockState);
    // The waiting loop sets the same state again on every retry; only a change is news.
    if (bChanged)
        DolkStreamPublish(DSK_SERIAL_STATE, state, 0, reason.data(), static_cast<DWORD>(reason.size() * sizeof(wchar_t)));
}

void CSerialMonitorSerivce::Impl::EffectiveConfig(SMS_CONFIG* p) const
{
    SmsReadSettings(p);
    AcquireSRWLockShared(&m_lockState);
    bool env = m_bUseEnvironment;
    ReleaseSRWLockShared(&m_lockState);
    if (env)
        SmsApplyEnvironment(p);
}

bool CSerialMonitorSerivce::Impl::Wait(DWORD ms)
{
    HANDLE waits[2] = {m_hStopEvent, m_hWakeEvent};
    return WaitForMultipleObjects(2, waits, FALSE, ms) != WAIT_OBJECT_0;
}

void CSerialMonitorSerivce::Impl::PublishPort(HANDLE hPort, DWORD nNumber)
{
    EnterCriticalSection(&m_csPort);
    m_hPort = hPort;
    m_nPortNumber = nNumber;
    LeaveCriticalSection(&m_csPort);
}

DWORD WINAPI CSerialMonitorSerivce::Impl::ThreadProc(LPVOID self)
{
    try {
        static_cast<Impl*>(self)->Run();
    } catch (...) {
    }
    return 0;
}

void CSerialMonitorSerivce::Impl::Run()
{
    for (;;) {
        if (WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0)
            return;
        AcquireSRWLockShared(&m_lockState);
        bool disconnected = m_bUserDisconnected;
        ReleaseSRWLockShared(&m_lockState);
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

        HANDLE hPort = OpenPort(cfg);
        if (hPort == INVALID_HANDLE_VALUE) {
            AcquireSRWLockShared(&m_lockState);
            bool waiting = m_state == SMS_STATE_WAITING;
            ReleaseSRWLockShared(&m_lockState);
            if (!Wait(waiting ? RETRY_OPEN_MS : RETRY_ERROR_MS))
                return;
            continue;
        }

        PublishPort(hPort, SmsPortNumber(cfg.szPortName));
        WCHAR text[128];
        swprintf(text, 128, L"%ls at %lu baud", cfg.szPortName, cfg.dwBaudRate);
        SetState(SMS_STATE_CONNECTED, text);

        ReadEnd end = ReadLoop(hPort, cfg);

        PublishPort(INVALID_HANDLE_VALUE, 0);
        CloseHandle(hPort);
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
    WCHAR text[160];
    const std::wstring path = SmsDevicePath(cfg.szPortName);
    // Overlapped, so that SMS_Send can write while this thread's read is pending:
    // synchronous I/O on one handle would queue the write behind the read.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
            swprintf(text, 160, L"%ls is not present", cfg.szPortName);
            SetState(SMS_STATE_WAITING, text);
        } else if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) {
            swprintf(text, 160, L"%ls is in use by another program", cfg.szPortName);
            SetState(SMS_STATE_ERROR, text);
        } else {
            swprintf(text, 160, L"%ls cannot be opened (error %lu)", cfg.szPortName, err);
            SetState(SMS_STATE_ERROR, text);
        }
        return INVALID_HANDLE_VALUE;
    }

    SetupComm(h, 16384, 16384);
    DCB dcb = {};
    dcb.DCBlength = sizeof(dcb);
    const wchar_t* why = nullptr;
    if (!GetCommState(h, &dcb)) {
        swprintf(text, 160, L"%ls: cannot read its settings (error %lu)", cfg.szPortName, GetLastError());
        why = L"";
    } else if (!SmsApplyConfigToDcb(cfg, &dcb, &why)) {
        swprintf(text, 160, L"%ls: invalid setting %ls", cfg.szPortName, why);
    } else if (!SetCommState(h, &dcb)) {
        swprintf(text, 160, L"%ls refuses %lu baud, %lu data bits (error %lu)", cfg.szPortName,
                 cfg.dwBaudRate, cfg.dwDataBits, GetLastError());
        why = L"";
    } else {
        // Wine 8 waits the full total time-out with {MAXDWORD, MAXDWORD, N}; {5, 0, 100}
        // returns 5 ms after the last byte, or after 100 ms with nothing, on both systems.
        // No write time-out here: SMS_Send bounds each write itself.
        COMMTIMEOUTS to = {5, 0, 100, 0, 0};
        if (!SetCommTimeouts(h, &to)) {
            swprintf(text, 160, L"%ls: cannot set time-outs (error %lu)", cfg.szPortName, GetLastError());
            why = L"";
        }
    }
    if (why != nullptr) {
        CloseHandle(h);
        SetState(SMS_STATE_ERROR, text);
        return INVALID_HANDLE_VALUE;
    }
    // A pty has no modem lines: these fail with ERROR_NOT_SUPPORTED there, harmlessly.
    EscapeCommFunction(h, SETDTR);
    if (cfg.dwFlowControl != SMS_FLOW_RTSCTS)
        EscapeCommFunction(h, SETRTS);
    return h;
}

// A record's 8-bit text ends at its first zero byte, so a zero from the device would cut off
// everything after it in the record; zero bytes cannot be shown or logged and are left out.
void CSerialMonitorSerivce::Impl::PostDeviceBytes(const char* pBytes, DWORD cb)
{
    // The stream gets the bytes as read, zeros included.
    DolkStreamPublish(DSK_DEVICE_RX, 0, 0, pBytes, cb);
    const char* pEnd = pBytes + cb;
    while (pBytes < pEnd) {
        const char* pZero = static_cast<const char*>(memchr(pBytes, 0, static_cast<size_t>(pEnd - pBytes)));
        const char* pStop = pZero != nullptr ? pZero : pEnd;
        if (pStop > pBytes)
            m_sender.Post(pBytes, static_cast<DWORD>(pStop - pBytes));
        pBytes = pStop + (pZero != nullptr ? 1 : 0);
    }
}

ReadEnd CSerialMonitorSerivce::Impl::ReadLoop(HANDLE hPort, const SMS_CONFIG& cfg)
{
    HANDLE hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (hEvent == NULL)
        return READ_DEVICE_GONE;
    char buf[4096];
    ULONGLONG lastSettingsCheck = GetTickCount64();
    int quickEmptyReads = 0;
    ReadEnd end = READ_DEVICE_GONE;
    for (;;) {
        OVERLAPPED ov = {};
        ov.hEvent = hEvent;
        ResetEvent(hEvent);
        DWORD got = 0;
        const ULONGLONG t0 = GetTickCount64();
        BOOL ok = ReadFile(hPort, buf, sizeof(buf), &got, &ov);
        DWORD err = ok ? ERROR_SUCCESS : GetLastError();
        if (!ok && err == ERROR_IO_PENDING) {
            HANDLE waits[3] = {hEvent, m_hStopEvent, m_hWakeEvent};
            DWORD r = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
            if (r != WAIT_OBJECT_0) {
                CancelIoEx(hPort, &ov);
                GetOverlappedResult(hPort, &ov, &got, TRUE);
                if (got != 0) {
                    m_nReceived += got;
                    PostDeviceBytes(buf, got);
                }
                end = r == WAIT_OBJECT_0 + 1 ? READ_STOP : READ_WAKE;
                break;
            }
            ok = GetOverlappedResult(hPort, &ov, &got, TRUE);
            err = ok ? ERROR_SUCCESS : GetLastError();
        }
        // A read that ends by its time-out succeeds with 0 bytes on Windows and fails with
        // ERROR_TIMEOUT under Wine; both just mean the device said nothing.
        if (!ok && err != ERROR_TIMEOUT && err != ERROR_SEM_TIMEOUT) {
            end = READ_DEVICE_GONE;   // Wine: ERROR_BROKEN_PIPE when the pty went away
            break;
        }
        if (got != 0) {
            m_nReceived += got;
            PostDeviceBytes(buf, got);
            quickEmptyReads = 0;
        } else if (GetTickCount64() - t0 < 2) {
            // Nothing, and at once: do not spin on a port that stopped honouring time-outs.
            if (++quickEmptyReads > 3 && WaitForSingleObject(m_hStopEvent, 20) == WAIT_OBJECT_0) {
                end = READ_STOP;
                break;
            }
        }

        if (GetTickCount64() - lastSettingsCheck >= SETTINGS_POLL_MS) {
            lastSettingsCheck = GetTickCount64();
            SMS_CONFIG now;
            EffectiveConfig(&now);
            if (!SmsSameConfig(now, cfg)) {
                end = READ_RECONFIGURE;
                break;
            }
        }
    }
    CloseHandle(hEvent);
    return end;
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
    if (p->m_hThread != NULL)
        return 1;
    p->m_hStopEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    p->m_hWakeEvent = CreateEventW(NULL, FALSE, FALSE, NULL);
    p->m_hWriteEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (p->m_hStopEvent != NULL && p->m_hWakeEvent != NULL && p->m_hWriteEvent != NULL) {
        AcquireSRWLockExclusive(&p->m_lockState);
        p->m_bUserDisconnected = false;
        ReleaseSRWLockExclusive(&p->m_lockState);
        p->SetState(SMS_STATE_STARTING, L"Starting");
        p->m_hThread = CreateThread(NULL, 0, Impl::ThreadProc, p, 0, NULL);
    }
    if (p->m_hThread == NULL) {
        for (HANDLE* ph : {&p->m_hStopEvent, &p->m_hWakeEvent, &p->m_hWriteEvent}) {
            if (*ph != NULL) {
                CloseHandle(*ph);
                *ph = NULL;
            }
        }
        p->SetState(SMS_STATE_STOPPED, L"The service thread could not be started");
        return 0;
    }
    g_pActive.store(this);
    return 1;
}

void CSerialMonitorSerivce::SMS_Deinit()
{
    Impl* p = m_pImpl;
    if (p == nullptr || p->m_hThread == NULL)
        return;
    CSerialMonitorSerivce* self = this;
    g_pActive.compare_exchange_strong(self, nullptr);
    SetEvent(p->m_hStopEvent);
    WaitForSingleObject(p->m_hThread, INFINITE);
    CloseHandle(p->m_hThread);
    p->m_hThread = NULL;
    p->m_sender.Shutdown(DEINIT_FLUSH_MS);
    for (HANDLE* ph : {&p->m_hStopEvent, &p->m_hWakeEvent, &p->m_hWriteEvent}) {
        CloseHandle(*ph);
        *ph = NULL;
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
    // The time-out covers the wait for the port too: another caller's long write must not
    // hold up, say, a key typed on the user-interface thread for longer than asked.
    const ULONGLONG nStart = GetTickCount64();
    while (!TryEnterCriticalSection(&p->m_csPort)) {
        if (GetTickCount64() - nStart >= dwTimeoutMs)
            return 0;
        Sleep(1);
    }
    const ULONGLONG nWaited = GetTickCount64() - nStart;
    dwTimeoutMs = nWaited >= dwTimeoutMs ? 0 : dwTimeoutMs - static_cast<DWORD>(nWaited);
    if (p->m_hPort != INVALID_HANDLE_VALUE && p->m_hWriteEvent != NULL
        && (dwPort == SMS_PORT_CURRENT || dwPort == p->m_nPortNumber)) {
        OVERLAPPED ov = {};
        ov.hEvent = p->m_hWriteEvent;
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
    // Published before the port is free again, so two writers' bytes appear in the order
    // they reached the device.
    if (written != 0)
        DolkStreamPublish(DSK_DEVICE_TX, 0, 0, pData, written);
    LeaveCriticalSection(&p->m_csPort);
    if (pcbWritten != nullptr)
        *pcbWritten = written;
    return written == cbData;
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
    AcquireSRWLockExclusive(&m_pImpl->m_lockState);
    m_pImpl->m_bUseEnvironment = false;
    ReleaseSRWLockExclusive(&m_pImpl->m_lockState);
    if (m_pImpl->m_hWakeEvent != NULL)
        SetEvent(m_pImpl->m_hWakeEvent);
    return TRUE;
}

void CSerialMonitorSerivce::SMS_Connect()
{
    if (m_pImpl == nullptr)
        return;
    AcquireSRWLockExclusive(&m_pImpl->m_lockState);
    m_pImpl->m_bUserDisconnected = false;
    ReleaseSRWLockExclusive(&m_pImpl->m_lockState);
    if (m_pImpl->m_hWakeEvent != NULL)
        SetEvent(m_pImpl->m_hWakeEvent);
}

void CSerialMonitorSerivce::SMS_Disconnect()
{
    if (m_pImpl == nullptr)
        return;
    AcquireSRWLockExclusive(&m_pImpl->m_lockState);
    m_pImpl->m_bUserDisconnected = true;
    ReleaseSRWLockExclusive(&m_pImpl->m_lockState);
    if (m_pImpl->m_hWakeEvent != NULL)
        SetEvent(m_pImpl->m_hWakeEvent);
}

SMS_STATE CSerialMonitorSerivce::SMS_GetState(LPWSTR pszReason, DWORD cchReason) const
{
    if (m_pImpl == nullptr) {
        if (pszReason != nullptr && cchReason != 0)
            pszReason[0] = L'\0';
        return SMS_STATE_STOPPED;
    }
    AcquireSRWLockShared(&m_pImpl->m_lockState);
    SMS_STATE state = m_pImpl->m_state;
    if (pszReason != nullptr && cchReason != 0) {
        wcsncpy(pszReason, m_pImpl->m_strReason.c_str(), cchReason - 1);
        pszReason[cchReason - 1] = L'\0';
    }
    ReleaseSRWLockShared(&m_pImpl->m_lockState);
    return state;
}

void CSerialMonitorSerivce::SMS_SetLogPipeName(LPCWSTR pipeName)
{
    if (m_pImpl != nullptr)
        m_pImpl->m_sender.SetPipeName(pipeName);
}

ULONGLONG CSerialMonitorSerivce::SMS_GetReceivedBytes() const
{
    return m_pImpl != nullptr ? m_pImpl->m_nReceived.load() : 0;
}

ULONGLONG CSerialMonitorSerivce::SMS_GetDroppedBytes() const
{
    return m_pImpl != nullptr ? m_pImpl->m_sender.GetDroppedBytes() : 0;
}
