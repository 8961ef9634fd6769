#include "StressRows.h"

#include <cstring>
#include <random>

// ---- Bad input ------------------------------------------------------------------------

// One random message: any size from 0 to 4096, any type, any cbText, no terminator, odd
// UTF-16 lengths and a trailing lead byte included. Types 2 and 3, which reach the
// console, are kept short so that the console does not set the pace.
std::string RandomMessage(std::mt19937& rng)
{
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    uint32_t kind = pick(100);
    DWORD dwType;
    size_t cb;
    if (kind < 8)
    {
        dwType = LOGMSG_TEXTA;
        cb = 36 + pick(64);
    }
    else if (kind < 14)
    {
        dwType = LOGMSG_TEXTW;
        cb = 36 + pick(64);   // odd lengths come up half the time
    }
    else if (kind < 20)
    {
        dwType = LOGMSG_EMPTY;
        cb = pick(4097);
    }
    else
    {
        do
            dwType = pick(4) == 0 ? rng() : pick(16);
        while (dwType == LOGMSG_TEXTA || dwType == LOGMSG_TEXTW);
        cb = pick(10) == 0 ? 2040 + pick(16) : pick(4097);
    }
    std::string msg(cb, '\0');
    for (size_t i = 0; i < cb; ++i)
    {
        uint32_t r = pick(100);
        // Mostly letters and line ends, some zeros, control and high bytes.
        msg[i] = r < 60 ? static_cast<char>('a' + pick(26)) : r < 70 ? '\n' : r < 75 ? '\r' : r < 78 ? '\0'
               : static_cast<char>(pick(256));
    }
    if (cb >= 8)
        memcpy(&msg[4], &dwType, 4);
    if (cb >= 36)
    {
        uint32_t r = pick(4);
        DWORD cbText = r == 0 ? rng() : r == 1 ? static_cast<DWORD>(cb - 36) : r == 2 ? pick(static_cast<uint32_t>(cb - 35)) : 0xFFFFFFFFu;
        memcpy(&msg[32], &cbText, 4);
        // No terminator anywhere in the text, and now and then a lead byte of a two-byte
        // character as the very last byte.
        if (pick(4) == 0)
            for (size_t i = 36; i < cb; ++i)
                if (msg[i] == '\0')
                    msg[i] = 'z';
        if (cb > 36 && pick(8) == 0)
            msg[cb - 1] = static_cast<char>(0x81 + pick(0x1F));
    }
    return msg;
}

// The rules a message meets, written out here as the suite's own model: the server reads at
// most 2048 bytes of it into a cleared 4096-byte buffer; 36 to 2047 bytes are a record; its
// type is at offset 4 and cbText at 32. The log takes 8-bit text up to cbText or the first
// zero, UTF-16 (type 2) up to its zero character in the ANSI code page; then every CR goes
// and every LF becomes CR LF.
const size_t MODEL_READ = 2048, MODEL_BUFFER = 4096, MODEL_HEADER = 36, MODEL_MAX = 2047;

bool ModelAccepts(size_t cbMessage)
{
    size_t cbRead = cbMessage < MODEL_READ ? cbMessage : MODEL_READ;
    return cbRead >= MODEL_HEADER && cbRead <= MODEL_MAX;
}

