#include "CDeviceLogSender.h"

#include "LogPipeClient.h"

#include <algorithm>
#include <cstdio>

namespace {

// A device's bytes trickle in a few at a time; waiting a moment for more makes records of
// useful size instead of one connection per byte. A full record goes at once.
const DWORD GATHER_MS = 15;
// One attempt waits this long for a busy or absent pipe; a failed one is retried, and
// Shutdown may have to wait for the attempt in flight.
const DWORD ATTEMPT_MS = 250;
const DWORD RETRY_MS = 50;
// Appending to a segment past this size would copy more on each append than it saves.
const size_t SEGMENT_BYTES = 64u << 10;

// How long a connected record waits for the server to take it (its reply or its disconnect).
const DWORD TAKEN_WAIT_MS = 5000;

// One record over its own connection, closed only once the server has taken it.
bool SendRecord(const std::string& text, DWORD attemptMs, LPCWSTR pipeName)
{
    return dolk_log_record_ex(pipeName, YX_LOG_TYPE_TEXTA, text.data(), static_cast<DWORD>(text.size()), attemptMs,
                              TAKEN_WAIT_MS) == ERROR_SUCCESS;
}

} // namespace

std::string DeviceDropNotice(ULONGLONG nDropped, bool bNewLineFirst)
{
    char text[160];
    snprintf(text, sizeof(text),
             "%s[DOLK] %llu %s from the device dropped here: they came faster than the log pipe took them\n",
             bNewLineFirst ? "\n" : "", nDropped, nDropped == 1 ? "byte" : "bytes");
    return text;
}

CDeviceLogSender::CDeviceLogSender(size_t cbCapacity)
    : CYxQueueSender(ATTEMPT_MS, RETRY_MS, 0), m_cbCapacity(cbCapacity), m_cbPending(0), m_pfnSink(nullptr),
      m_pSinkContext(nullptr), m_chLastQueued('\n')
{
}

CDeviceLogSender::~CDeviceLogSender()
{
    Shutdown(0);
}

void CDeviceLogSender::SetRecordSink(PFN_RECORD_SINK pfn, void* pContext)
{
    CExclusiveLockGuard guard(m_lock);
    m_pfnSink = pfn;
    m_pSinkContext = pContext;
}

size_t CDeviceLogSender::Post(const char* pData, size_t cb)
{
    if (cb == 0 || pData == nullptr)
        return 0;
    CExclusiveLockGuard guard(m_lock);
    if (!m_hThread && !m_bStop)
        m_hThread.Reset(CreateThread(NULL, 0, ThreadProc, this, 0, NULL));
    const size_t room = m_hThread ? m_cbCapacity - std::min(m_cbCapacity, m_cbPending) : 0;
    const size_t take = std::min(room, cb);
    if (take != 0) {
        if (m_queue.empty())
            m_tickFirstPending = GetTickCount64();
        if (m_queue.empty() || m_queue.back().nGap != 0 || m_queue.back().bytes.size() >= SEGMENT_BYTES)
            m_queue.emplace_back();
        m_queue.back().bytes.append(pData, take);
        m_cbPending += take;
        m_nPosted += take;
        m_chLastQueued = pData[take - 1];
        WakeConditionVariable(&m_cvWork);
    }
    const size_t drop = cb - take;
    if (drop != 0) {
        m_nDropped += drop;
        if (m_hThread) {
            // Consecutive drops with nothing kept between them are one gap and one notice.
            if (m_queue.empty() || m_queue.back().nGap == 0) {
                if (m_queue.empty())
                    m_tickFirstPending = GetTickCount64();
                Segment gap;
                gap.bNewLineFirst = m_chLastQueued != '\n';
                m_queue.push_back(std::move(gap));
                ++m_nPosted;
                m_chLastQueued = '\n';
                WakeConditionVariable(&m_cvWork);
            }
            m_queue.back().nGap += drop;
        }
    }
    return drop;
}

BOOL CDeviceLogSender::WaitForRoom(size_t cbWanted, DWORD ms)
{
    const ULONGLONG start = GetTickCount64();
    CExclusiveLockGuard guard(m_lock);
    cbWanted = std::min(cbWanted, m_cbCapacity);
    while (m_cbCapacity - std::min(m_cbCapacity, m_cbPending) < cbWanted) {
        const ULONGLONG elapsed = GetTickCount64() - start;
        if (elapsed >= ms)
            return FALSE;
        SleepConditionVariableSRW(&m_cvSettled, &m_lock, static_cast<DWORD>(ms - elapsed), 0);
    }
    return TRUE;
}

