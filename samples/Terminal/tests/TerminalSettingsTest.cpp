// The Terminal's settings in the registry: kept, and bounded when another program wrote them.
#include "TerminalSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A key of each test's own: ctest runs the tests of this file in parallel.
class TerminalSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The test's name is plain ASCII, so copying it char by char through the iterator range
        // widens it correctly.
        const char* name = testing::UnitTest::GetInstance()->current_test_info()->name();
        m_key = L"Software\\YX\\TerminalSettingsTest\\" + std::wstring(name, name + strlen(name));
        // Points into m_key's buffer, so m_key must not change after this. The delete that follows
        // clears what a run that ended before TearDown may have left.
        KEY = m_key.c_str();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, KEY);
    }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, KEY); }

    std::wstring m_key;
    const wchar_t* KEY = nullptr;
};

// Every field in one line, so that one expectation compares all of them.
std::string Fields(const TERMINAL_SETTINGS& s)
{
    // The numbers fit well within 256 characters. The font name is appended outside the buffer, so
    // snprintf cannot cut it short.
    char sz[256];
    snprintf(sz, sizeof(sz), "echo=%d enter=%d bs=%d encoding=%d scrollback=%lu bell=%d palette=%d size=%d font=",
             s.bLocalEcho, static_cast<int>(s.enter), s.bBackspaceBs, static_cast<int>(s.encoding),
             static_cast<unsigned long>(s.nScrollback), static_cast<int>(s.bell), static_cast<int>(s.palette), s.nFontSize);
    return sz + std::string(s.strFont.begin(), s.strFont.end());
}

TEST_F(TerminalSettingsTest, DefaultsWithoutAKey)
{
    TERMINAL_SETTINGS s = LoadTerminalSettings(HKEY_CURRENT_USER, KEY);
    EXPECT_FALSE(s.bLocalEcho);
    EXPECT_EQ(TEN_CR, s.enter);
    EXPECT_FALSE(s.bBackspaceBs);
    EXPECT_EQ(TE_UTF8, s.encoding);
    EXPECT_EQ(10000u, s.nScrollback);
    EXPECT_EQ(10, s.nFontSize);
}

TEST_F(TerminalSettingsTest, SavedValuesComeBack)
{
    // Local echo, Enter, Backspace, encoding, scrollback, bell, font and size all differ from what
    // a load without a key gives, so a value lost on the way would come back as its default and
    // show. 100000 is also the largest scrollback known to be taken: the next test has 100001
    // refused.
    TERMINAL_SETTINGS s;
    s.bLocalEcho = true;
    s.enter = TEN_CRLF;
    s.bBackspaceBs = true;
    s.encoding = TE_CP437;
    s.nScrollback = 100000;
    s.bell = TB_OFF;
    s.palette = TP_DARK;
    s.strFont = L"Lucida Console";
    s.nFontSize = 14;
    ASSERT_TRUE(SaveTerminalSettings(s, HKEY_CURRENT_USER, KEY));
    EXPECT_EQ(Fields(LoadTerminalSettings(HKEY_CURRENT_USER, KEY)), Fields(s));
}

TEST_F(TerminalSettingsTest, ValuesOutOfRangeFallBack)
{
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr));
    // A number out of range gives the default, not the nearest limit: 100001 loads as 10000, not
    // as 100000.
    struct { const wchar_t* name; DWORD v; } bad[] = {
        { L"Enter", 7 }, { L"Encoding", 99 }, { L"Scrollback", 100001 }, { L"FontSize", 500 }, { L"Bell", 3 },
    };
    for (const auto& b : bad)
        ::RegSetValueExW(h, b.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&b.v), sizeof(b.v));
    // sizeof counts the terminating null, which a REG_SZ value should include. A name this long is
    // dropped whole rather than cut to fit, hence the empty font below.
    const wchar_t tooLong[] = L"A font name far longer than LOGFONT's thirty-two characters";
    ::RegSetValueExW(h, L"Font", 0, REG_SZ, reinterpret_cast<const BYTE*>(tooLong), sizeof(tooLong));
    // The wrong type is no value at all.
    ::RegSetValueExW(h, L"LocalEcho", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"1"), 4);
    ::RegCloseKey(h);
    TERMINAL_SETTINGS s = LoadTerminalSettings(HKEY_CURRENT_USER, KEY);
    EXPECT_EQ(TEN_CR, s.enter);
    EXPECT_EQ(TE_UTF8, s.encoding);
    EXPECT_EQ(10000u, s.nScrollback);
    EXPECT_EQ(10, s.nFontSize);
    EXPECT_EQ(TB_FLASH, s.bell);
    EXPECT_EQ(L"", s.strFont);
    EXPECT_FALSE(s.bLocalEcho);
}

} // namespace
