#include "StressRows.h"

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

// What the model says the log gets for one message: the server reads at most 2048 bytes
// into a cleared 4096-byte buffer and accepts 36 to 2047 of them.
std::string ModelLogBytes(const std::string& msg)
{
    std::vector<BYTE> buf(LOG_PIPE_BUFFER_SIZE, 0);
    DWORD cbRead = static_cast<DWORD>(msg.size() < LOG_PIPE_READ_SIZE ? msg.size() : LOG_PIPE_READ_SIZE);
    memcpy(buf.data(), msg.data(), cbRead);
    if (!IsAcceptedRecordSize(cbRead))
        return std::string();
    return LogBytesForRecord(buf.data());
}

Row BadInputRow(unsigned nMessages)
{
    Row row = { Format("Bad input: %u random messages", nMessages), false, "" };
    CStressDolk dolk;
    if (!StartDolk(dolk, row.detail))
        return row;
    std::mt19937 rng(20240607u);
    std::vector<std::string> expected = { "ready\r\n" };
    unsigned nAccepted = 0, nOpenFailed = 0, nWriteFailed = 0;
    ULONGLONG t0 = Now();
    for (unsigned i = 0; i < nMessages; ++i)
    {
        std::string msg = RandomMessage(rng);
        int r = SendMessageBytes(msg, 15000);
        // A message over 2048 bytes is cut off by the disconnect, so its write may fail.
        if (r == 1)
            ++nOpenFailed;
        else if (r == 2 && msg.size() <= LOG_PIPE_READ_SIZE)
            ++nWriteFailed;
        std::string bytes = ModelLogBytes(msg);
        if (IsAcceptedRecordSize(static_cast<DWORD>(msg.size() < 2048 ? msg.size() : 2048)))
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
    row.ok = bSettled && bResponds && bRunning && nOpenFailed == 0 && nWriteFailed == 0 && diff.empty();
    row.detail = Format("%.0f messages/s, %u accepted; log %s (%zu bytes); DOLK %s", ms ? 1000.0 * nMessages / ms : 0.0,
                        nAccepted, diff.empty() ? "equals the model" : diff.c_str(), log.size(),
                        bRunning && bResponds ? "up" : "DOWN or hung");
    if (nOpenFailed || nWriteFailed)
        row.detail += Format("; %u opens and %u writes failed", nOpenFailed, nWriteFailed);
    return row;
}
