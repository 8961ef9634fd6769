// The application object: start-up and shutdown, and the state the subsystems share
// (the serial service, the plug-in records, the view list, the look).
#pragma once

#include "Framework.h"
#include "CSerialMonitorSerivce.h"
#include "CControlServer.h"
#include "DolkOptions.h"

#include <memory>
#include <string>

class CPluginRecord;
class CMainFrame;
class CRecordService;
class CMultiDocTemplate;

class CDOLKApp : public CWinAppEx
{
public:
    CDOLKApp();
    ~CDOLKApp() override;

    CList<CMultiDocTemplate*> m_lstViewTemplates;   // owned by the document manager
    CStringList m_lstViewTitles{10};
    CSerialMonitorSerivce m_serialService;
    std::unique_ptr<CRecordService> m_pRecords;     // the record log and the forwarding
    CPluginRecord* m_pPlugins = nullptr;            // new[] of m_nPluginCount records
    int m_nPluginCount = 0;
    UINT m_nApplicationLook = 0;
    BOOL m_bHighColorIcons = TRUE;
    UINT m_nStartViewId = 57685;

    BOOL InitInstance() override;
    int ExitInstance() override;
    void PreLoadState() override;

    // Plug-ins: finds and loads them, then makes one template each.
    int LoadPlugins();
    // Under the hidden probe switch (PluginGate.h) tries the plug-in and ends the process.
    void RunProbeIfAsked();
    // Opens one document per template and collects the titles; sets the start view.
    BOOL CollectViewTitles();

    // dolk.exe's options (CDOLKAppControl.cpp). TakeStartOptions: FALSE when this start
    // ends here (help, version, a refused option, options handed to a running DOLK), with
    // m_nQuitCode set. StartControl applies the options and opens the control channel.
    BOOL TakeStartOptions();
    BOOL FinishHandOver(const std::string& answer, DWORD dwError);
    void HandOverToStartingInstance();
    void StartControl(CMainFrame* pMainFrame);
    void StopControl();
    DolkSettings m_startSettings;
    std::unique_ptr<CControlServer> m_pControl;

    afx_msg void OnAppAbout();

    DECLARE_MESSAGE_MAP()
};

extern CDOLKApp theApp;
