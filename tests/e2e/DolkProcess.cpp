#include "DolkProcess.h"
#include "E2EText.h"
#include "WindowSearch.h"

#include <shlwapi.h>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
// Raised before it is used in a folder name, so two runs begun within the same clock tick still
// get different folders.
int g_nRun = 0;

// The product's file names, one a line, as the build lists them.
std::vector<std::wstring> ProductFiles()
{
    std::vector<std::wstring> names;
    for (const std::string& line : SplitLines(dolktest::ReadWholeFile(DOLK_PRODUCT_LIST_W)))
        if (!line.empty())
            names.emplace_back(line.begin(), line.end());
    return names;
}
}

bool CopyProductTo(const std::wstring& to)
{
    std::vector<std::wstring> names = ProductFiles();
    if (names.empty())
    {
        fwprintf(stderr, L"DolkProcess: no product files listed in %ls\n", DOLK_PRODUCT_LIST_W);
        return false;
    }
    CreateDirectoryW(to.c_str(), nullptr);
    for (const std::wstring& name : names)
    {
        std::wstring from = std::wstring(DOLK_BIN_DIR_W) + L"\\" + name;
        if (!CopyFileW(from.c_str(), (to + L"\\" + name).c_str(), FALSE))
        {
            fwprintf(stderr, L"DolkProcess: copying %ls to %ls failed (error %lu)\n", from.c_str(), to.c_str(),
                     GetLastError());
            return false;
        }
    }
    return true;
}

