#include "CLogPipeServer.h"
#include "PipeSecurity.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
const ULONG_PTR STOP_KEY = ~static_cast<ULONG_PTR>(0);
// A 0-byte write only queues an empty message; it can take long only on a broken client.
const DWORD REPLY_TIMEOUT_MS = 200;
// After an unexpected connect failure, try again this much later rather than spin.
const DWORD RETRY_MS = 50;
// On stop, how long the cancelled operations may take to come back.
const DWORD DRAIN_TIMEOUT_MS = 3000;
// An instance another thread is busy with is looked at again this much later.
const DWORD BUSY_RESCAN_MS = 10;
// Completions in one tick that make the server start the rest of its threads: about 100
// records a second.
const ULONGLONG BUSY_COMPLETIONS_PER_TICK = 100;

std::wstring LogPipePath()
{
    wchar_t szName[MAX_PATH];
    wsprintfW(szName, LOG_PIPE_NAME_FORMAT, LOG_PIPE_NAME);
    return szName;
}


}

// Everything but the atomics is touched only by the thread holding lock. The atomics are
// also read, without the lock, by threads weighing which connection to drop.
struct CLogPipeServer::CInstance
{
    SRWLOCK lock = SRWLOCK_INIT;
    HANDLE hPipe = INVALID_HANDLE_VALUE;
    OVERLAPPED ov = {};
    std::atomic<int> state{ ST_IDLE };
    bool bPending = false;
    std::atomic<bool> bCancelled{ false };
    std::atomic<DWORD> dwPid{ 0 };
    std::atomic<ULONGLONG> nSeq{ 0 };
    // From its connect until its record is delivered or it ends without one: the later
    // records of its process (or of any process while its own is not known yet) wait for it.
    std::atomic<bool> bAwaited{ false };
    std::atomic<bool> bPidKnown{ false };
    std::atomic<ULONGLONG> tConnected{ 0 };
    ULONGLONG tDeadline = 0;     // 0: none
    ULONG_PTR key = 0;           // its completion key: its place in m_instances
    // How the read that follows the connect was started (BeginRead).
    bool bReadQueued = false;
    bool bReadPending = false;
    // The record's buffer (LOG_PIPE_BUFFER_SIZE bytes), made at the instance's first
    // connection and kept: an instance that only ever listens costs no page for it.
    std::unique_ptr<BYTE[]> pBuffer;
    BYTE abLinger[16];
};

namespace
{
// Holds an instance's lock for a scope; TryTake leaves it to the thread that has it.
class CInstanceLock
{
public:
    explicit CInstanceLock(SRWLOCK& lock, bool bTry = false)
        : m_lock(lock), m_bHeld(bTry ? TryAcquireSRWLockExclusive(&lock) != FALSE : (AcquireSRWLockExclusive(&lock), true))
    {
    }
    ~CInstanceLock()
    {
        if (m_bHeld)
            ReleaseSRWLockExclusive(&m_lock);
    }
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;
    bool IsHeld() const { return m_bHeld; }

private:
    SRWLOCK& m_lock;
    bool m_bHeld;
};
}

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
    SetDeadline(inst, dwTimeoutMs != 0 ? GetTickCount64() + dwTimeoutMs : 0);
}

void CLogPipeServer::SetDeadline(CInstance& inst, ULONGLONG tDeadline)
{
    inst.tDeadline = tDeadline;
    if (tDeadline == 0)
        return;
    // The scanning thread must wake for it: pull the next scan forward if it lies later.
    ULONGLONG tNext = m_tNextScan.load();
    while (tDeadline < tNext && !m_tNextScan.compare_exchange_weak(tNext, tDeadline))
    {
    }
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
    : m_hStopEvent(hStopEvent), m_sink(sink), m_nPending(0), m_nListening(0), m_nConnectSeq(0),
      m_tLastTick(0), m_tNextScan(0), m_nCompleted(0), m_nThreadsWanted(1), m_bStopped(false)
{
    InitializeSRWLock(&m_lockScan);
    InitializeSRWLock(&m_lockDequeue);
    InitializeSRWLock(&m_lockOrder);
    InitializeSRWLock(&m_lockThreads);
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
        inst->key = i;
        m_instances.push_back(std::move(inst));
        m_ownedPipes.push_back(std::move(pipe));
    }
}

