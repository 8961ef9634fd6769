// The application object: start-up and shutdown, and the state the subsystems share
// (the serial service, the plug-in records, the view list, the look).
#pragma once

#include "Framework.h"
#include "CSerialMonitorSerivce.h"
#include "CControlServer.h"
#include "DolkOptions.h"
#include "CFrameHost.h"
#include "CLogPipeService.h"

#include <memory>
#include <string>
#include <vector>

class CPluginRecord;
class CMainFrame;
class CRecordService;
class CMultiDocTemplate;

class CDOLKApp : public CWinAppEx, public CFrameHost
{
public:
    CDOLKApp();
    ~CDOLKApp() override;

    CList<CMultiDocTemplate*> m_lstViewTemplates;   // owned by the document manager
    CStringList m_lstViewTitles{10};
    CSerialMonitorSerivce m_serialService;
    std::unique_ptr<CRecordService> m_pRecords;     // the record log and the forwarding
    // The log pipe service of the main frame's Output pane, held here while the serial
    // service hands its device records to it directly (see OnDeviceRecord).
    std::shared_ptr<CLogPipeService> m_pLogService;
    CPluginRecord* m_pPlugins = nullptr;            // new[] of m_nPluginCount records
    int m_nPluginCount = 0;
    UINT m_nApplicationLook = 0;
    BOOL m_bHighColorIcons = TRUE;
    UINT m_nStartViewId = 57685;

    BOOL InitInstance() override;
    int ExitInstance() override;
    void PreLoadState() override;

    // Plug-ins, in two steps: ScreenPlugins finds them and keeps those the gate lets load
    // (its notes go to the console), before the main window shows; LoadPlugins loads those
    // and makes one template each, from the first view step.
    void ScreenPlugins();
    int LoadPlugins();
    std::vector<CString> m_lstScreenedPlugins;
    // Under the hidden probe switch (PluginGate.h) tries the plug-in and ends the process.
    void RunProbeIfAsked();
    // The views, made after the main window shows (CFrameHost::OpenNextView): the first
    // step loads the plug-ins and makes their templates, each further one opens one
    // template's document and collects its title, the last brings the start view forward.
    BOOL OpenNextView() override;
    int m_nNextView = -1;   // -1: the plug-ins are not loaded yet; then the templates done

    // dolk.exe's options (CDOLKAppControl.cpp). TakeStartOptions: FALSE when this start
    // ends here (help, version, a refused option, options handed to a running DOLK), with
    // m_nQuitCode set. BeginControl applies the serial options and starts the control
    // channel; StartControl applies the look and waits for the channel to listen.
    BOOL TakeStartOptions();
    BOOL FinishHandOver(const std::string& answer, DWORD dwError);
    void HandOverToStartingInstance();
    void BeginControl();
    void StartControl(CMainFrame* pMainFrame);
    void StopControl();
    DolkSettings m_startSettings;
    std::unique_ptr<CControlServer> m_pControl;

    // CFrameHost
    UINT GetApplicationLook(UINT nDefault) override;
    void SetApplicationLook(UINT nId) override;
    BOOL UsesHighColorIcons() const override { return m_bHighColorIcons; }
    CStringList& GetViewTitles() override { return m_lstViewTitles; }
    CList<CMultiDocTemplate*>& GetViewTemplates() override { return m_lstViewTemplates; }
    void BeginWait() override { BeginWaitCursor(); }
    void EndWait() override { EndWaitCursor(); }

    // The serial service's record sink: the device's records go to the log writer without
    // a pipe connection each; FALSE (the pipe then) once the service has stopped.
    static BOOL OnDeviceRecord(void* pContext, const BYTE* pRecord, DWORD cbRecord);

    afx_msg void OnAppAbout();

    DECLARE_MESSAGE_MAP()
};

extern CDOLKApp theApp;
