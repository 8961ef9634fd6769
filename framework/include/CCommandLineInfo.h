// What the command line asks the application to do at start-up.
#pragma once

#include "CObject.h"
#include "CString.h"

class FW_API CCommandLineInfo : public CObject
{
public:
    CCommandLineInfo();
    ~CCommandLineInfo() override = default;

    // One argument: bFlag when it began with '/' or '-' (the marker is removed).
    virtual void ParseParam(LPCWSTR pszParam, BOOL bFlag, BOOL bLast);

    enum
    {
        FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister,
        RestartByRestartManager, FileNothing = -1
    } m_nShellCommand;

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;

private:
    int m_nPrintToArgs = 0;   // how many of printer, driver and port /pt has taken so far
};
