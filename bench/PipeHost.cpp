// BenchPipeHost: DOLK's own pipe path in a bare console program (no window, no plug-ins),
// so that the pipe rows can be taken apart: each stage adds one piece of what dolk.exe does
// with a record, and the bench runs each against the same clients as its floor.
//   BenchPipeHost STAGE FOLDER
//     server    CLogPipeServer on its four threads; the sink appends each record's log bytes
//               to FOLDER\floor.txt under a lock, as the bare completion-port server does
//     writer    the same server, each record through the log writer (CLogWriter: queue,
//               batch, the daily log RuRIdo_YYYYMMDD.txt in FOLDER), nothing published
//     publish   the writer, each record published to the stream as dolk.exe does
//     records   publish, and the record log and forwarder (CRecordService) on the stream's tap
// Like the floors it runs until it is ended and, once it serves, sets the event
// DolkBenchFloor<its process id>.
#include "CLogPipeServer.h"
#include "CLogWriter.h"
#include "CRecordService.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{
void SignalReady()
{
    HANDLE hReady = CreateEventW(nullptr, TRUE, FALSE, (L"DolkBenchFloor" + std::to_wstring(GetCurrentProcessId())).c_str());
    if (hReady != nullptr)
        SetEvent(hReady);
}

// The floor's log work on DOLK's server: the record's log bytes appended to one open file.
class CFileSink : public CLogPipeSink
{
public:
    explicit CFileSink(HANDLE hFile) : m_hFile(hFile) {}
    void OnLogPipeRecord(const BYTE* pBuffer, DWORD, DWORD) override
    {
        const std::string bytes = LogBytesForRecord(pBuffer);
        CExclusiveLockGuard guard(m_lock);
        DWORD cb = 0;
        WriteFile(m_hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &cb, nullptr);
    }

private:
    HANDLE m_hFile;
    SRWLOCK m_lock = SRWLOCK_INIT;
};

// Records to the log writer; as this process's own they are not published.
class CWriterSink : public CLogPipeSink
{
public:
    CWriterSink(CLogWriter& writer, bool bPublish) : m_writer(writer), m_bPublish(bPublish) {}
    void OnLogPipeRecord(const BYTE* pBuffer, DWORD cbRead, DWORD dwClientPid) override
    {
        m_writer.Queue(pBuffer, cbRead, m_bPublish ? dwClientPid : GetCurrentProcessId());
    }

private:
    CLogWriter& m_writer;
    bool m_bPublish;
};
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
    {
        fprintf(stderr, "usage: BenchPipeHost server|writer|publish|records FOLDER\n");
        return 2;
    }
    const std::wstring stage = argv[1];
    std::wstring strFolder = argv[2];
    if (strFolder.back() != L'\\')
        strFolder += L'\\';
    CUniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    CUniqueHandle firstEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The stage before this one may still be on its way out with the name: try for a while.
    CUniqueHandle first;
    for (int nTry = 0; nTry < 100 && !first; ++nTry)
    {
        first.Reset(CreateLogPipeInstance(TRUE));
        if (!first)
            Sleep(50);
    }
    if (!stop || !firstEvent || !first)
        return 2;

    CRecordService records;
    if (stage == L"records" && !records.Start([] { return std::wstring(L"COM1"); }, strFolder))
        return 2;
    CLogWriter writer(nullptr, strFolder);
    CUniqueHandle file;
    CLogPipeSink* pSink = nullptr;
    CFileSink* pFileSink = nullptr;
    CWriterSink* pWriterSink = nullptr;
    if (stage == L"server")
    {
        file.Reset(CreateFileW((strFolder + L"floor.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return 2;
        pSink = pFileSink = new CFileSink(file.Get());
    }
    else if (stage == L"writer" || stage == L"publish" || stage == L"records")
    {
        if (!writer.Start())
            return 2;
        pSink = pWriterSink = new CWriterSink(writer, stage != L"writer");
    }
    else
        return 2;
    CLogPipeServer server(first.Get(), firstEvent.Get(), stop.Get(), *pSink);
    SignalReady();
    server.Run(LOG_PIPE_THREADS);
    return 0;
}
