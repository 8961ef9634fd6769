/*
 * Publishes entries with DolkStreamPublish in the test's own process and reads back the day's
 * .jsonl file that the log writes from them. The first test follows one entry of several kinds
 * into its line and shows how device bytes are joined port by port. The fixture's tests follow the
 * log's thread, which starts when there is work and ends when idle. Contents are compared after
 * Stop, or polled with WaitUntil while the thread may still be writing. Lines and Field cut the
 * file up by plain string search, so they depend on one object per line with no space after a
 * key's colon.
 */
#include "CRecordLog.h"
#include "CDailyLog.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dolktest::WaitUntil;

namespace {

// After the loop n stands just past the last newline, so it equals the size only if the data ends
// with one. "a\nb\n" gives two lines and n = 4; "a\nb" gives one line and n = 2 of 3, which fails
// the check. Empty data gives no lines and passes.
std::vector<std::string> Lines(const std::string& s)
{
    std::vector<std::string> lines;
    size_t n = 0;
    for (size_t nEnd; (nEnd = s.find('\n', n)) != std::string::npos; n = nEnd + 1)
        lines.push_back(s.substr(n, nEnd - n));
    EXPECT_EQ(n, s.size()) << "whole lines only";
    return lines;
}

// The line's value of a field, as written (a string's quotes left out).
std::string Field(const std::string& line, const std::string& name)
{
    // The key is searched with both quotes and the colon. Inside a JSON string a quote has a
    // backslash before it, so a text that contains such a key does not match.
    const std::string key = "\"" + name + "\":";
    const size_t n = line.find(key);
    if (n == std::string::npos)
        return "<none>";
    size_t nStart = n + key.size(), nEnd;
    if (line[nStart] == '"')
    {
        ++nStart;
        // Skips the character after a backslash, so an escaped quote does not end the value.
        // Escapes are returned undecoded, which is why the tests expect "\\n" for a newline.
        for (nEnd = nStart; line[nEnd] != '"'; ++nEnd)
            if (line[nEnd] == '\\')
                ++nEnd;
    }
    else
        nEnd = line.find_first_of(",}", nStart);
    return line.substr(nStart, nEnd - nStart);
}

} // namespace

