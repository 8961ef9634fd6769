// CForwardSpool: the forwarder's entries on disk, in order, until the collector has them.
// Owned by the forwarder's thread, the only one that touches it.
//
// The file: a 32-byte header ("DOLKSPL1", the offset of the first unsent entry, how many
// entries were dropped and not yet told), then entries as a 4-byte length and the message.
// The header is rewritten after each send, so a restart neither loses nor repeats entries
// (an entry the socket took just before a crash may go twice). An entry cut short by a
// crash while it was appended is cut off at the next open.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CForwardSpool
{
public:
    static const DWORD HEADER_BYTES = 32;

    CForwardSpool() = default;
    ~CForwardSpool() { Close(); }
    CForwardSpool(const CForwardSpool&) = delete;
    CForwardSpool& operator=(const CForwardSpool&) = delete;

    bool Open(const std::wstring& strPath, std::wstring& strError);
    void Close();
    bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }

    // Bound on the waiting entries' bytes; past it the oldest go (counted in Dropped()).
    void SetLimit(ULONGLONG cbLimit) { m_cbLimit = cbLimit; }

    bool Append(const std::string& message);
    // Up to cbMax bytes of the oldest waiting entries (at least one when any waits), from
    // the nSkip-th waiting entry on.
    bool Peek(size_t nSkip, size_t cbMax, std::vector<std::string>& messages);
    // The oldest n entries were sent.
    bool Commit(size_t n);

    // Entries dropped at the bound and not yet told to the collector.
    ULONGLONG Dropped() const { return m_nDropped; }
    void AddDropped(ULONGLONG n) { m_nDropped += n; WriteHeader(); }
    void ClearDropped() { m_nDropped = 0; WriteHeader(); }

    ULONGLONG Waiting() const { return m_nWaiting; }
    ULONGLONG WaitingBytes() const { return m_cbWaiting; }

private:
    bool WriteHeader();
    bool ReadAt(ULONGLONG nOffset, void* p, DWORD cb);
    bool WriteAt(ULONGLONG nOffset, const void* p, DWORD cb);
    bool DropOldest();
    void CompactIfWorthIt();

    std::wstring m_strPath;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    ULONGLONG m_nStart = HEADER_BYTES;    // first waiting entry
    ULONGLONG m_nEnd = HEADER_BYTES;      // end of the last whole entry
    ULONGLONG m_nWaiting = 0;
    ULONGLONG m_cbWaiting = 0;            // bytes of waiting entries, lengths included
    ULONGLONG m_nDropped = 0;
    ULONGLONG m_cbLimit = 64ull << 20;
    // Where the Peek cursor stands: the nSkip-th entry's offset, to avoid rescanning.
    size_t m_nCursorIndex = 0;
    ULONGLONG m_nCursorOffset = HEADER_BYTES;
};
