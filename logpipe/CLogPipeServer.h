// CLogPipeServer: the instances of the log pipe on one completion port, served by the few
// threads that Run starts. CLogPipeSink: what the server hands each accepted record to.
// The server is created and run by CLogPipeService; it owns every instance but the first,
// which the service holds.
//
// One record per connection: read one message (at most LOG_PIPE_READ_SIZE bytes), hand an
// accepted record to the sink, write the empty reply, then wait a little for the client
// to read the reply and close before the instance is disconnected and listens again.
// Each instance is handled by one thread at a time (its lock); the sink is called from any
// of the threads, one call at a time, in the order the records' reads completed (but never
// ahead of a record that the same process sent on an earlier connection), before each
// record's reply unless it waits for an earlier one, and must be thread-safe.
#pragma once

#include "AfxHandles.h"
#include "LogPipeMessage.h"

#include <atomic>
#include <memory>
#include <vector>

class CLogPipeSink
{
public:
    // From any of the server's threads. pBuffer: a cleared LOG_PIPE_BUFFER_SIZE-byte buffer
    // holding the message; cbRead is an accepted size; dwClientPid the client's process id
    // (0 when unknown). The buffer stays valid until the call returns. The call may wait
    // (a full queue holds the pipe back rather than lose a record) but not for a window.
    virtual void OnLogPipeRecord(const BYTE* pBuffer, DWORD cbRead, DWORD dwClientPid) = 0;
    // Called every LOG_PIPE_TICK_MS or so from one of the threads, whatever the traffic.
    virtual void OnLogPipeTick() {}

protected:
    ~CLogPipeSink() = default;
};

// Instances of the pipe. All are made at the start and the pipe allows no more, so nobody can
// add one of theirs. There are many because a client only wins a race for an instance that
// listens: while plenty listen, a process that holds silent connections from many threads
// cannot make the others lose that race.
const DWORD LOG_PIPE_INSTANCES = 128;
// Connections one client process may hold at once before their records are read and
// answered (a lingering one is not counted); a further one is served only if its record is
// there already, else dropped at once, so that at least half the instances are left to the
// others.
const DWORD LOG_PIPE_CONNECTIONS_PER_CLIENT = 64;
// When fewer instances than this listen, every process holding more than
// LOG_PIPE_SILENT_UNDER_PRESSURE silent connections loses its oldest ones, and, whatever
// process holds them, connections that have not written their record within
// LOG_PIPE_FIRST_BYTE_MS of connecting are dropped, the longest waiting first, until this
// many listen again. Silent connections spread over many processes then hold an instance
// for little more than that, so instances keep coming free and a client that writes at once
// wins one soon (within 1 s with 8 processes of 32 silent connections each, in the stress
// suite's row).
const DWORD LOG_PIPE_LOW_WATER = 16;
const DWORD LOG_PIPE_SILENT_UNDER_PRESSURE = 2;
const DWORD LOG_PIPE_FIRST_BYTE_MS = 50;
// A connection that has not written its record by then is dropped.
const DWORD LOG_PIPE_READ_TIMEOUT_MS = 2000;
// After the reply: how long a client may take to read it and close.
const DWORD LOG_PIPE_LINGER_MS = 1000;
const DWORD LOG_PIPE_TICK_MS = 250;
const DWORD LOG_PIPE_DEFAULT_TIMEOUT_MS = 5000;
// Threads that serve the instances by default: the pipe's work is mostly calls into the
// system, which several threads overlap.
const DWORD LOG_PIPE_THREADS = 4;
const DWORD LOG_PIPE_MAX_THREADS = 16;

// Creates one instance of the log pipe, overlapped, message mode, remote clients refused,
// LOG_PIPE_INSTANCES at most. bFirst: the instance must be the first of its name; then
// *pbTaken tells whether another program holds the name. INVALID_HANDLE_VALUE on failure.
HANDLE CreateLogPipeInstance(BOOL bFirst, BOOL* pbTaken = nullptr);

// TRUE when some program has an instance of the log pipe's name open. Wine creates a
// FILE_FLAG_FIRST_PIPE_INSTANCE pipe even when the name exists, so the server asks first.
BOOL IsLogPipeNameInUse();