namespace
{
// The run folder is flat: the copied binaries, the day's log and perhaps a dump.
void RemoveFolder(const std::wstring& folder)
{
    // Start may never have run. With an empty folder the pattern below would be "\*", the root of
    // the current drive.
    if (folder.empty())
        return;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE)
    {
        do
        {
            // Skips "." and ".." as well. A real subfolder would stay, and RemoveDirectoryW then
            // fails because the folder is not empty.
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((folder + L"\\" + fd.cFileName).c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

// Passed to FindTop through its LPARAM: the first three fields are the search, found is the
// result. A null cls or caption matches anything.
struct FindData { DWORD pid; LPCWSTR cls; LPCWSTR caption; HWND found; };

BOOL CALLBACK FindTop(HWND hWnd, LPARAM lp)
{
    FindData* fd = reinterpret_cast<FindData*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    // The cheap tests come first: WindowText sends messages and can wait for seconds on a window
    // that does not answer.
    if (pid != fd->pid || !IsWindowVisible(hWnd))
        return TRUE;
    WCHAR cls[128] = {};
    GetClassNameW(hWnd, cls, 128);
    if (fd->cls && wcscmp(cls, fd->cls) != 0)
        return TRUE;
    std::wstring text = WindowText(hWnd);
    // rfind with position 0 looks at the start only, so this is a prefix test: "Dolk - x" matches
    // "Dolk".
    if (fd->caption && text.rfind(fd->caption, 0) != 0)
        return TRUE;
    fd->found = hWnd;
    return FALSE;
}

BOOL CALLBACK FindConsole(HWND hWnd, LPARAM lp)
{
    WCHAR cls[64] = {};
    GetClassNameW(hWnd, cls, 64);
    // EnumChildWindows visits nested children too, so the pane may sit at any depth below the
    // window searched.
    if (_wcsicmp(cls, L"DolkConsoleText") == 0 && GetDlgCtrlID(hWnd) == 2 && GetDlgCtrlID(GetParent(hWnd)) == 1)
    {
        *reinterpret_cast<HWND*>(lp) = hWnd;
        return FALSE;
    }
    return TRUE;
}

}

HANDLE OpenLogPipe(DWORD dwWaitMs, DWORD dwAccess, unsigned* pnBusy)
{
    const wchar_t* name = L"\\\\.\\pipe\\Default Log Window";
    ULONGLONG start = GetTickCount64();
    for (;;)
    {
        HANDLE h = CreateFileW(name, dwAccess, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        DWORD err = GetLastError();
        if (GetTickCount64() - start > dwWaitMs)
            return INVALID_HANDLE_VALUE;
        if (err == ERROR_PIPE_BUSY)
        {
            if (pnBusy)
                ++*pnBusy;
            WaitNamedPipeW(name, 50);
        }
        else
            Sleep(5);
    }
}

std::wstring WindowText(HWND hWnd)
{
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutW(hWnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &len))
        return std::wstring();
    // The window's thread may change the text between the two messages: a text that fills
    // the buffer may have been cut short (an empty line that became "Filtering ..." would
    // read "F"), so it is read again with more room.
    for (size_t cch = len + 64;; cch *= 2)
    {
        std::vector<wchar_t> buf(cch);
        DWORD_PTR got = 0;
        if (!SendMessageTimeoutW(hWnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG,
                                 5000, &got))
            return std::wstring();
        if (got + 1 < buf.size() || cch > (1u << 24))
            return std::wstring(buf.data(), std::min<size_t>(got, buf.size()));
    }
}

// Input and output are moved by two threads while this one waits for the process. Done in turn, a
// tool blocked on a full output pipe and a test blocked on a full input pipe would wait for each
// other.
ToolResult RunTool(const std::wstring& exe, const std::wstring& args, const std::string& input, DWORD dwTimeoutMs)
{
    ToolResult r;
    SECURITY_ATTRIBUTES sa = { sizeof(sa), nullptr, TRUE };
    HANDLE hInRead, hInWrite, hErrRead, hErrWrite;
    if (!CreatePipe(&hInRead, &hInWrite, &sa, 0) || !CreatePipe(&hErrRead, &hErrWrite, &sa, 0))
        return r;
    // The child must not inherit the test's ends: holding the write end of its own standard input,
    // it would never see that input end.
    SetHandleInformation(hInWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(hErrRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = { sizeof(si) };
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hInRead;
    si.hStdOutput = hErrWrite;
    si.hStdError = hErrWrite;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write to the command line, so it needs a modifiable string.
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    DWORD start = GetTickCount();
    BOOL bStarted = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The child has its own copies. While this process kept the write end open, the reader would
    // never reach the end of the output.
    CloseHandle(hInRead);
    CloseHandle(hErrWrite);
    if (!bStarted)
    {
        CloseHandle(hInWrite);
        CloseHandle(hErrRead);
        return r;
    }
    std::thread writer([&] {
        size_t off = 0;
        while (off < input.size())
        {
            DWORD n = 0;
            // Fails when the tool exits without reading its input; the rest is then dropped.
            if (!WriteFile(hInWrite, input.data() + off, static_cast<DWORD>(std::min<size_t>(input.size() - off, 65536)), &n, nullptr))
                break;
            off += n;
        }
        // Closing the write end is what the tool sees as the end of its input.
        CloseHandle(hInWrite);
    });
    std::thread reader([&] {
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(hErrRead, buf, sizeof(buf), &n, nullptr) && n > 0)
            r.strErr.append(buf, n);
    });
    if (WaitForSingleObject(pi.hProcess, dwTimeoutMs) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 99);
    // Measured before the joins, so draining the pipes is not counted.
    r.dwMs = GetTickCount() - start;
    GetExitCodeProcess(pi.hProcess, &r.dwExit);
    // Both threads use locals of this function, and the reader fills r.strErr, so they must end
    // before the handles are closed and r is returned.
    writer.join();
    reader.join();
    CloseHandle(hErrRead);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return r;
}

HWND FindProcessWindow(DWORD dwPid, LPCWSTR szClass, LPCWSTR szCaption)
{
    FindData fd = { dwPid, szClass, szCaption, nullptr };
    EnumWindows(FindTop, reinterpret_cast<LPARAM>(&fd));
    return fd.found;
}

bool SendRawMessage(const std::string& bytes, DWORD dwWaitMs)
{
    HANDLE h = OpenLogPipe(dwWaitMs);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A single write, since on a message pipe each write forms its own message. No reply is read:
    // success means the bytes were written, not that DOLK has handled them.
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

bool SendLogRecord(DWORD dwType, DWORD cbText, const std::string& text, DWORD dwWaitMs)
{
    // A 36-byte header, zero but for the type at offset 4 and the text length at 32; the text
    // follows. Type 3 with "hi\n" makes 39 bytes. cbText goes out as given, not compared with
    // text.size(), so a test can state a different length.
    std::string msg(36, '\0');
    memcpy(&msg[4], &dwType, 4);
    memcpy(&msg[32], &cbText, 4);
    return SendRawMessage(msg + text, dwWaitMs);
}

DolkProcess::~DolkProcess()
{
    if (m_pi.hProcess)
    {
        if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT)
        {
            TerminateProcess(m_pi.hProcess, 1);
            // Termination is asynchronous, and a running executable cannot be deleted, so
            // RemoveFolder has to wait for the real end.
            WaitForSingleObject(m_pi.hProcess, 5000);
        }
        CloseHandle(m_pi.hProcess);
        CloseHandle(m_pi.hThread);
    }
    RemoveFolder(m_strFolder);
}

bool DolkProcess::Start(const std::wstring& args, DWORD dwTimeoutMs)
{
    // Wine reuses process ids: the tick count keeps an older run's log out of this folder.
    m_strFolder = std::wstring(DOLK_TEST_DIR_W) + L"\\run-" + std::to_wstring(GetCurrentProcessId()) +
                  L"-" + std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++g_nRun);
    if (!CopyProductTo(m_strFolder))
        return false;
    return Launch(m_strFolder, args, dwTimeoutMs);
}

bool DolkProcess::StartPrepared(const std::wstring& folder, const std::wstring& cwd, const std::wstring& args,
                                DWORD dwTimeoutMs)
{
    m_strFolder = folder;
    return Launch(cwd, args, dwTimeoutMs);
}

bool DolkProcess::Launch(const std::wstring& cwd, const std::wstring& args, DWORD dwTimeoutMs)
{
    std::wstring cmd = L"\"" + m_strFolder + L"\\dolk.exe\" " + args;
    STARTUPINFOW si = { sizeof(si) };
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &si, &m_pi))
    {
        fwprintf(stderr, L"DolkProcess: %ls did not start (error %lu)\n", cmd.c_str(), GetLastError());
        return false;
    }
    // A start that ends before its windows are up (it deferred to a running instance, or
    // failed) is told apart from one that is slow.
    bool bExited = false;
    if (WaitUntil([&] { return FindWindows() || (bExited = WaitForSingleObject(m_pi.hProcess, 0) == WAIT_OBJECT_0); },
                  dwTimeoutMs) && !bExited)
        return true;
    if (bExited)
        fwprintf(stderr, L"DolkProcess: dolk.exe (pid %lu) ended with exit code %lu before its console was up\n",
                 m_pi.dwProcessId, ExitCode());
    else
        fwprintf(stderr, L"DolkProcess: dolk.exe (pid %lu) showed %ls in %lu ms\n", m_pi.dwProcessId,
                 m_hMain != nullptr ? L"its main window but no console" : L"no main window", dwTimeoutMs);
    return false;
}

bool DolkProcess::Restart(const std::wstring& args, DWORD dwTimeoutMs)
{
    if (m_pi.hProcess != nullptr)
    {
        if (WaitForSingleObject(m_pi.hProcess, 0) != WAIT_OBJECT_0)
            return false;
        CloseHandle(m_pi.hProcess);
        CloseHandle(m_pi.hThread);
        m_pi = PROCESS_INFORMATION();
    }
    m_hMain = m_hConsole = nullptr;
    return Launch(m_strFolder, args, dwTimeoutMs);
}

DWORD DolkProcess::RunAnotherInstance(DWORD dwTimeoutMs) const
{
    // One still running at the time-out is killed as the process object goes.
    dolktest::CTestProcess other;
    if (!other.Start(m_strFolder + L"\\dolk.exe", L"", m_strFolder.c_str()))
        return STILL_ACTIVE;
    return other.Wait(dwTimeoutMs);
}

HWND FindDockedConsole(HWND hMain)
{
    HWND hConsole = nullptr;
    EnumChildWindows(hMain, FindConsole, reinterpret_cast<LPARAM>(&hConsole));
    return hConsole;
}

namespace
{
// The file name box of the common save dialog: an edit (edt1) or a combo box (cmb13)
// holding one, depending on the dialog's template.
HWND FindNameEdit(HWND hDlg)
{
    HWND hCombo = GetDlgItem(hDlg, 0x47C);
    if (hCombo != nullptr)
    {
        HWND hEdit = FindWindowExW(hCombo, nullptr, L"Edit", nullptr);
        return hEdit != nullptr ? hEdit : hCombo;
    }
    HWND hEdit = GetDlgItem(hDlg, 0x480);
    return hEdit != nullptr ? hEdit : FindWindowExW(hDlg, nullptr, L"Edit", nullptr);
}
}

bool SaveInDialog(DWORD dwPid, LPCWSTR szTitle, const std::wstring& path, std::string* pWhy)
{
    HWND hDlg = nullptr;
    if (!WaitUntil([&] { return (hDlg = FindProcessWindow(dwPid, L"#32770", szTitle)) != nullptr; }, 10000))
    {
        std::wstring title = szTitle;
        *pWhy = "no dialog titled " + std::string(title.begin(), title.end());
        return false;
    }
    HWND hName = FindNameEdit(hDlg);
    if (hName == nullptr)
    {
        *pWhy = "no file name box in the dialog";
        PostMessageW(hDlg, WM_COMMAND, IDCANCEL, 0);
        return false;
    }
    SendMessageW(hName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDOK)));
    if (!WaitUntil([&] { return !IsWindow(hDlg); }, 10000))
    {
        *pWhy = "the dialog stayed open";
        return false;
    }
    return true;
}

