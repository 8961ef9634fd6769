#include "ConsoleText.h"

#include <gtest/gtest.h>

namespace
{
// The edits as a compact string: text as is, [BS] for an erase, [BEL] for a beep, | between inserts.
std::wstring Describe(const std::vector<CONSOLE_EDIT>& edits)
{
    std::wstring s;
    for (const CONSOLE_EDIT& e : edits)
    {
        if (e.kind == CONSOLE_EDIT::BEEP) s += L"[BEL]";
        else if (e.kind == CONSOLE_EDIT::ERASE_LAST) s += L"[BS]";
        else s += L"|" + e.strText;
    }
    return s;
}
}

TEST(ConsoleText, BytesBecomeInsertsErasesAndBeeps)
{
    const struct { std::string bytes; size_t count; std::wstring edits; } cases[] = {
        { "hi\r\n", 4, L"|hi\r\n" },
        { "ab\bc", 4, L"|ab[BS]|c" },
        { "\bx", 2, L"|[BS]|x" },
        { "a\ab", 3, L"[BEL]|ab" },
        { "abcdefgh", 5, L"|abcde" },
        { "abc", 100, L"|abc" },
        { std::string("ab\0cd", 5), 5, L"|ab" },
        { "\tx", 2, L"|\tx" },
        { "\r\r", 2, L"|" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.edits, Describe(BuildConsoleEdits(c.bytes.data(), c.count, 1252))) << c.bytes.c_str();
}

TEST(ConsoleText, SingleByteCodePageMapsEveryByte)
{
    std::string bytes = "\xe9\x80";
    EXPECT_EQ(L"|\u00e9\u20ac", Describe(BuildConsoleEdits(bytes.data(), bytes.size(), 1252)));
}

TEST(ConsoleText, TwoByteCharactersKeepTheirOwnBytes)
{
    // In code page 932, 0x82 0xA0 is HIRAGANA LETTER A; a lone lead byte at the end of the
    // count is converted alone and does not swallow what follows in a later message.
    std::string bytes = "a\x82\xa0" "b\x82";
    std::wstring text = Describe(BuildConsoleEdits(bytes.data(), bytes.size(), 932));
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(L"|a\u3042b", text.substr(0, 4));
    EXPECT_EQ(5u, text.size()) << "the lone lead byte gives exactly one character";
}

TEST(ConsoleText, TwoByteCharacterCutByTheCountIsNotJoined)
{
    std::string bytes = "\x82\xa0";
    std::wstring text = Describe(BuildConsoleEdits(bytes.data(), 1, 932));
    EXPECT_EQ(2u, text.size());
    EXPECT_NE(L'\u3042', text[1]);
}

TEST(ConsoleText, MultiByteCharactersAreWholeOrTheirBytesStandAlone)
{
    const struct { UINT cp; std::string bytes; std::wstring edits; } cases[] = {
        // A lead byte before a line feed does not swallow it.
        { 932, "a\x82\nb", L"" },
        { 65001, "caf\xc3\xa9\n", L"|caf\u00e9\r\n" },
        { 65001, "\xe4\xb8\xad!", L"|\u4e2d!" },
    };
    for (const auto& c : cases)
    {
        std::wstring text = Describe(BuildConsoleEdits(c.bytes.data(), c.bytes.size(), c.cp));
        if (!c.edits.empty())
            EXPECT_EQ(c.edits, text) << c.cp << " " << c.bytes.c_str();
        else
        {
            ASSERT_EQ(6u, text.size()) << "a, one character for the lone lead byte, CR LF, b";
            EXPECT_EQ(L"\r\nb", text.substr(3));
        }
    }
}

TEST(ConsoleText, WideTextTakesTheSameRule)
{
    const struct { std::wstring chars; size_t count; std::wstring edits; } cases[] = {
        { L"hi\r\n", 4, L"|hi\r\n" },
        { L"bare\nfeed", 9, L"|bare\r\nfeed" },
        { L"a\rb", 3, L"|ab" },
        { L"ab\bc", 4, L"|ab[BS]|c" },
        { L"a\ab", 3, L"[BEL]|ab" },
        { L"\u4e2d\u00e9x", 2, L"|\u4e2d\u00e9" },
        { std::wstring(L"ab\0cd", 5), 5, L"|ab" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.edits, Describe(BuildConsoleEditsW(c.chars.c_str(), c.count)));
}
