#include "CLogPipeServer.h"
#include "PipeSecurity.h"
#include "DolkStream.h"

#include <algorithm>
#include <cstring>

namespace
{
const ULONG_PTR STOP_KEY = ~static_cast<ULONG_PTR>(0);
// A 0-byte write only queues an empty message; it can take long only on a broken client.
const DWORD REPLY_TIMEOUT_MS = 200;
// After an unexpected connect failure, try again this much later rather than spin.
const DWORD RETRY_MS = 50;
// On stop, how long the cancelled operations may take to come back.
const DWORD DRAIN_TIMEOUT_MS = 3000;

std::wstring LogPipePath()
{
    wchar_t szName[MAX_PATH];
    wsprintfW(szName, LOG_PIPE_NAME_FORMAT, LOG_PIPE_NAME);
    return szName;
}

// The thread pool calls this once the stop event is signalled; the worker then finds the
// stop among its completions, after every record that came before it.
VOID CALLBACK OnStopSignalled(PVOID pPort, BOOLEAN)
{
    PostQueuedCompletionStatus(static_cast<HANDLE>(pPort), 0, STOP_KEY, nullptr);
}

// Views follow records of other processes here; our own producers publish theirs.
void PublishRecord(const BYTE* pBuffer, DWORD dwPid)
{
    if (dwPid == GetCurrentProcessId())
        return;
    const BYTE* pText = pBuffer + LOG_RECORD_HEADER_SIZE;
    const size_t cbAvailable = LOG_PIPE_BUFFER_SIZE - LOG_RECORD_HEADER_SIZE;
    DWORD cb = 0;
    switch (RecordType(pBuffer))
    {
    case LOGMSG_TEXTW:
    {
        // The console takes UTF-16 up to its zero character; the cleared buffer holds one.
        const wchar_t* pWide = reinterpret_cast<const wchar_t*>(pText);
        size_t n = 0;
        while (n < cbAvailable / sizeof(wchar_t) && pWide[n] != L'\0')
            ++n;
        cb = static_cast<DWORD>(n * sizeof(wchar_t));
        break;
    }
    case LOGMSG_EMPTY:
        break;
    default:
        cb = static_cast<DWORD>(TakenTextLength(reinterpret_cast<const char*>(pText), RecordTextBytes(pBuffer), cbAvailable));
        break;
    }
    DolkStreamPublish(DSK_RECORD, RecordType(pBuffer), dwPid, pText, cb);
}

}

struct CLogPipeServer::CInstance
{
    HANDLE hPipe = INVALID_HANDLE_VALUE;
    OVERLAPPED ov = {};
    STATE state = ST_IDLE;
    bool bPending = false;
    bool bCancelled = false;
    DWORD dwPid = 0;
    ULONGLONG nSeq = 0;
    ULONGLONG tDeadline = 0;     // 0: none
    BYTE abBuffer[LOG_PIPE_BUFFER_SIZE];
    BYTE abLinger[16];
};

// Whether an overlapped call will come back through the port. A synchronous success still
// queues a packet (FILE_SKIP_COMPLETION_PORT_ON_SUCCESS stays off: under Wine a read that
// ends with ERROR_MORE_DATA at once then queues none, and its instance would wait for good);
// so does a read that filled its buffer with more of the message left (ERROR_MORE_DATA).
bool CLogPipeServer::IsQueued(BOOL bResult)
{
    return bResult || GetLastError() == ERROR_IO_PENDING || GetLastError() == ERROR_MORE_DATA;
}

void CLogPipeServer::Queued(CInstance& inst, DWORD dwTimeoutMs)
{
    inst.bPending = true;
    ++m_nPending;
    inst.tDeadline = dwTimeoutMs != 0 ? GetTickCount64() + dwTimeoutMs : 0;
}

BOOL IsLogPipeNameInUse()
{
    HANDLE h = CreateFileW(LogPipePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE)
    {
        CloseHandle(h);
        return TRUE;
    }
    return GetLastError() != ERROR_FILE_NOT_FOUND;
}

