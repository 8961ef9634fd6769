// The device box's line: a port and its setting, or a reason in words.
#include "TermPort.h"

#include <gtest/gtest.h>

namespace {

// One row of the parser's table; a null setting marks a line that must be refused, and only then
// is error looked at.
struct PORT_CASE
{
    const wchar_t* text;
    const wchar_t* setting;   // as TermPortSettingText writes it; null: refused
    const wchar_t* error;     // part of the reason
};

// The accepted rows expect parts in any order and letter case, and defaults for those left out:
// "COM5" alone becomes 115200 8N1 none dtr rts. With rtscts the expected text has no rts word.
const PORT_CASE PORT_CASES[] = {
    { L"COM5", L"COM5 115200 8N1 none dtr rts", nullptr },
    { L"com38 9600 7e2 xonxoff nodtr norts", L"COM38 9600 7E2 xonxoff nodtr norts", nullptr },
    { L"  COM255   rtscts 5S1.5 300 ", L"COM255 300 5S1.5 rtscts dtr", nullptr },
    { L"", nullptr, L"name a port first" },
    { L"115200 COM5", nullptr, L"is not a port" },
    { L"COM0", nullptr, L"COM1 to COM255" },
    { L"COM256", nullptr, L"COM1 to COM255" },
    { L"COM99999999999", nullptr, L"is not a port" },
    { L"COM5 49", nullptr, L"out of range" },
    { L"COM5 8N3", nullptr, L"stop bits" },
    { L"COM5 9N1", nullptr, L"is not a baud rate" },
    { L"COM5 9600 19200", nullptr, L"named twice" },
    { L"COM5 dsrdtr", nullptr, L"is not a baud rate" },
};

TEST(TermPortSetting, ParsesOrSaysWhy)
{
    for (const PORT_CASE& c : PORT_CASES)
    {
        // Fresh for each row, so no setting or reason carries over from the row before.
        TERM_PORT_SETTING s;
        std::wstring strError;
        const bool bOk = TermParsePortSetting(c.text, s, strError);
        if (c.setting != nullptr)
        {
            // ASSERT ends the whole test here, leaving later rows unrun, while the EXPECT checks
            // let the loop go on.
            ASSERT_TRUE(bOk) << "refused: " << testing::PrintToString(std::wstring(c.text));
            EXPECT_EQ(std::wstring(c.setting), TermPortSettingText(s));
            // What it writes reads back the same.
            TERM_PORT_SETTING again;
            ASSERT_TRUE(TermParsePortSetting(TermPortSettingText(s), again, strError));
            EXPECT_EQ(TermPortSettingText(s), TermPortSettingText(again));
        }
        else
        {
            EXPECT_FALSE(bOk) << testing::PrintToString(std::wstring(c.text));
            EXPECT_NE(std::wstring::npos, strError.find(c.error)) << testing::PrintToString(strError);
        }
    }
}

TEST(TermPortSetting, AnAbsentPortSaysSo)
{
    TERM_PORT_SETTING s;
    std::wstring strError;
    // COM249 lies within the accepted range, so parsing succeeds and the failure must come from
    // Open. The machine running the test must have no such port.
    ASSERT_TRUE(TermParsePortSetting(L"COM249", s, strError));
    CTermPort port;
    EXPECT_FALSE(port.Open(s, strError));
    EXPECT_FALSE(port.IsOpen());
    // Looks only for the port's name, leaving the rest of the wording free.
    EXPECT_NE(std::wstring::npos, strError.find(L"COM249")) << testing::PrintToString(strError);
}

} // namespace
