#include "PluginGate.h"
#include "PluginSearch.h"
#include "CPluginRecord.h"

#include <windows.h>
#include <wchar.h>
#include <string>

namespace
{
// What is remembered of a file, as one REG_BINARY value named after its file name.
struct PLUGIN_VERDICT
{
    ULONGLONG nSize;
    ULONGLONG nWriteTime;
    DWORD dwOutcome;      // OUTCOME_*
    DWORD dwCode;         // the exception code of a fault
};
const DWORD OUTCOME_LOADS = 0;
const DWORD OUTCOME_FAULTS = 1;
const DWORD OUTCOME_HANGS = 2;

bool StampOf(const CString& strPath, ULONGLONG& nSize, ULONGLONG& nWriteTime)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(strPath, GetFileExInfoStandard, &data))
        return false;
    nSize = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    nWriteTime = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

CString FileNameOf(const CString& strPath)
{
    int nSlash = strPath.ReverseFind(L'\\');
    return nSlash < 0 ? strPath : strPath.Mid(nSlash + 1);
}

// Value names are the file's name in lower case: file names do not tell case apart.
std::wstring ValueName(const CString& strPath)
{
    std::wstring strName = FileNameOf(strPath).GetString();
    if (!strName.empty())
        CharLowerBuffW(&strName[0], static_cast<DWORD>(strName.size()));
    return strName;
}

CString Note(const CString& strPath, DWORD dwOutcome, DWORD dwCode, DWORD dwTimeoutMs, bool bRemembered)
{
    wchar_t szWhy[160];
    if (dwOutcome == OUTCOME_FAULTS)
        swprintf(szWhy, 160, L"it faulted while loading (exception 0x%08lX)", static_cast<unsigned long>(dwCode));
    else
        swprintf(szWhy, 160, L"it did not finish loading within %.1f s", dwTimeoutMs / 1000.0);
    CString strLine = L"[DOLK] Plug-in " + FileNameOf(strPath) + L" skipped: ";
    strLine += szWhy;
    strLine += bRemembered ? L" when it was last tried; it is tried again once the file changes.\n"
                           : L" when tried in a separate process.\n";
    return strLine;
}
}

DWORD RunPluginProbe(const wchar_t* pszPath)
{
    CPluginRecord rec;
    if (!ProbePlugin(CString(pszPath), rec))
        return PLUGIN_PROBE_NO_FILE;
    // The module stays loaded until the process ends: the view class it handed back lives in it.
    return PLUGIN_PROBE_LOADED;
}

CPluginGate::CPluginGate(HKEY hKey, const CString& strExe, DWORD dwTimeoutMs)
    : m_hKey(hKey), m_strExe(strExe), m_dwTimeoutMs(dwTimeoutMs)
{
}

std::vector<BOOL> CPluginGate::Screen(const std::vector<CString>& paths, std::vector<CString>& notes)
{
    std::vector<BOOL> allowed(paths.size(), FALSE);
    struct TRIAL { size_t i; PLUGIN_VERDICT verdict; PROCESS_INFORMATION pi; HANDLE hFault; };
    std::vector<TRIAL> trials;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        PLUGIN_VERDICT now = {};
        if (!StampOf(paths[i], now.nSize, now.nWriteTime))
        {
            // Gone since the search, or unreadable: the load here fails as it always did.
            allowed[i] = TRUE;
            continue;
        }
        PLUGIN_VERDICT kept = {};
        DWORD dwType = 0, cb = sizeof(kept);
        if (m_hKey != nullptr &&
            RegQueryValueExW(m_hKey, ValueName(paths[i]).c_str(), nullptr, &dwType, reinterpret_cast<BYTE*>(&kept), &cb) == ERROR_SUCCESS &&
            dwType == REG_BINARY && cb == sizeof(kept) && kept.nSize == now.nSize && kept.nWriteTime == now.nWriteTime)
        {
            allowed[i] = kept.dwOutcome == OUTCOME_LOADS;
            if (!allowed[i])
                notes.push_back(Note(paths[i], kept.dwOutcome, kept.dwCode, m_dwTimeoutMs, true));
            continue;
        }
        SECURITY_ATTRIBUTES sa = { sizeof(sa), nullptr, TRUE };
        TRIAL trial = { i, now, {}, CreateEventW(&sa, TRUE, FALSE, nullptr) };
        wchar_t szEvent[24];
        swprintf(szEvent, 24, L"%llu", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(trial.hFault)));
        CString strCmd = L"\"" + m_strExe + L"\" " PLUGIN_PROBE_SWITCH L" \"" + paths[i] + L"\" " + szEvent;
        STARTUPINFOW si = { sizeof(si) };
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
        std::vector<wchar_t> cmd(strCmd.GetString(), strCmd.GetString() + strCmd.GetLength() + 1);
        if (trial.hFault == nullptr ||
            !CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &trial.pi))
        {
            // Nothing to try it in: load it as before rather than lose a plug-in.
            if (trial.hFault != nullptr)
                CloseHandle(trial.hFault);
            allowed[i] = TRUE;
            continue;
        }
        trials.push_back(trial);
    }

    // All children run at once; the deadline is one for all.
    const ULONGLONG tEnd = GetTickCount64() + m_dwTimeoutMs;
    for (TRIAL& t : trials)
    {
        ULONGLONG tNow = GetTickCount64();
        DWORD dwLeft = tNow < tEnd ? static_cast<DWORD>(tEnd - tNow) : 0;
        DWORD dwExit = STILL_ACTIVE;
        HANDLE ah[2] = { t.pi.hProcess, t.hFault };
        DWORD dwWait = WaitForMultipleObjects(2, ah, FALSE, dwLeft);
        // A fault is in: its dump may take seconds under Wine, and is worth the wait.
        if (dwWait == WAIT_OBJECT_0 + 1)
            dwWait = WaitForSingleObject(t.pi.hProcess, DUMP_TIMEOUT_MS);
        bool bFaulted = WaitForSingleObject(t.hFault, 0) == WAIT_OBJECT_0;
        if (dwWait == WAIT_OBJECT_0)
            GetExitCodeProcess(t.pi.hProcess, &dwExit);
        else
        {
            TerminateProcess(t.pi.hProcess, 1);
            WaitForSingleObject(t.pi.hProcess, 5000);
        }
        CloseHandle(t.pi.hProcess);
        CloseHandle(t.pi.hThread);
        CloseHandle(t.hFault);
        if (bFaulted && (dwExit == STILL_ACTIVE || dwExit == PLUGIN_PROBE_LOADED || dwExit == PLUGIN_PROBE_NO_FILE))
            dwExit = EXCEPTION_NONCONTINUABLE_EXCEPTION;   // faulted, code unknown: the dump did not finish

        if (dwExit == STILL_ACTIVE)
            t.verdict.dwOutcome = OUTCOME_HANGS;
        else if (dwExit == PLUGIN_PROBE_LOADED || dwExit == PLUGIN_PROBE_NO_FILE)
            t.verdict.dwOutcome = OUTCOME_LOADS;
        else
        {
            t.verdict.dwOutcome = OUTCOME_FAULTS;
            t.verdict.dwCode = dwExit;
        }
        allowed[t.i] = t.verdict.dwOutcome == OUTCOME_LOADS;
        if (!allowed[t.i])
            notes.push_back(Note(paths[t.i], t.verdict.dwOutcome, t.verdict.dwCode, m_dwTimeoutMs, false));
        if (m_hKey != nullptr)
        {
            RegSetValueExW(m_hKey, ValueName(paths[t.i]).c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&t.verdict), sizeof(t.verdict));
        }
    }
    return allowed;
}
