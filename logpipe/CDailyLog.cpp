#include "CDailyLog.h"
#include "AfxHandles.h"

#include <cstdio>
#include <vector>

namespace
{
BOOL WriteWhole(HANDLE hFile, const void* pData, DWORD cb, DWORD* pcbWritten)
{
    return WriteFile(hFile, pData, cb, pcbWritten, nullptr);
}
}

CDailyLog::CDailyLog(const std::wstring& strFolder, PFN_WRITE pfnWrite)
    : m_strFolder(strFolder), m_pfnWrite(pfnWrite != nullptr ? pfnWrite : &WriteWhole), m_hFile(INVALID_HANDLE_VALUE),
      m_tLastWrite(0), m_cbQueued(0), m_nQueueLimit(QUEUE_LIMIT_RECORDS), m_cbQueueLimit(QUEUE_LIMIT_BYTES),
      m_nDropped(0)
{
}

CDailyLog::~CDailyLog()
{
    // What still waits is not written here; call Close first to give the queue a last try.
    CloseFile();
}

std::wstring CDailyLog::FileNameFor(const SYSTEMTIME& st)
{
    return FileNameFor(st, L".txt");
}

std::wstring CDailyLog::FileNameFor(const SYSTEMTIME& st, const wchar_t* pszExtension)
{
    wchar_t szName[32];
    swprintf(szName, 32, L"RuRIdo_%04u%02u%02u", st.wYear, st.wMonth, st.wDay);
    return szName + std::wstring(pszExtension);
}

std::wstring CDailyLog::ExecutableFolder()
{
    // GetModuleFileNameW truncates silently when the buffer is short: grow until it fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;)
    {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::wstring();
        // A truncated result has n equal to the buffer size. A path of exactly size - 1 characters
        // fits too, but merely costs another round.
        if (n < buffer.size() - 1)
        {
            std::wstring strPath(buffer.data(), n);
            size_t nSlash = strPath.rfind(L'\\');
            return nSlash == std::wstring::npos ? std::wstring() : strPath.substr(0, nSlash + 1);
        }
        // Doubling from 260 reaches 33280 on the eighth try, which is the last.
        if (buffer.size() >= 32768)
            return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring CDailyLog::LongPathForm(const std::wstring& strPath)
{
    // MAX_PATH counts the terminating zero, so 259 characters still pass unchanged. A longer
    // \\server\share\x becomes \\?\UNC\server\share\x.
    if (strPath.size() < MAX_PATH || strPath.compare(0, 4, L"\\\\?\\") == 0)
        return strPath;
    if (strPath.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + strPath.substr(2);
    return L"\\\\?\\" + strPath;
}

std::string CDailyLog::DroppedLine(ULONGLONG nDropped)
{
    char sz[128];
    snprintf(sz, sizeof(sz), "[DOLK: %llu records were not logged: the log file could not be written]\r\n", nDropped);
    return sz;
}

BOOL CDailyLog::Append(const std::string& bytes, const SYSTEMTIME& stNow)
{
    std::wstring strName = FileNameFor(stNow, m_strExtension.c_str());
    if (bytes.empty())
        return Flush() && OpenFor(strName);

    if (m_queue.size() >= m_nQueueLimit || m_cbQueued + bytes.size() > m_cbQueueLimit)
    {
        // The queue keeps the oldest records; this one cannot wait, unless the file takes
        // the queue right now.
        if (!Flush())
        {
            ++m_nDropped;
            m_strDroppedName = strName;
            return FALSE;
        }
    }
    m_queue.push_back(CEntry{ strName, bytes });
    m_cbQueued += bytes.size();
    return Flush();
}

void CDailyLog::Tick()
{
    if (!m_queue.empty() || m_nDropped != 0)
        Flush();
    if (m_hFile != INVALID_HANDLE_VALUE && GetTickCount64() - m_tLastWrite >= IDLE_CLOSE_MS)
        CloseFile();
}

void CDailyLog::Close()
{
    Flush();
    CloseFile();
}

bool CDailyLog::Flush()
{
    while (!m_queue.empty())
    {
        if (!WriteEntry(m_queue.front()))
            return false;
        m_cbQueued -= m_queue.front().bytes.size();
        m_queue.pop_front();
    }
    if (m_nDropped != 0)
    {
        // In the file the last dropped record was meant for, right after the records kept.
        if (!WriteEntry(CEntry{ m_strDroppedName, m_pfnDroppedLine(m_nDropped) }))
            return false;
        m_nDropped = 0;
    }
    return true;
}

bool CDailyLog::WriteEntry(const CEntry& entry)
{
    if (!OpenFor(entry.strName))
        return false;
    // A move by zero reads the current position, needed for the cut below: if 40 of 60 bytes
    // arrive from position 100, the file ends at 100 again.
    LARGE_INTEGER zero = {}, start = {};
    if (!SetFilePointerEx(m_hFile, zero, &start, FILE_CURRENT))
    {
        CloseFile();
        return false;
    }
    DWORD cbWritten = 0;
    const DWORD cb = static_cast<DWORD>(entry.bytes.size());
    if (m_pfnWrite(m_hFile, entry.bytes.data(), cb, &cbWritten) && cbWritten == cb)
    {
        m_tLastWrite = GetTickCount64();
        return true;
    }
    // A full disk takes part of a record: cut the file back to where it began, so that the
    // retry does not glue the whole record to its own first half.
    if (cbWritten != 0)
    {
        SetFilePointerEx(m_hFile, start, nullptr, FILE_BEGIN);
        SetEndOfFile(m_hFile);
    }
    CloseFile();
    return false;
}

bool CDailyLog::OpenFor(const std::wstring& strName)
{
    if (m_hFile != INVALID_HANDLE_VALUE && strName == m_strOpenName)
        return true;
    CloseFile();
    std::wstring strFolder = m_strFolder.empty() ? ExecutableFolder() : m_strFolder;
    if (strFolder.empty())
        return false;
    // Readers may keep the file open (share read); nobody else may write into our records.
    m_hFile = CreateFileW(LongPathForm(strFolder + strName).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER zero = {};
    // OPEN_ALWAYS leaves the position at 0, where writing would overwrite the day's earlier
    // records.
    if (!SetFilePointerEx(m_hFile, zero, nullptr, FILE_END))
    {
        CloseFile();
        return false;
    }
    m_strOpenName = strName;
    // Opening counts as a write, so a file created for empty bytes also gets its full idle time.
    m_tLastWrite = GetTickCount64();
    return true;
}

void CDailyLog::CloseFile()
{
    CloseHandleMember(m_hFile);
    m_strOpenName.clear();
}