TEST(CRecordLog, EveryPublishedEntryIsLoggedWithItsSourceAndDeviceBytesInLines)
{
    const dolktest::CTempDir dir(L"dolk-records");
    const std::wstring strFolder = dir.Path() + L"\\";

    CRecordLog log;
    CRecordLog::Options options;
    options.strFolder = strFolder;
    // Names the port of entries published with number 0. Bytes published with number 9 come out as
    // COM9, from the number itself.
    options.portName = [] { return std::wstring(L"COM7"); };
    int nDayChanges = 0;
    options.onDayChange = [&] { ++nDayChanges; };
    ASSERT_TRUE(log.Start(options, nullptr));
    CRecordLog second;
    EXPECT_FALSE(second.Start(options, nullptr)) << "one tap per process";

    SYSTEMTIME stBefore;
    GetLocalTime(&stBefore);
    const DWORD dwPid = GetCurrentProcessId();
    const int N = 3000;
    for (int i = 0; i < N; ++i)
    {
        const std::string s = "record " + std::to_string(i) + "\n";
        DolkStreamPublish(DSK_RECORD, 3, dwPid, s.data(), static_cast<DWORD>(s.size()));
    }
    const wchar_t wide[] = L"\u65e5\u672c";
    // 4 is a count of bytes: two UTF-16 units without the terminator. The log writes them as six
    // bytes of UTF-8.
    DolkStreamPublish(DSK_RECORD, 2, dwPid, wide, 4);
    // A second device's bytes between the main device's: each port's lines are its own.
    DolkStreamPublish(DSK_DEVICE_RX, 0, 0, "T=2", 3);
    DolkStreamPublish(DSK_DEVICE_RX, 9, 0, "A=", 2);
    // Completes "T=2" to the line "T=21\r\n" and leaves "ok" pending. Port 9 still holds its "A="
    // and gets its line from the next call.
    DolkStreamPublish(DSK_DEVICE_RX, 0, 0, "1\r\nok", 5);
    DolkStreamPublish(DSK_DEVICE_RX, 9, 0, "5\r\n", 3);
    DolkStreamPublish(DSK_DEVICE_TX, 0, 0, "x", 1);
    DolkStreamPublish(DSK_SERIAL_STATE, 3, 0, L"up", 4);
    DolkStreamPublish(DSK_SELF, 3, 0, "stamp\r\n", 7);
    log.Stop();
    EXPECT_EQ(nDayChanges, 1);

    const std::wstring strFile = strFolder + CDailyLog::FileNameFor(stBefore, L".jsonl");
    const std::vector<std::string> lines = Lines(dolktest::ReadWholeFile(strFile));
    // The 7 are the wide record, the two device lines, the serial state, the program's own entry,
    // and the pending "ok" and "x" that Stop writes out.
    ASSERT_EQ(lines.size(), static_cast<size_t>(N + 7));
    for (int i = 0; i < N; ++i)
    {
        ASSERT_EQ(Field(lines[i], "text"), "record " + std::to_string(i) + "\\n") << i;
        ASSERT_EQ(Field(lines[i], "source"), "pipe");
        ASSERT_EQ(Field(lines[i], "pid"), std::to_string(dwPid));
        ASSERT_EQ(Field(lines[i], "type"), "3");
    }
    EXPECT_EQ(Field(lines[0], "process"), "CRecordLogTest.exe");
    EXPECT_EQ(Field(lines[N], "text"), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(Field(lines[N], "type"), "2");
    // The device lines end first; the pending "ok" and "x" end when the log stops.
    EXPECT_EQ(Field(lines[N + 1], "source"), "device");
    EXPECT_EQ(Field(lines[N + 1], "port"), "COM7");
    EXPECT_EQ(Field(lines[N + 1], "text"), "T=21\\r\\n");
    EXPECT_EQ(Field(lines[N + 2], "source"), "device");
    EXPECT_EQ(Field(lines[N + 2], "port"), "COM9");
    EXPECT_EQ(Field(lines[N + 2], "text"), "A=5\\r\\n");
    EXPECT_EQ(Field(lines[N + 3], "source"), "serial");
    EXPECT_EQ(Field(lines[N + 3], "state"), "3");
    EXPECT_EQ(Field(lines[N + 3], "text"), "up");
    EXPECT_EQ(Field(lines[N + 4], "source"), "dolk");
    EXPECT_EQ(Field(lines[N + 4], "text"), "stamp\\r\\n");
    EXPECT_EQ(Field(lines[N + 4], "pid"), "<none>");
    EXPECT_EQ(Field(lines[N + 5], "text"), "ok");
    EXPECT_EQ(Field(lines[N + 6], "source"), "sent");
    EXPECT_EQ(Field(lines[N + 6], "text"), "x");
}

namespace {

// A record log in a folder of its own, and its file of today read back as lines.
class CRecordLogThread : public ::testing::Test
{
protected:
    // The options and the start time must be set before Start, since File() builds the name from
    // both.
    void StartLog()
    {
        m_options.strFolder = m_dir.Path() + L"\\";
        m_options.onDayChange = [this] { ++m_nDayChanges; };
        GetLocalTime(&m_stStart);
        ASSERT_TRUE(m_log.Start(m_options, nullptr));
    }
    void Publish(const std::string& text)
    {
        DolkStreamPublish(DSK_RECORD, 3, GetCurrentProcessId(), text.data(), static_cast<DWORD>(text.size()));
    }
    std::wstring File() const { return m_options.strFolder + CDailyLog::FileNameFor(m_stStart, L".jsonl"); }
    std::string Texts() const
    {
        // Read while the thread may be writing: whole lines only.
        const std::string data = dolktest::ReadWholeFile(File());
        std::string texts;
        size_t n = 0;
        for (size_t nEnd; (nEnd = data.find('\n', n)) != std::string::npos; n = nEnd + 1)
            texts += Field(data.substr(n, nEnd - n), "text") + ";";
        return texts;
    }
    bool FileIsClosed() const
    {
        // Share mode 0 makes the open fail while another handle to the file exists, so success
        // means the log has closed it. A missing file also counts as not closed.
        HANDLE h = CreateFileW(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(h);
        return true;
    }

    // Declared before m_log, so it is destroyed after it: the log is gone before its folder
    // object.
    const dolktest::CTempDir m_dir{ L"dolk-records" };
    CRecordLog::Options m_options;
    int m_nDayChanges = 0;
    SYSTEMTIME m_stStart = {};
    CRecordLog m_log;
};

} // namespace

TEST_F(CRecordLogThread, RunsFromStartAndWithEachEntryOrKickAndEndsWhenIdleWithItsFileClosed)
{
    // Later counts are compared with this one, so it has to be taken before Start.
    const int nBefore = dolktest::ThreadCount();
    ASSERT_GT(nBefore, 0);
    // Long enough that a thread just started is still there when counted.
    m_log.SetIdleEnd(2000);
    StartLog();
    EXPECT_EQ(nBefore + 1, dolktest::ThreadCount()) << "Start runs the thread for the day's retention";
    Publish("one");
    ASSERT_TRUE(WaitUntil([&] { return Texts() == "one;"; }, 10000)) << Texts();
    ASSERT_TRUE(WaitUntil([&] { return dolktest::ThreadCount() == nBefore; }, 15000))
        << "threads: " << dolktest::ThreadCount() << ", before: " << nBefore;
    EXPECT_TRUE(FileIsClosed());

    // A device line without its end keeps the thread until the line is cut at the pause.
    DolkStreamPublish(DSK_DEVICE_RX, 0, 0, "partial", 7);
    EXPECT_EQ(nBefore + 1, dolktest::ThreadCount());
    ASSERT_TRUE(WaitUntil([&] { return Texts() == "one;partial;"; }, 10000)) << Texts();
    ASSERT_TRUE(WaitUntil([&] { return dolktest::ThreadCount() == nBefore; }, 15000));

    m_log.Kick();
    EXPECT_EQ(nBefore + 1, dolktest::ThreadCount());
    ASSERT_TRUE(WaitUntil([&] { return dolktest::ThreadCount() == nBefore; }, 15000));

    // Stop with no thread running, then entries after a new Start.
    m_log.Stop();
    EXPECT_EQ(nBefore, dolktest::ThreadCount());
    // Three threads have run by now, for the start, for "partial" and for Kick, yet the day change
    // was reported once.
    EXPECT_EQ(m_nDayChanges, 1) << "the retention runs at start and at a new day, not with each thread";
    ASSERT_TRUE(m_log.Start(m_options, nullptr));
    Publish("two");
    m_log.Stop();
    EXPECT_EQ("one;partial;two;", Texts());
}

TEST_F(CRecordLogThread, AnEntryPublishedWhileTheThreadEndsIsWrittenAfterTheOnesBefore)
{
    dolktest::CEndingGate gate;
    // With no idle time the thread heads for its end at once, and the hook holds it there until
    // hGoOn is set. Both settings are made before Start runs the thread.
    m_log.SetIdleEnd(0);
    m_log.SetEndingHook(&dolktest::CEndingGate::OnEnding, &gate);
    StartLog();
    Publish("first");
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gate.hEnding, 15000));
    // The ending thread has let go of the log but not returned: these start a new one.
    Publish("second");
    Publish("third");
    // Up to here the old thread is held while "second" and "third" are already published. The
    // order in the file shows that the new thread does not overtake it.
    SetEvent(gate.hGoOn);
    EXPECT_TRUE(WaitUntil([&] { return Texts() == "first;second;third;"; }, 10000)) << Texts();
    m_log.Stop();
    EXPECT_EQ("first;second;third;", Texts());
}