HANDLE CreateLogPipeInstance(BOOL bFirst, BOOL* pbTaken)
{
    if (pbTaken != nullptr)
        *pbTaken = FALSE;
    if (bFirst && IsLogPipeNameInUse())
    {
        if (pbTaken != nullptr)
            *pbTaken = TRUE;
        return INVALID_HANDLE_VALUE;
    }
    // Without a descriptor the pipe is not created at all: it must never be open to everyone.
    PSECURITY_DESCRIPTOR pSd = CreateLogPipeSecurityDescriptor();
    if (pSd == nullptr)
        return INVALID_HANDLE_VALUE;
    // Not inheritable: a child process holding a server end could answer clients itself.
    SECURITY_ATTRIBUTES sa = { sizeof(SECURITY_ATTRIBUTES), pSd, FALSE };
    DWORD dwOpenMode = FILE_FLAG_OVERLAPPED | PIPE_ACCESS_DUPLEX | (bFirst ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    HANDLE hPipe = CreateNamedPipeW(LogPipePath().c_str(), dwOpenMode,
                                    PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                    LOG_PIPE_INSTANCES, LOG_PIPE_READ_SIZE, 0, LOG_PIPE_DEFAULT_TIMEOUT_MS, &sa);
    DWORD dwError = GetLastError();
    LocalFree(pSd);
    // Windows refuses a first instance of a name that exists; every instance over the
    // count is refused as busy.
    if (hPipe == INVALID_HANDLE_VALUE && bFirst && pbTaken != nullptr)
        *pbTaken = dwError == ERROR_ACCESS_DENIED || dwError == ERROR_PIPE_BUSY;
    SetLastError(dwError);
    return hPipe;
}

CLogPipeServer::CLogPipeServer(HANDLE hFirstPipe, HANDLE hFirstEvent, HANDLE hStopEvent, CLogPipeSink& sink)
    : m_hStopEvent(hStopEvent), m_sink(sink), m_hStopWait(nullptr), m_nPending(0), m_nListening(0), m_nConnectSeq(0), m_tLastTick(0)
{
    std::unique_ptr<CInstance> first(new CInstance());
    first->hPipe = hFirstPipe;
    first->ov.hEvent = hFirstEvent == INVALID_HANDLE_VALUE ? nullptr : hFirstEvent;
    m_instances.push_back(std::move(first));
    for (DWORD i = 1; i < LOG_PIPE_INSTANCES; ++i)
    {
        CUniqueHandle pipe(CreateLogPipeInstance(FALSE));
        if (!pipe)
            break;
        std::unique_ptr<CInstance> inst(new CInstance());
        inst->hPipe = pipe.Get();
        m_instances.push_back(std::move(inst));
        m_ownedPipes.push_back(std::move(pipe));
    }
}

CLogPipeServer::~CLogPipeServer()
{
    if (m_hStopWait != nullptr)
        UnregisterWaitEx(m_hStopWait, INVALID_HANDLE_VALUE);
    // An operation that never came back may still write its OVERLAPPED and buffer when
    // the pipe closes: those instances are left to the process rather than freed.
    if (m_nPending > 0)
        for (auto& inst : m_instances)
            if (inst->bPending)
                inst.release();
}

BOOL CLogPipeServer::Run()
{
    m_port.Reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!m_port)
        return FALSE;
    for (size_t i = 0; i < m_instances.size(); ++i)
        if (CreateIoCompletionPort(m_instances[i]->hPipe, m_port.Get(), i, 0) == nullptr)
            return FALSE;
    if (!RegisterWaitForSingleObject(&m_hStopWait, m_hStopEvent, &OnStopSignalled, m_port.Get(), INFINITE,
                                     WT_EXECUTEONLYONCE))
    {
        m_hStopWait = nullptr;
        return FALSE;
    }

    for (auto& inst : m_instances)
        Listen(*inst);

    m_tLastTick = GetTickCount64();
    for (;;)
    {
        DWORD dwWait = CheckDeadlines();
        DWORD cb = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* pov = nullptr;
        BOOL bOk = GetQueuedCompletionStatus(m_port.Get(), &cb, &key, &pov, dwWait);
        DWORD dwError = bOk ? ERROR_SUCCESS : GetLastError();

        ULONGLONG now = GetTickCount64();
        if (now - m_tLastTick >= LOG_PIPE_TICK_MS)
        {
            m_tLastTick = now;
            m_sink.OnLogPipeTick();
        }
        if (pov == nullptr)
        {
            if (bOk && key == STOP_KEY)
                break;
            if (dwError == WAIT_TIMEOUT)
                continue;
            break;
        }
        if (key >= m_instances.size())
            continue;
        CInstance& inst = *m_instances[key];
        inst.bPending = false;
        --m_nPending;
        OnCompleted(inst, bOk, cb, dwError);
    }
    DrainAfterStop();
    return TRUE;
}

