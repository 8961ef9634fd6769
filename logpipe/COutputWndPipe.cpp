// The log pipe server: members of the Output pane, run by the pane's worker thread.
#include "COutputWnd.h"
#include "DolkStream.h"
#include "CYXWorkThread.h"
#include "LogPipeMessage.h"
#include "PipeSecurity.h"
#include "ConsoleMessages.h"

#include <cwchar>
#include <vector>

namespace
{
// A client that connects and then does not write is dropped after this long, so it can
// neither hold up the next client nor a stop for more than a moment.
const DWORD PIPE_READ_TIMEOUT_MS = 2000;
// The empty reply goes into the pipe's own buffer; only a stuck client could delay it.
const DWORD PIPE_REPLY_TIMEOUT_MS = 200;
const DWORD PIPE_DEFAULT_TIMEOUT_MS = 5000;

// Waits for an overlapped operation on hPipe, ending early on hStop or after dwTimeout.
// Returns TRUE with *pcb set when the operation completed (also with ERROR_MORE_DATA).
BOOL WaitPipeIo(HANDLE hPipe, OVERLAPPED* pov, HANDLE hStop, DWORD dwTimeout, DWORD* pcb)
{
    HANDLE ahWait[2] = { pov->hEvent, hStop };
    DWORD dwWait = WaitForMultipleObjects(hStop != INVALID_HANDLE_VALUE ? 2 : 1, ahWait, FALSE, dwTimeout);
    if (dwWait != WAIT_OBJECT_0)
        CancelIoEx(hPipe, pov);
    // After a cancel this waits only for the cancellation itself.
    if (GetOverlappedResult(hPipe, pov, pcb, TRUE))
        return TRUE;
    return GetLastError() == ERROR_MORE_DATA;
}

// The record's text as the console takes it, for the views that follow the stream.
void PublishRecord(const BYTE* pBuffer, DWORD dwClientPid)
{
    const BYTE* pText = pBuffer + LOG_RECORD_HEADER_SIZE;
    const size_t cbAvailable = LOG_PIPE_BUFFER_SIZE - LOG_RECORD_HEADER_SIZE;
    size_t cb = 0;
    if (RecordType(pBuffer) == LOGMSG_TEXTW)
    {
        // The console takes UTF-16 text up to its zero character, whatever the count says.
        const WCHAR* pw = reinterpret_cast<const WCHAR*>(pText);
        while (cb + 2 <= cbAvailable && pw[cb / 2] != 0)
            cb += 2;
    }
    else
    {
        cb = TakenTextLength(reinterpret_cast<const char*>(pText), RecordTextBytes(pBuffer), cbAvailable);
    }
    DolkStreamPublish(DSK_RECORD, RecordType(pBuffer), dwClientPid, pText, static_cast<DWORD>(cb));
}
}

BOOL COutputWnd::CreatePipeServer()
{
    if (m_pWorkThread != nullptr)
        return TRUE;
    m_pWorkThread = new (std::nothrow) CYXWorkThread();
    if (m_pWorkThread == nullptr)
    {
        StopPipeServer();
        return FALSE;
    }
    m_pWorkThread->Attach(&COutputWnd::PipeThreadProc, this);
    return TRUE;
}

BOOL COutputWnd::StartPipeServer()
{
    // The flag is up before the worker can first read it.
    InterlockedExchange(&m_bRunning, 1);
    InterlockedExchange(&m_bStarted, m_pWorkThread->Start(1) ? 1 : 0);
    if (m_bStarted == 0)
        InterlockedExchange(&m_bRunning, 0);
    return m_bStarted != 0;
}

void COutputWnd::StopPipeServer()
{
    if (m_bStarted != 0)
    {
        InterlockedExchange(&m_bRunning, 0);
        AcquireSRWLockExclusive(&m_lockStopEvent);
        if (m_hStopEvent != INVALID_HANDLE_VALUE)
            SetEvent(m_hStopEvent);
        ReleaseSRWLockExclusive(&m_lockStopEvent);
        // Stop pumps sent messages while it waits: the worker may be inside SendMessageW to us.
        m_pWorkThread->Stop(1);
        InterlockedExchange(&m_bStarted, 0);
    }
    if (m_pWorkThread != nullptr)
    {
        m_pWorkThread->Detach();
        delete m_pWorkThread;
        m_pWorkThread = nullptr;
    }
}

