// The stream that views follow: everything DOLK receives and sends, in order, with its
// arrival time. Producers (the pipe server, the serial service, the console-print library)
// publish entries from any thread; publishing copies the entry and never waits for a reader.
// Readers live on the user-interface thread.
//
//   DolkStreamPublish                 adds one entry (any thread)
//   DolkStreamOpenReader/CloseReader  a reader: a window and a message to be told by
//   DolkStreamRead                    the entries in order, in batches, and how many were lost
//   CDolkStreamReader                 a header-only C++ owner of a reader
//   DolkStreamSetTap                  one synchronous copy of every entry as it is published
//
// The store is a ring bounded both ways: DOLK_STREAM_MAX_ENTRIES entries and
// DOLK_STREAM_MAX_BYTES bytes of data. When either is full the oldest entries go; a reader
// that had not read them is told how many it lost.
#pragma once

#include <windows.h>

#ifdef DOLKSTREAM_BUILD
#define DOLKSTREAM_API __declspec(dllexport)
#else
#define DOLKSTREAM_API __declspec(dllimport)
#endif

// What an entry is; dwType and the data depend on it.
enum DOLK_STREAM_KIND
{
    // An accepted pipe record from another process. dwType: the record's type;
    // data: the record's text bytes as the console takes them (8-bit text for type 3,
    // UTF-16 for type 2, the bytes up to the count or the first zero).
    DSK_RECORD = 1,
    // Bytes the device sent, as read from the port. dwType: the port they came from, 0 for
    // the main device (the serial service's port), n (1 to DOLK_STREAM_MAX_PORT) for COMn
    // opened by a view (a Terminal's second device); readers show it as "COMn". A larger
    // value names no port: readers keep such bytes apart from the others, unnamed.
    DSK_DEVICE_RX = 2,
    // Bytes written to the device (typed keys, views). dwType: the port, as for DSK_DEVICE_RX.
    DSK_DEVICE_TX = 3,
    // The serial service's state changed. dwType: the SMS_STATE; data: UTF-16 reason
    // ("COM5 not present"), possibly empty.
    DSK_SERIAL_STATE = 4,
    // A record DOLK itself printed (the time stamp). dwType 3; data 8-bit text.
    DSK_SELF = 5,
};

enum
{
    DOLK_STREAM_MAX_ENTRIES = 65536,
    DOLK_STREAM_MAX_BYTES = 16 * 1024 * 1024,
    // A longer publish is split into entries of at most this many bytes, of the same kind,
    // type and time, consecutive in the stream.
    DOLK_STREAM_MAX_ENTRY_BYTES = 65536,
    // How many readers may be open at once.
    DOLK_STREAM_MAX_READERS = 32,
    // The highest port number a device entry's dwType names (COM1 to COM255).
    DOLK_STREAM_MAX_PORT = 255,
    // While entries keep coming, a reader is told at most once in this many milliseconds
    // (a read that leaves entries is told again at once).
    DOLK_STREAM_NOTICE_MS = 20,
};

// dwFlags of DolkStreamOpenReader.
#define DOLK_STREAM_FROM_OLDEST 0x1u   // start with the oldest entry held, not with the next one

// One entry as a reader gets it. pData points into the reader's buffer.
struct DOLK_STREAM_ENTRY
{
    ULONGLONG nSequence;     // 1, 2, 3, ... in publishing order, without gaps
    ULONGLONG nTime;         // arrival time: a FILETIME in UTC (100 ns since 1601)
    DWORD dwKind;            // DSK_*
    DWORD dwType;
    DWORD dwProcessId;       // the client's process id where known, else 0
    DWORD cbData;
    const BYTE* pData;
};

typedef struct DOLK_STREAM_READER_* DOLK_STREAM_READER;

