// dolk.exe's options: one table of command lines, what each is taken as or why it is refused.
#include "DolkOptions.h"
#include "resource.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* name;
    std::vector<std::string> args;
    const char* error;       // a part of the refusal, or nullptr when taken
    const char* words;       // SettingsWords joined by blanks
    bool bHelp;
    bool bVersion;
};

std::string Joined(const std::vector<std::string>& w)
{
    std::string s;
    for (const std::string& x : w)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

} // namespace

TEST(DolkOptions, Table)
{
    const Case cases[] = {
        { "nothing", {}, nullptr, "", false, false },
        { "port and baud", { "--port", "com9", "--baud", "57600" }, nullptr, "port=COM9 baud=57600", false, false },
        { "equals form", { "--port=COM12", "--baud=9600" }, nullptr, "port=COM12 baud=9600", false, false },
        { "framing", { "--data-bits", "7", "--parity", "E", "--stop-bits", "2", "--flow", "xon/xoff" }, nullptr,
          "data-bits=7 parity=even stop-bits=2 flow=xon/xoff", false, false },
        { "parity by name", { "--parity", "Mark", "--flow", "rtscts" }, nullptr, "parity=mark flow=rts/cts", false, false },
        { "look", { "--look", "Office-2007-Black" }, nullptr, "look=office-2007-black", false, false },
        { "help", { "--help" }, nullptr, "", true, false },
        { "short help", { "-?" }, nullptr, "", true, false },
        { "version", { "--version" }, nullptr, "", false, true },
        { "framework flags and words stay", { "/dde", "file.txt", "--baud", "300" }, nullptr, "baud=300", false, false },
        { "unknown long", { "--prot", "COM5" }, "unknown option \"--prot\"", nullptr, false, false },
        { "unknown short", { "-p" }, "unknown option \"-p\"", nullptr, false, false },
        { "missing value", { "--port" }, "--port needs a value", nullptr, false, false },
        { "not a port", { "--port", "/dev/ttyS0" }, "--port: give a serial port", nullptr, false, false },
        { "port zero", { "--port", "COM0" }, "--port", nullptr, false, false },
        { "port too high", { "--port", "COM257" }, "--port", nullptr, false, false },
        { "leading zero", { "--port", "COM05" }, "--port", nullptr, false, false },
        { "baud zero", { "--baud", "0" }, "--baud: give a whole number", nullptr, false, false },
        { "baud too big", { "--baud", "4294967296" }, "--baud", nullptr, false, false },
        { "baud not a number", { "--baud", "fast" }, "not \"fast\"", nullptr, false, false },
        { "data bits", { "--data-bits", "9" }, "--data-bits: give 5, 6, 7 or 8", nullptr, false, false },
        { "parity", { "--parity", "x" }, "--parity", nullptr, false, false },
        { "stop bits", { "--stop-bits", "3" }, "--stop-bits: give 1, 1.5 or 2", nullptr, false, false },
        { "flow", { "--flow", "hardware" }, "--flow", nullptr, false, false },
        { "look", { "--look", "purple" }, "--look: give one of windows-2000", nullptr, false, false },
        { "a bad value after good ones", { "--port", "COM5", "--baud", "x" }, "--baud", nullptr, false, false },
    };
    for (const Case& c : cases)
    {
        DolkOptions o;
        o.bVersion = true;   // a refused line must leave nothing behind
        o.settings.bPort = true;
        std::string err;
        const bool bOk = ParseDolkOptions(c.args, o, err);
        if (c.error != nullptr)
        {
            EXPECT_FALSE(bOk) << c.name;
            EXPECT_NE(std::string::npos, err.find(c.error)) << c.name << ": " << err;
            EXPECT_TRUE(o.bVersion && o.settings.bPort) << c.name;
            continue;
        }
        ASSERT_TRUE(bOk) << c.name << ": " << err;
        EXPECT_EQ(c.words, Joined(SettingsWords(o.settings))) << c.name;
        EXPECT_EQ(c.bHelp, o.bHelp) << c.name;
        EXPECT_EQ(c.bVersion, o.bVersion) << c.name;
    }
}

TEST(DolkOptions, LooksNameTheirMenuCommands)
{
    EXPECT_EQ(static_cast<uint32_t>(ID_VIEW_APPLOOK_WIN_2000), LookIdFromName("windows-2000"));
    EXPECT_EQ(static_cast<uint32_t>(ID_VIEW_APPLOOK_OFF_2007_AQUA), LookIdFromName("office-2007-aqua"));
    EXPECT_EQ(0u, LookIdFromName("office-2007"));
}

TEST(DolkOptions, UsageNamesEveryOption)
{
    const std::string usage = DolkUsage();
    for (const char* opt : { "--port", "--baud", "--data-bits", "--parity", "--stop-bits", "--flow", "--look", "--help",
                             "--version", "already running" })
        EXPECT_NE(std::string::npos, usage.find(opt)) << opt;
}
