// The control channel's wire rules: words and escapes, JSON and text renderings of bytes.
#include "ControlProtocol.h"

#include <gtest/gtest.h>

using namespace ctl;

// Feeds fixed tables, and once a string of all 256 byte values, through the ctl helpers and
// compares exact results. SplitLine and JoinLine are also checked against each other, so a change
// to the escapes must reach both. The JSON and text renderings are checked one way only, as
// nothing here parses them back.
TEST(ControlProtocol, LinesSplitIntoUnescapedWords)
{
    struct Case { const char* line; std::vector<std::string> words; };
    // Each blank ends a word, so two in a row give an empty word between them, and an empty line
    // gives one empty word, not none. A raw CR at the end is dropped, while an escaped %0D stays
    // as data.
    const Case cases[] = {
        { "STATUS", { "STATUS" } },
        { "STATUS\r", { "STATUS" } },
        { "SEND a%20b%0D", { "SEND", "a b\r" } },
        { "SEND %25%00x", { "SEND", std::string("%\0x", 3) } },
        { "EXPECT  5", { "EXPECT", "", "5" } },
        { "SEND %c3%A9", { "SEND", "\xC3\xA9" } },
        { "", { "" } },
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> words;
        std::string err;
        ASSERT_TRUE(SplitLine(c.line, words, err)) << c.line;
        EXPECT_EQ(c.words, words) << c.line;
    }
    for (const char* bad : { "SEND %", "SEND %4", "SEND %G0", "SEND a%2" })
    {
        std::vector<std::string> words;
        std::string err;
        EXPECT_FALSE(SplitLine(bad, words, err)) << bad;
        EXPECT_NE(std::string::npos, err.find("word 2")) << bad;
    }
}

TEST(ControlProtocol, JoinedLinesAreAsciiAndComeBackWhole)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string line = JoinLine({ "MATCH", all, "" });
    EXPECT_EQ('\n', line.back());
    size_t nBlanks = 0;
    // Stops before the last byte, the LF. Three words need two separators, so a count of 2 proves
    // that the blank inside the data was escaped.
    for (size_t i = 0; i + 1 < line.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        nBlanks += c == ' ';
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << i << " of the line is " << int(c);
    }
    EXPECT_EQ(2u, nBlanks);
    EXPECT_EQ("MATCH", line.substr(0, 5));
    std::vector<std::string> words;
    std::string err;
    ASSERT_TRUE(SplitLine(line.substr(0, line.size() - 1), words, err));
    ASSERT_EQ(3u, words.size());
    EXPECT_EQ(all, words[1]);
    EXPECT_EQ("", words[2]);
}

TEST(ControlProtocol, JsonStringKeepsTextAndEscapesTheRest)
{
    struct Case { std::string bytes; std::string json; };
    const Case cases[] = {
        { "login: ", "login: " },
        { "a\"b\\c", "a\\\"b\\\\c" },
        { "\r\n\t", "\\r\\n\\t" },
        { std::string("\0\x1b\x7f", 3), "\\u0000\\u001b\\u007f" },
        { "gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x98\x80", "gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x98\x80" },
        // Not text: a lone continuation byte, a cut sequence, an overlong form, a surrogate.
        { "\x80", "\\udc80" },
        { "a\xC3", "a\\udcc3" },
        { "\xC0\xAF", "\\udcc0\\udcaf" },
        { "\xED\xA0\x80", "\\udced\\udca0\\udc80" },
        { "\xF4\x90\x80\x80", "\\udcf4\\udc90\\udc80\\udc80" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.json, JsonString(c.bytes));
}

TEST(ControlProtocol, TextLineIsOneLine)
{
    EXPECT_EQ("ok\\r\\n", TextLine("ok\r\n"));
    // The backslash itself is doubled, so a literal \x1B in the data cannot be mistaken for an
    // escaped byte.
    EXPECT_EQ("a\\\\b\\x1B[0m", TextLine("a\\b\x1b[0m"));
    EXPECT_EQ("\xC3\xA9\\xFF", TextLine("\xC3\xA9\xFF"));
}

TEST(ControlProtocol, NumbersAndNames)
{
    uint64_t v = 0;
    EXPECT_TRUE(ParseNumber("115200", 1, 0xFFFFFFFFu, v));
    EXPECT_EQ(115200u, v);
    // Both bounds are inclusive: 0 is below the minimum of 1, 4294967296 is one above the maximum,
    // and the last value overflows even 64 bits.
    for (const char* bad : { "", "-1", "1.5", " 1", "0", "4294967296", "99999999999999999999999" })
        EXPECT_FALSE(ParseNumber(bad, 1, 0xFFFFFFFFu, v)) << bad;
    // Starts at a value that no lookup below returns, so a call that leaves it unset fails the
    // test.
    uint32_t n = 9;
    EXPECT_TRUE(ParityFromName("Even", n));
    EXPECT_EQ(2u, n);
    EXPECT_TRUE(StopBitsFromName("1.5", n));
    EXPECT_EQ(1u, n);
    EXPECT_TRUE(FlowFromName("RTS/CTS", n));
    EXPECT_EQ(1u, n);
    EXPECT_FALSE(FlowFromName("hardware", n));
    EXPECT_EQ("space", ParityName(4));
    EXPECT_EQ("", ParityName(5));
    EXPECT_EQ(3u, KindFromName(KindName(3)));
    EXPECT_EQ("rx", KindName(2));
}
