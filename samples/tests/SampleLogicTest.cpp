// The sample views' logic without a window or a device: the connection texts, the bytes of
// a text or a file, and the paced sending loop against a recording device and clock.
#include "ConnectionText.h"
#include "SendJob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Narrow(const CString& s)
{
    std::string out;
    for (WCHAR ch : s.str())
        out += ch < 128 ? static_cast<char>(ch) : '?';
    return out;
}

SMS_CONFIG Config(LPCWSTR port, DWORD baud, DWORD bits, DWORD parity, DWORD stop)
{
    SMS_CONFIG c = {};
    wcscpy_s(c.szPortName, port);
    c.dwBaudRate = baud;
    c.dwDataBits = bits;
    c.dwParity = parity;
    c.dwStopBits = stop;
    return c;
}

TEST(ConnectionTextTest, StateLines)
{
    SMS_CONFIG com5 = Config(L"COM5", 115200, 8, NOPARITY, ONESTOPBIT);
    SMS_CONFIG com7 = Config(L"COM7", 9600, 7, EVENPARITY, TWOSTOPBITS);
    struct { BOOL bService; SMS_STATE state; LPCWSTR reason; const SMS_CONFIG* config; const char* text; } cases[] = {
        { TRUE, SMS_STATE_CONNECTED, L"", &com5, "Connected to COM5 at 115200 baud, 8N1" },
        { TRUE, SMS_STATE_CONNECTED, L"", &com7, "Connected to COM7 at 9600 baud, 7E2" },
        { TRUE, SMS_STATE_WAITING, L"COM5 not present", &com5, "Waiting for the device: COM5 not present" },
        { TRUE, SMS_STATE_WAITING, L"", &com5, "Waiting for the device on COM5" },
        { TRUE, SMS_STATE_ERROR, L"COM5: access denied", &com5, "Error: COM5: access denied" },
        { TRUE, SMS_STATE_ERROR, nullptr, &com5, "Error" },
        { TRUE, SMS_STATE_NO_PORT, L"", &com5, "No port chosen" },
        { TRUE, SMS_STATE_DISCONNECTED, L"", &com5, "Disconnected" },
        { TRUE, SMS_STATE_STOPPED, L"", &com5, "The serial service is not running" },
        { FALSE, SMS_STATE_CONNECTED, L"", &com5, "The serial service is not running" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, Narrow(ConnectionStateText(c.bService, c.state, c.reason, *c.config)));

    SMS_CONFIG odd = Config(L"COM1", 300, 5, ODDPARITY, ONE5STOPBITS);
    EXPECT_EQ("5O1.5", Narrow(FramingText(odd)));
}

TEST(ConnectionTextTest, PortNames)
{
    struct { LPCWSTR port, friendly; const char* text; } cases[] = {
        { L"COM3", L"USB Serial Port (COM3)", "USB Serial Port (COM3)" },
        { L"COM4", L"Communications Port", "Communications Port (COM4)" },
        { L"COM5", L"COM5", "COM5" },
        { L"COM6", L"", "COM6" },
    };
    for (const auto& c : cases)
    {
        SMS_PORT_INFO info = {};
        wcscpy_s(info.szPortName, c.port);
        wcscpy_s(info.szFriendlyName, c.friendly);
        EXPECT_EQ(c.text, Narrow(PortDisplayName(info)));
    }
}

TEST(SendPayloadTest, LineEndsAreRewritten)
{
    struct { LPCWSTR text; SEND_LINE_END end; const char* bytes; } cases[] = {
        { L"ab\r\ncd", SEND_LINE_END_CRLF, "ab\r\ncd" },
        { L"ab\r\ncd\r\n", SEND_LINE_END_LF, "ab\ncd\n" },
        { L"ab\r\ncd", SEND_LINE_END_CR, "ab\rcd" },
        { L"a\nb\rc", SEND_LINE_END_CRLF, "a\r\nb\r\nc" },
        { L"\r\n\r\n", SEND_LINE_END_LF, "\n\n" },
        { L"", SEND_LINE_END_CRLF, "" },
        { L"tab\there", SEND_LINE_END_CRLF, "tab\there" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, BuildTextPayload(c.text, c.end)) << Narrow(c.text);
}

// A device and a clock that record what the loop does.
struct Recorder
{
    std::vector<std::string> writes;
    std::vector<DWORD> waits;
    size_t nLastProgress = 0;
    int nCancelAtWait = -1;     // the wait with this index reports a cancel
    size_t nAccept = SIZE_MAX;  // bytes the device takes in all; then writes fall short

    SEND_CALLBACKS Callbacks()
    {
        SEND_CALLBACKS cb;
        cb.send = [this](const BYTE* p, DWORD n) -> DWORD {
            size_t taken = 0;
            for (const std::string& w : writes)
                taken += w.size();
            DWORD take = taken + n <= nAccept ? n : static_cast<DWORD>(nAccept - taken);
            writes.emplace_back(reinterpret_cast<const char*>(p), take);
            return take;
        };
        cb.wait = [this](DWORD ms) -> BOOL {
            waits.push_back(ms);
            return static_cast<int>(waits.size()) - 1 == nCancelAtWait;
        };
        cb.progress = [this](size_t nSent, size_t) { nLastProgress = nSent; };
        return cb;
    }
};

TEST(SendJobTest, WithoutCharacterDelayEachLineIsOneWrite)
{
    Recorder rec;
    SEND_RESULT r = RunSendJob("one\r\ntwo\nthree\rfour", 0, 25, rec.Callbacks());
    EXPECT_EQ(SEND_RESULT::DONE, r.outcome);
    EXPECT_EQ(19u, r.nSent);
    EXPECT_EQ((std::vector<std::string>{ "one\r\n", "two\n", "three\r", "four" }), rec.writes);
    EXPECT_EQ((std::vector<DWORD>{ 25, 25, 25 }), rec.waits);
    EXPECT_EQ(19u, rec.nLastProgress);
}

TEST(SendJobTest, LongLinesGoOutInPiecesWithoutTheLineDelay)
{
    Recorder rec;
    std::string line(SEND_CHUNK_BYTES * 2 + 10, 'x');
    SEND_RESULT r = RunSendJob(line + "\n", 0, 25, rec.Callbacks());
    EXPECT_EQ(SEND_RESULT::DONE, r.outcome);
    ASSERT_EQ(3u, rec.writes.size());
    EXPECT_EQ(SEND_CHUNK_BYTES, rec.writes[0].size());
    EXPECT_EQ(SEND_CHUNK_BYTES, rec.writes[1].size());
    EXPECT_EQ(line.substr(2 * SEND_CHUNK_BYTES) + "\n", rec.writes[2]);
    // Between pieces only a zero wait, which still lets a cancel through.
    EXPECT_EQ((std::vector<DWORD>{ 0, 0 }), rec.waits);
}

TEST(SendJobTest, CharacterAndLineDelaysAddUp)
{
    Recorder rec;
    SEND_RESULT r = RunSendJob("ab\r\nc", 10, 100, rec.Callbacks());
    EXPECT_EQ(SEND_RESULT::DONE, r.outcome);
    EXPECT_EQ((std::vector<std::string>{ "a", "b", "\r", "\n", "c" }), rec.writes);
    // After a, b and the CR that a LF follows: the character delay; after the LF: both.
    // Nothing waits after the last byte.
    EXPECT_EQ((std::vector<DWORD>{ 10, 10, 10, 110 }), rec.waits);
}

TEST(SendJobTest, CancelStopsAtTheNextWait)
{
    Recorder rec;
    rec.nCancelAtWait = 2;
    SEND_RESULT r = RunSendJob("abcdef", 5, 0, rec.Callbacks());
    EXPECT_EQ(SEND_RESULT::CANCELLED, r.outcome);
    EXPECT_EQ(3u, r.nSent);
    EXPECT_EQ(3u, rec.writes.size());
    EXPECT_EQ(3u, rec.nLastProgress);
}

TEST(SendJobTest, ShortWriteFailsWithWhatWentOut)
{
    Recorder rec;
    rec.nAccept = 6;
    SEND_RESULT r = RunSendJob("line1\nline2\n", 0, 0, rec.Callbacks());
    EXPECT_EQ(SEND_RESULT::FAILED, r.outcome);
    EXPECT_EQ(6u, r.nSent);
    EXPECT_EQ(6u, rec.nLastProgress);
    EXPECT_EQ(2u, rec.writes.size());
}

TEST(SendJobTest, NothingToSend)
{
    Recorder rec;
    SEND_RESULT r = RunSendJob("", 10, 10, rec.Callbacks());
    EXPECT_EQ(SEND_RESULT::DONE, r.outcome);
    EXPECT_EQ(0u, r.nSent);
    EXPECT_TRUE(rec.writes.empty());
    EXPECT_TRUE(rec.waits.empty());
}

TEST(SendFileTest, ReadsTheWholeFileOrSaysWhy)
{
    WCHAR temp[MAX_PATH], path[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    ::GetTempFileNameW(temp, L"snd", 0, path);
    std::string content(300000, 'x');
    content[0] = '\0';
    content[299999] = '\n';
    HANDLE h = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD cb = 0;
    ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &cb, nullptr);
    ::CloseHandle(h);

    std::string bytes;
    std::wstring strError;
    EXPECT_TRUE(ReadFileBytes(path, bytes, strError));
    EXPECT_EQ(content, bytes);
    ::DeleteFileW(path);

    EXPECT_FALSE(ReadFileBytes(path, bytes, strError));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(L"Cannot open the file", strError);
}

} // namespace
