// The device queue on a real pipe: order, record sizes, and the line that marks a drop.
#include "CDeviceLogSender.h"

#include "LogPipeClient.h"
#include "TestPipeServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(CDeviceLogSender, ADropLeavesOneLineWhereTheBytesWent)
{
    // The pipe is absent at first, so the queue fills and stays full.
    CTestPipeServer server;
    // The numbers follow from this capacity: 6000 a's fit, 4000 of the 8000 b's fill the rest, and
    // all 6000 c's are refused. Post returns the bytes it dropped, so the total is 4000 + 6000 =
    // 10000.
    CDeviceLogSender sender(10000);
    sender.SetPipeName(server.Name().c_str());
    EXPECT_EQ(0u, sender.Post(std::string(6000, 'a').data(), 6000));
    EXPECT_EQ(4000u, sender.Post(std::string(8000, 'b').data(), 8000));
    EXPECT_EQ(6000u, sender.Post(std::string(6000, 'c').data(), 6000)) << "still full";
    EXPECT_EQ(10000u, sender.GetDroppedBytes());

    ASSERT_TRUE(server.Start());
    // Flush has to finish before the next Post, which needs the room that the drained bytes leave.
    ASSERT_TRUE(sender.Flush(10000));
    EXPECT_EQ(0u, sender.Post("ok\n", 3)) << "room again once the pipe drained";

    const std::string notice =
        "\n[DOLK] 10000 bytes from the device dropped here: they came faster than the log pipe took them\n";
    // Both drops happen at the same place in the stream, with nothing accepted between them, so
    // one notice carries their sum.
    const std::string want = std::string(6000, 'a') + std::string(4000, 'b') + notice + "ok\n";
    ASSERT_TRUE(server.WaitForText(want.size(), 5000)) << server.Text().size();
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of over 10000
    // characters.
    EXPECT_TRUE(want == server.Text()) << "got " << server.Text().size() << " bytes";
    int nNotices = 0;
    for (const TestRecord& r : server.Records()) {
        EXPECT_EQ(3u, r.dwType);
        EXPECT_LE(r.text.size(), 2011u);
        EXPECT_EQ(r.cbText, r.text.size());
        nNotices += r.text == notice;
    }
    EXPECT_EQ(1, nNotices) << "the notice is a record of its own";
}

TEST(CDeviceLogSender, FullRecordsGoOutAtOnceAndAShortOneAfterTheGather)
{
    CTestPipeServer server;
    ASSERT_TRUE(server.Start());
    CDeviceLogSender sender;
    sender.SetPipeName(server.Name().c_str());
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>('A' + i % 26);
    sender.Post(bytes.data(), bytes.size());
    ASSERT_TRUE(server.WaitForText(5000, 5000));
    EXPECT_EQ(bytes, server.Text());
    std::vector<TestRecord> records = server.Records();
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(2011u, records[0].text.size());
    EXPECT_EQ(2011u, records[1].text.size());
    EXPECT_EQ(978u, records[2].text.size());
}

namespace {

// A sink that takes the records, in order; it refuses one when told to, as the application's
// does once its log writer is gone.
struct CSinkRecords
{
    std::vector<std::string> records;
    bool bRefuse = false;

    static BOOL Take(void* pContext, const BYTE* pRecord, DWORD cbRecord)
    {
        CSinkRecords* self = static_cast<CSinkRecords*>(pContext);
        if (self->bRefuse)
            return FALSE;
        self->records.emplace_back(reinterpret_cast<const char*>(pRecord), cbRecord);
        return TRUE;
    }
};

} // namespace

TEST(CDeviceLogSender, ASinkTakesTheRecordsInsteadOfThePipeUntilItRefuses)
{
    CTestPipeServer server;
    ASSERT_TRUE(server.Start());
    CSinkRecords sink;
    CDeviceLogSender sender;
    sender.SetPipeName(server.Name().c_str());
    sender.SetRecordSink(&CSinkRecords::Take, &sink);
    sender.Post("to the sink\n", 12);
    ASSERT_TRUE(sender.Flush(10000));
    ASSERT_EQ(1u, sink.records.size());
    // The record as the pipe would carry it: a 36-byte header, zero but for the type (3, ANSI
    // text) at 4 and the text's length at 32, then the text.
    const std::string header = std::string(4, '\0') + std::string("\x03\0\0\0", 4) + std::string(24, '\0') +
                               std::string("\x0c\0\0\0", 4);
    EXPECT_EQ(header + "to the sink\n", sink.records[0]);
    EXPECT_TRUE(server.Records().empty());

    // A refused record goes to the pipe.
    sink.bRefuse = true;
    sender.Post("to the pipe\n", 12);
    ASSERT_TRUE(sender.Flush(10000));
    ASSERT_TRUE(server.WaitForText(12, 5000));
    EXPECT_EQ("to the pipe\n", server.Text());
    EXPECT_EQ(1u, sink.records.size());
}

TEST(CDeviceLogSender, TheNoticeStartsALineOfItsOwn)
{
    const std::string tail = " from the device dropped here: they came faster than the log pipe took them\n";
    // With capacity 4, "ab\n" leaves room for the c only; the text then ends mid-line, so a
    // newline precedes the notice for the 3 lost bytes. With capacity 3 the queue already ends in
    // a newline, so none is added, and a single lost byte is worded "1 byte".
    struct { size_t cbCapacity; const char* first; const char* second; std::string want; } cases[] = {
        {4, "ab\n", "cdef", "ab\nc\n[DOLK] 3 bytes" + tail},
        {3, "ab\n", "x", "ab\n[DOLK] 1 byte" + tail},
    };
    for (const auto& c : cases) {
        CTestPipeServer server;
        CDeviceLogSender sender(c.cbCapacity);
        sender.SetPipeName(server.Name().c_str());
        sender.Post(c.first, strlen(c.first));
        sender.Post(c.second, strlen(c.second));
        // Started only after both posts, so the queue cannot drain between them and the drop is
        // certain.
        ASSERT_TRUE(server.Start());
        server.WaitForText(c.want.size(), 5000);
        EXPECT_EQ(c.want, server.Text()) << c.first << c.second;
    }
}
