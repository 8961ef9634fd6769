/*
 * Reads command-line options into a DolkOptions and writes settings back as key=value words.
 * ParseDolkOptions walks the arguments, separates key from value and passes both to
 * SetDolkSetting, which checks the value by the key's own rule and marks the setting as given. The
 * framing keys are driven by the SERIAL_SETTINGS table, while port and look have branches of their
 * own. SettingsWords follows the same marks, so settings that were not given are left out. Nothing
 * here opens a port or stores a setting; the caller acts on the result.
 */
#include "DolkOptions.h"
#include "ControlProtocol.h"
#include "resource.h"

namespace {

struct LookName
{
    const char* name;
    uint32_t id;
};

// LookIdFromName lowers only its argument, so these names must be lower case, and an id of 0 would
// read as unknown. The error for a bad look lists the names in this order.
const LookName LOOKS[] = {
    { "windows-2000", ID_VIEW_APPLOOK_WIN_2000 },
    { "office-xp", ID_VIEW_APPLOOK_OFF_XP },
    { "windows-xp", ID_VIEW_APPLOOK_WIN_XP },
    { "office-2003", ID_VIEW_APPLOOK_OFF_2003 },
    { "vs-2005", ID_VIEW_APPLOOK_VS_2005 },
    { "office-2007-blue", ID_VIEW_APPLOOK_OFF_2007_BLUE },
    { "office-2007-black", ID_VIEW_APPLOOK_OFF_2007_BLACK },
    { "office-2007-silver", ID_VIEW_APPLOOK_OFF_2007_SILVER },
    { "office-2007-aqua", ID_VIEW_APPLOOK_OFF_2007_AQUA },
};

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// "COM1".."COM256", any case; the service also opens "\\.\COMn" for numbers above 9.
bool ParsePort(const std::string& value, std::string& port)
{
    const std::string lower = Lower(value);
    uint64_t n = 0;
    // The length test comes first so that lower[3] exists. A leading zero is refused here because
    // ParseNumber would take "05" as 5.
    if (lower.size() < 4 || lower.compare(0, 3, "com") != 0 || lower[3] == '0'
        || !ctl::ParseNumber(lower.substr(3), 1, 256, n))
        return false;
    // Built anew from the number, so "com7" is kept as "COM7".
    port = "COM" + std::to_string(n);
    return true;
}

// The view's names, and the letters of "8N1".
bool ParseParity(const std::string& value, uint32_t& parity)
{
    // A letter's position is its value: n 0, o 1, e 2, m 3, s 4. The order must stay that of the
    // parity table in ControlProtocol.cpp. Any other single letter goes on to the name lookup and
    // fails there.
    static const char LETTERS[] = "noems";
    const std::string lower = Lower(value);
    if (lower.size() == 1)
        for (uint32_t i = 0; i < 5; ++i)
            if (lower[0] == LETTERS[i])
            {
                parity = i;
                return true;
            }
    return ctl::ParityFromName(lower, parity);
}

// Adds the spellings without a slash. Lowering is needed for these two comparisons; FlowFromName
// ignores case by itself.
bool ParseFlow(const std::string& value, uint32_t& flow)
{
    const std::string lower = Lower(value);
    if (lower == "rtscts")
        return ctl::FlowFromName("rts/cts", flow);
    if (lower == "xonxoff")
        return ctl::FlowFromName("xon/xoff", flow);
    return ctl::FlowFromName(lower, flow);
}

bool ParseBaud(const std::string& value, uint32_t& baud)
{
    uint64_t n = 0;
    // The upper limit makes the cast to 32 bits lossless, and 0 is refused. Whether a port can run
    // at the rate is not checked here.
    if (!ctl::ParseNumber(value, 1, 0xFFFFFFFFu, n))
        return false;
    baud = static_cast<uint32_t>(n);
    return true;
}

bool ParseDataBits(const std::string& value, uint32_t& bits)
{
    uint64_t n = 0;
    if (!ctl::ParseNumber(value, 5, 8, n))
        return false;
    bits = static_cast<uint32_t>(n);
    return true;
}

// The settings of the port's framing: each a number, read by its own rule.
struct SerialSetting
{
    const char* key;
    bool (*parse)(const std::string& value, uint32_t& n);
    // Pointers to members, not addresses: the one constant table serves whichever DolkSettings the
    // caller passes, and SetDolkSetting applies them with s.*.
    bool DolkSettings::*pbGiven;
    uint32_t DolkSettings::*pnValue;
    const char* takes;     // for the error: what the value may be
};

// A new row is enough for SetDolkSetting to take the key, but the command line also needs it in
// KEYS, and SettingsWords and DolkUsage need a line each.
const SerialSetting SERIAL_SETTINGS[] = {
    { "baud", ParseBaud, &DolkSettings::bBaud, &DolkSettings::nBaud,
      "give a whole number of bits per second, such as 115200" },
    { "data-bits", ParseDataBits, &DolkSettings::bDataBits, &DolkSettings::nDataBits, "give 5, 6, 7 or 8" },
    { "parity", ParseParity, &DolkSettings::bParity, &DolkSettings::nParity,
      "give none, odd, even, mark or space" },
    { "stop-bits", ctl::StopBitsFromName, &DolkSettings::bStopBits, &DolkSettings::nStopBits, "give 1, 1.5 or 2" },
    { "flow", ParseFlow, &DolkSettings::bFlow, &DolkSettings::nFlow, "give none, rts/cts or xon/xoff" },
};

// Keys are compared with case, unlike most values. nullptr means that the key is no framing
// setting, and the caller goes on to try "look".
const SerialSetting* FindSerialSetting(const std::string& key)
{
    for (const SerialSetting& setting : SERIAL_SETTINGS)
        if (key == setting.key)
            return &setting;
    return nullptr;
}

} // namespace

