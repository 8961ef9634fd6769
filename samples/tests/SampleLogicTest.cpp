// The sample views' logic without a window or a device: the connection texts, the bytes of
// a text or a file, and the paced sending loop against a recording device and clock.
#include "ConnectionText.h"
#include "SendHistory.h"
#include "SendJob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns anything beyond ASCII into '?', so that gtest prints readable text when a comparison
// fails. The result is lossy: two different non-ASCII texts can compare equal.
std::string Narrow(const CString& s)
{
    std::string out;
    for (WCHAR ch : s.str())
        out += ch < 128 ? static_cast<char>(ch) : '?';
    return out;
}

SMS_CONFIG Config(LPCWSTR port, DWORD baud, DWORD bits, DWORD parity, DWORD stop)
{
    // Zeroed first, so that the fields not set here have a known value.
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
    // The reason is tried filled, empty and null: an empty one while waiting names the port
    // instead, and a null one after an error leaves the bare word. The last row has a connected
    // state with bService FALSE, and the missing service wins.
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

    // ONE5STOPBITS has the value 1 and TWOSTOPBITS the value 2, so the text must come from a
    // mapping and not from the number itself.
    SMS_CONFIG odd = Config(L"COM1", 300, 5, ODDPARITY, ONE5STOPBITS);
    EXPECT_EQ("5O1.5", Narrow(FramingText(odd)));
}

