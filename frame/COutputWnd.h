// The dockable "Output" pane: a tab control whose only tab is the console, and the log
// pipe server that feeds it. The server runs from the pane's creation to its destruction.
#pragma once

#include "Framework.h"
#include "CYxConsleListBox.h"
#include "CYxTraceListBox.h"

class CYXWorkThread;

class COutputWnd : public CDockablePane
{
public:
    COutputWnd();
    ~COutputWnd() override;

    // The log pipe server; its worker runs RunPipeServer.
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

    CFont m_font;
    CMFCTabCtrl m_wndTabs;
    CYxConsleListBox m_wndConsole;
    CYxTraceListBox m_wndTrace;

    BOOL CreatePipeServer();
    BOOL StartPipeServer();      // sets the running flag, starts the worker; FALSE if it did not start
    void StopPipeServer();
    static DWORD WINAPI PipeThreadProc(LPVOID pParam);
    void RunPipeServer();
    BOOL OpenPipeObjects();
    void ClosePipeHandles();
    void WriteDailyLog(const BYTE* pBuffer);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()
};
