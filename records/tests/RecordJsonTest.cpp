/*
 * Pins down, byte for byte, how a record becomes a JSON line or a syslog message, and how raw
 * device bytes are cut into lines. JSON text is checked against literal strings, against a
 * separate decoder written here, and against ReadJsonString. Bytes that are not valid UTF-8 matter
 * throughout: JSON keeps them as escapes that can be reversed, while syslog replaces them. Time
 * and offset are passed to the formatters, so the expected lines do not depend on the machine; the
 * LocalTimeOf test alone reads the system's time zone.
 */
#include "RecordJson.h"
#include "SyslogMessage.h"
#include "LineCutterCase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The result is the inside of a JSON string, without the surrounding quotes; a test that needs a
// complete string adds them itself.
std::string Json(const std::string& text, bool bWide = false)
{
    std::string out;
    AppendJsonText(out, text, bWide);
    return out;
}

// Fields not set here keep the defaults of CRecordEntry. The expected lines rely on that, since an
// optional key such as port or dropped must not appear unless a test sets its field.
CRecordEntry Entry(int nSource, const std::string& text)
{
    CRecordEntry e;
    e.nSource = nSource;
    e.text = text;
    return e;
}

// A pipe record of process 4242, of type 3.
CRecordEntry PipeEntry(const wchar_t* pszProcess, const std::string& text)
{
    CRecordEntry e = Entry(RS_PIPE, text);
    e.dwProcessId = 4242;
    e.dwType = 3;
    e.strProcess = pszProcess;
    return e;
}

// Copies the raw two-byte units, the form a record's text has when bWide is set. The length is
// passed explicitly because UTF-16 text is full of zero bytes that would otherwise end the string.
std::string Utf16(const std::wstring& s)
{
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

// An independent reading of a JSON string's inside: \uDC80..\uDCFF give back the byte they
// stand for; every other escape and character is the code point, written as UTF-8.
std::string DecodeToBytes(const std::string& json)
{
    std::string out;
    // Three bytes are enough here: the value comes from four hex digits and cannot exceed 0xFFFF.
    // For example, 0xE9 becomes C3 A9.
    auto utf8 = [&](unsigned cp) {
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800)
            out += static_cast<char>(0xC0 | (cp >> 6)), out += static_cast<char>(0x80 | (cp & 0x3F));
        else if (cp < 0x10000)
            out += static_cast<char>(0xE0 | (cp >> 12)), out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                out += static_cast<char>(0x80 | (cp & 0x3F));
    };
    for (size_t i = 0; i < json.size(); ++i)
    {
        const char c = json[i];
        // JSON forbids a bare quote or control character inside a string, so meeting one means the
        // writer missed an escape, even if the bytes would still compare equal.
        if (c == '"' || (static_cast<unsigned char>(c) < 0x20))
            ADD_FAILURE() << "unescaped character " << static_cast<int>(c) << " at " << i;
        if (c != '\\')
        {
            out += c;
            continue;
        }
        // A backslash at the very end reads the string's terminating zero here and is reported
        // below as an unknown escape.
        const char e = json[++i];
        switch (e)
        {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'u':
        {
            const unsigned u = static_cast<unsigned>(std::stoul(json.substr(i + 1, 4), nullptr, 16));
            // Leaves i on the last hex digit; the loop's own increment then moves to the next
            // character.
            i += 4;
            if (u >= 0xDC80 && u <= 0xDCFF)
                out += static_cast<char>(u & 0xFF);
            else
                utf8(u);
            break;
        }
        default: ADD_FAILURE() << "unknown escape " << e;
        }
    }
    return out;
}

} // namespace

