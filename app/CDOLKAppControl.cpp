// The application's side of the control channel: dolk.exe's own options at start (help,
// version, refusals, the hand-over to a running DOLK), and the server with its host.
#include "CDOLKApp.h"
#include "CMainFrame.h"
#include "CControlServer.h"
#include "CodePageText.h"
#include "ControlProtocol.h"
#include "DolkOptions.h"
#include "dolkctl.h"

#include <shellapi.h>

#ifndef DOLK_VERSION_TEXT
#define DOLK_VERSION_TEXT "0"
#endif

namespace {

// The running DOLK's window takes at most 5 s over a request; its workers may be busy with
// a break of up to 10 s before that.
const DWORD HAND_OVER_ANSWER_MS = 20000;

std::wstring Wide(const std::string& s) { return WideText(s); }

void Say(const std::string& text, UINT uIcon)
{
    MessageBoxW(nullptr, Wide(text).c_str(), L"DOLK", MB_OK | uIcon);
}

// Hands the settings to the running DOLK's control channel: its answer line, or an empty
// string when no DOLK answered within dwWaitMs (ERROR_FILE_NOT_FOUND: none runs).
std::string HandOver(const DolkSettings& s, DWORD dwWaitMs, DWORD* pdwError)
{
    *pdwError = ERROR_SUCCESS;
    HANDLE h = dolk_ctl_open(dwWaitMs);
    if (h == INVALID_HANDLE_VALUE)
    {
        *pdwError = GetLastError();
        return std::string();
    }
    std::vector<std::string> words = SettingsWords(s);
    words.insert(words.begin(), "OPTIONS");
    const std::string line = ctl::JoinLine(words);
    DWORD cb = 0;
    std::string answer;
    if (WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &cb, nullptr))
    {
        // DOLK answers within its window's bound; a DOLK that hangs cannot hold this start
        // for ever. A cut-off answer is taken as far as it came.
        char buf[8192];
        dolk_ctl_read_line(h, buf, sizeof(buf), HAND_OVER_ANSWER_MS);
        answer = buf;
    }
    CloseHandle(h);
    if (answer.empty())
        *pdwError = ERROR_BROKEN_PIPE;
    return answer.substr(0, answer.find('\n'));
}

// What the answer says, for the message box: "ERR 5 text" -> "text".
std::string AnswerText(const std::string& answer, int* pCode)
{
    std::vector<std::string> w;
    std::string strError;
    *pCode = 1;
    if (!ctl::SplitLine(answer, w, strError) || w.empty())
        return "DOLK gave an answer that could not be read";
    if (w[0] == "OK")
    {
        *pCode = 0;
        return std::string();
    }
    if (w[0] == "ERR" && w.size() >= 3)
    {
        *pCode = w[1] == "2" ? 2 : 1;
        return w[2];
    }
    return "DOLK gave an answer that could not be read";
}

class CAppControlHost : public CControlHost
{
public:
    std::string ApplyLook(uint32_t nLookId) override
    {
        CMainFrame* pFrame = dynamic_cast<CMainFrame*>(theApp.m_pMainWnd);
        if (pFrame == nullptr)
            return "the main window is not there";
        pFrame->OnApplicationLook(nLookId);
        return std::string();
    }

    void BringToFront() override
    {
        CWnd* pWnd = theApp.m_pMainWnd;
        if (pWnd == nullptr || !::IsWindow(pWnd->m_hWnd))
            return;
        if (::IsIconic(pWnd->m_hWnd))
            ::ShowWindow(pWnd->m_hWnd, SW_RESTORE);
        ::SetForegroundWindow(::GetLastActivePopup(pWnd->m_hWnd));
    }
};

CAppControlHost g_controlHost;

} // namespace

BOOL CDOLKApp::TakeStartOptions()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; argv != nullptr && i < argc; ++i)
        args.push_back(NarrowText(argv[i], wcslen(argv[i])));
    if (argv != nullptr)
        LocalFree(argv);

    DolkOptions options;
    std::string strError;
    if (!ParseDolkOptions(args, options, strError))
    {
        Say("DOLK did not start: " + strError + ".\n\n" + DolkUsage(), MB_ICONERROR);
        m_nQuitCode = 2;
        return FALSE;
    }
    if (options.bHelp || options.bVersion)
    {
        Say(options.bHelp ? DolkUsage() : std::string("DOLK ") + DOLK_VERSION_TEXT, MB_ICONINFORMATION);
        m_nQuitCode = 0;
        return FALSE;
    }
    m_startSettings = options.settings;
    if (!m_startSettings.Any())
        return TRUE;
    // A DOLK whose channel answers takes the options; when none runs, this start goes on.
    DWORD dwError = ERROR_SUCCESS;
    std::string answer = HandOver(m_startSettings, 0, &dwError);
    if (dwError == ERROR_FILE_NOT_FOUND)
        return TRUE;
    if (dwError == ERROR_PIPE_BUSY)
        answer = HandOver(m_startSettings, 5000, &dwError);
    return FinishHandOver(answer, dwError);
}

BOOL CDOLKApp::FinishHandOver(const std::string& answer, DWORD dwError)
{
    if (answer.empty())
    {
        Say("The running DOLK did not take the options (error " + std::to_string(dwError) + ").", MB_ICONERROR);
        m_nQuitCode = 1;
        return FALSE;
    }
    int code = 0;
    const std::string text = AnswerText(answer, &code);
    if (code != 0)
        Say("The running DOLK refused the options: " + text + ".", MB_ICONERROR);
    m_nQuitCode = code;
    return FALSE;
}

void CDOLKApp::HandOverToStartingInstance()
{
    // Another start won the claim and is still coming up: its channel opens with its window.
    if (!m_startSettings.Any())
        return;
    DWORD dwError = ERROR_SUCCESS;
    const std::string answer = HandOver(m_startSettings, 15000, &dwError);
    FinishHandOver(answer, dwError);
}

void CDOLKApp::BeginControl()
{
    if (m_startSettings.AnySerial())
    {
        // As the view's Connect: stored, so the next start connects the same way.
        SMS_CONFIG cfg = {};
        m_serialService.SMS_GetConfig(&cfg);
        ApplySerialSettings(m_startSettings, cfg);
        m_serialService.SMS_SetConfig(&cfg);
        m_serialService.SMS_Connect();
    }
    // Stored now, so that the frame is made in it and the channel, which may answer before
    // the frame is there, finds the start's options in force.
    if (m_startSettings.bLook)
        SetApplicationLook(m_startSettings.nLookId);
    // The channel's thread makes its pipe while the frame is made; a request that needs the
    // window is run from its message loop, after the start's own look.
    m_pControl.reset(new CControlServer(m_serialService, g_controlHost));
    m_pControl->Start(false);
}

void CDOLKApp::StartControl(CMainFrame* pMainFrame)
{
    if (m_startSettings.bLook)
        pMainFrame->OnApplicationLook(m_startSettings.nLookId);
    // Up before the window shows, so that a script that waits for the window finds the
    // channel. Without the channel DOLK still logs; scripts then find no DOLK (dolk-ctl exits 3).
    if (m_pControl != nullptr)
        m_pControl->WaitStarted();
}

void CDOLKApp::StopControl()
{
    m_pControl.reset();
}
