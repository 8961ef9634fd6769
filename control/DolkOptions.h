// The options of dolk.exe and the settings a script may hand over (the OPTIONS and CONNECT
// requests): parsed from words into one value, without windows, so a table test covers
// every rule. Strings are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DolkSettings
{
    bool bPort = false;      std::string strPort;     // "COM5"
    bool bBaud = false;      uint32_t nBaud = 0;
    bool bDataBits = false;  uint32_t nDataBits = 0;   // 5..8
    bool bParity = false;    uint32_t nParity = 0;     // NOPARITY..SPACEPARITY
    bool bStopBits = false;  uint32_t nStopBits = 0;   // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
    bool bFlow = false;      uint32_t nFlow = 0;       // SMS_FLOW_*
    bool bLook = false;      uint32_t nLookId = 0;     // the look's menu command
    std::string strLook;

    bool AnySerial() const { return bPort || bBaud || bDataBits || bParity || bStopBits || bFlow; }
    bool Any() const { return AnySerial() || bLook; }
};

struct DolkOptions
{
    bool bHelp = false;
    bool bVersion = false;
    DolkSettings settings;
};

// Takes one setting by its key ("port", "baud", "data-bits", "parity", "stop-bits", "flow",
// "look") and value. False with strError naming the key and saying what it takes.
bool SetDolkSetting(DolkSettings& s, const std::string& key, const std::string& value, std::string& strError);

// dolk.exe's arguments after the program's name: --port COMn, --baud N, --data-bits N,
// --parity NAME, --stop-bits N, --flow NAME, --look NAME (each also as --key=value), --help
// (-h, -?), --version. Words starting with '/' and words that are no option are left to the
// framework, as before there were options. False with strError naming the first unknown
// option or bad value; nothing is taken then.
bool ParseDolkOptions(const std::vector<std::string>& args, DolkOptions& options, std::string& strError);

// The settings as key=value words, in the order above, for an OPTIONS or CONNECT request.
std::vector<std::string> SettingsWords(const DolkSettings& s);

// The usage text of dolk.exe's --help.
std::string DolkUsage();

// The looks by name, as --look takes them: "windows-2000", "office-xp", "windows-xp",
// "office-2003", "vs-2005", "office-2007-blue", "office-2007-black", "office-2007-silver",
// "office-2007-aqua". 0 for an unknown name.
uint32_t LookIdFromName(const std::string& name);
