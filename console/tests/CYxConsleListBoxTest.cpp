// The console as a real edit control under Wine, fed from another thread with SendMessageW
// as the pipe server feeds it, and read back with the messages other processes use.
#include "CYxConsleListBox.h"
#include "ConsoleSender.h"
#include "ConsoleModel.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>
#include <functional>
#include <random>

namespace
{
class ConsoleWindowTest : public ::testing::Test
{
protected:
    CWnd m_parent;
    CYxConsleListBox m_console;
    std::vector<BYTE> m_sent;

    void SetUp() override
    {
        // Never shown: tests that drag the mouse run beside this one, and a window of ours in
        // front of theirs would take their clicks.
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, L"console test", WS_OVERLAPPEDWINDOW,
                                      10, 10, 600, 400, nullptr, nullptr));
        ASSERT_TRUE(m_console.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_AUTOVSCROLL | ES_MULTILINE,
                                     CRect(0, 0, 580, 360), &m_parent, 2));
        m_console.SetByteSink([this](BYTE b) { m_sent.push_back(b); });
    }

    // Runs body on a thread of its own while this thread pumps messages, as the window's
    // thread does while the pipe's worker sends.
    void OnSenderThread(const std::function<void(HWND)>& body)
    {
        struct Job { const std::function<void(HWND)>* pBody; HWND hWnd; } job = { &body, m_console.m_hWnd };
        HANDLE hThread = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
            Job* pJob = static_cast<Job*>(p);
            (*pJob->pBody)(pJob->hWnd);
            return 0;
        }, &job, 0, nullptr);
        ASSERT_NE(nullptr, hThread);
        for (;;)
        {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (MsgWaitForMultipleObjects(1, &hThread, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0)
                break;
        }
        CloseHandle(hThread);
    }
};

std::wstring ReadText(HWND hWnd)
{
    LRESULT n = SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    LRESULT got = SendMessageW(hWnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(got));
    return text;
}

void SendA(HWND hWnd, const std::string& bytes)
{
    SendConsoleAppendA(hWnd, bytes.c_str(), static_cast<DWORD>(bytes.size()));
}

void SendW(HWND hWnd, const std::wstring& chars)
{
    SendConsoleAppendW(hWnd, chars.c_str());
}
}