DWORD WINAPI COutputWnd::PipeThreadProc(LPVOID pParam)
{
    static_cast<COutputWnd*>(pParam)->RunPipeServer();
    return 0;
}

BOOL COutputWnd::OpenPipeObjects()
{
    m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_hStopEvent == nullptr)
    {
        m_hStopEvent = INVALID_HANDLE_VALUE;
        ClosePipeHandles();
        return FALSE;
    }
    ResetEvent(m_hStopEvent);
    // A stop that came before the event existed must still end the loop at once.
    if (m_bRunning == 0)
        SetEvent(m_hStopEvent);

    m_hConnectEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_hConnectEvent == nullptr)
    {
        m_hConnectEvent = INVALID_HANDLE_VALUE;
        ClosePipeHandles();
        return FALSE;
    }

    PSECURITY_DESCRIPTOR pSd = CreateLogPipeSecurityDescriptor();
    SECURITY_ATTRIBUTES sa = { sizeof(SECURITY_ATTRIBUTES), pSd, TRUE };
    WCHAR szPipeName[MAX_PATH];
    wsprintfW(szPipeName, LOG_PIPE_NAME_FORMAT, LOG_PIPE_NAME);
    // Without a descriptor the pipe is not created at all: it must never be open to everyone.
    m_hPipe = pSd == nullptr ? INVALID_HANDLE_VALUE
        : CreateNamedPipeW(szPipeName, FILE_FLAG_OVERLAPPED | PIPE_ACCESS_DUPLEX,
                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                           PIPE_UNLIMITED_INSTANCES, LOG_PIPE_READ_SIZE, 0, PIPE_DEFAULT_TIMEOUT_MS, &sa);
    if (pSd != nullptr)
        LocalFree(pSd);
    if (m_hPipe == INVALID_HANDLE_VALUE)
    {
        ClosePipeHandles();
        return FALSE;
    }
    return TRUE;
}

void COutputWnd::ClosePipeHandles()
{
    HANDLE* aphHandles[] = { &m_hPipe, &m_hStopEvent, &m_hConnectEvent };
    for (HANDLE* ph : aphHandles)
    {
        if (*ph == INVALID_HANDLE_VALUE)
            continue;
        const bool bStopEvent = ph == &m_hStopEvent;
        if (bStopEvent)
            AcquireSRWLockExclusive(&m_lockStopEvent);
        CloseHandle(*ph);
        *ph = INVALID_HANDLE_VALUE;
        if (bStopEvent)
            ReleaseSRWLockExclusive(&m_lockStopEvent);
    }
}

