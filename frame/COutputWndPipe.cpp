// The log pipe server's members of the Output pane: the worker runs the pipe's instances
// (logpipe's CLogPipeServer) and hands each accepted record to the day's log and the console.
#include "COutputWnd.h"
#include "CYXWorkThread.h"
#include "CLogPipeServer.h"
#include "ConsoleMessages.h"
#include "ConsoleSender.h"
#include "LogPipeMessage.h"
#include "AfxHandles.h"

#include <cstring>

namespace
{
// While another program holds the pipe's name, try again this often.
const DWORD PIPE_NAME_RETRY_MS = 1000;

class CPaneSink : public CLogPipeSink
{
public:
    explicit CPaneSink(COutputWnd& pane) : m_pane(pane) {}
    void OnLogPipeRecord(const BYTE* pBuffer, DWORD, DWORD) override { m_pane.OnPipeRecord(pBuffer); }
    void OnLogPipeTick() override { m_pane.m_dailyLog.Tick(); }

private:
    COutputWnd& m_pane;
};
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
    m_wndConsole.WaitForRoom(TRUE);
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
        {
            CExclusiveLockGuard guard(m_lockStopEvent);
            if (m_hStopEvent != INVALID_HANDLE_VALUE)
                SetEvent(m_hStopEvent);
        }
        // Stop pumps sent messages while it waits: the worker may be inside SendMessageW to us.
        // It may also wait for the console to take its records, which needs posted messages.
        m_wndConsole.WaitForRoom(FALSE);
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
    m_bPipeNameTaken = FALSE;
    if (m_hStopEvent == INVALID_HANDLE_VALUE)
    {
        HANDLE hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (hStop == nullptr)
        {
            ClosePipeHandles();
            return FALSE;
        }
        {
            CExclusiveLockGuard guard(m_lockStopEvent);
            m_hStopEvent = hStop;
        }
        // A stop that came before the event existed must still end the loop at once.
        if (m_bRunning == 0)
            SetEvent(m_hStopEvent);
    }
    if (m_hConnectEvent == INVALID_HANDLE_VALUE)
    {
        m_hConnectEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (m_hConnectEvent == nullptr)
        {
            m_hConnectEvent = INVALID_HANDLE_VALUE;
            ClosePipeHandles();
            return FALSE;
        }
    }
    // Only the pipe is given back on failure: the events stay for the retry.
    m_hPipe = CreateLogPipeInstance(TRUE, &m_bPipeNameTaken);
    return m_hPipe != INVALID_HANDLE_VALUE;
}

void COutputWnd::ClosePipeHandles()
{
    CloseHandleMember(m_hPipe);
    {
        CExclusiveLockGuard guard(m_lockStopEvent);
        CloseHandleMember(m_hStopEvent);
    }
    CloseHandleMember(m_hConnectEvent);
}

void COutputWnd::RunPipeServer()
{
    bool bTold = false;
    for (;;)
    {
        if (OpenPipeObjects())
            break;
        if (m_hStopEvent == INVALID_HANDLE_VALUE || m_hConnectEvent == INVALID_HANDLE_VALUE)
            return;
        if (m_bPipeNameTaken && !bTold)
        {
            ShowPipeNotice("The log pipe \\\\.\\pipe\\Default Log Window is held by another program: "
                           "records are received as soon as it is free.\n");
            bTold = true;
        }
        if (WaitForSingleObject(m_hStopEvent, PIPE_NAME_RETRY_MS) != WAIT_TIMEOUT)
        {
            ClosePipeHandles();
            return;
        }
    }
    if (bTold)
        ShowPipeNotice("The log pipe is free again: records are received.\n");

    CPaneSink sink(*this);
    {
        CLogPipeServer server(m_hPipe, m_hConnectEvent, m_hStopEvent, sink);
        server.Run();
    }
    m_dailyLog.Close();
    ClosePipeHandles();
}

void COutputWnd::ShowPipeNotice(const char* pszLine)
{
    SendConsoleAppendA(m_wndConsole.m_hWnd, pszLine, static_cast<DWORD>(strlen(pszLine)));
}

void COutputWnd::OnPipeRecord(const BYTE* pBuffer)
{
    WriteDailyLog(pBuffer);
    // The console copies the text before this returns, so the client's reply, sent after,
    // follows a record that any reader of the console already sees. An empty record shows
    // nothing.
    const BYTE* pText = pBuffer + LOG_RECORD_HEADER_SIZE;
    switch (RecordType(pBuffer))
    {
    case LOGMSG_TEXTW:
        m_wndConsole.HandOverW(reinterpret_cast<const wchar_t*>(pText));
        break;
    case LOGMSG_TEXTA:
        m_wndConsole.HandOverA(reinterpret_cast<const char*>(pText), RecordTextBytes(pBuffer));
        break;
    default:
        break;
    }
}

void COutputWnd::WriteDailyLog(const BYTE* pBuffer)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    m_strLogFileName = CDailyLog::FileNameFor(st).c_str();
    m_dailyLog.Append(LogBytesForRecord(pBuffer), st);
}