#ifdef __cplusplus
extern "C" {
#endif

// Publishes one entry, stamped with the current time. dwProcessId: the client's process
// id where known, else 0. Safe from any thread; never blocks on a reader.
DOLKSTREAM_API void DolkStreamPublish(DWORD dwKind, DWORD dwType, DWORD dwProcessId,
                                      const void* pData, DWORD cbData);

// Opens a reader. When entries are there to read, uMsg is posted to hWnd with wParam 0 and
// lParam 0: once, until the reader has read everything there was. A read that leaves
// entries unread posts it again, so reading one batch per message drains the stream while
// the window's other messages are handled in between. After a reader has read everything,
// the next entry is told at once when the last post is DOLK_STREAM_NOTICE_MS old, else when
// it gets that old: a flood is read in batches, not entry by entry, and the last entry of a
// burst is always told. Returns null when hWnd is not a window or DOLK_STREAM_MAX_READERS
// are open.
DOLKSTREAM_API DOLK_STREAM_READER DolkStreamOpenReader(HWND hWnd, UINT uMsg, DWORD dwFlags);

// Closes a reader; no message is posted for it afterwards (one may already be queued).
DOLKSTREAM_API void DolkStreamCloseReader(DOLK_STREAM_READER hReader);

// Reads, in order, up to nMaxEntries entries whose data fit in cbBuffer bytes of pBuffer
// (always at least one entry when one is there and its data fit the buffer: give it
// DOLK_STREAM_MAX_ENTRY_BYTES or more). *pnRead gets the count. *pnLost (may be null)
// gets how many entries went before this reader read them since its last read.
// Returns TRUE when entries remain to be read.
DOLKSTREAM_API BOOL DolkStreamRead(DOLK_STREAM_READER hReader, DOLK_STREAM_ENTRY* pEntries,
                                   UINT nMaxEntries, BYTE* pBuffer, DWORD cbBuffer,
                                   UINT* pnRead, ULONGLONG* pnLost);

// The sequence number the next entry will get, and how many entries the ring holds.
DOLKSTREAM_API ULONGLONG DolkStreamNextSequence(DWORD* pnHeld);

// Called for every entry (every piece of a long publish) on the publisher's thread, in the
// stream's order, under the stream's lock: it must only copy the entry (pData is valid for
// the call) and return; it must not publish, read the stream or wait. A consumer that must
// see every entry (the record log) uses it instead of a reader, which can lose entries.
typedef void (CALLBACK* PFN_DOLK_STREAM_TAP)(void* pContext, const DOLK_STREAM_ENTRY* pEntry);

// Sets the one tap, or clears it with null. Returns FALSE when another tap is set. When
// clearing returns, no call of the old tap is running or will start.
DOLKSTREAM_API BOOL DolkStreamSetTap(PFN_DOLK_STREAM_TAP pfnTap, void* pContext);

#ifdef __cplusplus
}

#include <memory>
#include <new>
#include <vector>

// Owns a reader and the buffers a batch is read into.
class CDolkStreamReader
{
public:
    CDolkStreamReader() = default;
    ~CDolkStreamReader() { Close(); }
    CDolkStreamReader(const CDolkStreamReader&) = delete;
    CDolkStreamReader& operator=(const CDolkStreamReader&) = delete;

    bool Open(HWND hWnd, UINT uMsg, DWORD dwFlags = DOLK_STREAM_FROM_OLDEST,
              UINT nBatchEntries = 4096, DWORD cbBatch = 4 * DOLK_STREAM_MAX_ENTRY_BYTES)
    {
        Close();
        if (nBatchEntries == 0)
            nBatchEntries = 1;
        if (cbBatch < DOLK_STREAM_MAX_ENTRY_BYTES)
            cbBatch = DOLK_STREAM_MAX_ENTRY_BYTES;
        // Left uninitialised: the system hands out untouched pages, which become private
        // memory only as batches of that size come (about 400 KB a reader otherwise, from
        // the start, for every view that follows the stream).
        m_entries.reset(new (std::nothrow) DOLK_STREAM_ENTRY[nBatchEntries]);
        m_buffer.reset(new (std::nothrow) BYTE[cbBatch]);
        if (!m_entries || !m_buffer)
        {
            m_entries.reset();
            m_buffer.reset();
            return false;
        }
        m_nEntries = nBatchEntries;
        m_cbBuffer = cbBatch;
        m_h = DolkStreamOpenReader(hWnd, uMsg, dwFlags);
        return m_h != nullptr;
    }

    void Close()
    {
        if (m_h != nullptr)
            DolkStreamCloseReader(m_h);
        m_h = nullptr;
    }

    bool IsOpen() const { return m_h != nullptr; }

    // Reads one batch; the entries stay valid until the next Read. Returns true when more
    // remain (the reader's message is already posted again).
    bool Read(const DOLK_STREAM_ENTRY*& pEntries, UINT& nRead, ULONGLONG& nLost)
    {
        nRead = 0;
        nLost = 0;
        pEntries = m_entries.get();
        if (m_h == nullptr)
            return false;
        return DolkStreamRead(m_h, m_entries.get(), m_nEntries, m_buffer.get(), m_cbBuffer, &nRead, &nLost) != FALSE;
    }

private:
    DOLK_STREAM_READER m_h = nullptr;
    std::unique_ptr<DOLK_STREAM_ENTRY[]> m_entries;
    std::unique_ptr<BYTE[]> m_buffer;
    UINT m_nEntries = 0;
    DWORD m_cbBuffer = 0;
};
#endif
