// dolk-log.exe and the dolklog.h example against the real dolk.exe: text reaches the console
// intact, standard input arrives complete and in order, long lines are split without loss,
// and an absent or busy DOLK, a record too long and bad usage give the documented status.
#include "DolkProcess.h"

#include <gtest/gtest.h>


namespace
{
const wchar_t PIPE_NAME[] = L"\\\\.\\pipe\\Default Log Window";

std::wstring FromUtf8(const std::string& s)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::wstring WithCrLf(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text)
    {
        if (c == L'\n')
            out += L'\r';
        out += c;
    }
    return out;
}

class DolkLogE2ETest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dolk.Start());
        m_strTool = m_dolk.Folder() + L"\\dolk-log.exe";
        m_strBefore = m_dolk.ConsoleText();
    }

    // The console's text added since the test began, once it has stopped growing.
    std::wstring Added(size_t nAtLeast)
    {
        std::wstring now;
        WaitUntil([&] {
            now = m_dolk.ConsoleText();
            return now.size() >= m_strBefore.size() + nAtLeast;
        }, 10000);
        return now.size() >= m_strBefore.size() ? now.substr(m_strBefore.size()) : now;
    }

    DolkProcess m_dolk;
    std::wstring m_strTool;
    std::wstring m_strBefore;
};

// U+00FC, U+00DF, U+2192, U+65E5 U+672C, U+1F600 (a surrogate pair in UTF-16).
const char UTF8_TEXT[] = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x86\x92 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";

TEST_F(DolkLogE2ETest, TextReachesTheConsoleIntact)
{
    const std::wstring text = FromUtf8(UTF8_TEXT);
    struct Case
    {
        const char* name;
        std::wstring args;
        std::string input;
        std::wstring expected;   // as sent, with LF for a line end
    };
    std::vector<Case> cases = {
        { "arguments", L"-- " + text + L" \"two  words\"", "", text + L" two  words\n" },
        { "standard input", L"-", std::string("one\n") + UTF8_TEXT + "\n", L"one\n" + text + L"\n" },
        { "a pipe without -", L"", "piped\n", L"piped\n" },
        { "a byte-order mark is left out", L"", "\xEF\xBB\xBF" "bom\n", L"bom\n" },
        { "a last line without a line feed gets one", L"", "a\nb", L"a\nb\n" },
        { "-n adds none", L"-n no newline", "", L"no newline" },
        { "CR LF input", L"", "dos\r\n", L"dos\n" },
        { "a zero byte is left out, the rest kept", L"", std::string("ze\0ro\n", 6), L"zero\n" },
    };
    if (GetACP() == 1252)
    {
        cases.push_back({ "--ansi converts arguments", L"--ansi caf\u00E9", "", L"caf\u00E9\n" });
        cases.push_back({ "--ansi sends input bytes as they are", L"--ansi", "caf\xE9\n", L"caf\u00E9\n" });
        cases.push_back({ "a line that is not UTF-8 is read in the ANSI code page", L"", "caf\xE9\n", L"caf\u00E9\n" });
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_strBefore = m_dolk.ConsoleText();
        ToolResult r = RunTool(m_strTool, c.args, c.input);
        EXPECT_EQ(0u, r.dwExit) << r.strErr;
        EXPECT_EQ("", r.strErr);
        std::wstring expected = WithCrLf(c.expected);
        EXPECT_EQ(expected, Added(expected.size()));
        // -n leaves the console's line open; end it so the next case starts clean.
        if (!c.expected.empty() && c.expected.back() != L'\n')
        {
            m_strBefore = m_dolk.ConsoleText();
            ASSERT_EQ(0u, RunTool(m_strTool, L"-", "\n").dwExit);
            ASSERT_EQ(L"\r\n", Added(2));
        }
    }
}

