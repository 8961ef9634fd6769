/*
 * Turns what the user typed or picked into bytes and feeds them to a device at a chosen pace.
 * Text, hex digits and files each have their own converter, all yielding a std::string that the
 * sending loop takes as its input. The loop reaches the device, the waiting and the progress
 * report through SEND_CALLBACKS alone, and keeps no state between calls. The repeating form runs
 * the single one round after round and waits out what is left of each period.
 */
#include "SendJob.h"

std::string BuildTextPayload(const std::wstring& text, SEND_LINE_END lineEnd)
{
    // Indexed by SEND_LINE_END, so the order must match the enum. The fourth entry serves
    // SEND_LINE_END_NONE, whose inner breaks stay CR LF.
    static const wchar_t* const ends[] = { L"\r\n", L"\n", L"\r", L"\r\n" };
    // A value outside the enum would index past the table.
    if (lineEnd < SEND_LINE_END_CRLF || lineEnd > SEND_LINE_END_NONE)
        lineEnd = SEND_LINE_END_CRLF;
    std::wstring normal;
    normal.reserve(text.size() + 2);
    bool bEndsWithBreak = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        wchar_t ch = text[i];
        bEndsWithBreak = ch == L'\r' || ch == L'\n';
        if (bEndsWithBreak)
        {
            // A CR LF pair is one break: without the skip, "a\r\nb" would come out with two.
            if (ch == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            normal += ends[lineEnd];
        }
        else
            normal += ch;
    }
    // An empty text stays empty and gets no line end of its own.
    if (!normal.empty() && !bEndsWithBreak && lineEnd != SEND_LINE_END_NONE)
        normal += ends[lineEnd];
    if (normal.empty())
        return std::string();
    // The first call measures and the second converts. The length is passed explicitly, so no
    // terminator is counted; a failed measurement gives an empty result.
    int cb = ::WideCharToMultiByte(CP_ACP, 0, normal.data(), static_cast<int>(normal.size()),
                                   nullptr, 0, nullptr, nullptr);
    std::string bytes(cb > 0 ? cb : 0, '\0');
    if (cb > 0)
        ::WideCharToMultiByte(CP_ACP, 0, normal.data(), static_cast<int>(normal.size()),
                              &bytes[0], cb, nullptr, nullptr);
    return bytes;
}

namespace
{

int HexValue(wchar_t ch)
{
    if (ch >= L'0' && ch <= L'9')
        return ch - L'0';
    if (ch >= L'a' && ch <= L'f')
        return ch - L'a' + 10;
    if (ch >= L'A' && ch <= L'F')
        return ch - L'A' + 10;
    return -1;
}

} // namespace

