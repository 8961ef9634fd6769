// Trying plug-ins in a child process before they load here: a DLL whose DllMain or entry
// point hangs or faults would otherwise stall or end DOLK at start. A file is tried once per
// version (its size and last write time); the verdicts are remembered under a registry key,
// so a plug-in known to load costs a registry read and a file stamp at start, nothing more.
//   CPluginGate        decides, for the DLLs of a search, which may load in this process
//   RunPluginProbe     the child's side: loads one DLL and calls its entry point
#pragma once

#include "CString.h"

#include <vector>

// The hidden switch the child runs under: "dolk.exe --probe-plugin PATH EVENT", EVENT the
// decimal value of an inherited event that the child's crash filter sets before it writes
// its dump: the time limit is for loading, not for the dump.
#define PLUGIN_PROBE_SWITCH L"--probe-plugin"

// The child's exit code once the DLL loaded and its entry point (if any) returned. A fault
// ends the child with its exception code (the crash filter's exit code).
const DWORD PLUGIN_PROBE_LOADED = 0;
const DWORD PLUGIN_PROBE_NO_FILE = 3;   // the file did not load at all: not a plug-in fault

// Loads strPath, calls its entry point if it has one, and returns PLUGIN_PROBE_LOADED or
// PLUGIN_PROBE_NO_FILE. Runs in the child only.
DWORD RunPluginProbe(const wchar_t* pszPath);

class CPluginGate
{
public:
    // hKey: where verdicts are kept (the gate does not close it; NULL keeps nothing, so every
    // file is tried each time). strExe: the executable that takes PLUGIN_PROBE_SWITCH. A
    // child still running after dwTimeoutMs, without having faulted, is ended and its DLL
    // counted as hanging; one that faulted gets DUMP_TIMEOUT_MS more to write its dump.
    CPluginGate(HKEY hKey, const CString& strExe, DWORD dwTimeoutMs);

    // One decision per path, in order: TRUE where the DLL may be loaded here. Files new or
    // changed since their verdict are tried, all at once, in children. For each file skipped,
    // one line for the console, naming the file and why, is added to notes.
    std::vector<BOOL> Screen(const std::vector<CString>& paths, std::vector<CString>& notes);

    static const DWORD DEFAULT_TIMEOUT_MS = 5000;
    static const DWORD DUMP_TIMEOUT_MS = 30000;

private:
    HKEY m_hKey;
    CString m_strExe;
    DWORD m_dwTimeoutMs;
};
