// The log writer on real files in a folder of the test's own: its thread starts with the
// first record, ends once idle, and a record queued while it ends is still written in order.
#include "CLogWriter.h"
#include "CDailyLog.h"
#include "LogPipeMessage.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using dolktest::WaitUntil;

// An 8-bit text record as a client sends it.
std::string TextRecord(const std::string& text)
{
    std::string record(DOLK_LOG_HEADER_SIZE, '\0');
    const DWORD dwType = DOLK_LOG_TEXTA, cb = static_cast<DWORD>(text.size());
    std::memcpy(&record[DOLK_LOG_TYPE_OFFSET], &dwType, sizeof(dwType));
    std::memcpy(&record[DOLK_LOG_TEXT_BYTES_OFFSET], &cb, sizeof(cb));
    return record + text;
}

// Keeps the texts it is handed, in order.
class CTextsOutput : public CLogWriterOutput
{
public:
    void OnLoggedRecords(const BYTE* pRecords, size_t nRecords) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < nRecords; ++i)
        {
            const BYTE* p = pRecords + i * LOG_PIPE_BUFFER_SIZE;
            m_texts += std::string(reinterpret_cast<const char*>(p + LOG_RECORD_HEADER_SIZE), RecordTextBytes(p));
        }
    }
    std::string Texts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }

private:
    std::mutex m_mutex;
    std::string m_texts;
};

class CLogWriterTest : public ::testing::Test
{
protected:
    CLogWriterTest() : m_dir(L"logwriter"), m_writer(&m_output, m_dir.Path() + L"\\") {}

    void Queue(const std::string& text)
    {
        const std::string record = TextRecord(text);
        m_writer.Queue(reinterpret_cast<const BYTE*>(record.data()), static_cast<DWORD>(record.size()),
                       GetCurrentProcessId());
    }
    std::wstring LogPath() const
    {
        SYSTEMTIME st;
        GetLocalTime(&st);
        return m_dir.File(CDailyLog::FileNameFor(st).c_str());
    }
    std::string Log() const { return dolktest::ReadWholeFile(LogPath()); }
    // Both the log and the console have exactly these texts.
    bool Has(const std::string& texts) { return Log() == texts && m_output.Texts() == texts; }
    bool LogIsClosed() const
    {
        HANDLE h = CreateFileW(LogPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(h);
        return true;
    }

    dolktest::CTempDir m_dir;
    CTextsOutput m_output;
    CLogWriter m_writer;
};

TEST_F(CLogWriterTest, ItsThreadStartsWithTheFirstRecordEndsWhenIdleAndStartsAgain)
{
    const int nBefore = dolktest::ThreadCount();
    ASSERT_GT(nBefore, 0);
    m_writer.SetIdleEnd(300);

    // Records queued before Start wait for it; Start alone runs no thread.
    Queue("early;");
    EXPECT_EQ(nBefore, dolktest::ThreadCount());
    ASSERT_TRUE(m_writer.Start());
    ASSERT_TRUE(WaitUntil([&] { return Has("early;"); }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return dolktest::ThreadCount() == nBefore; }, 15000))
        << "threads: " << dolktest::ThreadCount() << ", before: " << nBefore;
    // The file was closed before the thread ended, and stays closed while nothing comes.
    EXPECT_TRUE(LogIsClosed());

    Queue("a;");
    Queue("b;");
    EXPECT_EQ(nBefore + 1, dolktest::ThreadCount());
    ASSERT_TRUE(WaitUntil([&] { return Has("early;a;b;"); }, 10000)) << Log();
    ASSERT_TRUE(WaitUntil([&] { return dolktest::ThreadCount() == nBefore; }, 15000));

    // Stop with no thread running, then records after a new Start.
    m_writer.Stop();
    EXPECT_EQ(nBefore, dolktest::ThreadCount());
    ASSERT_TRUE(m_writer.Start());
    Queue("c;");
    m_writer.Stop();
    EXPECT_EQ("early;a;b;c;", Log());
    EXPECT_EQ("early;a;b;c;", m_output.Texts());
}

TEST_F(CLogWriterTest, ARecordQueuedWhileTheThreadEndsIsWrittenAfterTheOnesBefore)
{
    dolktest::CEndingGate gate;
    m_writer.SetIdleEnd(0);
    m_writer.SetEndingHook(&dolktest::CEndingGate::OnEnding, &gate);
    ASSERT_TRUE(m_writer.Start());
    Queue("first;");
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gate.hEnding, 15000));
    // The old thread has not returned yet: this record must start a new one.
    Queue("second;");
    Queue("third;");
    SetEvent(gate.hGoOn);
    EXPECT_TRUE(WaitUntil([&] { return Has("first;second;third;"); }, 10000)) << Log();
    m_writer.Stop();
    EXPECT_EQ("first;second;third;", Log());
}
}