// 0 stands for an unknown name, which SetDolkSetting turns into an error.
uint32_t LookIdFromName(const std::string& name)
{
    const std::string lower = Lower(name);
    for (const LookName& look : LOOKS)
        if (lower == look.name)
            return look.id;
    return 0;
}

// The mark that a setting was given is set only after its value has passed, so a refused value
// marks nothing. Setting a key again replaces the earlier value.
bool SetDolkSetting(DolkSettings& s, const std::string& key, const std::string& value, std::string& strError)
{
    if (key == "port")
    {
        if (!ParsePort(value, s.strPort))
        {
            strError = "--port: give a serial port such as COM5 (COM1 to COM256), not \"" + value + "\"";
            return false;
        }
        s.bPort = true;
    }
    else if (const SerialSetting* setting = FindSerialSetting(key))
    {
        // Parsed into a local first, so a refused value does not touch s.
        uint32_t n = 0;
        if (!setting->parse(value, n))
        {
            strError = "--" + key + ": " + setting->takes + ", not \"" + value + "\"";
            return false;
        }
        s.*setting->pnValue = n;
        s.*setting->pbGiven = true;
    }
    else if (key == "look")
    {
        s.nLookId = LookIdFromName(value);
        if (s.nLookId == 0)
        {
            strError = "--look: give one of";
            for (const LookName& look : LOOKS)
                strError += std::string(" ") + look.name;
            strError += ", not \"" + value + "\"";
            return false;
        }
        // Stored in lower case, so SettingsWords writes the name as the table spells it.
        s.strLook = Lower(value);
        s.bLook = true;
    }
    else
    {
        strError = "unknown setting \"" + key + "\"";
        return false;
    }
    return true;
}