CLogPipeServer::~CLogPipeServer()
{
    // An operation that never came back may still write its OVERLAPPED and buffer when
    // the pipe closes: those instances are left to the process rather than freed.
    if (m_nPending > 0)
        for (auto& inst : m_instances)
            if (inst->bPending)
                inst.release();
}

DWORD WINAPI CLogPipeServer::ServeThreadProc(LPVOID pParam)
{
    // The sink's own faults are its to report.
    RunThreadBody([pParam]() { static_cast<CLogPipeServer*>(pParam)->Serve(); },
                  L"DOLK: a log pipe thread ended on an exception\n");
    return 0;
}

BOOL CLogPipeServer::Run(DWORD nThreads)
{
    nThreads = std::max<DWORD>(1, std::min(nThreads, LOG_PIPE_MAX_THREADS));
    m_port.Reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, nThreads));
    if (!m_port)
        return FALSE;
    for (size_t i = 0; i < m_instances.size(); ++i)
        if (CreateIoCompletionPort(m_instances[i]->hPipe, m_port.Get(), i, 0) == nullptr)
            return FALSE;

    // Every instance listens before any thread takes a completion: a completion that came
    // before its instance's lock was first taken would find the state half set.
    for (auto& inst : m_instances)
    {
        CInstanceLock lock(inst->lock);
        Listen(*inst);
    }

    m_tLastTick = GetTickCount64();
    m_nThreadsWanted = nThreads;
    Serve();
    {
        // No thread is added once the stop is seen; those added still pass the stop on.
        CExclusiveLockGuard guard(m_lockThreads);
        m_bStopped = true;
    }
    for (auto& thread : m_threads)
        WaitForSingleObject(thread.Get(), INFINITE);
    m_threads.clear();
    DrainAfterStop();
    return TRUE;
}

void CLogPipeServer::Serve()
{
    for (;;)
    {
        DWORD dwWait = CheckDeadlines();
        DWORD cb = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* pov = nullptr;
        // One thread takes completions at a time (see below); the rest of the work is done
        // by each thread on its own.
        AcquireSRWLockExclusive(&m_lockDequeue);
        BOOL bOk = GetQueuedCompletionStatus(m_port.Get(), &cb, &key, &pov, dwWait);
        DWORD dwError = bOk ? ERROR_SUCCESS : GetLastError();
        if (pov == nullptr)
            ReleaseSRWLockExclusive(&m_lockDequeue);

        Tick();
        if (pov == nullptr)
        {
            if (bOk && key == STOP_KEY)
            {
                // One stop packet ends one thread: pass it on to the next.
                PostQueuedCompletionStatus(m_port.Get(), 0, STOP_KEY, nullptr);
                break;
            }
            if (dwError == WAIT_TIMEOUT)
            {
                PostStopIfSignalled();
                continue;
            }
            break;
        }
        if (key >= m_instances.size())
        {
            ReleaseSRWLockExclusive(&m_lockDequeue);
            continue;
        }
        CInstance& inst = *m_instances[key];
        CInstanceLock lock(inst.lock);
        inst.bPending = false;
        --m_nPending;
        // The pipe is busy as soon as a tick's worth of completions came, not only once the
        // tick is over: a flood then has every thread within its first few dozen records.
        // That is once a tick at most, and AddThreads does nothing once every thread runs.
        const bool bBusy = ++m_nCompleted == BUSY_COMPLETIONS_PER_TICK;
        // A completed read's record reaches the sink before the next completion is taken,
        // so records keep the order their reads completed in, whatever thread serves them;
        // and before its reply, so a client that waits for the reply cannot get its next
        // record in ahead of this one.
        if (inst.state == ST_READING && (bOk || dwError == ERROR_MORE_DATA))
        {
            const DWORD cbRead = bOk ? cb : LOG_PIPE_READ_SIZE;
            Deliver(inst, IsAcceptedRecordSize(cbRead) ? cbRead : 0);
        }
        // A new connection's read is started before the next completion is taken, so reads
        // are queued in the order their clients connected. A client that writes and closes
        // without waiting for the reply may be connected again, on another instance, before
        // this thread gets further: were that read started first, its record would overtake.
        const bool bConnected = inst.state == ST_LISTENING && (bOk || dwError == ERROR_PIPE_CONNECTED);
        if (bConnected)
        {
            inst.tDeadline = 0;
            --m_nListening;
            BeginRead(inst);
        }
        ReleaseSRWLockExclusive(&m_lockDequeue);
        if (bBusy)
            AddThreads();
        if (bConnected)
            OnConnected(inst);
        else
            OnCompleted(inst, bOk, cb, dwError);
    }
}