void CLogPipeServer::Listen(CInstance& inst)
{
    std::memset(inst.abBuffer, 0, sizeof(inst.abBuffer));
    HANDLE hEvent = inst.ov.hEvent;
    inst.ov = OVERLAPPED();
    inst.ov.hEvent = hEvent;
    if (hEvent != nullptr)
        ResetEvent(hEvent);
    inst.bCancelled = false;
    inst.dwPid = 0;
    inst.tDeadline = 0;
    BOOL bResult = ConnectNamedPipe(inst.hPipe, &inst.ov);
    DWORD dwError = bResult ? ERROR_SUCCESS : GetLastError();
    if (bResult || dwError == ERROR_IO_PENDING)
    {
        inst.state = ST_LISTENING;
        Queued(inst, 0);
        ++m_nListening;
        return;
    }
    if (dwError == ERROR_PIPE_CONNECTED)
    {
        // The client came before the connect: no packet is queued for that. It is served
        // from the deadline check, not from here, since serving may recycle this instance
        // and a busy client could make that recursion deep.
        inst.state = ST_CONNECTED;
        inst.tDeadline = GetTickCount64();
        return;
    }
    // ERROR_NO_DATA: the client wrote and closed before we connected; its message is gone.
    DisconnectNamedPipe(inst.hPipe);
    inst.state = ST_RETRY;
    inst.tDeadline = GetTickCount64() + (dwError == ERROR_NO_DATA ? 0 : RETRY_MS);
}

void CLogPipeServer::OnConnected(CInstance& inst)
{
    ULONG ulPid = 0;
    inst.dwPid = GetNamedPipeClientProcessId(inst.hPipe, &ulPid) ? ulPid : 0;
    inst.nSeq = ++m_nConnectSeq;
    inst.bCancelled = false;
    // Over its limit a process is turned away before anything is read: the cheapest drop.
    if (IsOverLimit(inst))
    {
        Recycle(inst);
        return;
    }
    inst.state = ST_READING;
    if (!IsQueued(ReadFile(inst.hPipe, inst.abBuffer, LOG_PIPE_READ_SIZE, nullptr, &inst.ov)))
    {
        Recycle(inst);
        return;
    }
    Queued(inst, LOG_PIPE_READ_TIMEOUT_MS);
    RelievePressure();
}

bool CLogPipeServer::IsOverLimit(const CInstance& inst) const
{
    if (inst.dwPid == 0)
        return false;
    DWORD nHeld = 0;
    for (auto& other : m_instances)
        if (other.get() != &inst && other->dwPid == inst.dwPid && other->state >= ST_READING &&
            other->state <= ST_LINGERING && !other->bCancelled)
            ++nHeld;
    return nHeld >= LOG_PIPE_CONNECTIONS_PER_CLIENT;
}

void CLogPipeServer::RelievePressure()
{
    if (m_nListening >= LOG_PIPE_LOW_WATER)
        return;
    // The oldest silent connection of the process that holds the most silent ones goes,
    // as long as that process holds more than its share under pressure.
    struct CCount { DWORD dwPid; DWORD n; CInstance* pOldest; };
    std::vector<CCount> counts;
    for (auto& inst : m_instances)
    {
        if (inst->state != ST_READING || inst->bCancelled || inst->dwPid == 0)
            continue;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const CCount& c) { return c.dwPid == inst->dwPid; });
        if (it == counts.end())
            counts.push_back(CCount{ inst->dwPid, 1, inst.get() });
        else
        {
            ++it->n;
            if (inst->nSeq < it->pOldest->nSeq)
                it->pOldest = inst.get();
        }
    }
    auto worst = std::max_element(counts.begin(), counts.end(), [](const CCount& a, const CCount& b) { return a.n < b.n; });
    if (worst != counts.end() && worst->n > LOG_PIPE_SILENT_UNDER_PRESSURE)
        Cancel(*worst->pOldest);
}

void CLogPipeServer::Cancel(CInstance& inst)
{
    inst.tDeadline = 0;
    if (!inst.bPending || inst.bCancelled)
        return;
    inst.bCancelled = true;
    // If the operation completed meanwhile, its packet is on the way and says so.
    CancelIoEx(inst.hPipe, &inst.ov);
}

void CLogPipeServer::Recycle(CInstance& inst)
{
    DisconnectNamedPipe(inst.hPipe);
    Listen(inst);
}

