// Starting the probe programs that sit beside the test executable.
#pragma once

#include <windows.h>
#include <string>

// The folder of the running test executable, with a trailing backslash.
inline std::wstring TestBinDir()
{
    wchar_t szPath[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    std::wstring dir(szPath);
    return dir.substr(0, dir.rfind(L'\\') + 1);
}

class CTestProcess
{
public:
    CTestProcess() = default;
    ~CTestProcess()
    {
        if (m_pi.hProcess) {
            if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(m_pi.hProcess, 99);
            CloseHandle(m_pi.hProcess);
            CloseHandle(m_pi.hThread);
        }
    }

    // Starts exe (a name beside the test) with args, in dir (NULL: ours). Its stdout goes
    // to stdoutFile when given.
    bool Start(const std::wstring& exe, const std::wstring& args, const wchar_t* dir = nullptr,
               const wchar_t* stdoutFile = nullptr)
    {
        std::wstring cmd = L"\"" + TestBinDir() + exe + L"\" " + args;
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        HANDLE hOut = nullptr;
        if (stdoutFile) {
            SECURITY_ATTRIBUTES sa = { sizeof(sa), nullptr, TRUE };
            hOut = CreateFileW(stdoutFile, GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdOutput = hOut;
            si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
            si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        }
        BOOL ok = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, dir, &si, &m_pi);
        if (hOut)
            CloseHandle(hOut);
        return ok != FALSE;
    }

    // The exit code, or STILL_ACTIVE after timeoutMs.
    DWORD Wait(DWORD timeoutMs)
    {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(m_pi.hProcess, timeoutMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_pi.hProcess, &code);
        return code;
    }

    void Kill() { TerminateProcess(m_pi.hProcess, 1); WaitForSingleObject(m_pi.hProcess, 5000); }
    DWORD Id() const { return m_pi.dwProcessId; }

private:
    CTestProcess(const CTestProcess&) = delete;
    CTestProcess& operator=(const CTestProcess&) = delete;
    PROCESS_INFORMATION m_pi = {};
};

// The whole content of a file, empty if it cannot be read.
inline std::string ReadWholeFile(const std::wstring& path)
{
    std::string data;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return data;
    char buf[65536];
    DWORD cb = 0;
    while (ReadFile(h, buf, sizeof(buf), &cb, nullptr) && cb > 0)
        data.append(buf, cb);
    CloseHandle(h);
    return data;
}

// A fresh, empty folder under the temp folder, removed with its files when this goes.
class CTempDir
{
public:
    explicit CTempDir(const wchar_t* tag)
    {
        wchar_t szTemp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, szTemp);
        static LONG s_n = 0;
        wchar_t szName[64];
        swprintf(szName, 64, L"%ls-%lu-%ld", tag, GetCurrentProcessId(), InterlockedIncrement(&s_n));
        m_path = std::wstring(szTemp) + szName;
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~CTempDir()
    {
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
    const std::wstring& Path() const { return m_path; }
    std::wstring File(const wchar_t* name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};
