// The dockable "Output" pane: a tab control whose only tab is the console, and the output of
// the log pipe service (logpipe's CLogPipeService), which it owns: the service runs from the
// pane's creation to its destruction, and hands its records and notices to the console.
#pragma once

#include "Framework.h"
#include "CYxConsleListBox.h"
#include "CLogPipeService.h"

#include <memory>

class COutputWnd : public CDockablePane, private CLogPipeServiceOutput
{
public:
    COutputWnd();
    ~COutputWnd() override;

    // Makes the log pipe service (nThreads serve the pipe), then starts it once the console
    // exists; each FALSE when it failed.
    BOOL CreatePipeServer(DWORD nThreads = LOG_PIPE_THREADS);
    BOOL StartPipeServer();
    // Stops it; the console takes whatever was handed to it without holding the service up.
    void StopPipeServer();
    // The service, for producers in this process (null before CreatePipeServer). A holder
    // may outlive the pane: a stopped service refuses records.
    std::shared_ptr<CLogPipeService> GetPipeService() const { return m_pService; }

    CFont m_font;
    CFont m_fontConsole;         // the user's choice (ConsoleFont.h); today's font by default
    CMFCTabCtrl m_wndTabs;
    CYxConsleListBox m_wndConsole;

    // Gives the console the font stored under the application's key, or the default.
    void ApplyConsoleFont();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    // CLogPipeServiceOutput, on the service's threads.
    void OnLoggedRecords(const BYTE* pRecords, size_t nRecords) override;
    void OnLogPipeNotice(const char* pszLine) override;

    std::shared_ptr<CLogPipeService> m_pService;
};
