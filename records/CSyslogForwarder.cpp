#include "CSyslogForwarder.h"
#include "CForwardSpool.h"
#include "CSyslogConnection.h"
#include "RegistryValue.h"
#include "StopWorker.h"

#include <cstdio>

namespace {

const size_t BATCH_BYTES = 256 * 1024;
// How long one send may wait for the socket before the thread looks at its inbox again.
const DWORD SEND_SLICE_MS = 200;
const DWORD BACKOFF_FIRST_MS = 250;
const DWORD BACKOFF_MAX_MS = 4000;
// The settings are also read this often, in case a change notification was missed.
const DWORD SETTINGS_POLL_MS = 2000;
const DWORD STATE_EVERY_MS = 500;
// On the way out, what is spooled may go for this long while the collector takes it.
const DWORD FINAL_SEND_MS = 1000;

const wchar_t STATE_SUBKEY[] = L"State";

std::string HostName()
{
    char sz[256];
    DWORD cch = sizeof(sz);
    if (!GetComputerNameExA(ComputerNameDnsHostname, sz, &cch) || cch == 0)
    {
        cch = sizeof(sz);
        if (!GetComputerNameA(sz, &cch))
            return "-";
    }
    return std::string(sz, cch);
}

std::wstring TargetText(const SYSLOG_TARGET& t)
{
    const wchar_t* pszScheme = t.transport == ST_UDP ? L"udp" : t.transport == ST_TCP ? L"tcp" : L"tls";
    return std::wstring(pszScheme) + L"://" + std::wstring(t.strHost.begin(), t.strHost.end()) + L":"
           + std::to_wstring(t.nPort);
}

std::wstring Entries(ULONGLONG n)
{
    return std::to_wstring(n) + (n == 1 ? L" entry" : L" entries");
}

bool operator==(const FORWARD_SETTINGS& a, const FORWARD_SETTINGS& b)
{
    return a.strTarget == b.strTarget && a.strSources == b.strSources && a.nSpoolMB == b.nSpoolMB
           && a.strCAFile == b.strCAFile;
}

} // namespace

const wchar_t* const CSyslogForwarder::SETTINGS_KEY = L"Software\\YX\\DOLK\\Forwarding";

CSyslogForwarder::CSyslogForwarder() = default;

CSyslogForwarder::~CSyslogForwarder()
{
    Stop();
}

FORWARD_SETTINGS CSyslogForwarder::ReadSettings()
{
    FORWARD_SETTINGS s;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return s;
    s.strTarget = ReadRegString(hKey, L"Target");
    s.strSources = ReadRegString(hKey, L"Sources");
    s.nSpoolMB = ReadRegDword(hKey, L"SpoolMB", 0);
    s.strCAFile = ReadRegString(hKey, L"CAFile");
    RegCloseKey(hKey);
    return s;
}

unsigned CSyslogForwarder::ParseSources(const std::wstring& text, std::wstring& strError)
{
    strError.clear();
    unsigned nMask = 0;
    bool bAny = false;
    size_t n = 0;
    while (n <= text.size())
    {
        size_t nComma = text.find(L',', n);
        if (nComma == std::wstring::npos)
            nComma = text.size();
        std::wstring name = text.substr(n, nComma - n);
        while (!name.empty() && iswspace(name.back()))
            name.pop_back();
        while (!name.empty() && iswspace(name.front()))
            name.erase(0, 1);
        if (!name.empty())
        {
            bAny = true;
            std::string narrow;
            for (wchar_t c : name)
                narrow += c < 128 ? static_cast<char>(towlower(c)) : '?';
            const int nSource = RecordSourceFromName(narrow);
            if (nSource < 0)
                strError += (strError.empty() ? L"unknown source \"" : L", \"") + name + L"\"";
            else
                nMask |= 1u << nSource;
        }
        n = nComma + 1;
    }
    return bAny ? nMask : (1u << RS_COUNT) - 1;
}

bool CSyslogForwarder::Start(const std::wstring& strFolder)
{
    Stop();
    m_strFolder = strFolder;
    m_strHost = HostName();
    m_hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hWake == nullptr)
        return false;
    AcquireSRWLockExclusive(&m_pollLock);
    // Armed before the settings are read: a change from then on is seen.
    RegCreateKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, 0, KEY_NOTIFY | KEY_READ, nullptr, &m_hPollKey, nullptr);
    m_hPollChanged = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ArmLocked();
    m_tPolled = GetTickCount64();
    // Whether forwarding is on is known before the first entry comes, so none is missed.
    bool bOk = true;
    if (TakeSettings())
        bOk = StartThread();
    else
        PublishState(true);
    ReleaseSRWLockExclusive(&m_pollLock);
    return bOk;
}