TEST_F(DolkLogE2ETest, TenThousandLinesOfStandardInputArriveCompleteAndInOrder)
{
    std::string input, expectedLog;
    for (int i = 1; i <= 10000; ++i)
    {
        char line[64];
        wsprintfA(line, "line %05d of the build output", i);
        input += std::string(line) + "\n";
        expectedLog += std::string(line) + "\r\n";
    }
    ToolResult r = RunTool(m_strTool, L"-v", input);
    EXPECT_EQ(0u, r.dwExit) << r.strErr;
    EXPECT_EQ("dolk-log: 10000 lines written\n", r.strErr);
    std::string log;
    WaitUntil([&] { return (log = m_dolk.ReadLog()).size() >= expectedLog.size(); }, 10000);
    EXPECT_EQ(expectedLog.size(), log.size());
    EXPECT_TRUE(log == expectedLog) << "the day's log differs from the lines sent";
    std::wstring console = m_dolk.ConsoleText();
    EXPECT_NE(std::wstring::npos, console.find(L"line 10000 of the build output\r\n"));
}

TEST_F(DolkLogE2ETest, LongLinesAreSplitWithoutLosingAByte)
{
    std::string ascii;
    for (int i = 0; i < 5000; ++i)
        ascii += static_cast<char>('a' + i % 26);
    // 1004 letters, then a surrogate pair across the boundary of a 1005-character record.
    std::string pair = std::string(1004, 'x') + "\xF0\x9F\x98\x80" + "y";
    // 7000 three-byte characters: longer than the piece dolk-log reads a line in.
    std::string wide;
    for (int i = 0; i < 7000; ++i)
        wide += "\xE6\x97\xA5";
    std::string input = ascii + "\n" + pair + "\n" + wide + "\n";
    ToolResult r = RunTool(m_strTool, L"", input);
    EXPECT_EQ(0u, r.dwExit) << r.strErr;
    std::wstring expected = WithCrLf(FromUtf8(input));
    EXPECT_TRUE(Added(expected.size()) == expected) << "the console differs from the lines sent";
    // The daily log holds 8-bit text: the ASCII line must be there whole.
    EXPECT_EQ(0u, m_dolk.ReadLog().rfind(ascii + "\r\n", 0));
}