// Long and short records, backspaces, bells, wide records and clears, far past the trim at
// 240,000 characters: whatever the control was asked between them, it reads back as the
// model of one-by-one appends says.
TEST_F(ConsoleWindowTest, TextReadBetweenAppendsIsTheOneByOneText)
{
    std::vector<std::string> failures;
    size_t nReads = 0;
    OnSenderThread([&](HWND hWnd) {
        CConsoleModel model;
        std::mt19937 rng(7);
        for (int i = 0; i < 1500 && failures.size() < 3; ++i)
        {
            unsigned kind = rng() % 100;
            if (kind < 40)
            {
                std::string line = "line " + std::to_string(i) + std::string(rng() % 90, 'a' + i % 26) + "\n";
                SendA(hWnd, line);
                model.AppendA(line, line.size());
            }
            else if (kind < 60)
            {
                std::string longLine(1990 + rng() % 20, 'L');
                if (rng() % 2)
                    longLine.back() = '\n';
                SendA(hWnd, longLine);
                model.AppendA(longLine, longLine.size());
            }
            else if (kind < 75)
            {
                std::string edits = std::string(1 + rng() % 5, '\b') + "\a" + "bs\r\n" + std::string(rng() % 3, '\b');
                SendA(hWnd, edits);
                model.AppendA(edits, edits.size());
            }
            else if (kind < 90)
            {
                std::wstring wide = L"wide " + std::to_wstring(i) + L"\u00e9\u4e2d\r\n" + (rng() % 2 ? L"\b" : L"x\n");
                SendW(hWnd, wide);
                model.AppendW(wide);
            }
            else if (kind < 91)
            {
                SendMessageW(hWnd, WM_CONSOLE_CLEAR, 0, 0);
                model.Clear();
            }
            else
            {
                ++nReads;
                std::wstring text = ReadText(hWnd);
                if (text != model.text)
                    failures.push_back("read " + std::to_string(nReads) + " after append " + std::to_string(i) +
                                       ": " + std::to_string(text.size()) + " characters, the model has " +
                                       std::to_string(model.text.size()));
            }
        }
        std::wstring text = ReadText(hWnd);
        if (text != model.text)
            failures.push_back("at the end: " + std::to_string(text.size()) + " characters, the model has " +
                               std::to_string(model.text.size()));
    });
    EXPECT_GT(nReads, 50u);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// Records handed over from another thread, as the pipe's worker hands them, without waiting
// for the window, with appends sent between them: a read after each step, and the end, find
// the text of one-by-one appends in the order they came.
TEST_F(ConsoleWindowTest, HandedOverRecordsKeepTheirOrderAmongSentAppends)
{
    std::vector<std::string> failures;
    OnSenderThread([&](HWND hWnd) {
        CConsoleModel model;
        std::mt19937 rng(11);
        for (int i = 0; i < 500 && failures.size() < 3; ++i)
        {
            // A few hand-overs in a row, so that some gather before the window wakes up.
            for (unsigned n = rng() % 4; n > 0; --n)
            {
                if (rng() % 3 == 0)
                {
                    std::wstring wide = L"handed wide " + std::to_wstring(i) + L"\u4e2d\b!\n";
                    m_console.HandOverW(wide.c_str());
                    model.AppendW(wide);
                }
                else
                {
                    std::string line = "handed " + std::to_string(i) + std::string(rng() % 1500, 'h') +
                                       (rng() % 4 ? "\n" : "\b\b\a");
                    m_console.HandOverA(line.c_str(), line.size());
                    model.AppendA(line, line.size());
                }
            }
            if (rng() % 2)
            {
                std::string sent = "sent " + std::to_string(i) + "\b\n";
                SendA(hWnd, sent);
                model.AppendA(sent, sent.size());
            }
            std::wstring text = ReadText(hWnd);
            if (text != model.text)
                failures.push_back("after step " + std::to_string(i) + ": " + std::to_string(text.size()) +
                                   " characters, the model has " + std::to_string(model.text.size()));
        }
        EXPECT_GT(model.text.size(), 100000u);
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// The text, its length, the selection and the lines all count what was appended just before.
TEST_F(ConsoleWindowTest, EditMessagesSeeEveryAppend)
{
    std::wstring text;
    LRESULT nLength = 0, nLines = 0;
    DWORD selStart = 0, selEnd = 0;
    OnSenderThread([&](HWND hWnd) {
        SendA(hWnd, "first\nsecond\n");
        nLength = SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0);
        SendA(hWnd, "third");
        SendMessageW(hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
        SendW(hWnd, L"\nfourth\n");
        nLines = SendMessageW(hWnd, EM_GETLINECOUNT, 0, 0);
        text = ReadText(hWnd);
    });
    EXPECT_EQ(15, nLength);
    EXPECT_EQ(20u, selStart);
    EXPECT_EQ(20u, selEnd);
    EXPECT_EQ(5, nLines);
    EXPECT_EQ(L"first\r\nsecond\r\nthird\r\nfourth\r\n", text);
}

// The sender may reuse its buffer as soon as SendMessageW returns.
TEST_F(ConsoleWindowTest, SendersTextIsCopiedBeforeTheAppendReturns)
{
    std::wstring text;
    OnSenderThread([&](HWND hWnd) {
        char bytes[] = "kept\n";
        SendConsoleAppendA(hWnd, bytes, 5);
        memset(bytes, 'X', 5);
        wchar_t chars[] = L"wide\n";
        SendConsoleAppendW(hWnd, chars);
        wmemset(chars, L'Y', 5);
        text = ReadText(hWnd);
    });
    EXPECT_EQ(L"kept\r\nwide\r\n", text);
}

// A wide record takes the 8-bit line rule and lands at the end, wherever the caret is.
TEST_F(ConsoleWindowTest, WideRecordsTakeTheLineRuleAtTheEnd)
{
    SendA(m_console, "abc\ndef\n");
    m_console.SendMessage(EM_SETSEL, 2, 2);
    SendW(m_console, L"bare\nfeed\rreturn\r\nbs\b!\n");
    EXPECT_EQ(L"abc\r\ndef\r\nbare\r\nfeedreturn\r\nb!\r\n", ReadText(m_console));
}

// Typed characters go to the sink as their low byte and never into the control; Ctrl+A
// selects everything, gathered text included, and Ctrl+C copies the selection.
TEST_F(ConsoleWindowTest, TypedCharactersGoToTheSinkOnly)
{
    SendA(m_console, "shown\n");
    for (UINT ch : { UINT('A'), UINT(0x4E2D), UINT(8), UINT(22) })
        m_console.SendMessage(WM_CHAR, ch, 1);
    SendA(m_console, "more");
    m_console.SendMessage(WM_CHAR, 1, 1);
    DWORD selStart = 99, selEnd = 0;
    m_console.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    m_console.SendMessage(WM_CHAR, 3, 1);

    EXPECT_EQ((std::vector<BYTE>{ 65, 0x2D, 8, 22, 1, 3 }), m_sent);
    EXPECT_EQ(L"shown\r\nmore", ReadText(m_console));
    EXPECT_EQ(0u, selStart);
    EXPECT_EQ(11u, selEnd);

    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE hData = GetClipboardData(CF_UNICODETEXT);
    std::wstring copied = hData ? static_cast<const wchar_t*>(GlobalLock(hData)) : L"";
    if (hData)
        GlobalUnlock(hData);
    CloseClipboard();
    EXPECT_EQ(L"shown\r\nmore", copied);
}

// Nothing needs to ask: what has gathered is applied on its own soon after.
TEST_F(ConsoleWindowTest, GatheredTextIsAppliedWithoutBeingAsked)
{
    SendA(m_console, "by itself\n");
    // The text control's own procedure, bypassing the console's: what it holds right now.
    WNDPROC pfnEdit = nullptr;
    WNDCLASSW wc;
    ASSERT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), CONSOLE_TEXT_CLASS, &wc));
    pfnEdit = wc.lpfnWndProc;
    EXPECT_EQ(0, CallWindowProcW(pfnEdit, m_console, WM_GETTEXTLENGTH, 0, 0)) << "applied at once, not gathered";
    LRESULT n = 0;
    dolktest::PumpUntil([&] { return (n = CallWindowProcW(pfnEdit, m_console, WM_GETTEXTLENGTH, 0, 0)) != 0; }, 2000);
    EXPECT_EQ(11, n);
}

// The appends carry an address: only this process's registered senders are honoured, on the
// window's thread or another. The same live text arriving any other way is ignored, because
// from another process the address would mean nothing here.
TEST_F(ConsoleWindowTest, AppendsAreHonouredOnlyFromOwnSenders)
{
    static const char bytes[] = "bytes\n";
    static const wchar_t chars[] = L"chars\n";
    const WPARAM wBytes = reinterpret_cast<WPARAM>(bytes), wChars = reinterpret_cast<WPARAM>(chars);
    HWND hWnd = m_console.m_hWnd;
    struct CASE { const char* name; std::function<void()> send; bool bShown; };
    const CASE cases[] = {
        { "registered, same thread", [&] { SendConsoleAppendA(hWnd, bytes, 6); SendConsoleAppendW(hWnd, chars); }, true },
        { "registered, another thread", [&] { OnSenderThread([&](HWND h) { SendConsoleAppendA(h, bytes, 6); SendConsoleAppendW(h, chars); }); }, true },
        { "plain send, same thread", [&] { SendMessageW(hWnd, WM_CONSOLE_APPENDA, wBytes, 6); SendMessageW(hWnd, WM_CONSOLE_APPENDW, wChars, 0); }, false },
        { "plain send, another thread", [&] { OnSenderThread([&](HWND h) { SendMessageW(h, WM_CONSOLE_APPENDA, wBytes, 6); SendMessageW(h, WM_CONSOLE_APPENDW, wChars, 0); }); }, false },
        { "posted", [&] { PostMessageW(hWnd, WM_CONSOLE_APPENDA, wBytes, 6); PostMessageW(hWnd, WM_CONSOLE_APPENDW, wChars, 0);
                          OnSenderThread([](HWND) {}); }, false },
        { "notification", [&] { OnSenderThread([&](HWND h) { SendNotifyMessageW(h, WM_CONSOLE_APPENDA, wBytes, 6); SendNotifyMessageW(h, WM_CONSOLE_APPENDW, wChars, 0); }); }, false },
    };
    for (const CASE& c : cases)
    {
        SendMessageW(hWnd, WM_CONSOLE_CLEAR, 0, 0);
        c.send();
        EXPECT_EQ(c.bShown ? L"bytes\r\nchars\r\n" : L"", ReadText(hWnd)) << c.name;
    }
}