TEST(RecordJson, TextBecomesAJsonStringThatLosesNothing)
{
    struct Case
    {
        const char* pszName;
        std::string text;
        bool bWide;
        std::string expected;
    };
    const Case cases[] = {
        { "plain", "boot ok", false, "boot ok" },
        { "quote and backslash", "a\"b\\c", false, "a\\\"b\\\\c" },
        { "line ends and tab", "a\tb\r\n", false, "a\\tb\\r\\n" },
        { "other controls and DEL", std::string("\x01\x1f\x7f", 3), false, "\\u0001\\u001f\\u007f" },
        { "a zero byte", std::string("a\0b", 3), false, "a\\u0000b" },
        { "UTF-8 kept", "Gr\xC3\xBC\xC3\x9F" "e, \xCE\xB5\xCE\xBB, \xE6\x97\xA5\xE6\x9C\xAC", false,
          "Gr\xC3\xBC\xC3\x9F" "e, \xCE\xB5\xCE\xBB, \xE6\x97\xA5\xE6\x9C\xAC" },
        { "four-byte UTF-8 kept", "\xF0\x9F\x98\x80", false, "\xF0\x9F\x98\x80" },
        { "a Latin-1 byte", "caf\xE9", false, "caf\\udce9" },
        { "overlong slash", "\xC0\xAF", false, "\\udcc0\\udcaf" },
        { "encoded surrogate", "\xED\xA0\x80", false, "\\udced\\udca0\\udc80" },
        { "past U+10FFFF", "\xF4\x90\x80\x80", false, "\\udcf4\\udc90\\udc80\\udc80" },
        { "cut short at the end", "x\xE6\x97", false, "x\\udce6\\udc97" },
        { "continuation alone", "\x80" "a", false, "\\udc80a" },
        { "UTF-16 to UTF-8", Utf16(L"Gr\u00fc\u00dfe \u65e5"), true, "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5" },
        { "UTF-16 pair", Utf16(std::wstring{ wchar_t(0xD83D), wchar_t(0xDE00) }), true, "\xF0\x9F\x98\x80" },
        { "UTF-16 lone surrogates", Utf16(std::wstring{ wchar_t(0xD800), L'a', wchar_t(0xDC00) }), true,
          "\\ud800a\\udc00" },
        { "UTF-16 controls", Utf16(L"\"\n\x01"), true, "\\\"\\n\\u0001" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Json(c.text, c.bWide), c.expected) << c.pszName;
}

TEST(RecordJson, EveryByteValueComesBackExactly)
{
    // In ascending order no lead byte is followed by a continuation byte, so each value from 80 to
    // FF is invalid where it stands and must take the escape path.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Alone, after a lead byte that wants more, and between valid characters.
    for (const std::string& text : { all, std::string("\xE2") + all, "\xC3\xA9" + all + "\xE2\x82\xAC" })
        EXPECT_EQ(DecodeToBytes(Json(text)), text);
}

TEST(RecordJson, ReadJsonStringGivesBackWhatWasWrittenAndRefusesTheRest)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    for (const std::string& text : { all, std::string("\xE2") + all, "\xC3\xA9" + all + "\xE2\x82\xAC" })
    {
        // The comma after the closing quote stands for the rest of a JSON line. It shows that
        // reading stops at the end of the string and does not need the end of the input.
        const std::string json = "\"" + Json(text) + "\",";
        // Goes in as the position of the opening quote and comes out just past the closing one,
        // here on the comma, so a caller can go on parsing from it.
        size_t i = 0;
        std::string back;
        ASSERT_TRUE(ReadJsonString(json, i, back));
        EXPECT_EQ(back, text);
        EXPECT_EQ(i, json.size() - 1) << "past the closing quote";
    }
    struct Case
    {
        const char* pszJson;
        bool bOk;
        const char* pszBytes;
    };
    // The pair D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in
    // UTF-8. The refused inputs lack a quote at either end, use an unknown escape, have too few or
    // wrong hex digits, or stop right after a backslash.
    const Case cases[] = {
        { "\"\\ud83d\\ude00\"", true, "\xF0\x9F\x98\x80" },   // an escaped pair is one character
        { "\"\\u00E9\\/\\b\\f\"", true, "\xC3\xA9/\b\f" },
        { "\"\\ud83dx\"", true, "\xED\xA0\xBDx" },             // a lone high surrogate as it stands
        { "\"abc", false, "" },
        { "abc\"", false, "" },
        { "\"\\x\"", false, "" },
        { "\"\\u12\"", false, "" },
        { "\"\\u12g4\"", false, "" },
        { "\"a\\", false, "" },
    };
    for (const Case& c : cases)
    {
        size_t i = 0;
        std::string back;
        EXPECT_EQ(ReadJsonString(c.pszJson, i, back), c.bOk) << c.pszJson;
        // After a refusal the content of back is left open, so callers should not use it.
        if (c.bOk)
            EXPECT_EQ(back, c.pszBytes) << c.pszJson;
    }
}