TEST_F(DolkLogE2ETest, BusyPipeRecordTooLongAndBadUsageGiveTheirStatus)
{
    {
        // DOLK serves several instances and drops silent clients, so a busy pipe is made
        // here: a one-instance server of the test's own whose instance a silent client holds.
        const wchar_t BUSY_PIPE[] = L"\\\\.\\pipe\\dolk-log busy test";
        HANDLE hServer = CreateNamedPipeW(BUSY_PIPE, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                          1, 4096, 4096, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, hServer);
        HANDLE hHold = CreateFileW(BUSY_PIPE, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, hHold);
        ToolResult r = RunTool(m_strTool, L"--pipe \"dolk-log busy test\" --timeout 300 held");
        CloseHandle(hHold);
        CloseHandle(hServer);
        EXPECT_EQ(4u, r.dwExit);
        EXPECT_EQ("dolk-log: DOLK stayed busy past the time-out\n", r.strErr);
        EXPECT_GE(r.dwMs, 300u);
        // A silent client does not keep DOLK's own pipe busy: the next record gets through.
        hHold = CreateFileW(PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ToolResult after = RunTool(m_strTool, L"free again");
        if (hHold != INVALID_HANDLE_VALUE)
            CloseHandle(hHold);
        EXPECT_EQ(0u, after.dwExit) << after.strErr;
    }
    struct Case
    {
        std::wstring args;
        DWORD dwExit;
        const char* err;
    };
    const Case cases[] = {
        { L"--hex " + std::wstring(2 * 2012, L'4'), 5, "dolk-log: record too long: 2012 bytes of text, a record holds at most 2011\n" },
        { L"--bogus", 2, "dolk-log: unknown option --bogus (see --help)\n" },
        { L"--timeout soon x", 2, "dolk-log: --timeout wants milliseconds, not 'soon'\n" },
        { L"--hex 4", 2, "dolk-log: --hex wants pairs of hex digits, not '4'\n" },
        { L"--type", 2, "dolk-log: option --type needs a value (see --help)\n" },
        { L"--file Z:\\no\\such\\file.txt", 2, "dolk-log: cannot open Z:\\no\\such\\file.txt (error 3)\n" },
        { L"text --file x", 2, "dolk-log: give one of TEXT, -, --file and --hex\n" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.err);
        ToolResult r = RunTool(m_strTool, c.args);
        EXPECT_EQ(c.dwExit, r.dwExit);
        EXPECT_EQ(c.err, r.strErr);
    }
    // 2011 bytes of text, the most a record holds, arrive whole; a type-4 record shows nothing.
    ToolResult r = RunTool(m_strTool, L"--ansi --hex " + std::wstring(2 * 2010, L'6') + L"0a");
    EXPECT_EQ(0u, r.dwExit) << r.strErr;
    EXPECT_EQ(0u, RunTool(m_strTool, L"--type 4 only-logged").dwExit);
    std::wstring expected = std::wstring(2010, L'f') + L"\r\n";
    EXPECT_EQ(L"free again\r\n" + expected, Added(12 + expected.size()));
    // DOLK replies before it writes the log.
    EXPECT_TRUE(WaitUntil([&] { return m_dolk.ReadLog().find("only-logged\r\n") != std::string::npos; }, 5000));
}

// --hex sends its bytes as they are: as 8-bit text whatever the default type, so the day's
// log holds them with only the log's own line-end rule applied (CR dropped, LF as CR LF).
TEST_F(DolkLogE2ETest, HexSendsExactlyItsBytes)
{
    struct Case
    {
        const char* name;
        std::wstring args;
        std::string logged;
    };
    const Case cases[] = {
        { "ASCII with CR LF", L"--hex 48690d0a", "Hi\r\n" },
        { "8-bit bytes stay as they are", L"--hex 48e9ff0a", "H\xE9\xFF\r\n" },
        { "an explicit --type 2 takes the bytes as UTF-16", L"--type 2 --hex 4f006b000a00", "Ok\r\n" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string before = m_dolk.ReadLog();
        ToolResult r = RunTool(m_strTool, c.args);
        EXPECT_EQ(0u, r.dwExit) << r.strErr;
        std::string log;
        WaitUntil([&] { return (log = m_dolk.ReadLog()).size() >= before.size() + c.logged.size(); }, 10000);
        ASSERT_EQ(before, log.substr(0, before.size()));
        EXPECT_EQ(c.logged, log.substr(before.size()));
    }
}

TEST_F(DolkLogE2ETest, HeaderExampleSendsItsLines)
{
    ToolResult r = RunTool(DOLK_TEST_DIR_W L"\\log_example.exe", L"");
    EXPECT_EQ(0u, r.dwExit) << r.strErr;
    std::wstring expected = WithCrLf(FromUtf8("log_example: Gr\xC3\xBC\xC3\x9F" "e \xE2\x86\x92 \xE6\x97\xA5\xE6\x9C\xAC\n"
                                              "log_example: step 1 of 2\nlog_example: step 2 of 2\n"));
    EXPECT_EQ(expected, Added(expected.size()));
}

TEST(DolkLogAbsentTest, NoDolkRunningGivesStatus3AfterTheTimeout)
{
    ASSERT_EQ(INVALID_HANDLE_VALUE, CreateFileW(PIPE_NAME, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr))
        << "a DOLK is running";
    ToolResult r = RunTool(DOLK_BIN_DIR_W L"\\dolk-log.exe", L"--timeout 400 nobody listens");
    EXPECT_EQ(3u, r.dwExit);
    EXPECT_EQ("dolk-log: no DOLK is running (the log pipe does not exist)\n", r.strErr);
    EXPECT_GE(r.dwMs, 400u);
    // Standard input is read to its end even so, and every line counted as not sent.
    r = RunTool(DOLK_BIN_DIR_W L"\\dolk-log.exe", L"--timeout 100", "a\nb\nc\n");
    EXPECT_EQ(3u, r.dwExit);
    EXPECT_EQ("dolk-log: no DOLK is running (the log pipe does not exist); 3 of 3 lines not sent\n", r.strErr);
}
}