TEST(ConnectionTextTest, PortNames)
{
    // The port's name is added in brackets only when the friendly name does not hold it already:
    // COM4 gains "(COM4)", COM3 is not doubled. With no friendly name, the port's name stands
    // alone.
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

TEST(ConnectionTextTest, SamePortsAsShown)
{
    auto port = [](LPCWSTR name, LPCWSTR friendly) {
        SMS_PORT_INFO info = {};
        wcscpy_s(info.szPortName, name);
        wcscpy_s(info.szFriendlyName, friendly);
        return info;
    };
    const std::vector<SMS_PORT_INFO> shown = { port(L"COM3", L"USB Serial Port (COM3)"), port(L"COM5", L"COM5") };
    // Both names count. "renamed" keeps COM5 and changes only the friendly name; "another port"
    // keeps the friendly name and changes only COM5 to COM6. Either must make the lists differ.
    struct { std::vector<SMS_PORT_INFO> found; BOOL same; const char* what; } cases[] = {
        { shown, TRUE, "unchanged" },
        { { port(L"COM3", L"USB Serial Port (COM3)") }, FALSE, "one went" },
        { { port(L"COM3", L"USB Serial Port (COM3)"), port(L"COM5", L"COM5"), port(L"COM7", L"COM7") }, FALSE, "one came" },
        { { port(L"COM3", L"USB Serial Port (COM3)"), port(L"COM5", L"Bluetooth link (COM5)") }, FALSE, "renamed" },
        { { port(L"COM3", L"USB Serial Port (COM3)"), port(L"COM6", L"COM5") }, FALSE, "another port" },
        { {}, FALSE, "none left" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.same, SamePorts(c.found, shown)) << c.what;
    // Two empty lists are the same, so having no ports at all twice running is no change.
    EXPECT_TRUE(SamePorts({}, {}));
}

TEST(ConnectionTextTest, TypedBaudRates)
{
    // The range is 1 to 4294967295, the largest DWORD. 4294967296 would wrap to 0 in 32 bits, and
    // the row of twenty nines overflows 64 bits as well, so both must be caught while parsing.
    // Spaces are allowed around the number but not inside it.
    struct { LPCWSTR text; BOOL ok; DWORD baud; } cases[] = {
        { L"115200", TRUE, 115200 }, { L" 250000 ", TRUE, 250000 }, { L"1", TRUE, 1 },
        { L"4294967295", TRUE, 4294967295u }, { L"4294967296", FALSE, 0 }, { L"99999999999999999999", FALSE, 0 },
        { L"0", FALSE, 0 }, { L"", FALSE, 0 }, { L"9600x", FALSE, 0 }, { L"-9600", FALSE, 0 }, { L"96 00", FALSE, 0 },
    };
    for (const auto& c : cases)
    {
        // No row expects 7, so a parse that reports success without storing its result is noticed.
        DWORD baud = 7;
        CString strError;
        EXPECT_EQ(c.ok, ParseBaudText(c.text, &baud, strError)) << Narrow(c.text);
        if (c.ok)
            EXPECT_EQ(c.baud, baud) << Narrow(c.text);
        else
            EXPECT_EQ("Baud rate: type a whole number of bits per second, such as 115200", Narrow(strError));
    }
}

TEST(ConnectionTextTest, LineControlResultsInWords)
{
    // The texts are built while the table is initialised; the loop only compares. The same error
    // code reads differently by call: ERROR_INVALID_PARAMETER means flow control owns the line for
    // RTS, but a bad length for a break. A modem line shows "?" on an error even when its bit is
    // set, as in the DCD row, and dropped bytes are mentioned only when there are some.
    struct { CString text; const char* want; } cases[] = {
        { OutputLineText(L"DTR", TRUE, ERROR_SUCCESS), "DTR set" },
        { OutputLineText(L"RTS", FALSE, ERROR_NOT_CONNECTED), "RTS will be cleared when the port opens" },
        { OutputLineText(L"RTS", TRUE, ERROR_INVALID_PARAMETER), "RTS is driven by RTS/CTS flow control" },
        { OutputLineText(L"DTR", FALSE, ERROR_NOT_SUPPORTED),
          "DTR not cleared: this port has no modem lines (error 50); the choice is kept for the next connect" },
        { BreakText(250, ERROR_SUCCESS), "Break of 250 ms sent" },
        { BreakText(250, ERROR_NOT_CONNECTED), "Break not sent: no port is open" },
        { BreakText(0, ERROR_INVALID_PARAMETER), "Break: give a length from 1 to 10000 ms" },
        { BreakText(250, ERROR_GEN_FAILURE), "Break not sent: the port refused it (error 31)" },
        { ModemLineText(L"CTS", MS_CTS_ON, MS_CTS_ON | MS_DSR_ON, ERROR_SUCCESS), "CTS on" },
        { ModemLineText(L"RI", MS_RING_ON, MS_CTS_ON, ERROR_SUCCESS), "RI off" },
        { ModemLineText(L"DCD", MS_RLSD_ON, MS_RLSD_ON, ERROR_NOT_SUPPORTED), "DCD ?" },
        { ModemStatusText(ERROR_SUCCESS), "" },
        { ModemStatusText(ERROR_NOT_SUPPORTED), "Input lines unknown: this port has no modem lines (error 50)" },
        { ModemStatusText(ERROR_NOT_CONNECTED), "Input lines: no port is open" },
        { CountersText(SMS_COUNTERS{ 1234, 56, 0 }), "RX 1234 bytes, TX 56 bytes" },
        { CountersText(SMS_COUNTERS{ 10, 0, 7 }), "RX 10 bytes, TX 0 bytes, 7 dropped" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.want, Narrow(c.text));
}

// CR LF, a lone CR and a lone LF each count as one line end, so "\r\n\r\n" becomes two line feeds
// and not four. Empty text stays empty. SEND_LINE_END_NONE adds nothing at the end but still turns
// the ends inside the text into CR LF.
TEST(SendPayloadTest, LineEndsAreRewritten)
{
    // The chosen line end follows the last line too, unless the text already ends with one.
    struct { LPCWSTR text; SEND_LINE_END end; const char* bytes; } cases[] = {
        { L"ab\r\ncd", SEND_LINE_END_CRLF, "ab\r\ncd\r\n" },
        { L"ab\r\ncd\r\n", SEND_LINE_END_LF, "ab\ncd\n" },
        { L"ab\r\ncd", SEND_LINE_END_CR, "ab\rcd\r" },
        { L"a\nb\rc", SEND_LINE_END_CRLF, "a\r\nb\r\nc\r\n" },
        { L"\r\n\r\n", SEND_LINE_END_LF, "\n\n" },
        { L"", SEND_LINE_END_CRLF, "" },
        { L"tab\there", SEND_LINE_END_CRLF, "tab\there\r\n" },
        { L"AT+RESET", SEND_LINE_END_CRLF, "AT+RESET\r\n" },
        { L"AT+RESET", SEND_LINE_END_NONE, "AT+RESET" },
        { L"a\nb", SEND_LINE_END_NONE, "a\r\nb" },
        { L"a\r\n", SEND_LINE_END_NONE, "a\r\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, BuildTextPayload(c.text, c.end)) << Narrow(c.text);
}

TEST(SendPayloadTest, HexInputTakesDigitPairsAndNamesTheFirstBadPosition)
{
    // Positions count from 1 and include the white space: in "41 4G" the G is the fifth character.
    // White space may separate pairs but not split one, so in "41 4 2" the digit at position 4 is
    // the one reported. The row with a zero byte gives its length, since a plain literal would end
    // at that byte.
    struct { LPCWSTR text; BOOL ok; std::string bytes; LPCWSTR error; } cases[] = {
        { L"41 42 0D 0A", TRUE, "AB\r\n", L"" },
        { L"41420d0a", TRUE, "AB\r\n", L"" },
        { L" 00\tFF\r\n7f ", TRUE, std::string("\0\xff\x7f", 3), L"" },
        { L"", TRUE, "", L"" },
        { L"41 4G", FALSE, "", L"Not a hex digit at position 5: 'G'" },
        { L"0x41", FALSE, "", L"Not a hex digit at position 2: 'x'" },
        { L"41 4 2", FALSE, "", L"Hex digit without its pair at position 4" },
        { L"414", FALSE, "", L"Hex digit without its pair at position 3" },
    };
    for (const auto& c : cases)
    {
        // Starts filled, so the empty results expected below prove that the parser clears it, on
        // failure too.
        std::string bytes = "stale";
        std::wstring strError;
        EXPECT_EQ(c.ok, ParseHexPayload(c.text, bytes, strError)) << Narrow(c.text);
        EXPECT_EQ(c.bytes, bytes) << Narrow(c.text);
        if (!c.ok)
        {
            EXPECT_EQ(std::wstring(c.error), strError) << Narrow(c.text);
        }
    }
}

TEST(SendHistoryTest, WalksLikeAShellAndKeepsTheDraft)
{
    CSendHistory h;
    std::wstring out = L"untouched";
    // With no entries the call fails and leaves the caller's text alone, so an input box can pass
    // its own string.
    EXPECT_FALSE(h.Previous(L"typing", out));
    EXPECT_EQ(L"untouched", out);
    h.Add(L"one");
    h.Add(L"two");
    // An empty text is not kept, as the list below shows.
    h.Add(L"");
    h.Add(L"three");
    h.Add(L"two");     // moves up instead of staying twice
    EXPECT_EQ((std::vector<std::wstring>{ L"one", L"three", L"two" }), h.Entries());

    // The first step back stores the text passed in as the draft.
    EXPECT_TRUE(h.Previous(L"draft", out));
    EXPECT_EQ(L"two", out);
    // One string is both the argument and the result. What is passed in the middle of a walk does
    // not replace the draft, or the walk forward could not end at "draft".
    EXPECT_TRUE(h.Previous(out, out));
    EXPECT_EQ(L"three", out);
    EXPECT_TRUE(h.Previous(out, out));
    EXPECT_EQ(L"one", out);
    // At the oldest entry the walk stops rather than wrapping round, and the text stays.
    EXPECT_FALSE(h.Previous(out, out));
    EXPECT_EQ(L"one", out);
    EXPECT_TRUE(h.Next(out));
    EXPECT_EQ(L"three", out);
    // From "three" this goes to "two", the newest entry; the next call steps past it to the draft.
    EXPECT_TRUE(h.Next(out));
    EXPECT_TRUE(h.Next(out));
    EXPECT_EQ(L"draft", out) << "past the newest entry comes back what was being typed";
    EXPECT_FALSE(h.Next(out));

    // The sixty numbers differ from each other and from the three words, so each is a new entry.
    // The oldest fall out first: 10 to 59 remain, which makes the limit 50.
    for (int i = 0; i < 60; ++i)
        h.Add(std::to_wstring(i));
    EXPECT_EQ(CSendHistory::MAX_ENTRIES, h.Entries().size());
    EXPECT_EQ(L"10", h.Entries().front());
    EXPECT_EQ(L"59", h.Entries().back());
}

TEST(SendHistoryTest, KeptInTheRegistry)
{
    // A fixed key is enough while no other test uses it. It is deleted first so that the Load
    // below finds nothing.
    const LPCWSTR KEY = L"Software\\YX\\SendHistoryTest";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, KEY);
    CSendHistory h;
    EXPECT_FALSE(h.Load(KEY, L"History"));
    // This entry contains a line break. It survives because the strings of a REG_MULTI_SZ value
    // are separated by nulls, not by line ends.
    h.Add(L"AT\r\nAT+GMR");
    h.Add(L"41 42");
    ASSERT_TRUE(h.Save(KEY, L"History"));

    WCHAR raw[64] = {};
    // In bytes, both ways: the buffer's size going in, the size of the data with its nulls coming
    // out.
    DWORD cb = sizeof(raw);
    ASSERT_EQ(ERROR_SUCCESS, ::RegGetValueW(HKEY_CURRENT_USER, KEY, L"History", RRF_RT_REG_MULTI_SZ, nullptr, raw, &cb));
    // The 18 characters are 10 for the first entry and its null, 5 for the second and its null,
    // and the null that ends the list. The literal is split because "\0" directly before "41"
    // would be read as the single octal escape \041.
    EXPECT_EQ(std::wstring(L"AT\r\nAT+GMR\0" L"41 42\0\0", 18), std::wstring(raw, cb / sizeof(WCHAR)));

    CSendHistory again;
    ASSERT_TRUE(again.Load(KEY, L"History"));
    EXPECT_EQ(h.Entries(), again.Entries());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, KEY);
}

// A device and a clock that record what the loop does.
struct Recorder
{
    std::vector<std::string> writes;
    std::vector<DWORD> waits;
    size_t nLastProgress = 0;
    // Wait indexes start at 0, so -1 never matches and nothing is cancelled.
    int nCancelAtWait = -1;     // the wait with this index reports a cancel
    size_t nAccept = SIZE_MAX;  // bytes the device takes in all; then writes fall short
    // Waits do not move this clock, so a test that needs time to pass must set nWriteMs.
    ULONGLONG nClock = 0;       // advanced by nWriteMs on each write
    ULONGLONG nWriteMs = 0;

    // The callbacks hold a pointer to this Recorder, so it must outlive the job and stay where it
    // is.
    SEND_CALLBACKS Callbacks()
    {
        SEND_CALLBACKS cb;
        cb.send = [this](const BYTE* p, DWORD n) -> DWORD {
            size_t taken = 0;
            for (const std::string& w : writes)
                taken += w.size();
            // With nAccept 6 and 6 bytes already taken, a further 6 make 12, so take is 6 - 6 = 0.
            // The subtraction cannot go below zero, because taken never passes nAccept. A write
            // that takes nothing is still recorded as an empty string.
            DWORD take = taken + n <= nAccept ? n : static_cast<DWORD>(nAccept - taken);
            writes.emplace_back(reinterpret_cast<const char*>(p), take);
            nClock += nWriteMs;
            return take;
        };
        cb.wait = [this](DWORD ms) -> BOOL {
            waits.push_back(ms);
            // The wait was just added, so its index is the size less one.
            return static_cast<int>(waits.size()) - 1 == nCancelAtWait;
        };
        cb.progress = [this](size_t nSent, size_t) { nLastProgress = nSent; };
        cb.now = [this]() -> ULONGLONG { return nClock; };
        return cb;
    }
};

TEST(SendJobTest, WithoutCharacterDelayEachLineIsOneWrite)
{
    Recorder rec;
    // The four lines are 5, 4, 6 and 4 bytes long, 19 in all. A CR LF stays together in one write,
    // and three gaps between four lines make three waits.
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
    // Two full pieces and ten characters over; with the line feed the third write has 11 bytes.
    std::string line(SEND_CHUNK_BYTES * 2 + 10, 'x');
    SEND_RESULT r = RunSendJob(line + "\n", 0, 25, rec.Callbacks());
    EXPECT_EQ(SEND_RESULT::DONE, r.outcome);
    // An ASSERT, since the lines below index the writes and must not run with fewer than three.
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
    // The two delays differ in size, so each recorded wait shows which of them went into it: 110
    // can only be both.
    SEND_RESULT r = RunSendJob("ab\r\nc", 10, 100, rec.Callbacks());
    EXPECT_EQ(SEND_RESULT::DONE, r.outcome);
    EXPECT_EQ((std::vector<std::string>{ "a", "b", "\r", "\n", "c" }), rec.writes);
    // After a, b and the CR that a LF follows: the character delay; after the LF: both.
    // Nothing waits after the last byte.
    EXPECT_EQ((std::vector<DWORD>{ 10, 10, 10, 110 }), rec.waits);
}

// A job that stops early says what went out, and its progress says the same.
TEST(SendJobTest, StoppingEarlyReportsWhatWentOut)
{
    struct Case
    {
        const char* what;
        int nCancelAtWait;
        size_t nAccept;
        const char* text;
        DWORD dwCharDelayMs;
        SEND_RESULT::Outcome outcome;
        // In the first row waits 0 and 1 follow a and b, and wait 2, after c, reports the cancel:
        // 3 bytes in 3 writes. In the second the device is full after the 6 bytes of "line1\n";
        // the next write takes 0 but is still recorded, hence 2 writes for 6 bytes.
        size_t nSent, nWrites;
    } cases[] = {
        { "a cancel stops at the next wait", 2, SIZE_MAX, "abcdef", 5, SEND_RESULT::CANCELLED, 3, 3 },
        { "a short write fails", -1, 6, "line1\nline2\n", 0, SEND_RESULT::FAILED, 6, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec;
        rec.nCancelAtWait = c.nCancelAtWait;
        rec.nAccept = c.nAccept;
        SEND_RESULT r = RunSendJob(c.text, c.dwCharDelayMs, 0, rec.Callbacks());
        EXPECT_EQ(c.outcome, r.outcome);
        EXPECT_EQ(c.nSent, r.nSent);
        // The last progress call must agree with the result, so that a display fed by it does not
        // end on another number.
        EXPECT_EQ(c.nSent, rec.nLastProgress);
        EXPECT_EQ(c.nWrites, rec.writes.size());
    }
}

TEST(SendJobTest, NothingToSend)
{
    Recorder rec;
    // Both delays are set, yet an empty text causes no wait: a delay follows only bytes that have
    // more behind them.
    SEND_RESULT r = RunSendJob("", 10, 10, rec.Callbacks());
    EXPECT_EQ(SEND_RESULT::DONE, r.outcome);
    EXPECT_EQ(0u, r.nSent);
    EXPECT_TRUE(rec.writes.empty());
    EXPECT_TRUE(rec.waits.empty());
}

TEST(SendJobTest, RepeatsStartAPeriodApartUntilStopped)
{
    // Each round of two lines takes 30 ms of writing: the wait after it makes up the 100.
    Recorder rec;
    rec.nWriteMs = 15;
    // Each full round makes two waits, one between its lines and one up to the next round. Index 4
    // is therefore the wait after the first line of round three.
    rec.nCancelAtWait = 4;
    SEND_RESULT r = RunRepeatedSendJob("a\nb\n", 0, 0, 100, rec.Callbacks());
    EXPECT_EQ(SEND_RESULT::CANCELLED, r.outcome);
    // Only whole rounds are counted, while nSent covers just the round that was stopped: the 2
    // bytes of "a\n".
    EXPECT_EQ(2u, r.nRounds);
    EXPECT_EQ(2u, r.nSent) << "the third round was stopped after its first line";
    EXPECT_EQ((std::vector<std::string>{ "a\n", "b\n", "a\n", "b\n", "a\n" }), rec.writes);
    // 100 less the 30 ms of writing is 70. It is 70 again after the second round, although the
    // clock did not move during the wait, so the period is measured from each round's own start.
    EXPECT_EQ((std::vector<DWORD>{ 0, 70, 0, 70, 0 }), rec.waits);

    // A round longer than the period is followed at once; a failed round ends the repeat.
    Recorder slow;
    slow.nWriteMs = 80;
    // The first round takes 3 of the 5 bytes and leaves 2 for the second, whose write of 3 falls
    // short. That gives one whole round and nSent 2.
    slow.nAccept = 5;
    r = RunRepeatedSendJob("abc", 0, 0, 50, slow.Callbacks());
    EXPECT_EQ(SEND_RESULT::FAILED, r.outcome);
    EXPECT_EQ(1u, r.nRounds);
    EXPECT_EQ(2u, r.nSent);
    // The 80 ms round overran its 50 ms period, so the wait is 0 and not a negative number wrapped
    // to a huge DWORD. No wait follows the failed round.
    EXPECT_EQ((std::vector<DWORD>{ 0 }), slow.waits);

    Recorder once;
    // A period of 0 means a single round, not repeats without a pause.
    r = RunRepeatedSendJob("abc", 0, 0, 0, once.Callbacks());
    EXPECT_EQ(SEND_RESULT::DONE, r.outcome);
    EXPECT_EQ(1u, r.nRounds);
    EXPECT_TRUE(once.waits.empty());
}

TEST(SendFileTest, ReadsTheWholeFileOrSaysWhy)
{
    WCHAR temp[MAX_PATH], path[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    ::GetTempFileNameW(temp, L"snd", 0, path);
    std::string content(300000, 'x');
    // A zero byte at the start and a line feed at the end show that the file is read as raw bytes,
    // by length and without conversion of line ends.
    content[0] = '\0';
    content[299999] = '\n';
    // GetTempFileNameW has already created the file, and CREATE_ALWAYS replaces it. The share mode
    // of 0 shuts out other opens, so the handle must be closed before ReadFileBytes is called.
    HANDLE h = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD cb = 0;
    ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &cb, nullptr);
    ::CloseHandle(h);

    std::string bytes;
    std::wstring strError;
    EXPECT_TRUE(ReadFileBytes(path, bytes, strError));
    EXPECT_EQ(content, bytes);
    ::DeleteFileW(path);

    // The file is gone now, while bytes still holds the 300000 from the first read: a failed read
    // has to empty it.
    EXPECT_FALSE(ReadFileBytes(path, bytes, strError));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(L"Cannot open the file", strError);
}

} // namespace
