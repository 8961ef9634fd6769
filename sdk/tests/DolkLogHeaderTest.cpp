// dolklog.h against a capture server on a private pipe: how text is cut into records, what
// goes into each header, and the results for a lost reply, a server that never reads, a
// busy pipe and no pipe at all.
#include "dolklog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Tests run in parallel: each process has a pipe of its own.
const std::wstring g_strPipe = L"\\\\.\\pipe\\dolklog-header-test-" + std::to_wstring(GetCurrentProcessId());
const wchar_t* const PIPE = g_strPipe.c_str();

enum class Reply { Empty, None, NeverRead };

// One instance, like DOLK: read one message, reply as told, disconnect, again.
class CCaptureServer
{
public:
    explicit CCaptureServer(Reply reply) : m_reply(reply)
    {
        m_hPipe = CreateNamedPipeW(PIPE, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                   2048, 0, 5000, nullptr);
        m_thread = std::thread([this] { Run(); });
    }
    ~CCaptureServer()
    {
        m_bStop = true;
        // Wakes a ConnectNamedPipe that waits for a client. While the instance still serves
        // the last client it refuses others (ERROR_PIPE_BUSY), and the thread may then go
        // into its next ConnectNamedPipe after all: one try can miss and leave it waiting for
        // ever, so try until it has ended.
        while (!m_bDone)
        {
            HANDLE h = CreateFileW(PIPE, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
            Sleep(5);
        }
        m_thread.join();
        CloseHandle(m_hPipe);
    }
    std::vector<std::string> Records() const { return m_lstRecords; }

private:
    void Run()
    {
        while (!m_bStop)
        {
            if (!ConnectNamedPipe(m_hPipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
                break;
            if (m_bStop)
                break;
            if (m_reply == Reply::NeverRead)
            {
                Sleep(1500);
                DisconnectNamedPipe(m_hPipe);
                continue;
            }
            char buf[4096];
            DWORD got = 0;
            ReadFile(m_hPipe, buf, 2048, &got, nullptr);
            m_lstRecords.emplace_back(buf, got);
            if (m_reply == Reply::Empty)
            {
                DWORD n = 0;
                WriteFile(m_hPipe, nullptr, 0, &n, nullptr);
                FlushFileBuffers(m_hPipe);
            }
            DisconnectNamedPipe(m_hPipe);
        }
        m_bDone = true;
    }

    Reply m_reply;
    HANDLE m_hPipe = INVALID_HANDLE_VALUE;
    std::atomic<bool> m_bStop{ false };
    std::atomic<bool> m_bDone{ false };
    std::vector<std::string> m_lstRecords;
    std::thread m_thread;
};

DWORD Field(const std::string& rec, size_t offset)
{
    DWORD v = 0;
    memcpy(&v, rec.data() + offset, 4);
    return v;
}

std::wstring Text16(const std::string& rec)
{
    return std::wstring(reinterpret_cast<const wchar_t*>(rec.data() + 36), (rec.size() - 36) / 2);
}

TEST(DolkLogHeaderTest, Utf16TextIsCutIntoWholeRecordsNeverInsideASurrogatePair)
{
    CCaptureServer server(Reply::Empty);
    // 1004 letters, a pair that a cut after 1005 characters would split, then 2000 more.
    std::wstring text = std::wstring(1004, L'x') + L"\xD83D\xDE00" + std::wstring(2000, L'y') + L"\n";
    ASSERT_EQ(0u, dolk_log_sendw(PIPE, text.data(), text.size(), 2000));
    std::vector<std::string> recs = server.Records();
    ASSERT_EQ(3u, recs.size());
    std::wstring joined;
    for (const std::string& rec : recs)
    {
        EXPECT_EQ(2u, Field(rec, 4));
        EXPECT_EQ(rec.size() - 36, Field(rec, 32));
        EXPECT_LE(rec.size(), 2047u);
        std::wstring piece = Text16(rec);
        ASSERT_FALSE(piece.empty());
        EXPECT_FALSE(piece.back() >= 0xD800 && piece.back() <= 0xDBFF) << "a record ends inside a pair";
        joined += piece;
    }
    EXPECT_EQ(1004u, Text16(recs[0]).size());
    EXPECT_EQ(std::wstring(1004, L'x') + L"\xD83D\xDE00" + std::wstring(2000, L'y') + L"\r\n", joined);
}

TEST(DolkLogHeaderTest, TextRulesOfTheCalls)
{
    struct Case
    {
        const char* name;
        DWORD type;
        std::string input;                  // UTF-8 for dolk_log type 2, else bytes
        std::vector<std::string> texts;     // the records' texts, as bytes
    };
    auto u16 = [](const std::wstring& w) { return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2); };
    const Case cases[] = {
        { "a line feed gets its carriage return", 2, "a\nb\r\n", { u16(L"a\r\nb\r\n") } },
        { "UTF-8 becomes UTF-16", 2, "\xE6\x97\xA5\n", { u16(L"\x65E5\r\n") } },
        { "8-bit text goes as it is", 3, "caf\xE9\n", { "caf\xE9\n" } },
        { "2011 bytes are one record", 3, std::string(2011, 'a'), { std::string(2011, 'a') } },
        { "2012 bytes are two", 3, std::string(2012, 'a'), { std::string(2011, 'a'), "a" } },
        { "a zero ends a record and is left out", 3, std::string("ab\0\0cd", 6), { "ab", "cd" } },
        { "nothing sends nothing", 3, "", {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CCaptureServer server(Reply::Empty);
        DWORD err = c.type == 2 ? [&] {
            int n = MultiByteToWideChar(CP_UTF8, 0, c.input.data(), static_cast<int>(c.input.size()), nullptr, 0);
            std::wstring w(n, L'\0');
            MultiByteToWideChar(CP_UTF8, 0, c.input.data(), static_cast<int>(c.input.size()), &w[0], n);
            return dolk_log_sendw(PIPE, w.data(), w.size(), 2000);
        }() : dolk_log_send(PIPE, c.type, c.input.data(), c.input.size(), 2000);
        ASSERT_EQ(0u, err);
        std::vector<std::string> recs = server.Records();
        ASSERT_EQ(c.texts.size(), recs.size());
        for (size_t i = 0; i < recs.size(); ++i)
        {
            EXPECT_EQ(c.type, Field(recs[i], 4));
            EXPECT_EQ(c.texts[i], recs[i].substr(36));
        }
    }
    EXPECT_EQ(static_cast<DWORD>(ERROR_BUFFER_OVERFLOW), dolk_log_record(PIPE, 3, std::string(2012, 'a').data(), 2012, 100));
}

TEST(DolkLogHeaderTest, ResultsOfTheExchange)
{
    {
        // The server disconnects without a reply: the record was read, so it was written.
        CCaptureServer server(Reply::None);
        EXPECT_EQ(0u, dolk_log_record(PIPE, 3, "x", 1, 2000));
        EXPECT_EQ(1u, server.Records().size());
    }
    {
        // Connected, never read: the call gives up when its time is up, not later.
        CCaptureServer server(Reply::NeverRead);
        DWORD start = GetTickCount();
        DWORD err = dolk_log_record(PIPE, 3, "x", 1, 300);
        DWORD ms = GetTickCount() - start;
        EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), err);
        EXPECT_LT(ms, 1200u);
    }
    {
        // An instance that does not listen: busy until the time is up.
        HANDLE h = CreateNamedPipeW(PIPE, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 2048, 0, 5000, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        HANDLE hClient = CreateFileW(PIPE, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD start = GetTickCount();
        EXPECT_EQ(static_cast<DWORD>(ERROR_PIPE_BUSY), dolk_log_record(PIPE, 3, "x", 1, 300));
        EXPECT_GE(GetTickCount() - start, 300u);
        if (hClient != INVALID_HANDLE_VALUE)
            CloseHandle(hClient);
        CloseHandle(h);
    }
    DWORD start = GetTickCount();
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), dolk_log_record(PIPE, 3, "x", 1, 200));
    EXPECT_GE(GetTickCount() - start, 200u);
}
}
