// One table of server behaviours and the answer each gives, run against every way a record
// reaches the pipe: dolklog.h's calls, the maker's client, dolk-log.exe and logclient.exe.
// Every client speaks through dolklog.h's exchange, so each outcome must read the same.
#include "dolklog.h"
#include "LogPipeClient.h"
#include "TestPipeServer.h"
#include "DolkProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {
const DWORD WAIT_MS = 400;

std::wstring BaseName(const std::wstring& full)
{
    const std::wstring prefix = L"\\\\.\\pipe\\";
    return full.compare(0, prefix.size(), prefix) == 0 ? full.substr(prefix.size()) : full;
}

std::wstring Hex(const std::string& bytes)
{
    static const wchar_t DIGITS[] = L"0123456789abcdef";
    std::wstring h;
    for (unsigned char c : bytes)
    {
        h += DIGITS[c >> 4];
        h += DIGITS[c & 15];
    }
    return h;
}

// The result of one send of text to pipe, as the Win32 code of dolklog.h's list.
struct Entry
{
    const char* name;
    bool bRaw;   // sends the message as given: a text too long is DOLK's to refuse, not its own
    std::function<DWORD(const std::wstring& pipe, const std::string& text)> send;
};

// dolk-log's documented exit statuses and its line on standard error for each outcome.
DWORD FromDolkLog(const ToolResult& r, const std::string& text)
{
    struct Known
    {
        DWORD err;
        DWORD dwExit;
        std::string line;
    } const known[] = {
        { ERROR_SUCCESS, 0, "" },
        { ERROR_FILE_NOT_FOUND, 3, "dolk-log: no DOLK is running (the log pipe does not exist)\n" },
        { ERROR_PIPE_BUSY, 4, "dolk-log: DOLK stayed busy past the time-out\n" },
        { ERROR_TIMEOUT, 1, "dolk-log: DOLK did not read the record within the time-out\n" },
        { ERROR_BUFFER_OVERFLOW, 5,
          "dolk-log: record too long: " + std::to_string(text.size()) + " bytes of text, a record holds at most 2011\n" },
    };
    for (const Known& k : known)
        if (r.strErr == k.line)
        {
            EXPECT_EQ(k.dwExit, r.dwExit) << r.strErr;
            return k.err;
        }
    ADD_FAILURE() << "dolk-log said: " << r.strErr << " (exit " << r.dwExit << ")";
    return ERROR_GEN_FAILURE;
}

// logclient names the code it got in parentheses at the end of its line.
DWORD FromLogClient(const ToolResult& r)
{
    if (r.dwExit == 0)
        return r.strErr.empty() ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
    size_t open = r.strErr.rfind('(');
    EXPECT_EQ(1u, r.dwExit);
    return open == std::string::npos ? ERROR_GEN_FAILURE : std::stoul(r.strErr.substr(open + 1));
}

const Entry ENTRIES[] = {
    { "dolk_log_record", false,
      [](const std::wstring& pipe, const std::string& text) {
          return dolk_log_record(pipe.c_str(), DOLK_LOG_TEXTA, text.data(), static_cast<DWORD>(text.size()), WAIT_MS);
      } },
    { "YxSendLogRecord", false,
      [](const std::wstring& pipe, const std::string& text) {
          SetLastError(0xDEAD);
          BOOL ok = YxSendLogRecord(DOLK_LOG_TEXTA, text.data(), static_cast<DWORD>(text.size()), WAIT_MS, pipe.c_str());
          return ok ? DWORD(ERROR_SUCCESS) : GetLastError();
      } },
    { "dolk-log.exe", false,
      [](const std::wstring& pipe, const std::string& text) {
          ToolResult r = RunTool(DOLK_BIN_DIR_W L"\\dolk-log.exe",
                                 L"--pipe \"" + BaseName(pipe) + L"\" --timeout " + std::to_wstring(WAIT_MS) +
                                     L" --hex " + Hex(text));
          return FromDolkLog(r, text);
      } },
    { "logclient.exe", true,
      [](const std::wstring& pipe, const std::string& text) {
          ToolResult r = RunTool(DOLK_TEST_DIR_W L"\\logclient.exe",
                                 L"--pipe \"" + BaseName(pipe) + L"\" --wait " + std::to_wstring(WAIT_MS) + L" --hex " +
                                     Hex(text));
          return FromLogClient(r);
      } },
};

enum class Server
{
    Absent,       // no instance at all
    Serves,       // reads, replies, disconnects
    NoReply,      // reads, disconnects without a reply
    Busy,         // its one instance is held by another client
    NeverReads,   // takes the connection and never reads
};

TEST(LogExchange, EachServerBehaviourGivesOneAnswerAtEveryEntryPoint)
{
    struct Case
    {
        const char* name;
        Server server;
        size_t cbText;
        DWORD expected;
        bool bArrives;
    } const cases[] = {
        { "served", Server::Serves, 5, ERROR_SUCCESS, true },
        { "the longest record", Server::Serves, 2011, ERROR_SUCCESS, true },
        { "read, closed without a reply", Server::NoReply, 5, ERROR_SUCCESS, true },
        { "no pipe", Server::Absent, 5, ERROR_FILE_NOT_FOUND, false },
        { "every instance busy", Server::Busy, 5, ERROR_PIPE_BUSY, false },
        { "connected, never read", Server::NeverReads, 5, ERROR_TIMEOUT, false },
        { "too long", Server::Serves, 2012, ERROR_BUFFER_OVERFLOW, false },
    };
    for (const Entry& entry : ENTRIES)
        for (const Case& c : cases)
        {
            if (entry.bRaw && c.expected == ERROR_BUFFER_OVERFLOW)
                continue;
            SCOPED_TRACE(std::string(entry.name) + ": " + c.name);
            std::string text(c.cbText, 'r');
            text[0] = 'a';
            CTestPipeServer server;
            HANDLE hBlocker = INVALID_HANDLE_VALUE;
            if (c.server != Server::Absent)
            {
                server.SetBehaviour(c.server == Server::NoReply      ? CTestPipeServer::Behaviour::NoReply
                                        : c.server == Server::Serves ? CTestPipeServer::Behaviour::Serve
                                                                     : CTestPipeServer::Behaviour::NeverRead);
                ASSERT_TRUE(server.Start());
            }
            if (c.server == Server::Busy)
            {
                hBlocker = CreateFileW(server.Name().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       0, nullptr);
                ASSERT_NE(INVALID_HANDLE_VALUE, hBlocker);
            }
            EXPECT_EQ(c.expected, entry.send(server.Name(), text));
            if (c.bArrives)
            {
                EXPECT_TRUE(server.WaitForText(text.size(), 5000));
                EXPECT_EQ(text, server.Text());
            }
            if (hBlocker != INVALID_HANDLE_VALUE)
                CloseHandle(hBlocker);
            server.Stop();
            if (!c.bArrives)
            {
                EXPECT_EQ("", server.Text());
            }
        }
}
}   // namespace