void CLogPipeServer::OnCompleted(CInstance& inst, BOOL bOk, DWORD cb, DWORD dwError)
{
    inst.tDeadline = 0;
    if (inst.state == ST_LISTENING)
        --m_nListening;
    switch (inst.state)
    {
    case ST_LISTENING:
        if (bOk || dwError == ERROR_PIPE_CONNECTED)
            OnConnected(inst);
        else
        {
            DisconnectNamedPipe(inst.hPipe);
            inst.state = ST_RETRY;
            inst.tDeadline = GetTickCount64() + RETRY_MS;
        }
        break;

    case ST_READING:
        if (bOk || dwError == ERROR_MORE_DATA)
            OnRead(inst, bOk ? cb : LOG_PIPE_READ_SIZE);
        else
            // Timed out, dropped under pressure, or the client went away.
            Recycle(inst);
        break;

    case ST_REPLYING:
        if (bOk)
            OnReplied(inst);
        else
            Recycle(inst);
        break;

    case ST_LINGERING:
    default:
        Recycle(inst);
        break;
    }
}

void CLogPipeServer::OnRead(CInstance& inst, DWORD cbRead)
{
    // The reply goes out first, so the client is free before the log and the console have
    // the record; the buffer is not touched again until the instance listens.
    inst.bCancelled = false;
    inst.tDeadline = 0;
    inst.state = ST_REPLYING;
    const bool bReplying = IsQueued(WriteFile(inst.hPipe, nullptr, 0, nullptr, &inst.ov));
    if (bReplying)
        Queued(inst, REPLY_TIMEOUT_MS);
    if (IsAcceptedRecordSize(cbRead))
    {
        m_sink.OnLogPipeRecord(inst.abBuffer, cbRead, inst.dwPid);
        PublishRecord(inst.abBuffer, inst.dwPid);
    }
    // The client is gone already: nothing to wait for.
    if (!bReplying)
        Recycle(inst);
}

void CLogPipeServer::OnReplied(CInstance& inst)
{
    // Disconnecting now would discard the reply before the client reads it: wait, for a
    // while, until the client closes (the read then fails) or sends something.
    inst.bCancelled = false;
    inst.state = ST_LINGERING;
    if (IsQueued(ReadFile(inst.hPipe, inst.abLinger, sizeof(inst.abLinger), nullptr, &inst.ov)))
        Queued(inst, LOG_PIPE_LINGER_MS);
    else
        Recycle(inst);
}

DWORD CLogPipeServer::CheckDeadlines()
{
    ULONGLONG now = GetTickCount64();
    ULONGLONG next = now + LOG_PIPE_TICK_MS;
    for (auto& inst : m_instances)
    {
        if (inst->tDeadline == 0)
            continue;
        if (inst->tDeadline <= now)
        {
            if (inst->state == ST_RETRY)
            {
                inst->tDeadline = 0;
                Listen(*inst);
            }
            else if (inst->state == ST_CONNECTED)
            {
                inst->tDeadline = 0;
                OnConnected(*inst);
            }
            else
                Cancel(*inst);
        }
        if (inst->tDeadline != 0 && inst->tDeadline < next)
            next = inst->tDeadline;
    }
    now = GetTickCount64();
    return next > now ? static_cast<DWORD>(next - now) : 0;
}

void CLogPipeServer::DrainAfterStop()
{
    for (auto& inst : m_instances)
        if (inst->bPending)
        {
            inst->bCancelled = true;
            CancelIoEx(inst->hPipe, &inst->ov);
        }
    const ULONGLONG tEnd = GetTickCount64() + DRAIN_TIMEOUT_MS;
    while (m_nPending > 0)
    {
        ULONGLONG now = GetTickCount64();
        if (now >= tEnd)
            break;
        DWORD cb = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* pov = nullptr;
        BOOL bOk = GetQueuedCompletionStatus(m_port.Get(), &cb, &key, &pov, static_cast<DWORD>(tEnd - now));
        if (pov == nullptr)
        {
            if (!bOk && GetLastError() == WAIT_TIMEOUT)
                break;
            continue;
        }
        if (key >= m_instances.size())
            continue;
        CInstance& inst = *m_instances[key];
        inst.bPending = false;
        --m_nPending;
        // A record that was read whole before the stop is still logged and shown.
        if (inst.state == ST_READING && (bOk || GetLastError() == ERROR_MORE_DATA))
        {
            DWORD cbRead = bOk ? cb : LOG_PIPE_READ_SIZE;
            if (IsAcceptedRecordSize(cbRead))
            {
                m_sink.OnLogPipeRecord(inst.abBuffer, cbRead, inst.dwPid);
                PublishRecord(inst.abBuffer, inst.dwPid);
            }
        }
        inst.state = ST_IDLE;
    }
    for (auto& inst : m_instances)
        DisconnectNamedPipe(inst->hPipe);
}