void COutputWnd::RunPipeServer()
{
    if (!OpenPipeObjects())
        return;

    OVERLAPPED ov = {};
    ov.hEvent = m_hConnectEvent;
    HANDLE ahWait[2] = { m_hConnectEvent, m_hStopEvent };
    std::vector<BYTE> buffer(LOG_PIPE_BUFFER_SIZE);

    while (m_bRunning != 0)
    {
        std::fill(buffer.begin(), buffer.end(), 0);
        ResetEvent(m_hConnectEvent);
        DWORD dwConnect = ConnectNamedPipe(m_hPipe, &ov) ? ERROR_SUCCESS : GetLastError();
        if (dwConnect == ERROR_IO_PENDING)
        {
            if (WaitForMultipleObjects(2, ahWait, FALSE, INFINITE) != WAIT_OBJECT_0)
            {
                DWORD cbIgnored;
                CancelIoEx(m_hPipe, &ov);
                GetOverlappedResult(m_hPipe, &ov, &cbIgnored, TRUE);
                break;
            }
        }
        else if (dwConnect == ERROR_NO_DATA)
        {
            // The client wrote and closed before we connected: its message is gone.
            DisconnectNamedPipe(m_hPipe);
            continue;
        }
        else if (dwConnect != ERROR_PIPE_CONNECTED && dwConnect != ERROR_SUCCESS)
        {
            // The connect may complete before we wait on it: ERROR_PIPE_CONNECTED does not
            // signal the event, so it is served right away above. Anything else: try again
            // shortly rather than spin.
            DisconnectNamedPipe(m_hPipe);
            if (WaitForSingleObject(m_hStopEvent, 50) == WAIT_OBJECT_0)
                break;
            continue;
        }

        DWORD cbRead = 0;
        ResetEvent(m_hConnectEvent);
        if (ReadFile(m_hPipe, buffer.data(), LOG_PIPE_READ_SIZE, nullptr, &ov)
            || GetLastError() == ERROR_IO_PENDING || GetLastError() == ERROR_MORE_DATA)
        {
            if (!WaitPipeIo(m_hPipe, &ov, m_hStopEvent, PIPE_READ_TIMEOUT_MS, &cbRead))
                cbRead = 0;
        }

        // Asked before the disconnect: afterwards the pipe has no client to name.
        ULONG nClientPid = 0;
        if (!GetNamedPipeClientProcessId(m_hPipe, &nClientPid))
            nClientPid = 0;

        DWORD cbReply = 0;
        ResetEvent(m_hConnectEvent);
        if (WriteFile(m_hPipe, nullptr, 0, nullptr, &ov) || GetLastError() == ERROR_IO_PENDING)
            WaitPipeIo(m_hPipe, &ov, INVALID_HANDLE_VALUE, PIPE_REPLY_TIMEOUT_MS, &cbReply);
        DisconnectNamedPipe(m_hPipe);

        if (!IsAcceptedRecordSize(cbRead))
            continue;

        WriteDailyLog(buffer.data());
        const BYTE* pText = buffer.data() + LOG_RECORD_HEADER_SIZE;
        DWORD cbText = RecordTextBytes(buffer.data());
        // DOLK's own senders (the serial service, the console print) publish what they send
        // themselves, as device bytes and DOLK's records.
        if (nClientPid != GetCurrentProcessId())
            PublishRecord(buffer.data(), nClientPid);
        switch (RecordType(buffer.data()))
        {
        case LOGMSG_TEXTW:
            ::SendMessageW(m_wndConsole.m_hWnd, WM_CONSOLE_APPENDW, reinterpret_cast<WPARAM>(pText), cbText);
            break;
        case LOGMSG_TEXTA:
            ::SendMessageW(m_wndConsole.m_hWnd, WM_CONSOLE_APPENDA, reinterpret_cast<WPARAM>(pText), cbText);
            break;
        case LOGMSG_EMPTY:
            ::SendMessageW(m_wndConsole.m_hWnd, WM_CONSOLE_APPENDA, 0, 0);
            break;
        default:
            break;
        }
    }

    ClosePipeHandles();
}

void COutputWnd::WriteDailyLog(const BYTE* pBuffer)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    m_strLogFileName.Format(L"RuRIdo_%04u%02u%02u.txt", st.wYear, st.wMonth, st.wDay);

    const size_t PATH_CAPACITY = 256;
    WCHAR szPath[PATH_CAPACITY] = {};
    DWORD nLength = GetModuleFileNameW(GetModuleHandleW(nullptr), szPath, PATH_CAPACITY);
    // A truncated module path would put the log somewhere else: write nothing instead.
    if (nLength == 0 || nLength >= PATH_CAPACITY)
        return;
    WCHAR* pSlash = wcsrchr(szPath, L'\\');
    if (pSlash == nullptr)
        return;
    pSlash[1] = L'\0';
    if (wcslen(szPath) + static_cast<size_t>(m_strLogFileName.GetLength()) >= PATH_CAPACITY)
        return;
    wcscat_s(szPath, PATH_CAPACITY, m_strLogFileName);

    HANDLE hFile = CreateFileW(szPath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    std::string bytes = LogBytesForRecord(pBuffer);
    if (!bytes.empty())
    {
        SetFilePointer(hFile, 0, nullptr, FILE_END);
        DWORD cbWritten = 0;
        WriteFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &cbWritten, nullptr);
        FlushFileBuffers(hFile);
    }
    CloseHandle(hFile);
}