bool BringViewToFront(HWND hMain, HWND hView)
{
    // The View menu's entries for the plug-ins' templates start at 57685; a command that
    // opens no dialog is sent, so the child is active when the call returns.
    HWND hClient = FindWindowExW(hMain, nullptr, L"MDIClient", nullptr);
    for (UINT id = 57685; id < 57685 + 8; ++id)
    {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(hMain, WM_COMMAND, id, 0, SMTO_ABORTIFHUNG, 5000, &r);
        HWND hActive = reinterpret_cast<HWND>(SendMessageW(hClient, WM_MDIGETACTIVE, 0, 0));
        if (hActive != nullptr && IsChild(hActive, hView))
            return true;
    }
    return false;
}

HWND FindViewByItems(HWND hParent, UINT nId1, UINT nId2)
{
    return FirstWindowWhere(hParent, [&](HWND hWnd) {
        return GetDlgItem(hWnd, nId1) != nullptr && GetDlgItem(hWnd, nId2) != nullptr;
    });
}

bool DolkProcess::FindWindows()
{
    m_hMain = FindProcessWindow(m_pi.dwProcessId, nullptr, L"Dolk");
    if (!m_hMain)
        return false;
    m_hConsole = FindDockedConsole(m_hMain);
    if (!m_hConsole)
    {
        // A floating Output pane lives in a tool window that the main window owns.
        struct Search { HWND hMain; HWND* phConsole; } search = { m_hMain, &m_hConsole };
        EnumWindows([](HWND hWnd, LPARAM lp) -> BOOL {
            Search* p = reinterpret_cast<Search*>(lp);
            if (GetWindow(hWnd, GW_OWNER) == p->hMain)
                EnumChildWindows(hWnd, FindConsole, reinterpret_cast<LPARAM>(p->phConsole));
            return *p->phConsole == nullptr;
        }, reinterpret_cast<LPARAM>(&search));
    }
    return m_hConsole != nullptr;
}

