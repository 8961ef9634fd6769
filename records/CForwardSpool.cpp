#include "CForwardSpool.h"
#include "CDailyLog.h"

#include <cstring>

namespace {

const char MAGIC[8] = { 'D', 'O', 'L', 'K', 'S', 'P', 'L', '1' };
// An entry longer than this in the file can only be damage.
const DWORD MAX_ENTRY_BYTES = 1u << 20;
// The file is rewritten without its sent part once that part is this large and larger than the rest.
const ULONGLONG COMPACT_BYTES = 4ull << 20;

} // namespace

bool CForwardSpool::ReadAt(ULONGLONG nOffset, void* p, DWORD cb)
{
    OVERLAPPED ov = {};
    ov.Offset = static_cast<DWORD>(nOffset);
    ov.OffsetHigh = static_cast<DWORD>(nOffset >> 32);
    DWORD cbRead = 0;
    return ReadFile(m_hFile, p, cb, &cbRead, &ov) && cbRead == cb;
}

bool CForwardSpool::WriteAt(ULONGLONG nOffset, const void* p, DWORD cb)
{
    OVERLAPPED ov = {};
    ov.Offset = static_cast<DWORD>(nOffset);
    ov.OffsetHigh = static_cast<DWORD>(nOffset >> 32);
    DWORD cbWritten = 0;
    return WriteFile(m_hFile, p, cb, &cbWritten, &ov) && cbWritten == cb;
}

bool CForwardSpool::WriteHeader()
{
    if (m_hFile == INVALID_HANDLE_VALUE)
        return false;
    BYTE header[HEADER_BYTES] = {};
    memcpy(header, MAGIC, 8);
    memcpy(header + 8, &m_nStart, 8);
    memcpy(header + 16, &m_nDropped, 8);
    return WriteAt(0, header, HEADER_BYTES);
}

