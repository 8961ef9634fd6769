#include "StressRows.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>

// ---- Security -------------------------------------------------------------------------

std::wstring DaclString(PSECURITY_DESCRIPTOR pSd)
{
    LPWSTR psz = nullptr;
    std::wstring s;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(pSd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &psz, nullptr))
    {
        s = psz;
        LocalFree(psz);
    }
    return s;
}

// Wine traces CreateNamedPipeW's arguments on its "sync" channel; that is the only place
// outside DOLK where the modes it asked for can be read, since GetNamedPipeInfo reports
// neither PIPE_REJECT_REMOTE_CLIENTS nor FILE_FLAG_FIRST_PIPE_INSTANCE. The trace goes to the
// Unix standard error that every Wine process of the suite shares, which with-device.sh
// sends to the file DOLK_STRESS_STDERR. Reads the first creation of the log pipe's name:
// *pOpenMode and *pPipeMode, -1 when there is no trace to read.
void TracedPipeModes(const std::wstring& traceFile, long long* pOpenMode, long long* pPipeMode)
{
    *pOpenMode = *pPipeMode = -1;
    std::string data = dolktest::ReadWholeFile(traceFile);
    // (L"\\\\.\\pipe\\Default Log Window", 0x40080003, 0x00000e, ...
    size_t at = data.find("CreateNamedPipeW (L\"\\\\\\\\.\\\\pipe\\\\Default Log Window\", ");
    if (at == std::string::npos)
        return;
    size_t open = data.find("\", ", at) + 3;
    size_t comma = data.find(", ", open);
    if (comma == std::string::npos)
        return;
    *pOpenMode = strtoll(data.c_str() + open, nullptr, 16);
    *pPipeMode = strtoll(data.c_str() + comma + 2, nullptr, 16);
}

// The DACL the pipe is meant to have, written out here rather than taken from DOLK: network
// logons denied, SYSTEM and the user who runs DOLK in full control, every other
// authenticated user read and write (0x0012019F) less FILE_CREATE_PIPE_INSTANCE (0x4).
std::wstring IntendedSddl()
{
    std::wstring strSddl = L"D:P(D;;GA;;;NU)(A;;GA;;;SY)";
    HANDLE hToken = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken))
    {
        BYTE abInfo[256];
        DWORD cb = 0;
        LPWSTR pszSid = nullptr;
        if (GetTokenInformation(hToken, TokenUser, abInfo, sizeof(abInfo), &cb) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(abInfo)->User.Sid, &pszSid))
        {
            strSddl += L"(A;;GA;;;" + std::wstring(pszSid) + L")";
            LocalFree(pszSid);
        }
        CloseHandle(hToken);
    }
    return strSddl + L"(A;;0x0012019B;;;AU)";
}

// The instances DOLK creates; a fixed count, so that with all of them made nobody else can
// add one to the name.
const DWORD EXPECTED_INSTANCES = 128;

Row SecurityRow()
{
    Row row = { "Security: pipe descriptor and mode", false, "" };
    std::wstring folder = std::wstring(DOLK_TEST_DIR_W) + L"\\stress-security-" + std::to_wstring(GetCurrentProcessId());
    wchar_t szTrace[MAX_PATH] = {};
    GetEnvironmentVariableW(L"DOLK_STRESS_STDERR", szTrace, MAX_PATH);
    if (!CopyBinTo(folder))
    {
        row.detail = "cannot prepare the folder";
        return row;
    }
    std::wstring cmd = L"\"" + folder + L"\\dolk.exe\"";
    STARTUPINFOW si = { sizeof(si) };
    PROCESS_INFORMATION pi = {};
    if (szTrace[0])
        SetEnvironmentVariableW(L"WINEDEBUG", L"trace+sync");
    BOOL bStarted = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi);
    SetEnvironmentVariableW(L"WINEDEBUG", nullptr);
    if (!bStarted)
    {
        row.detail = "cannot start dolk.exe";
        return row;
    }

    HANDLE h = OpenPipe(30000, GENERIC_READ | GENERIC_WRITE | READ_CONTROL);
    if (h == INVALID_HANDLE_VALUE)
    {
        row.detail = Format("cannot open the pipe with READ_CONTROL (%lu)", GetLastError());
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return row;
    }
    PSECURITY_DESCRIPTOR pSd = nullptr;
    DWORD dwErr = GetSecurityInfo(h, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr, &pSd);
    std::wstring got = dwErr == ERROR_SUCCESS ? DaclString(pSd) : L"";
    if (pSd)
        LocalFree(pSd);
    PSECURITY_DESCRIPTOR pWant = nullptr;
    std::wstring want = L"?";
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(IntendedSddl().c_str(), SDDL_REVISION_1, &pWant, nullptr))
    {
        want = DaclString(pWant);
        LocalFree(pWant);
    }

    DWORD dwFlags = 0, cbOut = 0, cbIn = 0, nMax = 0;
    BOOL bInfo = GetNamedPipeInfo(h, &dwFlags, &cbOut, &cbIn, &nMax);
    // The record completes the connection the server is waiting to read.
    std::string ping = TextRecord("security\n");
    DWORD cb = 0;
    BOOL bWritten = WriteFile(h, ping.data(), static_cast<DWORD>(ping.size()), &cb, nullptr);
    CloseHandle(h);

    HWND hMain = nullptr;
    WaitUntil([&] { return (hMain = FindProcessWindow(pi.dwProcessId, nullptr, L"Dolk")) != nullptr; }, 10000);
    PostMessageW(hMain, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    long long openMode = -1, mode = -1;
    if (szTrace[0])
        TracedPipeModes(szTrace, &openMode, &mode);
    RemoveFolder(folder);

    bool bDacl = !got.empty() && got == want;
    bool bMode = bInfo && (dwFlags & PIPE_TYPE_MESSAGE) && nMax == EXPECTED_INSTANCES;
    bool bRemote = mode >= 0 && (mode & PIPE_REJECT_REMOTE_CLIENTS);
    bool bFirst = openMode >= 0 && (openMode & FILE_FLAG_FIRST_PIPE_INSTANCE);
    // Without the wrapper there is no trace: the traced checks are then reported, not failed.
    row.ok = bDacl && bMode && bWritten && ((bRemote && bFirst) || !szTrace[0]);
    row.detail = Format("DACL %s; message type %s, %lu instances at most (%s), buffers %lu/%lu; open mode 0x%08llX: first instance %s; "
                        "pipe mode 0x%02llX: remote clients %s",
                        bDacl ? "as intended" : "DIFFERS", dwFlags & PIPE_TYPE_MESSAGE ? "yes" : "NO", nMax,
                        nMax == EXPECTED_INSTANCES ? "as intended" : "WRONG", cbOut, cbIn, openMode,
                        !szTrace[0] ? "not checked" : bFirst ? "required" : "NOT REQUIRED", mode,
                        !szTrace[0] ? "not checked (no trace)" : mode < 0 ? "UNKNOWN (no trace found)" : bRemote ? "refused" : "ACCEPTED");
    if (!bDacl)
        row.detail += " got " + Narrow(got) + " want " + Narrow(want);
    return row;
}