TEST(RecordJson, EntriesReadAsOneObjectALine)
{
    // The third field is the day of the week, 6 for Saturday, and not the day. One millisecond
    // before midnight, any shift by the offset would change the date, so the cases prove that the
    // offset is printed beside the local time and never added to it.
    SYSTEMTIME st = { 2027, 1, 6, 2, 23, 59, 59, 999 };
    struct Case
    {
        const char* pszName;
        CRecordEntry e;
        // Minutes east of UTC: 60 is written as +01:00, and -330 as -05:30, five hours and 30
        // minutes.
        int nOffset;
        const char* pszExpected;
    };
    const CRecordEntry pipe = PipeEntry(L"fw-flash.exe", "flash done\n");
    CRecordEntry pipeUnknown = pipe;
    // With no process name the key is left out altogether, while pid stays.
    pipeUnknown.strProcess.clear();
    pipeUnknown.dwType = 2;
    pipeUnknown.bWide = true;
    pipeUnknown.text = Utf16(L"\u00e9");
    CRecordEntry device = Entry(RS_DEVICE, "T=21.5\r\n");
    device.strPort = L"COM5";
    CRecordEntry sent = device;
    sent.nSource = RS_SENT;
    sent.strPort.clear();
    sent.text = "reset\r";
    // A second device a view opened: its port number names it, whatever the main port.
    CRecordEntry second = device;
    // strPort still says COM5 from the copy, yet COM7 is expected: a port number in the record
    // wins over the name.
    second.nPort = 7;
    CRecordEntry secondSent = sent;
    secondSent.nPort = 12;
    CRecordEntry noPort = device;
    // One past the highest accepted number. The port key disappears, and the COM5 still held in
    // strPort is not used in its place.
    noPort.nPort = 256;
    CRecordEntry serial = Entry(RS_SERIAL, Utf16(L"COM5 not present"));
    // For a serial record dwType is written under the key "state", where a pipe record writes it
    // as "type".
    serial.dwType = 2;
    serial.bWide = true;
    CRecordEntry notice = Entry(RS_DOLK, "[lost]");
    notice.nDropped = 7;
    const Case cases[] = {
        { "pipe record", pipe, 60,
          "{\"time\":\"2027-01-02T23:59:59.999+01:00\",\"source\":\"pipe\",\"pid\":4242,\"process\":\"fw-flash.exe\","
          "\"type\":3,\"text\":\"flash done\\n\"}\n" },
        { "pipe record, image unknown, UTF-16", pipeUnknown, -330,
          "{\"time\":\"2027-01-02T23:59:59.999-05:30\",\"source\":\"pipe\",\"pid\":4242,\"type\":2,"
          "\"text\":\"\xC3\xA9\"}\n" },
        { "device line", device, 0,
          "{\"time\":\"2027-01-02T23:59:59.999+00:00\",\"source\":\"device\",\"port\":\"COM5\","
          "\"text\":\"T=21.5\\r\\n\"}\n" },
        { "second device's line", second, 0,
          "{\"time\":\"2027-01-02T23:59:59.999+00:00\",\"source\":\"device\",\"port\":\"COM7\","
          "\"text\":\"T=21.5\\r\\n\"}\n" },
        { "sent to a second device", secondSent, 0,
          "{\"time\":\"2027-01-02T23:59:59.999+00:00\",\"source\":\"sent\",\"port\":\"COM12\",\"text\":\"reset\\r\"}\n" },
        { "a port number past COM255 names none", noPort, 0,
          "{\"time\":\"2027-01-02T23:59:59.999+00:00\",\"source\":\"device\",\"text\":\"T=21.5\\r\\n\"}\n" },
        { "sent, port unknown", sent, 0,
          "{\"time\":\"2027-01-02T23:59:59.999+00:00\",\"source\":\"sent\",\"text\":\"reset\\r\"}\n" },
        { "serial state", serial, 0,
          "{\"time\":\"2027-01-02T23:59:59.999+00:00\",\"source\":\"serial\",\"state\":2,"
          "\"text\":\"COM5 not present\"}\n" },
        { "notice", notice, 0,
          "{\"time\":\"2027-01-02T23:59:59.999+00:00\",\"source\":\"dolk\",\"dropped\":7,\"text\":\"[lost]\"}\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatRecordJson(c.e, st, c.nOffset), c.pszExpected) << c.pszName;
}

TEST(RecordJson, LocalTimeCarriesTheOffsetOfItsDate)
{
    // 2027-01-02 12:34:56.789 UTC.
    SYSTEMTIME stUtc = { 2027, 1, 6, 2, 12, 34, 56, 789 };
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&stUtc, &ft));
    // Adds 0.4567 ms in 100 ns ticks. The milliseconds must still read 789 afterwards, so a finer
    // remainder may not disturb them.
    const ULONGLONG n = ((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) + 4567;
    SYSTEMTIME stLocal;
    // No real offset has this value, so a function that failed to set it would be noticed.
    int nOffset = 12345;
    LocalTimeOf(n, stLocal, nOffset);
    TIME_ZONE_INFORMATION tz;
    const DWORD rc = GetTimeZoneInformation(&tz);
    const LONG nBias = tz.Bias + (rc == TIME_ZONE_ID_DAYLIGHT ? tz.DaylightBias : rc == TIME_ZONE_ID_STANDARD ? tz.StandardBias : 0);
    EXPECT_EQ(nOffset, -nBias) << "January: the standard offset";
    EXPECT_EQ(stLocal.wMilliseconds, 789);
    const int nMinutesLocal = stLocal.wHour * 60 + stLocal.wMinute;
    // Local time may fall on another day than UTC, so the difference is taken modulo one day. At
    // +13:00 the clock shows 01:34, and 94 - 754 - 780 = -1440, which counts as 0. The extra +
    // 1440 is needed because % keeps the sign of a negative number.
    EXPECT_EQ(((nMinutesLocal - (12 * 60 + 34) - nOffset) % 1440 + 1440) % 1440, 0);
}

TEST(RecordJson, DeviceBytesAreCutAsTheMonitorCutsThem)
{
    // Three bytes over the limit, so the cut must leave exactly "xxx" as a second line.
    const std::string longLine(CDeviceLineCutter::MAX_LINE_BYTES + 3, 'x');
    // Each piece is a time and its bytes, and a line carries the time of its first byte: "ab" at 1
    // and "c\nd" at 2 give "abc\n" at 1. A CR at the end of a piece cannot close the line yet,
    // since the next piece may begin with its LF. For the pause, a gap of 49 keeps the bytes
    // pending and a gap of 101 releases them. A flush time 50 before the last byte still waits,
    // but one 500 before it does not.
    const CUT_CASE cases[] = {
        { "LF ends a line, pieces joined", { { 1, "ab" }, { 2, "c\nd" } }, ForcedFlush(), { { 1, "abc\n" }, { 2, "d" } } },
        { "CR LF is one end", { { 1, "a\r" }, { 2, "\nb\n" } }, ForcedFlush(), { { 1, "a\r\n" }, { 2, "b\n" } } },
        { "a lone CR ends a line", { { 1, "a\rb\n" } }, ForcedFlush(), { { 1, "a\r" }, { 1, "b\n" } } },
        { "each CR of CR CR ends a line", { { 1, "a\r\rb\n" } }, ForcedFlush(),
          { { 1, "a\r" }, { 1, "\r" }, { 1, "b\n" } } },
        { "a pause ends a line", { { 1, "ab" }, { 200, "c\n" } }, ForcedFlush(), { { 1, "ab" }, { 200, "c\n" } } },
        { "no pause yet: pending", { { 1, "ab" } }, FlushAt(50), {} },
        { "the pause passes", { { 1, "ab" } }, FlushAt(102), { { 1, "ab" } } },
        { "a flush timed just before the last byte: pending", { { 1000, "ab" } }, FlushAt(950), {} },
        { "a clock set back past the pause ends the line", { { 1000, "ab" } }, FlushAt(500), { { 1000, "ab" } } },
        { "long lines are cut", { { 1, longLine } }, ForcedFlush(),
          { { 1, std::string(CDeviceLineCutter::MAX_LINE_BYTES, 'x') }, { 1, "xxx" } } },
    };
    for (const CUT_CASE& c : cases)
    {
        // A new cutter for each case, because it holds unfinished bytes that would otherwise run
        // into the next case's first line.
        CDeviceLineCutter cutter;
        ExpectCutCase(cutter, c);
    }
}

TEST(SyslogMessage, TargetsParseOrSayWhatIsWrong)
{
    struct Case
    {
        const wchar_t* pszText;
        bool bOk;
        SYSLOG_TRANSPORT transport;
        const char* pszHost;
        unsigned short nPort;
        const wchar_t* pszErrorPart;
    };
    // Spaces around the text, a scheme in capitals and one closing slash are accepted. The
    // brackets of an IPv6 address are removed, so the host is ready as ::1. Ports are tested just
    // outside both ends of the range, at 0 and 65536, and with a trailing letter.
    const Case cases[] = {
        { L"udp://127.0.0.1:514", true, ST_UDP, "127.0.0.1", 514, L"" },
        { L"  TCP://logs.example:6514/ ", true, ST_TCP, "logs.example", 6514, L"" },
        { L"tls://[::1]:6514", true, ST_TLS, "::1", 6514, L"" },
        { L"", false, ST_UDP, "", 0, L"" },
        { L"127.0.0.1:514", false, ST_UDP, "", 0, L"is not udp://" },
        { L"http://h:80", false, ST_UDP, "", 0, L"scheme \"http\"" },
        { L"tcp://h", false, ST_UDP, "", 0, L"has no port" },
        { L"tcp://:514", false, ST_UDP, "", 0, L"has no host" },
        { L"tcp://h:0", false, ST_UDP, "", 0, L"from 1 to 65535" },
        { L"tcp://h:65536", false, ST_UDP, "", 0, L"from 1 to 65535" },
        { L"tcp://h:5x", false, ST_UDP, "", 0, L"from 1 to 65535" },
        { L"tcp://user@h:514", false, ST_UDP, "", 0, L"not a host name" },
    };
    for (const Case& c : cases)
    {
        SYSLOG_TARGET t;
        std::wstring strError;
        EXPECT_EQ(ParseSyslogTarget(c.pszText, t, strError), c.bOk) << c.pszText;
        // Compares a fragment of the message, so its wording can change as long as the part that
        // names the problem stays.
        EXPECT_NE(strError.find(c.pszErrorPart), std::wstring::npos) << c.pszText << " -> " << std::string(strError.begin(), strError.end());
        // The target's fields are compared after a successful parse alone; nothing is promised
        // about them after a refusal.
        if (c.bOk)
        {
            EXPECT_EQ(t.transport, c.transport) << c.pszText;
            EXPECT_EQ(t.strHost, c.pszHost) << c.pszText;
            EXPECT_EQ(t.nPort, c.nPort) << c.pszText;
        }
    }
}

TEST(SyslogMessage, EntriesBecomeRfc5424MessagesWithOctetCounting)
{
    SYSTEMTIME st = { 2027, 1, 6, 2, 3, 4, 5, 6 };
    const CRecordEntry pipe = PipeEntry(L"Fw Flash.EXE", "caf\xE9 \xCE\xB5\r\n");
    // The priority is facility times 8 plus severity: 14 is user level (1) with informational (6).
    // The app name loses .EXE in any case, and its space becomes an underscore because the header
    // fields are separated by spaces. The stray byte E9 turns into U+FFFD, the bytes EF BF BD,
    // since the text after the byte order mark must be valid UTF-8, and the line end is dropped.
    EXPECT_EQ(FormatSyslogMessage(pipe, st, 60, "bench-7", 99),
              "<14>1 2027-01-02T03:04:05.006+01:00 bench-7 Fw_Flash 4242 pipe [dolk@32473 type=\"3\"] "
              "\xEF\xBB\xBF" "caf\xEF\xBF\xBD \xCE\xB5");
    CRecordEntry device = Entry(RS_DEVICE, "ok\n");
    // Backslash, quote and closing bracket would end or confuse a quoted parameter value, so each
    // must come out with a backslash before it.
    device.strPort = L"\\\\.\\COM]\"5";
    // The last argument, 99, is the process id used for records that carry none of their own; the
    // pipe record above shows its 4242 instead.
    EXPECT_EQ(FormatSyslogMessage(device, st, 0, "", 99),
              "<14>1 2027-01-02T03:04:05.006+00:00 - DOLK 99 device [dolk@32473 port=\"\\\\\\\\.\\\\COM\\]\\\"5\"] "
              "\xEF\xBB\xBFok");
    CRecordEntry notice = Entry(RS_DOLK, "lost");
    notice.nDropped = 3;
    // A notice of lost records goes out as a warning: 1 * 8 + 4 = 12.
    EXPECT_EQ(FormatSyslogMessage(notice, st, 0, "h", 99),
              "<12>1 2027-01-02T03:04:05.006+00:00 h DOLK 99 dolk [dolk@32473 dropped=\"3\"] \xEF\xBB\xBFlost");

    // Three bytes of byte order mark and two for the Greek letter make 5. A receiver on a stream
    // uses this count to find where the next message starts.
    EXPECT_EQ(FrameOctetCounted("\xEF\xBB\xBF\xCE\xB5"), "5 \xEF\xBB\xBF\xCE\xB5") << "bytes are counted, not characters";
    EXPECT_EQ(SyslogAppName(L""), "-");
    // RFC 5424 allows an app name at most 48 characters, so 60 are cut to 48.
    EXPECT_EQ(SyslogAppName(std::wstring(60, L'a') + L".exe"), std::string(48, 'a'));
    // The field takes printable ASCII alone, so the one character outside it becomes one
    // underscore, not one for each of its UTF-8 bytes.
    EXPECT_EQ(SyslogAppName(L"\u65e5.exe"), "_");
}