void CLogPipeServer::Tick()
{
    ULONGLONG now = GetTickCount64();
    ULONGLONG tLast = m_tLastTick.load();
    if (now - tLast >= LOG_PIPE_TICK_MS && m_tLastTick.compare_exchange_strong(tLast, now))
    {
        m_sink.OnLogPipeTick();
        PostStopIfSignalled();
        const ULONGLONG nCompleted = m_nCompleted.exchange(0);
        if (nCompleted >= BUSY_COMPLETIONS_PER_TICK)
            AddThreads();
    }
}

// The stop event is looked at from the serving threads (when idle, and once a tick when
// busy) rather than by a registered wait: that wait costs Wine's thread pool two idle
// threads for the life of the process. The stop then comes after the completions queued
// before it.
void CLogPipeServer::PostStopIfSignalled()
{
    if (!m_bStopPosted.load() && WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0 && !m_bStopPosted.exchange(true))
        PostQueuedCompletionStatus(m_port.Get(), 0, STOP_KEY, nullptr);
}

void CLogPipeServer::AddThreads()
{
    // Under Wine every thread costs about a megabyte of private memory, idle or not: the
    // others start only once the pipe is busy, and then stay.
    CExclusiveLockGuard guard(m_lockThreads);
    while (!m_bStopped && m_threads.size() + 1 < m_nThreadsWanted)
    {
        CUniqueHandle thread(CreateThread(nullptr, 0, &CLogPipeServer::ServeThreadProc, this, 0, nullptr));
        if (!thread)
            break;
        m_threads.push_back(std::move(thread));
    }
}

void CLogPipeServer::Listen(CInstance& inst)
{
    HANDLE hEvent = inst.ov.hEvent;
    inst.ov = OVERLAPPED();
    inst.ov.hEvent = hEvent;
    if (hEvent != nullptr)
        ResetEvent(hEvent);
    inst.bCancelled = false;
    inst.dwPid = 0;
    inst.tDeadline = 0;
    // A completion of this connect waits for the instance's lock, which the caller holds.
    inst.state = ST_LISTENING;
    ++m_nListening;
    BOOL bResult = ConnectNamedPipe(inst.hPipe, &inst.ov);
    DWORD dwError = bResult ? ERROR_SUCCESS : GetLastError();
    if (bResult || dwError == ERROR_IO_PENDING)
    {
        Queued(inst, 0);
        return;
    }
    --m_nListening;
    if (dwError == ERROR_PIPE_CONNECTED)
    {
        // The client came before the connect: no packet is queued for that, so one is posted,
        // and the connection is taken in its turn with the others (and not served from here,
        // since serving may recycle this instance and a busy client could make that
        // recursion deep). Failing that, the deadline check serves it.
        ++m_nListening;
        if (PostQueuedCompletionStatus(m_port.Get(), 0, inst.key, &inst.ov))
        {
            Queued(inst, 0);
            return;
        }
        --m_nListening;
        inst.state = ST_CONNECTED;
        SetDeadline(inst, GetTickCount64());
        return;
    }
    // ERROR_NO_DATA: the client wrote and closed before we connected; its message is gone.
    DisconnectNamedPipe(inst.hPipe);
    inst.state = ST_RETRY;
    SetDeadline(inst, GetTickCount64() + (dwError == ERROR_NO_DATA ? 0 : RETRY_MS));
}

