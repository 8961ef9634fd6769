// CDeviceLogSender: the queue of the device's bytes on their way to the log pipe, and the
// thread that sends them, in order, as type-3 records of up to YX_LOG_MAX_TEXT bytes, one
// connection each, or hands them to a record sink in the same process. Owned by the serial
// service; Post never waits on the pipe.
//
// When more arrives than the queue may hold, the excess is dropped and the place of the gap
// is kept: when the sender reaches it, one line of its own says how many bytes were lost
// there (DeviceDropNotice), so a reader of the console or the log sees where and how much.
#pragma once

#include <windows.h>

#include "AfxHandles.h"
#include "CYxQueueSender.h"

#include <deque>
#include <string>

// The line that stands where bytes were dropped: "[DOLK] 1234 bytes from the device dropped
// here: they came faster than the log pipe took them\n". bNewLineFirst puts a line
// feed before it, for when the device's last byte before the gap did not end a line.
std::string DeviceDropNotice(ULONGLONG nDropped, bool bNewLineFirst);

class CDeviceLogSender : public CYxQueueSender
{
public:
    static const size_t DEFAULT_CAPACITY = 32u << 20;

    explicit CDeviceLogSender(size_t cbCapacity = DEFAULT_CAPACITY);
    ~CDeviceLogSender();

    CDeviceLogSender(const CDeviceLogSender&) = delete;
    CDeviceLogSender& operator=(const CDeviceLogSender&) = delete;

    // SetPipeName, Flush, GetDroppedBytes and GetRecordsSent: see CYxQueueSender.

    // Where records go instead of the pipe (see SMS_SetRecordSink); null: the pipe.
    // Applies from the next record.
    typedef BOOL (*PFN_RECORD_SINK)(void* pContext, const BYTE* pRecord, DWORD cbRecord);
    void SetRecordSink(PFN_RECORD_SINK pfn, void* pContext);

    // Queues cb bytes (zero bytes must already be left out: a record's text ends at its
    // first zero). Starts the thread when none runs. Returns the bytes that did not fit.
    size_t Post(const char* pData, size_t cb);

    // Waits up to ms for the queue to have room for at least cbWanted more bytes; TRUE
    // when it has. For a reader that would rather hold the device back (flow control)
    // than drop.
    BOOL WaitForRoom(size_t cbWanted, DWORD ms);

    // Keeps sending for at most flushMs, then drops the rest (counted), joins the thread.
    // A later Post starts it again.
    void Shutdown(DWORD flushMs);

    size_t GetPendingBytes() const;

private:
    // A run of bytes, or (nGap != 0) the place where nGap bytes were dropped.
    struct Segment
    {
        std::string bytes;
        size_t nHead = 0;
        ULONGLONG nGap = 0;
        bool bNewLineFirst = false;     // the byte before the gap did not end a line
    };

    static DWORD WINAPI ThreadProc(LPVOID self);
    // The next record's text from the front of the queue; false when the front is a gap.
    bool TakeFrontLocked(std::string& text, size_t& cbData);
    void SettleFrontLocked(size_t cbData);
    void SettleAllLocked();

    bool EmptyLocked() const override { return m_queue.empty(); }
    DWORD GatherMsLocked() const override;
    void TakeLocked() override;
    void SentLocked() override { SettleFrontLocked(m_cbTakenData); }
    bool SendUnlocked(LPCWSTR pipeName, DWORD attemptMs) override;

    // m_nPosted and m_nSettled count data bytes and gaps; WaitForRoom also waits on
    // m_cvSettled.
    const size_t m_cbCapacity;
    std::deque<Segment> m_queue;
    size_t m_cbPending;                // data bytes in m_queue
    PFN_RECORD_SINK m_pfnSink;
    void* m_pSinkContext;
    char m_chLastQueued;               // the last data byte queued before the back of the queue
    CUniqueHandle m_hThread;           // empty while no thread runs
    // The sending thread's record, and where it goes, as TakeLocked found them.
    std::string m_strTaken;
    size_t m_cbTakenData = 0;
    PFN_RECORD_SINK m_pfnTakenSink = nullptr;
    void* m_pTakenSinkContext = nullptr;
};