bool DolkProcess::Close(DWORD dwTimeoutMs)
{
    // Posted, not sent, so a busy window cannot block the test here; the time-out covers the whole
    // shutdown.
    PostMessageW(m_hMain, WM_CLOSE, 0, 0);
    return WaitForExit(dwTimeoutMs);
}

bool DolkProcess::WaitForExit(DWORD dwTimeoutMs)
{
    return m_pi.hProcess && WaitForSingleObject(m_pi.hProcess, dwTimeoutMs) == WAIT_OBJECT_0;
}

DWORD DolkProcess::ExitCode() const
{
    // Meaningful once the process has ended: a running one gives STILL_ACTIVE, a failed query 0.
    DWORD code = 0;
    GetExitCodeProcess(m_pi.hProcess, &code);
    return code;
}

std::wstring DolkProcess::ConsoleText() const
{
    return WindowText(m_hConsole);
}

std::wstring TodaysLogPath(const std::wstring& folder)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    wchar_t name[32];
    wsprintfW(name, L"RuRIdo_%04u%02u%02u.txt", st.wYear, st.wMonth, st.wDay);
    return folder + L"\\" + name;
}

std::wstring DolkProcess::LogPath() const
{
    return TodaysLogPath(m_strFolder);
}

std::vector<std::wstring> DailyLogFiles(const std::wstring& folder)
{
    std::vector<std::wstring> paths;
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW((folder + L"\\RuRIdo_*.txt").c_str(), &fd);
    if (hFind != INVALID_HANDLE_VALUE)
    {
        do
            paths.push_back(folder + L"\\" + fd.cFileName);
        while (FindNextFileW(hFind, &fd));
        FindClose(hFind);
    }
    // The order of a directory search is up to the file system. With the year first and fixed
    // widths, sorting by name is sorting by date.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string DolkProcess::ReadLog() const
{
    // A test that runs across midnight finds its records split over two files, as DOLK
    // writes them.
    std::string data;
    for (const std::wstring& path : DailyLogFiles(m_strFolder))
        data += dolktest::ReadWholeFile(path);
    return data;
}