void CLogPipeServer::BeginRead(CInstance& inst)
{
    inst.nSeq = ++m_nConnectSeq;
    inst.bPidKnown = false;
    inst.bAwaited = true;
    inst.bCancelled = false;
    inst.state = ST_READING;
    inst.bReadPending = false;
    inst.bReadQueued = false;
    if (!inst.pBuffer)
        inst.pBuffer.reset(new (std::nothrow) BYTE[LOG_PIPE_BUFFER_SIZE]);
    if (!inst.pBuffer)
        return;   // OnConnected lets the connection go
    // Cleared here rather than while listening, which would touch every instance's page.
    std::memset(inst.pBuffer.get(), 0, LOG_PIPE_BUFFER_SIZE);
    const BOOL bRead = ReadFile(inst.hPipe, inst.pBuffer.get(), LOG_PIPE_READ_SIZE, nullptr, &inst.ov);
    inst.bReadPending = !bRead && GetLastError() == ERROR_IO_PENDING;
    inst.bReadQueued = IsQueued(bRead);
}

void CLogPipeServer::OnConnected(CInstance& inst)
{
    ULONG ulPid = 0;
    inst.dwPid = GetNamedPipeClientProcessId(inst.hPipe, &ulPid) ? ulPid : 0;
    inst.bPidKnown = true;
    if (m_nHeld.load() != 0)
        ReleaseHeld();
    inst.tConnected = GetTickCount64();
    // Over its limit a process gets only a record that is there already: its read is cancelled
    // unless it completed at once. The server sees a busy client's connections end later than
    // the client does, so a client that writes and closes at once may look over the limit
    // while its record waits in the pipe; turning it away unread would lose that record.
    const bool bOverLimit = IsOverLimit(inst);
    if (!inst.bReadQueued)
    {
        Recycle(inst);
        return;
    }
    Queued(inst, LOG_PIPE_READ_TIMEOUT_MS);
    if (bOverLimit && inst.bReadPending)
    {
        Cancel(inst);
        return;
    }
    RelievePressure(&inst);
}

bool CLogPipeServer::IsOverLimit(const CInstance& inst) const
{
    const DWORD dwPid = inst.dwPid;
    if (dwPid == 0)
        return false;
    // A lingering connection has delivered its record and goes within LOG_PIPE_LINGER_MS.
    DWORD nHeld = 0;
    for (auto& other : m_instances)
    {
        const int state = other->state;
        if (other.get() != &inst && other->dwPid == dwPid && state >= ST_READING && state <= ST_REPLYING &&
            !other->bCancelled)
            ++nHeld;
    }
    return nHeld >= LOG_PIPE_CONNECTIONS_PER_CLIENT;
}

bool CLogPipeServer::IsUnderPressure() const
{
    return m_nListening.load() < static_cast<LONG>(LOG_PIPE_LOW_WATER);
}

void CLogPipeServer::RelievePressure(const CInstance* pHeld)
{
    if (!IsUnderPressure())
        return;
    // The short first-byte deadline applies from now on: the next scan looks at once.
    m_tNextScan = 0;
    // The oldest silent connection of the process that holds the most silent ones goes,
    // as long as that process holds more than its share under pressure.
    struct CCount { DWORD dwPid; DWORD n; CInstance* pOldest; ULONGLONG nOldest; };
    std::vector<CCount> counts;
    for (auto& inst : m_instances)
    {
        const DWORD dwPid = inst->dwPid;
        if (inst.get() == pHeld || inst->state != ST_READING || inst->bCancelled || dwPid == 0)
            continue;
        const ULONGLONG nSeq = inst->nSeq;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const CCount& c) { return c.dwPid == dwPid; });
        if (it == counts.end())
            counts.push_back(CCount{ dwPid, 1, inst.get(), nSeq });
        else
        {
            ++it->n;
            if (nSeq < it->nOldest)
            {
                it->pOldest = inst.get();
                it->nOldest = nSeq;
            }
        }
    }
    auto worst = std::max_element(counts.begin(), counts.end(), [](const CCount& a, const CCount& b) { return a.n < b.n; });
    if (worst == counts.end() || worst->n <= LOG_PIPE_SILENT_UNDER_PRESSURE)
        return;
    // Another thread busy with that instance has news of it: leave it to that thread.
    CInstanceLock lock(worst->pOldest->lock, true);
    if (lock.IsHeld() && worst->pOldest->state == ST_READING)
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