bool ParseDolkOptions(const std::vector<std::string>& args, DolkOptions& options, std::string& strError)
{
    // Everything is collected in a local copy and handed over at the end, so after an error the
    // caller's options are unchanged.
    DolkOptions parsed;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h" || arg == "-?")
        {
            // The scan goes on after --help and --version, so a bad option later in the list still
            // makes the call fail.
            parsed.bHelp = true;
            continue;
        }
        if (arg == "--version")
        {
            parsed.bVersion = true;
            continue;
        }
        // Only our own options start with '-'; '/' flags belong to the framework.
        if (arg.empty() || arg[0] != '-')
            continue;
        // Catches single-dash words such as "-p" and a bare "--", which has no key. "-h" and "-?"
        // were dealt with above.
        if (arg.size() < 3 || arg[1] != '-')
        {
            strError = "unknown option \"" + arg + "\"";
            return false;
        }
        std::string key = arg.substr(2);
        std::string value;
        const size_t eq = key.find('=');
        if (eq != std::string::npos)
        {
            // The value is copied before resize cuts it off: "baud=9600" has eq = 4 and gives
            // "9600" and "baud".
            value = key.substr(eq + 1);
            key.resize(eq);
        }
        // Checked before a value is fetched, so an unknown option is reported as such even when it
        // comes last. The list must match the keys SetDolkSetting takes.
        static const char* const KEYS[] = { "port", "baud", "data-bits", "parity", "stop-bits", "flow", "look" };
        bool bKnown = false;
        for (const char* known : KEYS)
            bKnown = bKnown || key == known;
        if (!bKnown)
        {
            strError = "unknown option \"" + arg + "\"";
            return false;
        }
        // Tests for the '=' and not for an empty value: "--port=" has a value, an empty one, which
        // ParsePort refuses, while "--port" takes the next argument.
        if (eq == std::string::npos)
        {
            if (i + 1 >= args.size())
            {
                strError = "--" + key + " needs a value";
                return false;
            }
            // Moving i on keeps the value from being read as an option. It is taken even if it
            // starts with '-': in "--baud --help" the value is "--help", which ParseBaud refuses.
            value = args[++i];
        }
        if (!SetDolkSetting(parsed.settings, key, value, strError))
            return false;
    }
    options = parsed;
    return true;
}

// Each word uses the key and value spelling that SetDolkSetting accepts, so a receiver can cut it
// at the first '=' and set it again; parity 2 gives "parity=even". The words are not escaped here,
// which is JoinLine's part when they go on the wire.
std::vector<std::string> SettingsWords(const DolkSettings& s)
{
    std::vector<std::string> words;
    if (s.bPort)
        words.push_back("port=" + s.strPort);
    if (s.bBaud)
        words.push_back("baud=" + std::to_string(s.nBaud));
    if (s.bDataBits)
        words.push_back("data-bits=" + std::to_string(s.nDataBits));
    if (s.bParity)
        words.push_back("parity=" + ctl::ParityName(s.nParity));
    if (s.bStopBits)
        words.push_back("stop-bits=" + ctl::StopBitsName(s.nStopBits));
    if (s.bFlow)
        words.push_back("flow=" + ctl::FlowName(s.nFlow));
    if (s.bLook)
        words.push_back("look=" + s.strLook);
    return words;
}

// Fixed text that repeats the keys, ranges and look names by hand, so it has to change along with
// the tables above. The forms "-black", "-silver" and "-aqua" are short for office-2007 names; the
// parser takes only the full ones.
std::string DolkUsage()
{
    return "Usage: dolk.exe [OPTION]...\n"
           "\n"
           "  --port COMn        connect to this serial port\n"
           "  --baud N           at N bits per second\n"
           "  --data-bits N      5, 6, 7 or 8\n"
           "  --parity NAME      none, odd, even, mark or space\n"
           "  --stop-bits N      1, 1.5 or 2\n"
           "  --flow NAME        none, rts/cts or xon/xoff\n"
           "  --look NAME        windows-2000, office-xp, windows-xp, office-2003, vs-2005,\n"
           "                     office-2007-blue, -black, -silver or -aqua\n"
           "  --help             show this help\n"
           "  --version          show the version\n"
           "\n"
           "The serial settings are stored, as the Com_Connection view stores them, so the\n"
           "next start connects the same way; settings not given stay as they are.\n"
           "When DOLK is already running, the options are handed to it: it applies them and\n"
           "comes to the front, and this start ends.\n"
           "DOLK_SERIAL_PORT and DOLK_SERIAL_BAUD still set the port and rate for one run;\n"
           "--port and --baud win over them.\n"
           "\n"
           "Exit status: 0 started or handed over, 1 the running DOLK did not take them,\n"
           "2 an unknown option or a bad value.\n";
}
