#include "FwInternal.h"

CCommandLineInfo::CCommandLineInfo() : m_nShellCommand(FileNew)
{
}

void CCommandLineInfo::ParseParam(LPCWSTR pszParam, BOOL bFlag, BOOL)
{
    if (!pszParam)
        return;
    if (bFlag) {
        struct Flag { LPCWSTR name; int cmd; };
        static const Flag s_flags[] = {
            { L"pt", FilePrintTo }, { L"p", FilePrint }, { L"dde", FileDDE },
            { L"Register", AppRegister }, { L"Regserver", AppRegister },
            { L"Unregister", AppUnregister }, { L"Unregserver", AppUnregister },
            { L"RestartByRestartManager", RestartByRestartManager },
        };
        if (_wcsicmp(pszParam, L"Embedding") == 0) {
            m_bRunEmbedded = TRUE;
            m_bShowSplash = FALSE;
            return;
        }
        if (_wcsicmp(pszParam, L"Automation") == 0) {
            m_bRunAutomated = TRUE;
            m_bShowSplash = FALSE;
            return;
        }
        for (const Flag& f : s_flags)
            if (_wcsicmp(pszParam, f.name) == 0) {
                m_nShellCommand = static_cast<decltype(m_nShellCommand)>(f.cmd);
                if (f.cmd == FilePrintTo)
                    m_nPrintToArgs = 0;
                if (f.cmd == FileDDE || f.cmd == FilePrint || f.cmd == FilePrintTo)
                    m_bShowSplash = FALSE;
                return;
            }
        return;   // flags of other programs are not ours to act on
    }
    // /pt takes the file, then the printer, driver and port.
    if (m_nShellCommand == FilePrintTo && !m_strFileName.IsEmpty()) {
        switch (m_nPrintToArgs++) {
        case 0: m_strPrinterName = pszParam; break;
        case 1: m_strDriverName = pszParam; break;
        case 2: m_strPortName = pszParam; break;
        default: break;
        }
        return;
    }
    if (m_strFileName.IsEmpty()) {
        m_strFileName = pszParam;
        // Only a plain start turns a bare name into "open it"; a caller that preset another
        // command (FileNothing, say) keeps it.
        if (m_nShellCommand == FileNew)
            m_nShellCommand = FileOpen;
    }
}