BOOL ParseHexPayload(const std::wstring& text, std::string& bytes, std::wstring& strError)
{
    bytes.clear();
    int high = -1;             // the first digit of a byte, while its second is awaited
    size_t highPos = 0;
    wchar_t msg[160];
    // Runs one step past the end with a made-up space, so a digit left over at the end meets the
    // same check as one before a separator: "414" fails at position 3.
    for (size_t i = 0; i <= text.size(); ++i)
    {
        const wchar_t ch = i < text.size() ? text[i] : L' ';
        if (ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n')
        {
            if (high >= 0)
            {
                swprintf(msg, 160, L"Hex digit without its pair at position %zu", highPos + 1);
                strError = msg;
                bytes.clear();
                return FALSE;
            }
            continue;
        }
        const int v = HexValue(ch);
        if (v < 0)
        {
            swprintf(msg, 160, L"Not a hex digit at position %zu: '%lc'", i + 1, ch);
            strError = msg;
            bytes.clear();
            return FALSE;
        }
        if (high < 0)
        {
            high = v;
            highPos = i;
        }
        else
        {
            // The first digit is the high half: '4' and '1' give 4 * 16 + 1 = 65, the letter A.
            bytes += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    return TRUE;
}

BOOL ReadFileBytes(LPCWSTR lpszPath, std::string& bytes, std::wstring& strError)
{
    bytes.clear();
    // Sharing for writing lets a file be read while another program still has it open for writing.
    HANDLE h = ::CreateFileW(lpszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        strError = L"Cannot open the file";
        return FALSE;
    }
    LARGE_INTEGER size = {};
    BOOL bOk = ::GetFileSizeEx(h, &size);
    // Checked before the resize below, so an oversized file costs no memory.
    if (bOk && static_cast<ULONGLONG>(size.QuadPart) > SEND_MAX_FILE_BYTES)
    {
        ::CloseHandle(h);
        strError = L"The file is larger than 64 MB";
        return FALSE;
    }
    if (bOk)
    {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        while (done < bytes.size())
        {
            DWORD cb = 0;
            DWORD want = static_cast<DWORD>(bytes.size() - done > 1u << 20 ? 1u << 20 : bytes.size() - done);
            // A successful read of zero bytes means the file ended before the size taken above;
            // without this check the loop would never finish.
            if (!::ReadFile(h, &bytes[done], want, &cb, nullptr) || cb == 0)
            {
                bOk = FALSE;
                break;
            }
            done += cb;
        }
    }
    ::CloseHandle(h);
    if (!bOk)
    {
        bytes.clear();
        strError = L"Cannot read the file";
    }
    return bOk;
}

SEND_RESULT RunSendJob(const std::string& bytes, DWORD dwCharDelayMs, DWORD dwLineDelayMs,
                       const SEND_CALLBACKS& cb)
{
    SEND_RESULT result;
    const size_t nTotal = bytes.size();
    const BYTE* p = reinterpret_cast<const BYTE*>(bytes.data());
    // A line ends at a line feed, or at a carriage return that no line feed follows.
    auto isLineEnd = [&](size_t k) {
        // In "a\r\nb" the CR does not end the line but the LF does, which keeps the pair in one
        // write and gives it one line delay.
        return p[k] == '\n' || (p[k] == '\r' && (k + 1 == nTotal || p[k + 1] != '\n'));
    };

    cb.progress(0, nTotal);
    size_t i = 0;
    while (i < nTotal)
    {
        // One write: a single byte when characters are paced, else the rest of the line, in
        // pieces of at most SEND_CHUNK_BYTES: the port is the service's for the length of a
        // write, so keys typed meanwhile and a cancel wait for one piece at most.
        size_t n = 1;
        if (dwCharDelayMs == 0)
            while (i + n < nTotal && n < SEND_CHUNK_BYTES && !isLineEnd(i + n - 1))
                ++n;

        DWORD cbSent = cb.send(p + i, static_cast<DWORD>(n));
        if (cbSent < n)
        {
            result.nSent = i + cbSent;
            result.outcome = SEND_RESULT::FAILED;
            cb.progress(result.nSent, nTotal);
            return result;
        }
        i += n;
        result.nSent = i;
        cb.progress(i, nTotal);
        // Leaving before the wait means no delay after the last byte, and a send that got
        // everything out reports DONE.
        if (i == nTotal)
            break;

        // Waiting also asks for a cancel, so a zero wait still lets the user stop a send.
        DWORD dwWait = dwCharDelayMs + (isLineEnd(i - 1) ? dwLineDelayMs : 0);
        if (cb.wait(dwWait))
        {
            result.outcome = SEND_RESULT::CANCELLED;
            return result;
        }
    }
    return result;
}

SEND_RESULT RunRepeatedSendJob(const std::string& bytes, DWORD dwCharDelayMs, DWORD dwLineDelayMs,
                               DWORD dwEveryMs, const SEND_CALLBACKS& cb)
{
    auto now = [&cb]() -> ULONGLONG { return cb.now ? cb.now() : ::GetTickCount64(); };
    SEND_RESULT result;
    for (;;)
    {
        // Taken before the round, so the period runs from start to start.
        const ULONGLONG start = now();
        const SEND_RESULT round = RunSendJob(bytes, dwCharDelayMs, dwLineDelayMs, cb);
        // Copied field by field: assigning the whole round would reset the count of rounds.
        result.outcome = round.outcome;
        result.nSent = round.nSent;
        if (round.outcome != SEND_RESULT::DONE)
            return result;
        ++result.nRounds;
        if (dwEveryMs == 0)
            return result;
        const ULONGLONG took = now() - start;
        // The comparison comes first because the unsigned subtraction would wrap. With a period of
        // 100 and a round of 30 the wait is 70.
        if (cb.wait(took >= dwEveryMs ? 0 : static_cast<DWORD>(dwEveryMs - took)))
        {
            result.outcome = SEND_RESULT::CANCELLED;
            return result;
        }
    }
}