std::string ModelLineEnds(const std::string& taken)
{
    std::string out;
    for (char c : taken)
    {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string ModelLogBytes(const std::string& msg)
{
    if (!ModelAccepts(msg.size()))
        return std::string();
    std::vector<unsigned char> buf(MODEL_BUFFER, 0);
    memcpy(buf.data(), msg.data(), msg.size() < MODEL_READ ? msg.size() : MODEL_READ);
    auto u32 = [&](size_t at) { return DWORD(buf[at]) | DWORD(buf[at + 1]) << 8 | DWORD(buf[at + 2]) << 16 | DWORD(buf[at + 3]) << 24; };
    std::string taken;
    if (u32(4) == 2)
    {
        std::wstring wide;
        for (size_t at = MODEL_HEADER; at + 1 < MODEL_BUFFER; at += 2)
        {
            wchar_t c = static_cast<wchar_t>(buf[at] | buf[at + 1] << 8);
            if (c == 0)
                break;
            wide += c;
        }
        if (!wide.empty())
        {
            int cb = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
            taken.resize(cb > 0 ? cb : 0);
            if (cb > 0)
                WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &taken[0], cb, nullptr, nullptr);
            taken.resize(strlen(taken.c_str()));
        }
    }
    else
    {
        const DWORD cbText = u32(32);
        for (size_t i = 0; i < cbText && MODEL_HEADER + i < MODEL_BUFFER && buf[MODEL_HEADER + i] != 0; ++i)
            taken += static_cast<char>(buf[MODEL_HEADER + i]);
    }
    return ModelLineEnds(taken);
}

// The console's text after appending shown to text, by its trim rule: at 240,000
// characters or more the first 60,000 go.
void ModelConsoleAppend(std::string& text, const std::string& shown)
{
    text += shown;
    if (text.size() >= 240000)
        text.erase(0, 60000);
}

// Text of n characters for the every-size pass: letters, and a line end every 50.
std::string SizedText(size_t n, size_t salt, const char* pszLineEnd)
{
    std::string s;
    const size_t cbEnd = strlen(pszLineEnd);
    while (s.size() < n)
    {
        if (s.size() % 50 == 49 - (cbEnd - 1) && s.size() + cbEnd <= n)
            s += pszLineEnd;
        else
            s += static_cast<char>('a' + (s.size() * 7 + salt) % 26);
    }
    return s;
}

Row BadInputRow(unsigned nMessages, unsigned nSizeStep)
{
    return RunOnDolk(Format("Bad input: every size, %u random messages", nMessages), [&](CStressDolk& dolk, Row& row) {
        std::vector<std::string> expected = { "ready\r\n" };
        unsigned nAccepted = 0, nOpenFailed = 0, nWriteFailed = 0;

        // First every text size up to the limit, type 3 and type 2, checked in the console too.
        std::string console = "ready\r\n";
        unsigned nSized = 0;
        for (size_t n = 0; n <= MODEL_MAX - MODEL_HEADER; n += nSizeStep)
        {
            std::string text = SizedText(n, n, "\n");
            std::string msg = MakeRecord(3, static_cast<DWORD>(n), text);
            if (SendMessageBytes(msg, 15000) != 0)
                ++nWriteFailed;
            expected.push_back(ModelLogBytes(msg));
            ModelConsoleAppend(console, ModelLineEnds(text));
            ++nSized;
            // UTF-16 of as many characters as fit with the zero character; CR LF line ends,
            // which the log's rule keeps and the console shows as they are.
            size_t nWide = (MODEL_MAX - MODEL_HEADER - 2) / 2 < n ? (MODEL_MAX - MODEL_HEADER - 2) / 2 : n;
            std::string ascii = SizedText(nWide, n + 1, "\r\n");
            std::string wide;
            for (char c : ascii)
                wide += std::string{ c, '\0' };
            wide += std::string(2, '\0');
            msg = MakeRecord(2, static_cast<DWORD>(wide.size()), wide);
            if (SendMessageBytes(msg, 15000) != 0)
                ++nWriteFailed;
            expected.push_back(ModelLogBytes(msg));
            ModelConsoleAppend(console, ascii);
            ++nSized;
        }
        ModelConsoleAppend(console, "sized-end\r\n");
        expected.push_back("sized-end\r\n");
        bool bSizedShown = Settle(dolk, "sized-end", 60000);
        std::string shown = Narrow(dolk.ConsoleText());
        bool bConsole = bSizedShown && shown == console;
        size_t nConsoleDiff = 0;
        while (nConsoleDiff < shown.size() && nConsoleDiff < console.size() && shown[nConsoleDiff] == console[nConsoleDiff])
            ++nConsoleDiff;

        std::mt19937 rng(20240607u);
        ULONGLONG t0 = Now();
        for (unsigned i = 0; i < nMessages; ++i)
        {
            std::string msg = RandomMessage(rng);
            int r = SendMessageBytes(msg, 15000);
            // A message over 2048 bytes is cut off by the disconnect, so its write may fail.
            if (r == 1)
                ++nOpenFailed;
            else if (r == 2 && msg.size() <= MODEL_READ)
                ++nWriteFailed;
            std::string bytes = ModelLogBytes(msg);
            if (ModelAccepts(msg.size()))
                ++nAccepted;
            expected.push_back(bytes);
            if (r == 1)
                break;
        }
        ULONGLONG ms = Now() - t0;
        expected.push_back("bad-end\r\n");
        bool bSettled = Settle(dolk, "bad-end", 30000);
        DWORD_PTR result = 0;
        bool bResponds = SendMessageTimeoutW(dolk.MainWindow(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
        bool bRunning = !dolk.WaitForExit(0);
        std::string log = bSettled ? ReadLogWhenFree(dolk) : std::string();
        std::string diff = bSettled ? CompareLog(log, expected) : "not settled";
        row.ok = bSettled && bResponds && bRunning && nOpenFailed == 0 && nWriteFailed == 0 && diff.empty() && bConsole;
        row.detail = Format("%u records of every size (types 2 and 3): console %s; %.0f random messages/s, %u accepted; log %s "
                            "(%zu bytes); DOLK %s", nSized,
                            bConsole ? "equals the model" : Format("DIFFERS at character %zu", nConsoleDiff).c_str(),
                            ms ? 1000.0 * nMessages / ms : 0.0, nAccepted, diff.empty() ? "equals the model" : diff.c_str(), log.size(),
                            bRunning && bResponds ? "up" : "DOWN or hung");
        if (nOpenFailed || nWriteFailed)
            row.detail += Format("; %u opens and %u writes failed", nOpenFailed, nWriteFailed);
    });
}