void CSyslogForwarder::ArmLocked()
{
    m_bChangeTaken = false;
    if (m_hPollKey != nullptr && m_hPollChanged != nullptr)
    {
        ResetEvent(m_hPollChanged);
        RegNotifyChangeKeyValue(m_hPollKey, FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_hPollChanged, TRUE);
    }
}

bool CSyslogForwarder::TakeSettings()
{
    const FORWARD_SETTINGS settings = ReadSettings();
    SYSLOG_TARGET target;
    std::wstring strError, strSourceError;
    const bool bOn = ParseSyslogTarget(settings.strTarget, target, strError);
    const unsigned nMask = ParseSources(settings.strSources, strSourceError);
    m_strSettingsError = !strError.empty() ? strError : strSourceError;
    AcquireSRWLockExclusive(&m_lock);
    m_bOn = bOn;
    m_nSourceMask = nMask;
    ReleaseSRWLockExclusive(&m_lock);
    return bOn;
}

bool CSyslogForwarder::StartThread()
{
    m_bStop = 0;
    m_hThread = CreateThread(nullptr, 0, &CSyslogForwarder::ThreadProc, this, 0, nullptr);
    return m_hThread != nullptr;
}

void CSyslogForwarder::Watch()
{
    PollSettings(true);
}

void CSyslogForwarder::Poll()
{
    PollSettings(false);
}