void CDeviceLogSender::Shutdown(DWORD flushMs)
{
    HANDLE hThread;
    {
        CExclusiveLockGuard guard(m_lock);
        hThread = m_hThread.Get();
        if (hThread == NULL)
            return;
        m_bStop = true;
        m_tickStopDeadline = GetTickCount64() + flushMs;
        WakeConditionVariable(&m_cvWork);
    }
    // The thread takes the lock, so it is joined without holding it.
    WaitForSingleObject(hThread, INFINITE);
    CExclusiveLockGuard guard(m_lock);
    SettleAllLocked();
    m_hThread.Reset();
    m_bStop = false;
}

size_t CDeviceLogSender::GetPendingBytes() const
{
    CSharedLockGuard guard(m_lock);
    return m_cbPending;
}

bool CDeviceLogSender::TakeFrontLocked(std::string& text, size_t& cbData)
{
    text.clear();
    cbData = 0;
    const Segment& front = m_queue.front();
    if (front.nGap != 0) {
        text = DeviceDropNotice(front.nGap, front.bNewLineFirst);
        return false;
    }
    // A record may span segments, but never a gap: the notice must stand where the bytes went.
    for (const Segment& s : m_queue) {
        if (s.nGap != 0 || text.size() == YX_LOG_MAX_TEXT)
            break;
        const size_t n = std::min(s.bytes.size() - s.nHead, YX_LOG_MAX_TEXT - text.size());
        text.append(s.bytes, s.nHead, n);
    }
    cbData = text.size();
    return true;
}

void CDeviceLogSender::SettleFrontLocked(size_t cbData)
{
    if (m_queue.front().nGap != 0) {
        m_queue.pop_front();
        ++m_nSettled;
    }
    while (cbData != 0) {
        Segment& s = m_queue.front();
        const size_t n = std::min(cbData, s.bytes.size() - s.nHead);
        s.nHead += n;
        cbData -= n;
        m_cbPending -= n;
        m_nSettled += n;
        if (s.nHead == s.bytes.size())
            m_queue.pop_front();
    }
    if (!m_queue.empty())
        m_tickFirstPending = GetTickCount64();
    WakeAllConditionVariable(&m_cvSettled);
}

void CDeviceLogSender::SettleAllLocked()
{
    for (const Segment& s : m_queue) {
        if (s.nGap != 0) {
            ++m_nSettled;
        } else {
            m_nDropped += s.bytes.size() - s.nHead;
            m_nSettled += s.bytes.size() - s.nHead;
        }
    }
    m_queue.clear();
    m_cbPending = 0;
    WakeAllConditionVariable(&m_cvSettled);
}

DWORD WINAPI CDeviceLogSender::ThreadProc(LPVOID self)
{
    RunThreadBody([self]() { static_cast<CDeviceLogSender*>(self)->RunLoop(); });
    return 0;
}

DWORD CDeviceLogSender::GatherMsLocked() const
{
    return m_cbPending < YX_LOG_MAX_TEXT && m_queue.back().nGap == 0 ? GATHER_MS : 0;
}

void CDeviceLogSender::TakeLocked()
{
    TakeFrontLocked(m_strTaken, m_cbTakenData);
    m_pfnTakenSink = m_pfnSink;
    m_pTakenSinkContext = m_pSinkContext;
}

bool CDeviceLogSender::SendUnlocked(LPCWSTR pipeName, DWORD attemptMs)
{
    // No pause between records: each is its own connection, so a server with several
    // instances serves other clients beside us, and a one-instance server lets the
    // next connect race ours as every client's does.
    bool ok = false;
    if (m_pfnTakenSink != nullptr) {
        const std::string rec = YxBuildLogRecord(YX_LOG_TYPE_TEXTA, m_strTaken.data(), static_cast<DWORD>(m_strTaken.size()));
        ok = !rec.empty()
             && m_pfnTakenSink(m_pTakenSinkContext, reinterpret_cast<const BYTE*>(rec.data()), static_cast<DWORD>(rec.size()));
    }
    if (!ok)
        ok = SendRecord(m_strTaken, attemptMs, pipeName);
    return ok;
}
