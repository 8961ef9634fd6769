// ctl_probe: what the control channel's end-to-end test (ctl_e2e.py, on the Linux side)
// cannot do from there: DOLK's windows and raw, misbehaving pipe clients.
//   window               the main window answers a message within 2 s (exit 0)
//   iconic | minimize    prints 1 or 0 / minimises the main window
//   console              prints the console's text (UTF-8)
//   close                posts WM_CLOSE to the main window
//   msgbox MS            waits for DOLK's message box, prints its text, presses OK
//   big N                one request line of N bytes; prints the answer
//   never-read MS        FOLLOW, then holds the connection without reading for MS
//   half                 half a request, then disconnects
//   many N               N connections at once, STATUS on each; prints how many said OK
//   dacl                 prints the pipe's DACL as SDDL, then this user's SID
#include <windows.h>

#include "dolkctl.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HWND g_hMain = nullptr;

HWND MainWindow()
{
    g_hMain = nullptr;
    EnumWindows([](HWND hWnd, LPARAM) -> BOOL {
        WCHAR cls[64] = {}, text[64] = {};
        GetClassNameW(hWnd, cls, 64);
        GetWindowTextW(hWnd, text, 64);
        if (wcscmp(cls, L"#32770") != 0 && wcsncmp(text, L"Dolk", 4) == 0 && IsWindowVisible(hWnd))
        {
            g_hMain = hWnd;
            return FALSE;
        }
        return TRUE;
    }, 0);
    return g_hMain;
}

BOOL CALLBACK FindConsole(HWND hWnd, LPARAM lp)
{
    WCHAR cls[64] = {};
    GetClassNameW(hWnd, cls, 64);
    if (_wcsicmp(cls, L"DolkConsoleText") == 0)
    {
        *reinterpret_cast<HWND*>(lp) = hWnd;
        return FALSE;
    }
    return TRUE;
}

void PutUtf8(const std::wstring& w)
{
    int cb = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(cb > 0 ? cb : 0, '\0');
    if (cb > 0)
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], cb, nullptr, nullptr);
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), static_cast<DWORD>(s.size()), &n, nullptr);
}

std::wstring TextOf(HWND hWnd)
{
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutW(hWnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 5000, &len))
        return std::wstring();
    std::wstring w(len + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(hWnd, WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(&w[0]), SMTO_NORMAL, 5000, &got);
    w.resize(got);
    return w;
}

std::string ReadAnswer(HANDLE h, DWORD dwMs)
{
    // An answer line, or what of it came in time.
    std::string answer(DOLK_CTL_MAX_LINE, '\0');
    dolk_ctl_read_line(h, &answer[0], static_cast<DWORD>(answer.size()), dwMs);
    answer.resize(strlen(answer.c_str()));
    return answer;
}

bool WriteAll(HANDLE h, const std::string& s)
{
    DWORD n = 0;
    return WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &n, nullptr) && n == s.size();
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    const std::wstring cmd = argv[1];
    const unsigned long arg = argc > 2 ? wcstoul(argv[2], nullptr, 10) : 0;
    if (cmd == L"window" || cmd == L"iconic" || cmd == L"minimize" || cmd == L"console" || cmd == L"close")
    {
        HWND hMain = MainWindow();
        if (hMain == nullptr)
            return 3;
        if (cmd == L"window")
        {
            DWORD_PTR r = 0;
            return SendMessageTimeoutW(hMain, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &r) ? 0 : 1;
        }
        if (cmd == L"iconic")
            PutUtf8(IsIconic(hMain) ? L"1\n" : L"0\n");
        else if (cmd == L"minimize")
            PostMessageW(hMain, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        else if (cmd == L"close")
            PostMessageW(hMain, WM_CLOSE, 0, 0);
        else
        {
            HWND hConsole = nullptr;
            EnumChildWindows(hMain, FindConsole, reinterpret_cast<LPARAM>(&hConsole));
            if (hConsole == nullptr)
                return 1;
            PutUtf8(TextOf(hConsole));
        }
        return 0;
    }
    if (cmd == L"msgbox")
    {
        const ULONGLONG tEnd = GetTickCount64() + arg;
        HWND hBox = nullptr;
        while ((hBox = FindWindowW(L"#32770", L"DOLK")) == nullptr && GetTickCount64() < tEnd)
            Sleep(20);
        if (hBox == nullptr)
            return 1;
        // The message box's text is its static control 0xFFFF.
        PutUtf8(TextOf(GetDlgItem(hBox, 0xFFFF)) + L"\n");
        PostMessageW(hBox, WM_COMMAND, IDOK, 0);
        return 0;
    }
    if (cmd == L"many")
    {
        std::vector<HANDLE> pipes;
        for (unsigned long i = 0; i < arg; ++i)
        {
            HANDLE h = dolk_ctl_open(20000);
            if (h == INVALID_HANDLE_VALUE)
            {
                fprintf(stderr, "connection %lu: error %lu\n", i, GetLastError());
                break;
            }
            pipes.push_back(h);
        }
        for (HANDLE h : pipes)
            WriteAll(h, "STATUS\n");
        int ok = 0;
        for (HANDLE h : pipes)
        {
            ok += ReadAnswer(h, 20000).compare(0, 3, "OK ") == 0 ? 1 : 0;
            CloseHandle(h);
        }
        printf("%d\n", ok);
        return 0;
    }
    if (cmd == L"dacl")
    {
        HANDLE hPipe = CreateFileW(DOLK_CTL_PIPE_NAME, READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        PSECURITY_DESCRIPTOR pSd = nullptr;
        PACL pDacl = nullptr;
        if (hPipe == INVALID_HANDLE_VALUE
            || GetSecurityInfo(hPipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &pDacl, nullptr, &pSd)
                   != ERROR_SUCCESS)
            return 1;
        LPWSTR pszSddl = nullptr;
        ConvertSecurityDescriptorToStringSecurityDescriptorW(pSd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &pszSddl, nullptr);
        HANDLE hToken = nullptr;
        BYTE abInfo[256];
        DWORD cb = 0;
        LPWSTR pszSid = nullptr;
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken);
        GetTokenInformation(hToken, TokenUser, abInfo, sizeof(abInfo), &cb);
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(abInfo)->User.Sid, &pszSid);
        PutUtf8(std::wstring(pszSddl ? pszSddl : L"") + L"\n" + (pszSid ? pszSid : L"") + L"\n");
        CloseHandle(hPipe);
        return 0;
    }
    HANDLE h = dolk_ctl_open(10000);
    if (h == INVALID_HANDLE_VALUE)
        return 3;
    if (cmd == L"big")
    {
        std::string line(arg, 'x');
        line.replace(0, 5, "SEND ");
        line += "\n";
        // The server reads what it drops; the write ends when it has all of it.
        WriteAll(h, line);
        std::string answer = ReadAnswer(h, 20000);
        // The connection still serves a request after the refusal.
        WriteAll(h, "VERSION\n");
        answer += ReadAnswer(h, 20000);
        DWORD n = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), answer.data(), static_cast<DWORD>(answer.size()), &n, nullptr);
    }
    else if (cmd == L"never-read")
    {
        WriteAll(h, "FOLLOW all now 0\n");
        Sleep(arg);
    }
    else if (cmd == L"half")
    {
        WriteAll(h, "SEND abc");
    }
    CloseHandle(h);
    return 0;
}