void CSyslogForwarder::PollSettings(bool bOwner)
{
    AcquireSRWLockExclusive(&m_pollLock);
    if (m_hWake == nullptr)
    {
        ReleaseSRWLockExclusive(&m_pollLock);
        return;
    }
    if (m_hThread != nullptr)
    {
        // The thread watches the settings itself while it runs.
        if (WaitForSingleObject(m_hThread, 0) != WAIT_OBJECT_0)
        {
            ReleaseSRWLockExclusive(&m_pollLock);
            return;
        }
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    const bool bSignalled = m_hPollChanged != nullptr && WaitForSingleObject(m_hPollChanged, 0) == WAIT_OBJECT_0;
    bool bChanged = false;
    if (bSignalled && bOwner)
    {
        // Armed again before the settings are read, so no change falls between the two.
        ArmLocked();
        bChanged = true;
    }
    else if (bSignalled && !m_bChangeTaken)
    {
        m_bChangeTaken = true;
        bChanged = true;
    }
    if (bChanged || GetTickCount64() - m_tPolled >= SETTINGS_POLL_MS)
    {
        m_tPolled = GetTickCount64();
        if (TakeSettings())
            StartThread();
        else if (bChanged)
            PublishState(true);
    }
    ReleaseSRWLockExclusive(&m_pollLock);
}

void CSyslogForwarder::Stop()
{
    AcquireSRWLockExclusive(&m_pollLock);
    StopWorker(m_hThread, m_hWake, m_bStop);
    if (m_hPollKey != nullptr)
    {
        RegCloseKey(m_hPollKey);
        m_hPollKey = nullptr;
    }
    if (m_hPollChanged != nullptr)
    {
        CloseHandle(m_hPollChanged);
        m_hPollChanged = nullptr;
    }
    ReleaseSRWLockExclusive(&m_pollLock);
}

void CSyslogForwarder::Submit(const CRecordEntry& entry)
{
    // The record log's notice of lost entries goes whatever the sources chosen.
    AcquireSRWLockShared(&m_lock);
    const bool bWanted = m_bOn && ((m_nSourceMask & (1u << entry.nSource)) != 0 || entry.nDropped != 0);
    ReleaseSRWLockShared(&m_lock);
    if (!bWanted)
        return;
    SYSTEMTIME st;
    int nOffset = 0;
    LocalTimeOf(entry.nTime, st, nOffset);
    std::string message = FormatSyslogMessage(entry, st, nOffset, m_strHost, GetCurrentProcessId());
    AcquireSRWLockExclusive(&m_lock);
    const size_t cb = message.size();
    const bool bWake = m_inbox.Offer(cb, [&]() { return std::move(message); });
    ReleaseSRWLockExclusive(&m_lock);
    if (bWake)
        SetEvent(m_hWake);
}

DWORD WINAPI CSyslogForwarder::ThreadProc(void* pThis)
{
    static_cast<CSyslogForwarder*>(pThis)->Run();
    return 0;
}

void CSyslogForwarder::SetError(const std::wstring& strError)
{
    m_strError = strError;
}

std::string CSyslogForwarder::NoticeMessage(ULONGLONG nDropped)
{
    CRecordEntry e;
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    e.nTime = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    e.nSource = RS_DOLK;
    e.nDropped = nDropped;
    char sz[160];
    snprintf(sz, sizeof(sz), "[DOLK: %llu entries were not forwarded: the spool was full]", nDropped);
    e.text = sz;
    SYSTEMTIME st;
    int nOffset = 0;
    LocalTimeOf(e.nTime, st, nOffset);
    return FormatSyslogMessage(e, st, nOffset, m_strHost, GetCurrentProcessId());
}

void CSyslogForwarder::ApplySettings()
{
    FORWARD_SETTINGS s = ReadSettings();
    if (s == m_settings)
        return;
    const bool bTargetChanged = !(s.strTarget == m_settings.strTarget) || !(s.strCAFile == m_settings.strCAFile);
    m_settings = s;
    SYSLOG_TARGET target;
    std::wstring strError, strSourceError;
    const bool bOn = ParseSyslogTarget(s.strTarget, target, strError);
    const unsigned nMask = ParseSources(s.strSources, strSourceError);
    m_strSettingsError = !strError.empty() ? strError : strSourceError;
    if (bTargetChanged || !bOn)
    {
        Disconnect(std::wstring());
        m_tNextConnect = 0;
        m_nBackoffMs = 0;
    }
    m_target = target;
    // Opened once forwarding is first on: a DOLK that never forwards leaves no spool behind.
    if (bOn && m_pSpool == nullptr)
    {
        m_pSpool.reset(new CForwardSpool);
        std::wstring strSpoolError;
        if (!m_pSpool->Open(m_strFolder + L"DOLK_forward.spool", strSpoolError))
            SetError(strSpoolError);
    }
    if (m_pSpool != nullptr)
        m_pSpool->SetLimit(static_cast<ULONGLONG>(s.nSpoolMB != 0 ? s.nSpoolMB : DEFAULT_SPOOL_MB) << 20);
    AcquireSRWLockExclusive(&m_lock);
    m_bOn = bOn;
    m_nSourceMask = nMask;
    ReleaseSRWLockExclusive(&m_lock);
}

void CSyslogForwarder::SpoolInbox()
{
    std::vector<std::string> batch;
    ULONGLONG nDropped = 0;
    AcquireSRWLockExclusive(&m_lock);
    nDropped = m_inbox.TakeAll(batch);
    ReleaseSRWLockExclusive(&m_lock);
    if (m_pSpool == nullptr || !m_pSpool->IsOpen())
        return;
    for (const std::string& message : batch)
        if (!m_pSpool->Append(message))
            ++nDropped;
    if (nDropped != 0)
        m_pSpool->AddDropped(nDropped);
}

void CSyslogForwarder::Disconnect(const std::wstring& strError)
{
    if (m_pConn != nullptr)
        m_pConn->Close();
    m_pConn.reset();
    m_bConnected = false;
    // What was not taken whole stays in the spool and goes again on the next connection.
    ClearOut();
    if (!strError.empty())
        SetError(strError);
}

void CSyslogForwarder::ClearOut()
{
    m_strOut.clear();
    m_nOutPos = 0;
    m_outEnds.clear();
    m_nOutCommitted = 0;
    m_nOutFromSpool = 0;
    m_bNoticeInOut = false;
}

bool CSyslogForwarder::SendSome()
{
    AcquireSRWLockShared(&m_lock);
    const bool bOn = m_bOn;
    ReleaseSRWLockShared(&m_lock);
    if (!bOn || m_pSpool == nullptr || !m_pSpool->IsOpen())
        return false;
    const bool bWork = m_pSpool->Waiting() != 0 || m_pSpool->Dropped() != 0 || m_nOutPos < m_strOut.size();
    const ULONGLONG tNow = GetTickCount64();
    if (!m_bConnected)
    {
        // Connected only when there is something to send: an idle DOLK keeps no connection open
        // to a collector that is down.
        if (!bWork || tNow < m_tNextConnect)
            return false;
        m_pConn.reset(new CSyslogConnection);
        std::wstring strError;
        if (!m_pConn->Open(m_target, m_settings.strCAFile, strError))
        {
            Disconnect(strError);
            m_nBackoffMs = m_nBackoffMs == 0 ? BACKOFF_FIRST_MS : (m_nBackoffMs * 2 > BACKOFF_MAX_MS ? BACKOFF_MAX_MS : m_nBackoffMs * 2);
            m_tNextConnect = GetTickCount64() + m_nBackoffMs;
            return false;
        }
        m_bConnected = true;
        m_nBackoffMs = 0;
        m_strError.clear();
    }
    if (m_target.transport != ST_UDP && m_pConn->PeerClosed())
    {
        Disconnect(L"the collector closed the connection");
        m_tNextConnect = tNow + BACKOFF_FIRST_MS;
        return false;
    }
    if (!bWork)
        return false;

    const bool bStream = m_target.transport != ST_UDP;
    if (m_nOutPos >= m_strOut.size())
    {
        ClearOut();
        auto add = [&](const std::string& message) {
            m_strOut += bStream ? FrameOctetCounted(message) : message;
            m_outEnds.push_back(m_strOut.size());
        };
        if (m_pSpool->Dropped() != 0)
        {
            add(NoticeMessage(m_pSpool->Dropped()));
            m_bNoticeInOut = true;
        }
        std::vector<std::string> messages;
        if (!m_pSpool->Peek(0, BATCH_BYTES, messages))
        {
            SetError(L"the spool file cannot be read");
            return false;
        }
        for (const std::string& message : messages)
            add(message);
        m_nOutFromSpool = messages.size();
        if (m_outEnds.empty())
            return false;
    }

    const size_t nPosBefore = m_nOutPos;
    if (bStream)
    {
        size_t cbTaken = 0;
        std::wstring strError;
        if (!m_pConn->Send(m_strOut.data() + m_nOutPos, m_strOut.size() - m_nOutPos, &cbTaken, SEND_SLICE_MS, strError))
        {
            Disconnect(strError);
            m_tNextConnect = GetTickCount64() + BACKOFF_FIRST_MS;
            return false;
        }
        m_nOutPos += cbTaken;
    }
    else
    {
        // One datagram per message.
        size_t nBegin = m_nOutCommitted == 0 ? 0 : m_outEnds[m_nOutCommitted - 1];
        for (size_t i = m_nOutCommitted; i < m_outEnds.size(); ++i)
        {
            size_t cbTaken = 0;
            std::wstring strError;
            m_pConn->Send(m_strOut.data() + nBegin, m_outEnds[i] - nBegin, &cbTaken, 0, strError);
            nBegin = m_outEnds[i];
        }
        m_nOutPos = m_strOut.size();
    }
    // Entries whose last byte the socket took are sent; the spool moves past them.
    size_t nDone = m_nOutCommitted;
    while (nDone < m_outEnds.size() && m_outEnds[nDone] <= m_nOutPos)
        ++nDone;
    size_t nFromSpool = nDone - m_nOutCommitted;
    if (m_bNoticeInOut && m_nOutCommitted == 0 && nDone >= 1)
    {
        m_pSpool->ClearDropped();
        --nFromSpool;
    }
    if (nFromSpool != 0)
        m_pSpool->Commit(nFromSpool);
    m_nOutCommitted = nDone;
    if (m_nOutPos >= m_strOut.size())
        ClearOut();
    if (m_nOutPos == nPosBefore && !m_strOut.empty())
        SetError(L"the collector does not take what is sent");
    else
        m_strError.clear();
    return m_nOutPos != nPosBefore || m_strOut.empty();
}

void CSyslogForwarder::PublishState(bool bForce)
{
    const ULONGLONG tNow = GetTickCount64();
    if (!bForce && tNow - m_tStatePublished < STATE_EVERY_MS)
        return;
    AcquireSRWLockShared(&m_lock);
    const bool bOn = m_bOn;
    const ULONGLONG nInbox = m_inbox.Size();
    ReleaseSRWLockShared(&m_lock);
    const ULONGLONG nWaiting = (m_pSpool != nullptr ? m_pSpool->Waiting() : 0) + nInbox;
    std::wstring text;
    if (!bOn)
        text = m_strSettingsError.empty() ? L"Forwarding is off" : L"Forwarding is off: " + m_strSettingsError;
    else if (m_bConnected && m_strError.empty())
        text = L"Connected to " + TargetText(m_target)
               + (nWaiting != 0 ? L", sending " + Entries(nWaiting) : std::wstring());
    else
        text = L"Spooling " + Entries(nWaiting)
               + (m_strError.empty() ? std::wstring() : L": " + m_strError);
    if (bOn && !m_strSettingsError.empty())
        text += L" (" + m_strSettingsError + L")";
    if (!bForce && text == m_strStatePublished)
        return;
    m_tStatePublished = tNow;
    m_strStatePublished = text;
    // The settings key and its parents are made lasting first: RegCreateKeyEx gives every key
    // it has to make on the way the options of the last, and a volatile Software\YX would
    // keep every lasting key below it (the serial service's settings among them) from being made.
    HKEY hParent = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_CREATE_SUB_KEY, nullptr,
                        &hParent, nullptr)
        != ERROR_SUCCESS)
        return;
    HKEY hKey = nullptr;
    const LSTATUS status = RegCreateKeyExW(hParent, STATE_SUBKEY, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr,
                                           &hKey, nullptr);
    RegCloseKey(hParent);
    if (status != ERROR_SUCCESS)
        return;
    RegSetValueExW(hKey, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    const DWORD dwWaiting = nWaiting > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(nWaiting);
    const DWORD dwConnected = m_bConnected ? 1 : 0;
    RegSetValueExW(hKey, L"Waiting", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwWaiting), sizeof(dwWaiting));
    RegSetValueExW(hKey, L"Connected", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwConnected), sizeof(dwConnected));
    RegCloseKey(hKey);
}