bool CForwardSpool::Open(const std::wstring& strPath, std::wstring& strError)
{
    Close();
    m_strPath = strPath;
    m_hFile = CreateFileW(CDailyLog::LongPathForm(strPath).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
    {
        strError = L"the spool file " + strPath + L" cannot be opened (error " + std::to_wstring(GetLastError()) + L")";
        return false;
    }
    LARGE_INTEGER size = {};
    GetFileSizeEx(m_hFile, &size);
    const ULONGLONG cbFile = static_cast<ULONGLONG>(size.QuadPart);
    BYTE header[HEADER_BYTES] = {};
    m_nStart = HEADER_BYTES;
    m_nDropped = 0;
    if (cbFile >= HEADER_BYTES && ReadAt(0, header, HEADER_BYTES) && memcmp(header, MAGIC, 8) == 0)
    {
        memcpy(&m_nStart, header + 8, 8);
        memcpy(&m_nDropped, header + 16, 8);
        if (m_nStart < HEADER_BYTES || m_nStart > cbFile)
            m_nStart = HEADER_BYTES;
    }
    // Count what waits, and cut off an entry a crash left half written.
    m_nWaiting = 0;
    m_cbWaiting = 0;
    ULONGLONG n = m_nStart;
    while (n + 4 <= cbFile)
    {
        DWORD cb = 0;
        if (!ReadAt(n, &cb, 4) || cb > MAX_ENTRY_BYTES || n + 4 + cb > cbFile)
            break;
        n += 4 + cb;
        ++m_nWaiting;
        m_cbWaiting += 4 + cb;
    }
    m_nEnd = n;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(m_nEnd);
    if (cbFile != m_nEnd && (!SetFilePointerEx(m_hFile, end, nullptr, FILE_BEGIN) || !SetEndOfFile(m_hFile)))
    {
        strError = L"the spool file " + strPath + L" cannot be repaired";
        Close();
        return false;
    }
    m_nCursorIndex = 0;
    m_nCursorOffset = m_nStart;
    return WriteHeader();
}

void CForwardSpool::Close()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
    {
        WriteHeader();
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
}

bool CForwardSpool::DropOldest()
{
    DWORD cb = 0;
    if (m_nWaiting == 0 || !ReadAt(m_nStart, &cb, 4))
        return false;
    m_nStart += 4 + cb;
    --m_nWaiting;
    m_cbWaiting -= 4 + cb;
    ++m_nDropped;
    if (m_nCursorIndex > 0)
        --m_nCursorIndex;
    else
        m_nCursorOffset = m_nStart;
    return true;
}

bool CForwardSpool::Append(const std::string& message)
{
    if (m_hFile == INVALID_HANDLE_VALUE || message.size() > MAX_ENTRY_BYTES)
        return false;
    const DWORD cb = static_cast<DWORD>(message.size());
    std::string record(4 + message.size(), '\0');
    memcpy(&record[0], &cb, 4);
    memcpy(&record[4], message.data(), message.size());
    if (!WriteAt(m_nEnd, record.data(), static_cast<DWORD>(record.size())))
    {
        // Whatever part reached the file lies past m_nEnd and is written over next time.
        return false;
    }
    m_nEnd += record.size();
    ++m_nWaiting;
    m_cbWaiting += record.size();
    bool bDropped = false;
    while (m_cbWaiting > m_cbLimit && m_nWaiting > 1 && DropOldest())
        bDropped = true;
    if (bDropped)
        WriteHeader();
    return true;
}

bool CForwardSpool::Peek(size_t nSkip, size_t cbMax, std::vector<std::string>& messages)
{
    messages.clear();
    if (m_hFile == INVALID_HANDLE_VALUE)
        return false;
    if (nSkip < m_nCursorIndex)
    {
        m_nCursorIndex = 0;
        m_nCursorOffset = m_nStart;
    }
    size_t cbTaken = 0;
    while (m_nCursorOffset < m_nEnd)
    {
        DWORD cb = 0;
        if (!ReadAt(m_nCursorOffset, &cb, 4) || cb > MAX_ENTRY_BYTES)
            return false;
        if (m_nCursorIndex >= nSkip)
        {
            if (!messages.empty() && cbTaken + cb > cbMax)
                break;
            std::string s(cb, '\0');
            if (cb != 0 && !ReadAt(m_nCursorOffset + 4, &s[0], cb))
                return false;
            messages.push_back(std::move(s));
            cbTaken += cb;
        }
        m_nCursorOffset += 4 + cb;
        ++m_nCursorIndex;
    }
    return true;
}

bool CForwardSpool::Commit(size_t n)
{
    for (size_t i = 0; i < n && m_nWaiting != 0; ++i)
    {
        DWORD cb = 0;
        if (!ReadAt(m_nStart, &cb, 4))
            return false;
        m_nStart += 4 + cb;
        --m_nWaiting;
        m_cbWaiting -= 4 + cb;
    }
    m_nCursorIndex = m_nCursorIndex >= n ? m_nCursorIndex - n : 0;
    if (m_nCursorIndex == 0)
        m_nCursorOffset = m_nStart;
    bool bOk = WriteHeader();
    CompactIfWorthIt();
    return bOk;
}

void CForwardSpool::CompactIfWorthIt()
{
    if (m_nWaiting == 0 && m_nEnd > HEADER_BYTES)
    {
        // Everything went: start the file over.
        m_nStart = m_nEnd = HEADER_BYTES;
        m_nCursorIndex = 0;
        m_nCursorOffset = m_nStart;
        if (WriteHeader())
        {
            LARGE_INTEGER end;
            end.QuadPart = HEADER_BYTES;
            SetFilePointerEx(m_hFile, end, nullptr, FILE_BEGIN);
            SetEndOfFile(m_hFile);
        }
        return;
    }
    const ULONGLONG cbSent = m_nStart - HEADER_BYTES;
    if (cbSent < COMPACT_BYTES || cbSent < m_cbWaiting)
        return;
    // Moved down in place, front to back, into the part already sent: nothing the header
    // points at is written over. A mark that no entry can carry ends the moved copy before
    // the header moves, so a crash before the file is cut does not bring the old copy back.
    const ULONGLONG nTarget = HEADER_BYTES + m_cbWaiting;
    if (nTarget + 4 > m_nStart)
        return;
    std::vector<BYTE> buffer(1 << 20);
    ULONGLONG nFrom = m_nStart, nTo = HEADER_BYTES;
    while (nFrom < m_nEnd)
    {
        const DWORD cb = static_cast<DWORD>(m_nEnd - nFrom < buffer.size() ? m_nEnd - nFrom : buffer.size());
        if (!ReadAt(nFrom, buffer.data(), cb) || !WriteAt(nTo, buffer.data(), cb))
            return;
        nFrom += cb;
        nTo += cb;
    }
    const DWORD END_MARK = 0xFFFFFFFFu;
    if (!WriteAt(nTarget, &END_MARK, 4))
        return;
    m_nStart = HEADER_BYTES;
    m_nEnd = nTarget;
    m_nCursorIndex = 0;
    m_nCursorOffset = m_nStart;
    if (WriteHeader())
    {
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(m_nEnd);
        SetFilePointerEx(m_hFile, end, nullptr, FILE_BEGIN);
        SetEndOfFile(m_hFile);
    }
}
