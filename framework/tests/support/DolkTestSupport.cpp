#include "DolkTestSupport.h"

#include <tlhelp32.h>

#include <algorithm>
#include <iterator>

namespace dolktest {

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs, DWORD pollMs)
{
    DWORD start = GetTickCount();
    while (!condition()) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. The condition is tested before the time, so one that already holds succeeds
        // even with a timeout of 0.
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(pollMs);
    }
    return true;
}

void PumpFor(DWORD ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is taken out and dropped, so a window that posts it on closing does not end
            // the pumping.
            if (msg.message == WM_QUIT)
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Tested after the queue is drained, so PumpFor(0) handles what is waiting and returns
        // without sleeping.
        if (GetTickCount() - start >= ms)
            return;
        Sleep(5);
    }
}

bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    return WaitUntil([&] {
        PumpFor(0);
        return condition();
    }, timeoutMs, 5);
}

bool WaitForSentMessage(DWORD timeoutMs)
{
    return WaitUntil([] { return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; }, timeoutMs, 1);
}

HWND CreateTestWindow(const wchar_t* szClass, WNDPROC proc)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = szClass;
    // A second call finds the class there already (ERROR_CLASS_ALREADY_EXISTS); that is fine.
    RegisterClassW(&wc);
    return CreateWindowExW(0, szClass, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

std::wstring TestBinDir()
{
    wchar_t szPath[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    std::wstring dir(szPath);
    // Keeps the final backslash, so a file name can be appended directly: "C:\t\a.exe" gives
    // "C:\t\".
    return dir.substr(0, dir.rfind(L'\\') + 1);
}

std::string ReadAll(HANDLE h)
{
    std::string data;
    char buf[65536];
    DWORD cb = 0;
    while (ReadFile(h, buf, sizeof(buf), &cb, nullptr) && cb > 0)
        data.append(buf, cb);
    return data;
}

HANDLE OpenForReading(const std::wstring& path)
{
    // Every share mode, so that the program under test may go on writing, or rename it.
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

std::string ReadWholeFile(const std::wstring& path)
{
    HANDLE h = OpenForReading(path);
    if (h == INVALID_HANDLE_VALUE)
        return std::string();
    std::string data = ReadAll(h);
    CloseHandle(h);
    return data;
}

CTempDir::CTempDir(const wchar_t* tag)
{
    wchar_t szTemp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, szTemp);
    // Wine reuses process ids, so a folder an earlier run left behind may carry our name.
    static LONG s_n = 0;
    // Only a name already taken leads to another try, and the counter makes the next name differ
    // even within the same tick.
    do {
        wchar_t szName[96];
        swprintf(szName, 96, L"%ls-%lu-%lu-%ld", tag, GetCurrentProcessId(), GetTickCount(),
                 InterlockedIncrement(&s_n));
        m_path = std::wstring(szTemp) + szName;
    } while (!CreateDirectoryW(m_path.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
}

CTempDir::~CTempDir()
{
    // Deletes only files directly inside. RemoveDirectoryW needs an empty folder, so a test that
    // creates subfolders has to remove them itself.
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((m_path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((m_path + L"\\" + fd.cFileName).c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(m_path.c_str());
}

CTestProcess::~CTestProcess()
{
    if (m_pi.hProcess) {
        // A timeout of 0 asks for the state without waiting.
        if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT)
            Kill();
        CloseHandle(m_pi.hProcess);
        CloseHandle(m_pi.hThread);
    }
}

bool CTestProcess::Start(const std::wstring& exe, const std::wstring& args, const wchar_t* dir,
                         const wchar_t* stdoutFile)
{
    Options options;
    options.dir = dir;
    options.stdoutFile = stdoutFile;
    return Start(exe, args, options);
}

bool CTestProcess::Start(const std::wstring& exe, const std::wstring& args, const Options& options)
{
    bool bFullPath = exe.find(L'\\') != std::wstring::npos || exe.find(L':') != std::wstring::npos;
    // A bare name is looked up beside the test program. The quotes keep a path with spaces
    // together, and the string is a local copy because CreateProcessW may write to its command
    // line.
    std::wstring cmd = L"\"" + (bFullPath ? exe : TestBinDir() + exe) + L"\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    if (options.nShow >= 0) {
        si.dwFlags |= STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(options.nShow);
    }
    HANDLE hOut = nullptr;
    if (options.stdoutFile) {
        SECURITY_ATTRIBUTES sa = { sizeof(sa), nullptr, TRUE };
        hOut = CreateFileW(options.stdoutFile, GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
        si.dwFlags |= STARTF_USESTDHANDLES;
        si.hStdOutput = hOut;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    // Handles are inherited only when there is a stdout file to hand down.
    BOOL ok = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, hOut != nullptr, 0, nullptr, options.dir,
                             &si, &m_pi);
    // The child has its own inherited handle, so this copy is closed whether or not the start
    // succeeded.
    if (hOut)
        CloseHandle(hOut);
    return ok != FALSE;
}

DWORD CTestProcess::Wait(DWORD timeoutMs) const
{
    // Also the result when the time runs out or no process was started.
    DWORD code = STILL_ACTIVE;
    if (m_pi.hProcess && WaitForSingleObject(m_pi.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(m_pi.hProcess, &code);
    return code;
}

void CTestProcess::Kill()
{
    if (!m_pi.hProcess)
        return;
    TerminateProcess(m_pi.hProcess, 1);
    // TerminateProcess only begins the ending; the wait gives the process up to five seconds to be
    // gone.
    WaitForSingleObject(m_pi.hProcess, 5000);
}

int ThreadCount(DWORD dwPid)
{
    HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnap == INVALID_HANDLE_VALUE)
        return -1;
    int n = 0;
    THREADENTRY32 te = { sizeof(te) };
    for (BOOL b = Thread32First(hSnap, &te); b; b = Thread32Next(hSnap, &te))
        n += te.th32OwnerProcessID == dwPid ? 1 : 0;
    CloseHandle(hSnap);
    return n;
}

std::vector<DWORD> ThreadIds(DWORD dwPid)
{
    std::vector<DWORD> ids;
    HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnap == INVALID_HANDLE_VALUE)
        return ids;
    THREADENTRY32 te = { sizeof(te) };
    for (BOOL b = Thread32First(hSnap, &te); b; b = Thread32Next(hSnap, &te))
        if (te.th32OwnerProcessID == dwPid)
            ids.push_back(te.th32ThreadID);
    CloseHandle(hSnap);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<DWORD> ThreadsSince(const std::vector<DWORD>& earlier, DWORD dwPid)
{
    std::vector<DWORD> now = ThreadIds(dwPid), added;
    std::set_difference(now.begin(), now.end(), earlier.begin(), earlier.end(), std::back_inserter(added));
    return added;
}

} // namespace dolktest