void CSyslogForwarder::Run()
{
    WSADATA wsa;
    const bool bWinsock = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    m_settings = FORWARD_SETTINGS();
    m_settings.strTarget = L"\x1";   // differs from anything stored: the first apply is whole
    ApplySettings();

    HKEY hKey = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, 0, KEY_NOTIFY | KEY_READ, nullptr, &hKey, nullptr);
    HANDLE hChanged = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    auto arm = [&] {
        if (hKey != nullptr && hChanged != nullptr)
            RegNotifyChangeKeyValue(hKey, FALSE, REG_NOTIFY_CHANGE_LAST_SET, hChanged, TRUE);
    };
    arm();
    ULONGLONG tSettings = GetTickCount64();
    for (;;)
    {
        const bool bStop = InterlockedCompareExchange(&m_bStop, 0, 0) != 0;
        SpoolInbox();
        if (bStop)
            break;
        const bool bMore = bWinsock && SendSome();
        PublishState(false);
        const HANDLE handles[2] = { m_hWake, hChanged != nullptr ? hChanged : m_hWake };
        const DWORD rc = WaitForMultipleObjects(2, handles, FALSE, bMore ? 0 : 50);
        if (rc == WAIT_OBJECT_0 + 1 || GetTickCount64() - tSettings >= SETTINGS_POLL_MS)
        {
            if (rc == WAIT_OBJECT_0 + 1)
                arm();
            tSettings = GetTickCount64();
            ApplySettings();
        }
        // Off with nothing in hand: the thread ends and Poll starts it again when a target is set.
        AcquireSRWLockShared(&m_lock);
        const bool bIdle = !m_bOn && m_inbox.Empty();
        ReleaseSRWLockShared(&m_lock);
        if (bIdle && m_strOut.empty())
            break;
    }
    // What came last goes now if the collector takes it at once; the rest waits in the spool.
    const ULONGLONG tEnd = GetTickCount64() + FINAL_SEND_MS;
    while (bWinsock && m_bConnected && GetTickCount64() < tEnd && SendSome())
    {
    }
    Disconnect(std::wstring());
    PublishState(true);
    if (m_pSpool != nullptr)
        m_pSpool->Close();
    m_pSpool.reset();
    if (hKey != nullptr)
        RegCloseKey(hKey);
    if (hChanged != nullptr)
        CloseHandle(hChanged);
    if (bWinsock)
        WSACleanup();
}
