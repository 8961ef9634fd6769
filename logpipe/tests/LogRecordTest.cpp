/*
 * Checks how a raw pipe message becomes log bytes and what the pipe's security descriptor grants,
 * by direct calls with no pipe open. The record tests mostly lay out a message in a zeroed buffer
 * through Record, pass it to LogBytesForRecord and compare the bytes that come back. The
 * descriptor test walks the access list entry by entry and gathers what it finds in two flags,
 * checked after the loop.
 */
#include "LogPipeMessage.h"
#include "PipeSecurity.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <vector>

namespace
{
// A cleared receive buffer holding one record, as the server has it after a read.
std::vector<BYTE> Record(DWORD dwType, DWORD cbText, const std::string& text)
{
    std::vector<BYTE> buffer(LOG_PIPE_BUFFER_SIZE, 0);
    memcpy(&buffer[4], &dwType, 4);
    // The length is given apart from the text so that a test can make the two disagree. The text
    // must fit in the buffer after the first 36 bytes.
    memcpy(&buffer[32], &cbText, 4);
    memcpy(&buffer[36], text.data(), text.size());
    return buffer;
}
}

TEST(LogRecord, AcceptsOnlyMessagesOf36To2047Bytes)
{
    const struct { DWORD cb; bool accepted; } cases[] = {
        { 0, false }, { 35, false }, { 36, true }, { 100, true },
        { 2047, true }, { 2048, false }, { 4096, false }, { 0xFFFFFFFF, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.accepted, IsAcceptedRecordSize(c.cb)) << c.cb;
}

TEST(LogRecord, LogBytesFollowTheTakeAndLineEndRules)
{
    // The cb value caps the text and a zero byte ends it sooner: "abcdefgh" with 5 gives "abcde".
    // CR is dropped and LF becomes CR LF, so "\r\n" stays as it is and "\r\r\r" logs nothing.
    const struct { DWORD type; DWORD cb; std::string text; std::string logged; } cases[] = {
        { 3, 4, "a\r\nb", "a\r\nb" },
        { 3, 1, "\n", "\r\n" },
        { 3, 3, "\r\r\r", "" },
        { 3, 5, "abcdefgh", "abcde" },
        { 3, 100, "abc\n", "abc\r\n" },
        { 3, 0, "abc", "" },
        { 3, 3, std::string("\0bc", 3), "" },
        { 3, 4, "\x80\xff\x07\x08", "\x80\xff\x07\x08" },
        { 4, 1, "x", "x" },
        { 7, 2, "hi", "hi" },
        { 3, 10, "ab\n\ncd", "ab\r\n\r\ncd" },
    };
    for (const auto& c : cases)
    {
        std::vector<BYTE> buffer = Record(c.type, c.cb, c.text);
        EXPECT_EQ(c.logged, LogBytesForRecord(buffer.data())) << c.text;
    }
}

TEST(LogRecord, TextRunsToTheBufferZerosWhenCbTextIsLarge)
{
    // 2011 is the longest text an accepted message can hold, 2047 less the 36 bytes before it.
    std::string text(2011, 'x');
    std::vector<BYTE> buffer = Record(3, 0xFFFFFFFF, text);
    EXPECT_EQ(text, LogBytesForRecord(buffer.data()));
}

TEST(LogRecord, WideTextIsLoggedInTheCodePageWithTheSameLineEnds)
{
    std::wstring wide = L"caf\u00e9\r\nline\n";
    std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    std::vector<BYTE> buffer = Record(2, 3, bytes);    // cbText is not used for UTF-16
    EXPECT_EQ("caf\xe9\r\nline\r\n", LogBytesForRecord(buffer.data(), 1252));
}

TEST(LogRecord, OddLengthWideTextStopsAtTheBufferZeros)
{
    std::string bytes("A\0B\0C", 5);    // "AB" and half a character
    std::vector<BYTE> buffer = Record(2, 5, bytes);
    // The fifth byte, 'C', pairs with the zero after it in the buffer and so reads as a whole
    // character.
    EXPECT_EQ("ABC", LogBytesForRecord(buffer.data(), 1252));
}

TEST(PipeSecurity, DescriptorDeniesNetworkAndWithholdsInstanceCreationAndOwnership)
{
    PSECURITY_DESCRIPTOR pSd = CreateLogPipeSecurityDescriptor();
    ASSERT_NE(nullptr, pSd);
    BOOL bPresent = FALSE, bDefaulted = FALSE;
    PACL pDacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(pSd, &bPresent, &pDacl, &bDefaulted));
    ASSERT_TRUE(bPresent);
    // A null DACL would grant everyone full access, so being present is not enough.
    ASSERT_NE(nullptr, pDacl);

    PSID pNetwork = nullptr, pAuthenticated = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-2", &pNetwork));
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-11", &pAuthenticated));
    bool bDeniesNetwork = false, bLocalAccess = false;
    for (DWORD i = 0; i < pDacl->AceCount; ++i)
    {
        ACE_HEADER* pAce = nullptr;
        ASSERT_TRUE(GetAce(pDacl, i, reinterpret_cast<void**>(&pAce)));
        if (pAce->AceType == ACCESS_DENIED_ACE_TYPE)
        {
            auto* pDeny = reinterpret_cast<ACCESS_DENIED_ACE*>(pAce);
            bDeniesNetwork |= EqualSid(&pDeny->SidStart, pNetwork) != FALSE;
            // Entries are evaluated in order, so an allow entry ahead of the deny could grant a
            // network logon its access first.
            EXPECT_EQ(0u, i) << "a deny entry must come first";
        }
        else if (pAce->AceType == ACCESS_ALLOWED_ACE_TYPE)
        {
            auto* pAllow = reinterpret_cast<ACCESS_ALLOWED_ACE*>(pAce);
            if (EqualSid(&pAllow->SidStart, pAuthenticated))
            {
                bLocalAccess = true;
                ACCESS_MASK m = pAllow->Mask;
                EXPECT_EQ(FILE_GENERIC_READ, m & FILE_GENERIC_READ);
                // Only FILE_WRITE_DATA is asked for, since FILE_GENERIC_WRITE would include the
                // FILE_APPEND_DATA that the next check forbids.
                EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_WRITE_DATA), m & FILE_WRITE_DATA);
                EXPECT_EQ(0u, m & (FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_ALL));
            }
        }
    }
    EXPECT_TRUE(bDeniesNetwork);
    EXPECT_TRUE(bLocalAccess);
    LocalFree(pNetwork);
    LocalFree(pAuthenticated);
    LocalFree(pSd);
}
