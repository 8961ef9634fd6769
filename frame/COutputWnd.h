// The dockable "Output" pane: a tab control whose only tab is the console, and the log
// pipe server that feeds it. The server runs from the pane's creation to its destruction.
#pragma once

#include "Framework.h"
#include "CYxConsleListBox.h"
#include "CDailyLog.h"

class CYXWorkThread;

class COutputWnd : public CDockablePane
{
public:
    COutputWnd();
    ~COutputWnd() override;

    // The log pipe server; its worker runs RunPipeServer. m_hPipe and m_hConnectEvent are
    // the first instance of the pipe and its event; the server adds the other instances.
    HANDLE m_hConnectEvent;
    HANDLE m_hStopEvent;
    HANDLE m_hPipe;
    CYXWorkThread* m_pWorkThread;
    volatile LONG m_bStarted;
    volatile LONG m_bRunning;
    // Held while the stop event is signalled or closed: the worker may close it on its own
    // (it ended) just as a stop signals it, and a closed handle's value can be reused.
    SRWLOCK m_lockStopEvent;
    CString m_strLogFileName;
    // Set by OpenPipeObjects when another program holds the pipe's name.
    BOOL m_bPipeNameTaken;
    // The day's log, written only by the worker.
    CDailyLog m_dailyLog;

    CFont m_font;
    CFont m_fontConsole;         // the user's choice (ConsoleFont.h); today's font by default
    CMFCTabCtrl m_wndTabs;
    CYxConsleListBox m_wndConsole;

    BOOL CreatePipeServer();
    BOOL StartPipeServer();      // sets the running flag, starts the worker; FALSE if it did not start
    void StopPipeServer();
    static DWORD WINAPI PipeThreadProc(LPVOID pParam);
    void RunPipeServer();
    BOOL OpenPipeObjects();
    void ClosePipeHandles();
    void WriteDailyLog(const BYTE* pBuffer);
    // On the worker, for each accepted record: log it, then hand it to the console.
    void OnPipeRecord(const BYTE* pBuffer);
    // On the worker: one line in the console that is not a record and is not logged.
    void ShowPipeNotice(const char* pszLine);
    // Gives the console the font stored under the application's key, or the default.
    void ApplyConsoleFont();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()
};