class CLogPipeServer
{
public:
    // hFirstPipe: the first instance (borrowed, not closed); hFirstEvent its event (may be
    // INVALID_HANDLE_VALUE); hStopEvent ends Run when signalled.
    CLogPipeServer(HANDLE hFirstPipe, HANDLE hFirstEvent, HANDLE hStopEvent, CLogPipeSink& sink);
    ~CLogPipeServer();
    CLogPipeServer(const CLogPipeServer&) = delete;
    CLogPipeServer& operator=(const CLogPipeServer&) = delete;

    // Serves on nThreads threads (the caller's among them; 1 to LOG_PIPE_MAX_THREADS; the
    // others start once the pipe is busy) until the stop event is signalled. FALSE when it could not start serving. Records whose
    // reads completed before the stop are still handed over.
    BOOL Run(DWORD nThreads = LOG_PIPE_THREADS);

    DWORD InstanceCount() const { return static_cast<DWORD>(m_instances.size()); }

private:
    struct CInstance;
    enum STATE { ST_IDLE, ST_LISTENING, ST_CONNECTED, ST_READING, ST_REPLYING, ST_LINGERING, ST_RETRY };

    static DWORD WINAPI ServeThreadProc(LPVOID pParam);
    void Serve();
    static bool IsQueued(BOOL bResult);
    void Queued(CInstance& inst, DWORD dwTimeoutMs);
    void SetDeadline(CInstance& inst, ULONGLONG tDeadline);
    void Listen(CInstance& inst);
    void BeginRead(CInstance& inst);
    void Deliver(CInstance& inst, DWORD cbRecord);
    bool IsHeldBack(DWORD dwPid, ULONGLONG nSeq) const;
    void ReleaseHeld();
    void ReleaseHeldLocked(bool bAll = false);
    void OnRead(CInstance& inst);
    void OnReplied(CInstance& inst);
    void OnConnected(CInstance& inst);
    void OnCompleted(CInstance& inst, BOOL bOk, DWORD cb, DWORD dwError);
    void Recycle(CInstance& inst);
    bool IsOverLimit(const CInstance& inst) const;
    bool IsUnderPressure() const;
    void RelievePressure(const CInstance* pHeld);
    void Cancel(CInstance& inst);
    DWORD CheckDeadlines();
    void Tick();
    void PostStopIfSignalled();
    void AddThreads();
    void DrainAfterStop();

    HANDLE m_hStopEvent;
    CLogPipeSink& m_sink;
    CUniqueHandle m_port;
    std::atomic<bool> m_bStopPosted{ false };
    std::vector<std::unique_ptr<CInstance>> m_instances;
    std::vector<CUniqueHandle> m_ownedPipes;
    std::atomic<LONG> m_nPending;
    std::atomic<LONG> m_nListening;
    std::atomic<ULONGLONG> m_nConnectSeq;
    std::atomic<ULONGLONG> m_tLastTick;
    // The earliest deadline any instance may have; 0 asks for a scan at once.
    std::atomic<ULONGLONG> m_tNextScan;
    // One thread scans the deadlines at a time; the tick is one thread's too.
    SRWLOCK m_lockScan;
    // Held from taking a completion until a completed read's record is with the sink.
    SRWLOCK m_lockDequeue;
    // A record read before one its process sent earlier, waiting for that one (Deliver).
    struct CHeldRecord
    {
        ULONGLONG nSeq;
        DWORD dwPid;
        DWORD cbRecord;
        std::vector<BYTE> abBuffer;
    };
    // Held while a record goes to the sink or is held back; the held ones in connect order.
    SRWLOCK m_lockOrder;
    std::vector<CHeldRecord> m_held;
    std::atomic<size_t> m_nHeld{ 0 };
    // Completions since the last tick: a busy pipe gets the rest of the threads.
    std::atomic<ULONGLONG> m_nCompleted;
    DWORD m_nThreadsWanted;
    // The threads Run added to its own, and whether it has stopped adding them.
    SRWLOCK m_lockThreads;
    std::vector<CUniqueHandle> m_threads;
    bool m_bStopped;
};