// Records reach the sink in the order their reads completed, except that a record waits
// while a connection its process made earlier may still bring one. Under Wine a read that
// had to wait for its data completes only once the thread that started it has run the
// system's callback for it, so a client that writes and closes without waiting for the reply
// can have its next record, read at once on another instance, completed first.
void CLogPipeServer::Deliver(CInstance& inst, DWORD cbRecord)
{
    CExclusiveLockGuard guard(m_lockOrder);
    inst.bAwaited = false;
    if (cbRecord != 0)
    {
        if (!IsHeldBack(inst.dwPid, inst.nSeq))
            m_sink.OnLogPipeRecord(inst.pBuffer.get(), cbRecord, inst.dwPid);
        else
        {
            // The buffer is the instance's and is cleared when it listens again.
            CHeldRecord held{ inst.nSeq, inst.dwPid, cbRecord, std::vector<BYTE>(inst.pBuffer.get(), inst.pBuffer.get() + LOG_PIPE_BUFFER_SIZE) };
            auto at = std::upper_bound(m_held.begin(), m_held.end(), held.nSeq,
                                       [](ULONGLONG nSeq, const CHeldRecord& r) { return nSeq < r.nSeq; });
            m_held.insert(at, std::move(held));
            ++m_nHeld;
        }
    }
    ReleaseHeldLocked();
}

bool CLogPipeServer::IsHeldBack(DWORD dwPid, ULONGLONG nSeq) const
{
    for (const CHeldRecord& held : m_held)
        if (held.nSeq < nSeq && held.dwPid == dwPid)
            return true;
    for (auto& other : m_instances)
        if (other->bAwaited.load() && other->nSeq.load() < nSeq && (!other->bPidKnown.load() || other->dwPid.load() == dwPid))
            return true;
    return false;
}

void CLogPipeServer::ReleaseHeld()
{
    CExclusiveLockGuard guard(m_lockOrder);
    ReleaseHeldLocked();
}

void CLogPipeServer::ReleaseHeldLocked(bool bAll)
{
    // Oldest first: a record that may go lets the next of its process be looked at.
    for (size_t i = 0; i < m_held.size();)
    {
        CHeldRecord& held = m_held[i];
        bool bEarlier = false;
        for (size_t j = 0; j < i && !bEarlier; ++j)
            bEarlier = m_held[j].dwPid == held.dwPid;
        if (!bAll && (bEarlier || IsHeldBack(held.dwPid, held.nSeq)))
        {
            ++i;
            continue;
        }
        CHeldRecord record = std::move(held);
        m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(i));
        --m_nHeld;
        m_sink.OnLogPipeRecord(record.abBuffer.data(), record.cbRecord, record.dwPid);
        i = 0;
    }
}

void CLogPipeServer::Recycle(CInstance& inst)
{
    // It ends without a record: what its process sent after it need not wait.
    if (inst.bAwaited.load())
        Deliver(inst, 0);
    DisconnectNamedPipe(inst.hPipe);
    Listen(inst);
}

