// The Output pane as the log pipe service's output: logged records and the service's notices
// go to the console, handed over without waiting for the window's thread.
#include "COutputWnd.h"
#include "ConsoleText.h"
#include "LogPipeMessage.h"

#include <cstring>

BOOL COutputWnd::CreatePipeServer(DWORD nThreads)
{
    if (!m_pService)
    {
        CLogPipeService* pService = new (std::nothrow) CLogPipeService(*this, nThreads);
        if (pService != nullptr)
            m_pService.reset(pService);
    }
    return m_pService ? TRUE : FALSE;
}

BOOL COutputWnd::StartPipeServer()
{
    if (!m_pService)
        return FALSE;
    m_wndConsole.WaitForRoom(TRUE);
    return m_pService->Start();
}

void COutputWnd::StopPipeServer()
{
    if (!m_pService)
        return;
    // This thread is the console's: the writer must not wait for it to take what was handed
    // over while this thread waits for the writer.
    m_wndConsole.WaitForRoom(FALSE);
    m_pService->Stop();
    m_pService.reset();
}

void COutputWnd::OnLoggedRecords(const BYTE* pRecords, size_t nRecords)
{
    // One hand-over for the batch: the console is woken once, not once per record. An empty
    // record shows nothing.
    std::vector<CONSOLE_EDIT> edits;
    for (size_t i = 0; i < nRecords; ++i)
    {
        const BYTE* pBuffer = pRecords + i * LOG_PIPE_BUFFER_SIZE;
        const BYTE* pText = pBuffer + LOG_RECORD_HEADER_SIZE;
        std::vector<CONSOLE_EDIT> one;
        switch (RecordType(pBuffer))
        {
        case LOGMSG_TEXTW:
        {
            const wchar_t* pWide = reinterpret_cast<const wchar_t*>(pText);
            one = BuildConsoleEditsW(pWide, wcslen(pWide));
            break;
        }
        case LOGMSG_TEXTA:
        {
            const DWORD cb = RecordTextBytes(pBuffer);
            if (cb != 0)
                one = BuildConsoleEdits(reinterpret_cast<const char*>(pText), cb);
            break;
        }
        default:
            break;
        }
        edits.insert(edits.end(), std::make_move_iterator(one.begin()), std::make_move_iterator(one.end()));
    }
    if (!edits.empty())
        m_wndConsole.HandOverEdits(std::move(edits));
}

void COutputWnd::OnLogPipeNotice(const char* pszLine)
{
    m_wndConsole.HandOverA(pszLine, strlen(pszLine));
}
