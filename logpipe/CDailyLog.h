// CDailyLog: the day's log file beside the executable, "RuRIdo_YYYYMMDD.txt", appended one
// whole record at a time. Owned by the log writer (CLogWriter), the only thread that calls it.
//
// The file stays open while records flow (closed after a second without one, at the day's
// change and at the end), opened for writing with read and delete sharing, so a viewer that
// keeps it open never costs a record. When the file cannot be opened or written, records
// wait in order in a bounded queue and go out as soon as it can be; a record is in the file
// whole or not at all.
#pragma once

#include <windows.h>
#include <deque>
#include <string>

class CDailyLog
{
public:
    // Writes cb bytes of pData to hFile at its current position; *pcbWritten gets what
    // reached the file. WriteFile by default; tests pass one that fails halfway.
    typedef BOOL (*PFN_WRITE)(HANDLE hFile, const void* pData, DWORD cb, DWORD* pcbWritten);

    // Records beyond these wait nowhere: they are counted and the count is logged later.
    static const size_t QUEUE_LIMIT_BYTES = 4 * 1024 * 1024;
    static const size_t QUEUE_LIMIT_RECORDS = 65536;
    // The file is closed when no record came for this long, so that it can be moved,
    // deleted or held exclusively between bursts.
    static const DWORD IDLE_CLOSE_MS = 1000;

    // strFolder ends with a backslash; empty means the executable's folder.
    explicit CDailyLog(const std::wstring& strFolder = std::wstring(), PFN_WRITE pfnWrite = nullptr);
    ~CDailyLog();
    CDailyLog(const CDailyLog&) = delete;
    CDailyLog& operator=(const CDailyLog&) = delete;

    // Appends one record's log bytes to the file of the day stNow names. Empty bytes write
    // nothing but still create the day's file. Returns TRUE when the record (and everything
    // queued before it) is in the file, FALSE when it waits in the queue or was dropped.
    BOOL Append(const std::string& bytes, const SYSTEMTIME& stNow);

    // Called now and then by its owner: writes what waits, closes an idle file.
    void Tick();

    // Writes what it can of the queue, then closes the file.
    void Close();

    // Another log kept by the same rules (the record log): its files are "RuRIdo_YYYYMMDD"
    // plus pszExtension, and pfnDroppedLine makes its notice of records not logged.
    void SetFormat(const wchar_t* pszExtension, std::string (*pfnDroppedLine)(ULONGLONG nDropped))
    {
        m_strExtension = pszExtension;
        m_pfnDroppedLine = pfnDroppedLine;
    }

    // Tightens the queue's bounds (tests); the defaults are the limits above.
    void SetQueueLimits(size_t nRecords, size_t cbBytes) { m_nQueueLimit = nRecords; m_cbQueueLimit = cbBytes; }

    bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }
    size_t QueuedRecords() const { return m_queue.size(); }
    ULONGLONG DroppedRecords() const { return m_nDropped; }

    // The day's file name, "RuRIdo_YYYYMMDD.txt".
    static std::wstring FileNameFor(const SYSTEMTIME& st);
    static std::wstring FileNameFor(const SYSTEMTIME& st, const wchar_t* pszExtension);
    // The executable's folder with its final backslash, of any length.
    static std::wstring ExecutableFolder();
    // A path as CreateFileW takes it: paths of MAX_PATH or more get the \\?\ prefix.
    static std::wstring LongPathForm(const std::wstring& strPath);

    // The line logged after the queue when records had to be dropped.
    static std::string DroppedLine(ULONGLONG nDropped);

private:
    struct CEntry
    {
        std::wstring strName;
        std::string bytes;
    };

    bool Flush();
    bool WriteEntry(const CEntry& entry);
    bool OpenFor(const std::wstring& strName);
    void CloseFile();

    std::wstring m_strFolder;
    PFN_WRITE m_pfnWrite;
    HANDLE m_hFile;
    std::wstring m_strOpenName;
    ULONGLONG m_tLastWrite;
    std::deque<CEntry> m_queue;
    size_t m_cbQueued;
    size_t m_nQueueLimit;
    size_t m_cbQueueLimit;
    ULONGLONG m_nDropped;
    std::wstring m_strDroppedName;
    std::wstring m_strExtension = L".txt";
    std::string (*m_pfnDroppedLine)(ULONGLONG) = &CDailyLog::DroppedLine;
};