void CLogPipeServer::OnCompleted(CInstance& inst, BOOL bOk, DWORD cb, DWORD dwError)
{
    inst.tDeadline = 0;
    const int state = inst.state;
    if (state == ST_LISTENING)
        --m_nListening;
    switch (state)
    {
    case ST_LISTENING:
        if (bOk || dwError == ERROR_PIPE_CONNECTED)
        {
            BeginRead(inst);
            OnConnected(inst);
        }
        else
        {
            DisconnectNamedPipe(inst.hPipe);
            inst.state = ST_RETRY;
            SetDeadline(inst, GetTickCount64() + RETRY_MS);
        }
        break;

    case ST_READING:
        if (bOk || dwError == ERROR_MORE_DATA)
            OnRead(inst);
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

void CLogPipeServer::OnRead(CInstance& inst)
{
    // The reply goes out before the log and the console have the record, so the client is
    // free at once; the buffer is not touched again until the instance listens.
    inst.bCancelled = false;
    inst.tDeadline = 0;
    inst.state = ST_REPLYING;
    const bool bReplying = IsQueued(WriteFile(inst.hPipe, nullptr, 0, nullptr, &inst.ov));
    if (bReplying)
        Queued(inst, REPLY_TIMEOUT_MS);
    // The record went to the sink as its read was taken (Serve).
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
    const ULONGLONG tTick = m_tLastTick.load() + LOG_PIPE_TICK_MS;
    // Another thread scans, or nothing is due: sleep until the next thing that may be.
    if (now < m_tNextScan.load() || !TryAcquireSRWLockExclusive(&m_lockScan))
    {
        ULONGLONG next = std::min(std::max(m_tNextScan.load(), now + 1), std::max(tTick, now + 1));
        return static_cast<DWORD>(std::min<ULONGLONG>(next - now, LOG_PIPE_TICK_MS));
    }
    ULONGLONG next = now + LOG_PIPE_TICK_MS;
    m_tNextScan = next;
    // Under pressure the connections that wrote nothing within the first-byte deadline are
    // the candidates to go, the longest waiting first, as many as it takes to bring the
    // listening instances back to the low-water mark: dropping more would only make the
    // silent clients connect again, and every such round costs the server.
    const bool bPressure = IsUnderPressure();
    std::vector<std::pair<ULONGLONG, CInstance*>> silent;
    for (auto& inst : m_instances)
    {
        CInstanceLock lock(inst->lock, true);
        if (!lock.IsHeld())
        {
            // Its thread may set a deadline that this scan would not see: look again soon.
            next = std::min(next, now + BUSY_RESCAN_MS);
            continue;
        }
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
                BeginRead(*inst);
                OnConnected(*inst);
            }
            else
                Cancel(*inst);
        }
        if (bPressure && inst->state == ST_READING && !inst->bCancelled && inst->tDeadline != 0)
        {
            const ULONGLONG tFirstByte = inst->tConnected.load() + LOG_PIPE_FIRST_BYTE_MS;
            if (tFirstByte <= now)
                silent.emplace_back(inst->tConnected.load(), inst.get());
            else
                next = std::min(next, tFirstByte);
        }
        if (inst->tDeadline != 0 && inst->tDeadline < next)
            next = inst->tDeadline;
    }
    if (!silent.empty())
    {
        const LONG nShort = static_cast<LONG>(LOG_PIPE_LOW_WATER) - m_nListening.load();
        size_t nDrop = nShort > 0 ? static_cast<size_t>(nShort) : 0;
        std::sort(silent.begin(), silent.end());
        size_t nDropped = 0;
        for (auto& candidate : silent)
        {
            if (nDropped >= nDrop)
                break;
            CInstanceLock lock(candidate.second->lock, true);
            if (lock.IsHeld() && candidate.second->state == ST_READING && !candidate.second->bCancelled)
            {
                Cancel(*candidate.second);
                ++nDropped;
            }
        }
        // Those left may have to go once the dropped ones are taken again.
        if (silent.size() > nDropped)
            next = std::min(next, now + BUSY_RESCAN_MS);
    }
    // Deadlines set by other threads during the scan pulled m_tNextScan forward already.
    ULONGLONG tSet = m_tNextScan.load();
    while (next < tSet && !m_tNextScan.compare_exchange_weak(tSet, next))
    {
    }
    ReleaseSRWLockExclusive(&m_lockScan);
    now = GetTickCount64();
    next = std::min(m_tNextScan.load(), tTick);
    return next > now ? static_cast<DWORD>(std::min<ULONGLONG>(next - now, LOG_PIPE_TICK_MS)) : 0;
}

void CLogPipeServer::DrainAfterStop()
{
    // Only this thread is left.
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
            Deliver(inst, IsAcceptedRecordSize(cbRead) ? cbRead : 0);
        }
        inst.state = ST_IDLE;
    }
    // What waited for a connection that never came back goes now, in its order.
    {
        CExclusiveLockGuard guard(m_lockOrder);
        ReleaseHeldLocked(true);
    }
    for (auto& inst : m_instances)
        DisconnectNamedPipe(inst->hPipe);
}
