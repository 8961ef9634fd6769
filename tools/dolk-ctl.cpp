// dolk-ctl: drives the device through a running DOLK from scripts, over the control channel
// (dolkctl.h): sends text, waits for the device's answers, follows the stream, sets the lines
// and the connection.
#include <windows.h>

#include "dolkctl.h"
#include "CodePageText.h"
#include "ControlProtocol.h"
#include "DolkOptions.h"

#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

#ifndef DOLK_VERSION_TEXT
// The build may define the version text; without it --version prints "dolk-ctl 0".
#define DOLK_VERSION_TEXT "0"
#endif

namespace
{
// Exit statuses, as the help text lists them. An ERR answer ends dolk-ctl with its code
// (dolkctl.h promises the same numbers), so the statuses of those outcomes are the codes;
// ERR 7 (DOLK_CTL_ETOOLONG) also ends with 7, as a broken exchange does.
enum
{
    EXIT_DONE = 0,
    EXIT_NO_MATCH = DOLK_CTL_ETIMEOUT,
    EXIT_USAGE = DOLK_CTL_EUSAGE,
    EXIT_NO_DOLK = 3,
    EXIT_NO_DEVICE = DOLK_CTL_ENODEVICE,
    EXIT_REFUSED = DOLK_CTL_EREFUSED,
    EXIT_BUSY = DOLK_CTL_EBUSY,
    EXIT_BROKEN = 7,
};

// The defaults and limits here are typed by hand, so a change to a parser below needs the same
// change here. The 250 ms of break is not set in this program: CmdBreak sends no length when none
// is given.
const char HELP[] =
    "Usage: dolk-ctl COMMAND [OPTION]... [ARGUMENT]...\n"
    "Drives the device through a running DOLK over \\\\.\\pipe\\DOLK Control. What a script\n"
    "sends is seen in the console, the Monitor and the daily log as typed keys are.\n"
    "\n"
    "  send [OPTION]... TEXT...   send TEXT (the arguments joined by blanks), then the line end\n"
    "      --file PATH            send a file's lines instead, each with the line end\n"
    "      --hex                  TEXT is hex bytes (\"41 42 0d\"); no line end unless given\n"
    "      --line-end none|cr|lf|crlf   after TEXT and after each line (default cr, Enter)\n"
    "      --delay-char MS        wait MS between characters\n"
    "      --delay-line MS        wait MS after each line end\n"
    "      --ansi                 send text in the ANSI code page instead of UTF-8\n"
    "      --expect REGEX         then wait for REGEX as `expect` does; the wait starts\n"
    "                             before the first byte goes out\n"
    "      --timeout MS           for --expect (default 10000)\n"
    "  expect [--timeout MS] REGEX\n"
    "                             wait for device output arriving from now on that matches\n"
    "                             REGEX (ECMAScript, no back-references; ^ and $ match at line\n"
    "                             ends; bytes, so . is one byte); print the matched text\n"
    "  follow [--device] [--records] [--format text|jsonl] [--count N] [--since-start]\n"
    "                             print the stream as it arrives (both kinds unless one is\n"
    "                             named) until N entries or Ctrl+C; --since-start begins with\n"
    "                             the oldest entry DOLK still holds. Lost entries are counted\n"
    "                             in the output.\n"
    "  lines [--dtr on|off] [--rts on|off]\n"
    "  break [MS]                 hold a break for MS ms (default 250, at most 10000)\n"
    "  status [--format text|jsonl]\n"
    "                             port, settings, state, lines and byte counts\n"
    "  connect PORT [--baud N] [--data-bits N] [--parity none|odd|even|mark|space]\n"
    "          [--stop-bits 1|1.5|2] [--flow none|rts/cts|xon/xoff] [--timeout MS]\n"
    "                             choose the port as the Com_Connection view does (stored)\n"
    "                             and wait until it is open\n"
    "  disconnect                 close the port until the next connect\n"
    "\n"
    "  --wait MS                  (before COMMAND) wait up to MS for DOLK to start\n"
    "  -h, --help                 show this help\n"
    "  -V, --version              show the version\n"
    "\n"
    "Standard output and error are UTF-8; errors are one line on standard error.\n"
    "Exit status: 0 done, 1 the expectation was not met in time, 2 bad usage or an unreadable\n"
    "file, 3 no DOLK is running, 4 no device is connected, 5 the port refused it, 6 DOLK was\n"
    "busy or did not answer, 7 the connection to DOLK broke.\n";

// ------------------------------------------------------------------ output

int Fail(int status, const std::string& text)
{
    // Hands back the status it was given, so that a caller can report an error and leave in one
    // return statement.
    WriteStdText(STD_ERROR_HANDLE, "dolk-ctl: " + text + "\n");
    return status;
}

// Arguments arrive as UTF-16. Requests, messages and printed text use UTF-8; Ansi serves only the
// bytes that send --ansi gives to the device.
std::string Utf8(const std::wstring& w) { return NarrowText(w); }
std::string Ansi(const std::wstring& w) { return NarrowText(w, CP_ACP); }
std::wstring FromUtf8(const std::string& s) { return WideText(s); }

// ------------------------------------------------------------------ the channel

class CChannel
{
public:
    // No read or write is pending here: Write and ReadLine both finish or cancel their operation
    // before they return.
    ~CChannel()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
        if (m_hEvent != nullptr)
            CloseHandle(m_hEvent);
    }

    // 0 or an exit status, the error said.
    int Open(DWORD dwWaitMs)
    {
        // Two deadlines, because a missing pipe and a busy one mean different things. Without
        // --wait a missing pipe ends the attempt at once, while a busy one is still tried for 5000
        // ms. With --wait 8000 both get 8000 ms.
        const ULONGLONG tEnd = GetTickCount64() + dwWaitMs;
        const ULONGLONG tBusyEnd = GetTickCount64() + (dwWaitMs > 5000 ? dwWaitMs : 5000);
        for (;;)
        {
            // Overlapped mode is what lets Write and ReadLine give up after a time. The security
            // flags limit the pipe's server to identifying this client; it cannot act with the
            // client's rights.
            m_h = CreateFileW(DOLK_CTL_PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
            if (m_h != INVALID_HANDLE_VALUE)
                break;
            // Taken before any other call can replace the thread's last error.
            const DWORD err = GetLastError();
            const ULONGLONG now = GetTickCount64();
            if (err == ERROR_FILE_NOT_FOUND)
            {
                if (now >= tEnd)
                    return Fail(EXIT_NO_DOLK, "no DOLK is running (its control channel \\\\.\\pipe\\DOLK Control is not there)");
                // WaitNamedPipeW returns at once when no instance of the pipe exists, so a DOLK
                // that is still starting has to be polled for.
                Sleep(20);
            }
            else if (err == ERROR_PIPE_BUSY)
            {
                if (now >= tBusyEnd)
                    return Fail(EXIT_BUSY, "DOLK is busy with other clients; try again");
                // The result is not needed. A free instance is not reserved for this client, and
                // another may take it first, so the loop goes back to CreateFileW either way and
                // the deadline decides when to stop.
                WaitNamedPipeW(DOLK_CTL_PIPE_NAME, 250);
            }
            else
                return Fail(EXIT_BROKEN, "cannot open DOLK's control channel (error " + std::to_string(err) + ")");
        }
        // One manual-reset event serves reads and writes alike, since the channel has one
        // operation under way at a time. Each operation resets it before it starts.
        m_hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        return m_hEvent != nullptr ? 0 : Fail(EXIT_BROKEN, "cannot create an event");
    }

    // Writes all the bytes with one call, or returns false. It prints nothing, so the caller
    // reports the failure. A server that stops reading holds it up for 30 seconds, after which the
    // write is cancelled.
    bool Write(const std::string& bytes)
    {
        OVERLAPPED ov = {};
        ov.hEvent = m_hEvent;
        ResetEvent(m_hEvent);
        DWORD cb = 0;
        if (!WriteFile(m_h, bytes.data(), static_cast<DWORD>(bytes.size()), &cb, &ov))
        {
            if (GetLastError() != ERROR_IO_PENDING)
                return false;
            if (WaitForSingleObject(m_hEvent, 30000) != WAIT_OBJECT_0)
            {
                // The cancel is only a request. The system may use ov and the caller's bytes until
                // the operation has really ended, so the TRUE here waits for that before the stack
                // frame goes away.
                CancelIoEx(m_h, &ov);
                GetOverlappedResult(m_h, &ov, &cb, TRUE);
                return false;
            }
            if (!GetOverlappedResult(m_h, &ov, &cb, FALSE))
                return false;
        }
        return cb == bytes.size();
    }

    // One answer line (without its LF). 0, or EXIT_BUSY when nothing came within dwMs
    // (INFINITE: no bound), EXIT_BROKEN when the pipe closed.
    int ReadLine(std::string& line, DWORD dwMs)
    {
        // One deadline covers the whole line. Bytes that trickle in without an LF do not extend
        // it, as a fresh time-out for each read would.
        const ULONGLONG tEnd = dwMs == INFINITE ? 0 : GetTickCount64() + dwMs;
        for (;;)
        {
            // Look in the buffer before touching the pipe: one read can bring several lines, and
            // the later ones are handed out by the next calls without any waiting. An LF at
            // position 0 gives an empty line and still returns 0.
            const size_t lf = m_strIn.find('\n');
            if (lf != std::string::npos)
            {
                line = m_strIn.substr(0, lf);
                m_strIn.erase(0, lf + 1);
                return 0;
            }
            // Reached only when no whole line is buffered, so this is the moment before a possible
            // wait. CmdFollow uses it to write out what it has gathered.
            if (m_pBeforeBlock != nullptr)
                m_pBeforeBlock();
            char buf[65536];
            OVERLAPPED ov = {};
            ov.hEvent = m_hEvent;
            ResetEvent(m_hEvent);
            DWORD cb = 0;
            BOOL bOk = ReadFile(m_h, buf, sizeof(buf), &cb, &ov);
            if (!bOk && GetLastError() == ERROR_IO_PENDING)
            {
                // What is left of the deadline: with dwMs 15000 and 4000 ms gone, the wait is
                // 11000. Past the deadline it is 0, which only checks whether the read is already
                // done; subtracting there would wrap round to a huge unsigned wait.
                DWORD wait = INFINITE;
                if (dwMs != INFINITE)
                {
                    const ULONGLONG now = GetTickCount64();
                    wait = now >= tEnd ? 0 : static_cast<DWORD>(tEnd - now);
                }
                if (WaitForSingleObject(m_hEvent, wait) != WAIT_OBJECT_0)
                {
                    // The read can complete between the time-out and the cancel.
                    // GetOverlappedResult waits for the outcome and tells how many bytes came;
                    // those are kept, since dropping them would tear a hole in the stream. Only a
                    // read that brought nothing counts as a time-out.
                    CancelIoEx(m_h, &ov);
                    GetOverlappedResult(m_h, &ov, &cb, TRUE);
                    if (cb == 0)
                        return EXIT_BUSY;
                    bOk = TRUE;
                }
                else
                    bOk = GetOverlappedResult(m_h, &ov, &cb, FALSE);
            }
            // A read of no bytes is treated like a failed one; going on would loop without
            // progress.
            if (!bOk || cb == 0)
                return EXIT_BROKEN;
            m_strIn.append(buf, cb);
        }
    }

    // One request, one answer: the answer's words, or an exit status.
    int Request(const std::vector<std::string>& words, std::vector<std::string>& answer, DWORD dwMs)
    {
        // This failure is reported here and the others in ReadAnswer, so a caller returns a
        // nonzero result as it is and prints nothing more.
        if (!Write(ctl::JoinLine(words)))
            return Fail(EXIT_BROKEN, "the connection to DOLK broke");
        return ReadAnswer(answer, dwMs);
    }

    // Reads a line and splits it into words. A return of 0 promises at least one word, which
    // Answered and the callers rely on when they look at answer[0]. A nonzero return means that
    // the message is already on standard error.
    int ReadAnswer(std::vector<std::string>& answer, DWORD dwMs)
    {
        std::string line;
        const int rc = ReadLine(line, dwMs);
        if (rc == EXIT_BUSY)
            return Fail(EXIT_BUSY, "DOLK did not answer within " + std::to_string(dwMs) + " ms");
        if (rc != 0)
            return Fail(EXIT_BROKEN, "the connection to DOLK broke");
        std::string strError;
        if (!ctl::SplitLine(line, answer, strError) || answer.empty())
            return Fail(EXIT_BROKEN, "DOLK's answer could not be read");
        return 0;
    }

    // Called before each read of the pipe, when set. It is a bare function pointer, so what it
    // works on has to be reachable without an argument.
    void (*m_pBeforeBlock)() = nullptr;

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
    HANDLE m_hEvent = nullptr;
    // Bytes received but not yet returned: perhaps several whole lines, perhaps the start of one.
    std::string m_strIn;
};

// An ERR answer as its exit status, the text on standard error; OK as 0.
int Answered(const std::vector<std::string>& answer)
{
    // The answer must have a first word, as ReadAnswer ensures. MATCH counts as success beside OK.
    if (answer[0] == "OK" || answer[0] == "MATCH")
        return 0;
    if (answer[0] == "ERR" && answer.size() >= 3)
    {
        // The server's code becomes the exit status: ERR 4 with a text prints the text and gives
        // 4. A code outside 1 to 99 gives 7 instead, so an ERR answer cannot end as 0, which
        // scripts take for success.
        uint64_t code = 0;
        if (!ctl::ParseNumber(answer[1], 1, 99, code))
            code = EXIT_BROKEN;
        return Fail(static_cast<int>(code), answer[2]);
    }
    return Fail(EXIT_BROKEN, "DOLK gave an answer that could not be read");
}

// A margin over the server's own bounds, so that only a DOLK that hangs hits it.
const DWORD ANSWER_MARGIN_MS = 15000;

// ------------------------------------------------------------------ arguments

struct CArgs
{
    // The words and a cursor that only moves forward. Peek and Next do not check the end, so More
    // has to be asked first. Next returns a copy, which stays valid whatever happens to the cursor
    // afterwards.
    std::vector<std::wstring> a;
    size_t i = 0;
    bool More() const { return i < a.size(); }
    const std::wstring& Peek() const { return a[i]; }
    std::wstring Next() { return a[i++]; }
};

// On false the error is already printed and rc holds the status for the command to return; on true
// rc is left alone. TakeValue and TakeChoice keep the same contract. Both limits are allowed
// values.
bool TakeNumber(CArgs& args, const std::wstring& opt, uint64_t lo, uint64_t hi, uint64_t& value, int& rc)
{
    if (!args.More())
    {
        rc = Fail(EXIT_USAGE, Utf8(opt) + " needs a value");
        return false;
    }
    const std::string v = Utf8(args.Next());
    if (!ctl::ParseNumber(v, lo, hi, value))
    {
        rc = Fail(EXIT_USAGE, Utf8(opt) + ": give a whole number from " + std::to_string(lo) + " to "
                                  + std::to_string(hi) + ", not \"" + v + "\"");
        return false;
    }
    return true;
}

// Takes the next word whatever it looks like: in "--expect --x" the expression is "--x", not
// another option.
bool TakeValue(CArgs& args, const std::wstring& opt, std::string& value, int& rc)
{
    if (!args.More())
    {
        rc = Fail(EXIT_USAGE, Utf8(opt) + " needs a value");
        return false;
    }
    value = Utf8(args.Next());
    return true;
}

// The value of opt, which must be one of choices.
bool TakeChoice(CArgs& args, const std::wstring& opt, std::initializer_list<const char*> choices, std::string& value,
                int& rc)
{
    if (!TakeValue(args, opt, value, rc))
        return false;
    std::string strList;
    size_t n = 0;
    for (const char* pszChoice : choices)
    {
        if (value == pszChoice)
            return true;
        // Builds the list for the error message while searching. The separator depends on the
        // position: for text and jsonl it gives "text or jsonl", for four choices "none, cr, lf or
        // crlf". A match returns before the list is used.
        strList += ++n == 1 ? "" : n == choices.size() ? " or " : ", ";
        strList += pszChoice;
    }
    rc = Fail(EXIT_USAGE, Utf8(opt) + ": give " + strList + ", not \"" + value + "\"");
    return false;
}

// A command's options that take no value, each setting its flag.
struct CFlag
{
    // pbSet points at a local variable of the command, which outlives the table beside it.
    const wchar_t* pszName;
    bool* pbSet;
};

// Sets the flag that a names; false when a names none of them.
template <size_t N>
bool TakeFlag(const std::wstring& a, const CFlag (&flags)[N])
{
    // The caller has already taken the word a, so the cursor does not move here, whether a flag
    // matches or not.
    for (const CFlag& f : flags)
        if (a == f.pszName)
        {
            *f.pbSet = true;
            return true;
        }
    return false;
}

// ------------------------------------------------------------------ send / expect

bool ParseHex(const std::string& text, std::string& bytes)
{
    // hi holds the first digit of a pair, or -1 between pairs. "41 42 0d" and "41420d" both give
    // three bytes. "4 1" fails at the blank because a pair is open, and "414" fails at the end for
    // the same reason. Empty text succeeds with no bytes.
    bytes.clear();
    int hi = -1;
    for (char c : text)
    {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c == ' ' || c == ',' || c == ':' || c == '\t') { if (hi >= 0) return false; continue; }
        else return false;
        if (hi < 0)
            hi = v;
        else
        {
            // For "41", hi is 4 and v is 1: 4 * 16 + 1 = 65, the byte of "A".
            bytes += static_cast<char>(hi * 16 + v);
            hi = -1;
        }
    }
    return hi < 0;
}

// The pieces to send: each is sent as one request; a delay follows it.
struct CPiece
{
    // One SEND request's bytes, and the milliseconds to sleep once it is answered.
    std::string bytes;
    DWORD dwDelayAfter;
};

// Splits bytes into characters (a UTF-8 sequence stays whole) when there is a delay
// between characters, else into requests of at most 16 KB.
void AddPieces(std::vector<CPiece>& pieces, const std::string& bytes, DWORD dwDelayChar, bool bUtf8)
{
    // Without a character delay, 40000 bytes become pieces of 16384, 16384 and 7232. These cuts
    // may fall inside a UTF-8 sequence, which matters little as no pause is put between them.
    // Empty bytes add no piece.
    const size_t MAX_PIECE = 16384;
    size_t i = 0;
    while (i < bytes.size())
    {
        size_t n;
        if (dwDelayChar != 0)
        {
            n = bUtf8 ? ctl::Utf8SequenceLength(reinterpret_cast<const unsigned char*>(bytes.data()) + i, bytes.size() - i) : 1;
            // A length of 0 would leave i where it is and the loop would never end, so such a byte
            // goes out alone.
            if (n == 0)
                n = 1;
        }
        else
            n = bytes.size() - i < MAX_PIECE ? bytes.size() - i : MAX_PIECE;
        // Every piece starts with the character delay; CmdSend then replaces it on the last piece
        // of each line.
        pieces.push_back({ bytes.substr(i, n), dwDelayChar });
        i += n;
    }
}

// Places the expectation on the channel; WaitMatch collects the result later over the same
// channel. The answer gets only the margin as its time limit, not dwTimeoutMs, because it confirms
// the request and does not wait for a match.
int Expect(CChannel& ch, const std::string& regex, DWORD dwTimeoutMs, bool bArmOnly)
{
    std::vector<std::string> answer;
    int rc = ch.Request({ "EXPECT", regex, std::to_string(dwTimeoutMs) }, answer, ANSWER_MARGIN_MS);
    if (rc != 0)
        return rc;
    rc = Answered(answer);
    if (rc != 0 || bArmOnly)
        return rc;
    return 0;
}

// Goes after Expect on the same channel. The server keeps the time-out, and this side waits longer
// so that the server's own answer arrives first: 10000 ms makes a bound of 25000.
int WaitMatch(CChannel& ch, DWORD dwTimeoutMs)
{
    std::vector<std::string> answer;
    int rc = ch.Request({ "WAIT" }, answer, dwTimeoutMs + ANSWER_MARGIN_MS);
    if (rc != 0)
        return rc;
    if (answer[0] == "MATCH" && answer.size() >= 2)
    {
        WriteStdText(STD_OUTPUT_HANDLE, answer[1] + "\n");
        return 0;
    }
    // Code 1 gets a message of its own that names the time-out; the other codes keep the server's
    // text through Answered.
    if (answer[0] == "ERR" && answer.size() >= 3 && answer[1] == "1")
        return Fail(EXIT_NO_MATCH, "no match for the expression within " + std::to_string(dwTimeoutMs) + " ms");
    return Answered(answer);
}

bool ReadWholeFile(const std::wstring& path, std::string& data, std::string& strError)
{
    // Sharing for writing lets a file be read that another program, such as a logger, still has
    // open for writing.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        strError = "cannot open " + Utf8(path) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    char buf[65536];
    DWORD cb = 0;
    while (ReadFile(h, buf, sizeof(buf), &cb, nullptr) && cb != 0)
    {
        data.append(buf, cb);
        // The limit is 268435456 bytes, and a file of exactly that size passes. The check follows
        // the append, so data can exceed the limit by at most one buffer before the read is given
        // up.
        if (data.size() > 256u * 1024 * 1024)
        {
            CloseHandle(h);
            strError = Utf8(path) + " is larger than 256 MB";
            return false;
        }
    }
    CloseHandle(h);
    return true;
}

// Parses the options, reads the file and cuts everything into pieces before it opens the channel.
// A wrong option or a bad hex digit in the last line therefore ends the command before the device
// has received a byte.
int CmdSend(CArgs& args, DWORD dwWaitMs)
{
    int rc = 0;
    bool bHex = false, bAnsi = false, bLineEndGiven = false, bExpect = false;
    std::string strLineEnd = "\r", strRegex;
    std::wstring strFile;
    uint64_t delayChar = 0, delayLine = 0, timeout = 10000;
    std::vector<std::wstring> text;
    const CFlag FLAGS[] = { { L"--hex", &bHex }, { L"--ansi", &bAnsi } };
    // Options and text may come in any order. Only words that begin with two dashes are taken as
    // options, so "-5" is text to send.
    while (args.More())
    {
        const std::wstring a = args.Next();
        if (TakeFlag(a, FLAGS))
            continue;
        if (a == L"--line-end")
        {
            std::string v;
            if (!TakeChoice(args, a, { "none", "cr", "lf", "crlf" }, v, rc))
                return rc;
            strLineEnd = v == "none" ? "" : v == "cr" ? "\r" : v == "lf" ? "\n" : "\r\n";
            bLineEndGiven = true;
        }
        else if (a == L"--delay-char")
        {
            if (!TakeNumber(args, a, 0, 60000, delayChar, rc))
                return rc;
        }
        else if (a == L"--delay-line")
        {
            if (!TakeNumber(args, a, 0, 60000, delayLine, rc))
                return rc;
        }
        else if (a == L"--file")
        {
            if (!args.More())
                return Fail(EXIT_USAGE, "--file needs a path");
            strFile = args.Next();
        }
        else if (a == L"--expect")
        {
            if (!TakeValue(args, a, strRegex, rc))
                return rc;
            bExpect = true;
        }
        else if (a == L"--timeout")
        {
            if (!TakeNumber(args, a, 0, 86400000, timeout, rc))
                return rc;
        }
        else if (a == L"--")
        {
            // After a bare "--" the remaining words are text, even those that look like options.
            while (args.More())
                text.push_back(args.Next());
        }
        else if (a.size() > 1 && a[0] == L'-' && a[1] == L'-')
            return Fail(EXIT_USAGE, "send: unknown option " + Utf8(a));
        else
            text.push_back(a);
    }
    // Equal means that both are missing or both are given, and each is an error; the message then
    // tells which. An empty path counts as none given.
    if (strFile.empty() == text.empty())
        return Fail(EXIT_USAGE, strFile.empty() ? "send: give TEXT or --file PATH" : "send: give TEXT or --file PATH, not both");
    // Hex input states its bytes exactly, so the default CR is dropped unless --line-end was
    // given.
    if (bHex && !bLineEndGiven)
        strLineEnd.clear();

    // Each line with its line end; the delay after a line end is --delay-line.
    std::vector<std::string> lines;
    if (!strFile.empty())
    {
        std::string data, strError;
        if (!ReadWholeFile(strFile, data, strError))
            return Fail(EXIT_USAGE, strError);
        // Cuts at each LF. "a\n\nb\n" gives "a", an empty line and "b": the empty line still sends
        // its line end, and the LF at the very end starts no further line. An empty file gives no
        // lines.
        size_t start = 0;
        while (start < data.size())
        {
            size_t lf = data.find('\n', start);
            std::string line = data.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
            // Drops the CR of a CR LF pair; otherwise such a file would send that CR and then the
            // chosen line end as well.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            if (lf == std::string::npos)
                break;
            start = lf + 1;
        }
        // The file is read as UTF-8 here and turned into the ANSI code page by way of UTF-16.
        // Without --ansi its bytes go out as they are.
        if (bAnsi)
            for (std::string& line : lines)
                line = Ansi(FromUtf8(line));
    }
    else
    {
        std::wstring joined;
        // The shell has already split the text, so a run of blanks survives only inside quotes.
        for (size_t i = 0; i < text.size(); ++i)
            joined += (i != 0 ? L" " : L"") + text[i];
        lines.push_back(bAnsi ? Ansi(joined) : Utf8(joined));
    }
    std::vector<CPiece> pieces;
    for (std::string& line : lines)
    {
        std::string bytes = line;
        // With --hex each line is decoded separately, so a pair of digits cannot run across two
        // lines.
        if (bHex && !ParseHex(line, bytes))
            return Fail(EXIT_USAGE, "send --hex: \"" + line + "\" is not pairs of hex digits");
        AddPieces(pieces, bytes, static_cast<DWORD>(delayChar), !bAnsi && !bHex);
        // The line end passes through the same cutting: with --delay-char, crlf becomes two pieces
        // with the delay between CR and LF.
        if (!strLineEnd.empty())
            AddPieces(pieces, strLineEnd, static_cast<DWORD>(delayChar), false);
        // The greater delay wins. With 50 per character and 500 per line, the last piece waits
        // 500; with 20 per line it still waits 50. There may be no piece at all, when the first
        // line is empty and no line end is sent.
        if (!pieces.empty())
            pieces.back().dwDelayAfter = static_cast<DWORD>(delayLine > delayChar ? delayLine : delayChar);
    }

    CChannel ch;
    if ((rc = ch.Open(dwWaitMs)) != 0)
        return rc;
    // The wait is in place before the first byte goes out.
    if (bExpect && (rc = Expect(ch, strRegex, static_cast<DWORD>(timeout), true)) != 0)
        return rc;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        std::vector<std::string> answer;
        // Each piece waits for its answer before the next goes out, so an error stops the rest.
        // What was sent before it stays sent.
        if ((rc = ch.Request({ "SEND", pieces[i].bytes }, answer, ANSWER_MARGIN_MS)) != 0)
            return rc;
        if ((rc = Answered(answer)) != 0)
            return rc;
        // No sleep after the last piece: nothing follows that it would space out, and it would
        // only delay the wait for the match or the exit.
        if (pieces[i].dwDelayAfter != 0 && i + 1 < pieces.size())
            Sleep(pieces[i].dwDelayAfter);
    }
    return bExpect ? WaitMatch(ch, static_cast<DWORD>(timeout)) : EXIT_DONE;
}

int CmdExpect(CArgs& args, DWORD dwWaitMs)
{
    int rc = 0;
    uint64_t timeout = 10000;
    std::string strRegex;
    bool bRegex = false;
    while (args.More())
    {
        const std::wstring a = args.Next();
        if (a == L"--timeout")
        {
            if (!TakeNumber(args, a, 0, 86400000, timeout, rc))
                return rc;
        }
        else if (!bRegex && (a.size() < 2 || a[0] != L'-' || a[1] != L'-' || a == L"--"))
        {
            // "--" lets an expression begin with two dashes: "expect -- --x" waits for "--x". With
            // nothing after it the loop ends and the missing expression is reported below. A
            // second expression is refused as unexpected.
            if (a == L"--")
            {
                if (!args.More())
                    break;
                strRegex = Utf8(args.Next());
            }
            else
                strRegex = Utf8(a);
            bRegex = true;
        }
        else
            return Fail(EXIT_USAGE, "expect: unexpected " + Utf8(a));
    }
    if (!bRegex)
        return Fail(EXIT_USAGE, "expect: give a regular expression");
    CChannel ch;
    if ((rc = ch.Open(dwWaitMs)) != 0)
        return rc;
    // The same two steps as in send, with no bytes between them: place the expectation, then wait
    // for its outcome.
    if ((rc = Expect(ch, strRegex, static_cast<DWORD>(timeout), true)) != 0)
        return rc;
    return WaitMatch(ch, static_cast<DWORD>(timeout));
}

// ------------------------------------------------------------------ follow

std::string g_strOut;

// Works on a global because m_pBeforeBlock passes no argument.
void FlushOut()
{
    WriteStdText(STD_OUTPUT_HANDLE, g_strOut);
    g_strOut.clear();
}

std::string TimeText(uint64_t filetime, bool bIso)
{
    // FILETIME keeps the 64-bit count in two halves: the cast keeps the low 32 bits, the shift
    // brings down the high ones. The text is in local time and, in the ISO form too, carries no
    // zone.
    FILETIME ft = { static_cast<DWORD>(filetime), static_cast<DWORD>(filetime >> 32) };
    FILETIME local = {};
    SYSTEMTIME st = {};
    FileTimeToLocalFileTime(&ft, &local);
    FileTimeToSystemTime(&local, &st);
    char buf[48];
    if (bIso)
        snprintf(buf, sizeof(buf), "%04u-%02u-%02uT%02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour,
                 st.wMinute, st.wSecond, st.wMilliseconds);
    else
        snprintf(buf, sizeof(buf), "%02u:%02u:%02u.%03u", st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return buf;
}

int CmdFollow(CArgs& args, DWORD dwWaitMs)
{
    int rc = 0;
    bool bDevice = false, bRecords = false, bJson = false, bSinceStart = false;
    // 0 stands for no limit. The option itself accepts numbers from 1, so a user cannot type the 0
    // by mistake.
    uint64_t count = 0;
    const CFlag FLAGS[] = { { L"--device", &bDevice }, { L"--records", &bRecords }, { L"--since-start", &bSinceStart } };
    while (args.More())
    {
        const std::wstring a = args.Next();
        if (TakeFlag(a, FLAGS))
            continue;
        if (a == L"--count")
        {
            if (!TakeNumber(args, a, 1, UINT64_MAX, count, rc))
                return rc;
        }
        else if (a == L"--format")
        {
            std::string v;
            if (!TakeChoice(args, a, { "text", "jsonl" }, v, rc))
                return rc;
            bJson = v == "jsonl";
        }
        else
            return Fail(EXIT_USAGE, "follow: unexpected " + Utf8(a));
    }
    // Both flags or neither give "all"; the two differ only when exactly one kind was named.
    const char* what = bDevice == bRecords ? "all" : bDevice ? "device" : "records";
    CChannel ch;
    if ((rc = ch.Open(dwWaitMs)) != 0)
        return rc;
    std::vector<std::string> answer;
    if ((rc = ch.Request({ "FOLLOW", what, bSinceStart ? "oldest" : "now", std::to_string(count) }, answer,
                         ANSWER_MARGIN_MS)) != 0)
        return rc;
    if ((rc = Answered(answer)) != 0)
        return rc;
    // Output is written in batches: whenever no more input is at hand.
    ch.m_pBeforeBlock = &FlushOut;
    // Counting is left to the server: it was sent the count, and the loop ends when END arrives.
    for (;;)
    {
        std::string line;
        // No time limit, as a quiet device may send nothing for hours. A nonzero result here
        // therefore means that the pipe is gone.
        rc = ch.ReadLine(line, INFINITE);
        if (rc != 0)
        {
            FlushOut();
            return Fail(EXIT_BROKEN, "the connection to DOLK broke (DOLK ended?)");
        }
        std::vector<std::string> w;
        std::string strError;
        // A line that cannot be split is passed over, so that one bad entry does not end a long
        // run.
        if (!ctl::SplitLine(line, w, strError) || w.empty())
            continue;
        if (w[0] == "END")
            break;
        // The gap is shown at its place in the stream. For 12 lost entries the output has
        // {"lost":12} or "-- 12 entries lost --".
        if (w[0] == "LOST" && w.size() >= 2)
        {
            g_strOut += bJson ? "{\"lost\":" + w[1] + "}\n" : "-- " + w[1] + " entries lost --\n";
            continue;
        }
        // An entry is E, sequence number, time, source, type, process ID and text, hence at least
        // seven words. Shorter entries and unknown first words are skipped.
        if (w[0] != "E" || w.size() < 7)
            continue;
        uint64_t t = 0;
        ctl::ParseNumber(w[2], 0, UINT64_MAX, t);
        const std::string& kind = w[3];
        const bool bRecord = kind == "record";
        if (bJson)
        {
            // The sequence number, type and process ID go in without quotes, just as the server
            // sent them, so they have to be digits for the line to be valid JSON. The text is
            // escaped.
            g_strOut += "{\"seq\":" + w[1] + ",\"time\":\"" + TimeText(t, true) + "\",\"source\":\"" + kind
                        + "\",\"type\":" + w[4] + ",\"pid\":" + w[5] + ",\"text\":\"" + ctl::JsonString(w[6]) + "\"}\n";
        }
        else
        {
            // Only records show their process ID, as in "07:08:09.010 record 1234 hello".
            g_strOut += TimeText(t, false) + " " + kind + (bRecord ? " " + w[5] : std::string()) + " "
                        + ctl::TextLine(w[6]) + "\n";
        }
        // One read can bring many entries, and the hook does not run while whole lines remain
        // buffered. This keeps the batch from growing much beyond 64 KB meanwhile.
        if (g_strOut.size() > 65536)
            FlushOut();
    }
    // END leaves the loop without another read, so the hook has not written the last batch.
    FlushOut();
    return EXIT_DONE;
}

// ------------------------------------------------------------------ the rest

int Simple(const std::vector<std::string>& request, DWORD dwWaitMs, DWORD dwAnswerMs)
{
    // The whole course of a command that needs one exchange: open, ask, turn an ERR into its
    // status, and print the word after OK if there is one. The channel closes on return.
    CChannel ch;
    int rc = ch.Open(dwWaitMs);
    if (rc != 0)
        return rc;
    std::vector<std::string> answer;
    if ((rc = ch.Request(request, answer, dwAnswerMs)) != 0)
        return rc;
    if ((rc = Answered(answer)) != 0)
        return rc;
    if (answer.size() >= 2)
        WriteStdText(STD_OUTPUT_HANDLE, answer[1] + "\n");
    return EXIT_DONE;
}

int CmdLines(CArgs& args, DWORD dwWaitMs)
{
    // Both options go into one request: "--dtr on --rts off" sends LINES DTR on RTS off. A
    // repeated option is sent again, in the order given.
    std::vector<std::string> request = { "LINES" };
    int rc = 0;
    while (args.More())
    {
        const std::wstring a = args.Next();
        std::string v;
        if (a != L"--dtr" && a != L"--rts")
            return Fail(EXIT_USAGE, "lines: unexpected " + Utf8(a));
        if (!TakeChoice(args, a, { "on", "off" }, v, rc))
            return rc;
        request.push_back(a == L"--dtr" ? "DTR" : "RTS");
        request.push_back(v);
    }
    // Only the command word is there, so no line was named.
    if (request.size() == 1)
        return Fail(EXIT_USAGE, "lines: give --dtr on|off, --rts on|off or both");
    return Simple(request, dwWaitMs, ANSWER_MARGIN_MS);
}

int CmdBreak(CArgs& args, DWORD dwWaitMs)
{
    std::vector<std::string> request = { "BREAK" };
    if (args.More())
    {
        const std::string v = Utf8(args.Next());
        uint64_t ms = 0;
        // v has been taken already, so More is true here only if a second word follows.
        if (!ctl::ParseNumber(v, 1, 10000, ms) || args.More())
            return Fail(EXIT_USAGE, "break: give a length from 1 to 10000 ms");
        request.push_back(v);
    }
    // The limit allows for the longest break on top of the margin, 25000 ms in all, whatever
    // length was asked for.
    return Simple(request, dwWaitMs, 10000 + ANSWER_MARGIN_MS);
}

int CmdStatus(CArgs& args, DWORD dwWaitMs)
{
    int rc = 0;
    bool bJson = false;
    while (args.More())
    {
        const std::wstring a = args.Next();
        std::string v;
        if (a != L"--format")
            return Fail(EXIT_USAGE, "status: unexpected " + Utf8(a));
        if (!TakeChoice(args, a, { "text", "jsonl" }, v, rc))
            return rc;
        bJson = v == "jsonl";
    }
    CChannel ch;
    if ((rc = ch.Open(dwWaitMs)) != 0)
        return rc;
    std::vector<std::string> answer;
    if ((rc = ch.Request({ "STATUS" }, answer, ANSWER_MARGIN_MS)) != 0)
        return rc;
    if ((rc = Answered(answer)) != 0)
        return rc;
    // A vector rather than a map, so that the JSON output keeps the server's order. Words that are
    // not a key and a value are left out.
    std::vector<std::pair<std::string, std::string>> kv;
    for (size_t i = 1; i < answer.size(); ++i)
    {
        std::string k, v;
        if (ctl::SplitKeyValue(answer[i], k, v))
            kv.emplace_back(k, v);
    }
    // Finds the first entry with the key, or gives an empty text, so a value that the server does
    // not report leaves a blank in the output and is no error.
    auto get = [&kv](const char* key) {
        for (const auto& p : kv)
            if (p.first == key)
                return p.second;
        return std::string();
    };
    std::string out;
    if (bJson)
    {
        // The keys whose values are printed bare, as in "baud":9600; others are quoted, as in
        // "port":"COM5". An empty value is quoted even for these keys, since nothing after the
        // colon would break the JSON. A new numeric key has to be added here.
        static const char* const NUMBERS[] = { "baud", "data-bits", "rx", "tx", "dropped", "clients", "followers",
                                               "expects" };
        out = "{";
        for (size_t i = 0; i < kv.size(); ++i)
        {
            bool bNumber = false;
            for (const char* n : NUMBERS)
                bNumber = bNumber || kv[i].first == n;
            // The std::string is needed because two plain literals cannot be joined with +.
            out += (i != 0 ? "," : "") + std::string("\"") + ctl::JsonString(kv[i].first) + "\":";
            out += bNumber && !kv[i].second.empty() ? kv[i].second : "\"" + ctl::JsonString(kv[i].second) + "\"";
        }
        out += "}\n";
    }
    else
    {
        const std::string port = get("port").empty() ? "(none)" : get("port");
        out = "Port:   " + port + " at " + get("baud") + " baud, " + get("framing") + ", flow control " + get("flow") + "\n";
        out += "State:  " + get("text") + " (" + get("state") + ")\n";
        out += "Lines:  DTR " + get("dtr") + ", RTS " + get("rts") + "; CTS " + get("cts") + ", DSR " + get("dsr")
               + ", DCD " + get("dcd") + ", RI " + get("ri") + "\n";
        // This extra row appears only when the server sent a text for it.
        if (!get("lines").empty())
            out += "        " + get("lines") + "\n";
        out += "Bytes:  RX " + get("rx") + ", TX " + get("tx") + ", dropped " + get("dropped") + "\n";
        out += "Channel: " + get("clients") + " clients, " + get("followers") + " following, " + get("expects")
               + " expecting\n";
    }
    WriteStdText(STD_OUTPUT_HANDLE, out);
    return EXIT_DONE;
}

int CmdConnect(CArgs& args, DWORD dwWaitMs)
{
    // Collects the options here first, so that a wrong value is reported without contacting DOLK.
    DolkSettings s;
    std::vector<std::string> request = { "CONNECT" };
    uint64_t timeout = 3000;
    int rc = 0;
    bool bPort = false;
    while (args.More())
    {
        const std::wstring a = args.Next();
        std::string v, strError;
        if (a == L"--timeout")
        {
            if (!TakeNumber(args, a, 0, 60000, timeout, rc))
                return rc;
            continue;
        }
        if (a.size() > 2 && a[0] == L'-' && a[1] == L'-')
        {
            // The option's name without its dashes is the setting's key: "--baud 9600" sets "baud"
            // to "9600". A setting that SetDolkSetting learns is thus accepted here without a new
            // branch.
            const std::string key = Utf8(a.substr(2));
            // Turned away before SetDolkSetting sees them: the port is given as a bare word, and
            // look is not offered by this command.
            if (key == "look" || key == "port")
                return Fail(EXIT_USAGE, "connect: unknown option " + Utf8(a));
            if (!TakeValue(args, a, v, rc))
                return rc;
            // The 16 is the length of "unknown setting " with its blank. The test depends on
            // SetDolkSetting's exact wording, so the two must change together; otherwise the user
            // reads about a setting instead of the option typed.
            if (!SetDolkSetting(s, key, v, strError))
                return Fail(EXIT_USAGE, strError.compare(0, 16, "unknown setting ") == 0
                                            ? "connect: unknown option " + Utf8(a) : strError);
            continue;
        }
        if (bPort)
            return Fail(EXIT_USAGE, "connect: one port only");
        if (!SetDolkSetting(s, "port", Utf8(a), strError))
            return Fail(EXIT_USAGE, strError);
        bPort = true;
    }
    if (!bPort)
        return Fail(EXIT_USAGE, "connect: give a port, such as COM5");
    for (const std::string& w : SettingsWords(s))
        request.push_back(w);
    // The server gets the time-out as well, and this side waits longer than that: the default 3000
    // ms makes a bound of 18000.
    request.push_back("timeout=" + std::to_string(timeout));
    return Simple(request, dwWaitMs, static_cast<DWORD>(timeout) + ANSWER_MARGIN_MS);
}

int CmdDisconnect(CArgs& args, DWORD dwWaitMs)
{
    if (args.More())
        return Fail(EXIT_USAGE, "disconnect takes no arguments");
    return Simple({ "DISCONNECT" }, dwWaitMs, ANSWER_MARGIN_MS);
}

struct CCommand
{
    // pfn gets the cursor just past the command's name and returns the exit status of the program.
    const wchar_t* pszName;
    int (*pfn)(CArgs& args, DWORD dwWaitMs);
};

// wmain searches this table for the command. A new command needs a row here and its lines in HELP.
const CCommand COMMANDS[] = {
    { L"send", CmdSend },
    { L"expect", CmdExpect },
    { L"follow", CmdFollow },
    { L"lines", CmdLines },
    { L"break", CmdBreak },
    { L"status", CmdStatus },
    { L"connect", CmdConnect },
    { L"disconnect", CmdDisconnect },
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    CArgs args;
    for (int i = 1; i < argc; ++i)
        args.a.push_back(argv[i]);
    uint64_t wait = 0;
    int rc = 0;
    // Options for the whole program stand before the command; the first word without a dash ends
    // the loop, and later options belong to the command. A lone "-" also ends it and is then
    // refused as an unknown command.
    while (args.More() && args.Peek().size() > 1 && args.Peek()[0] == L'-')
    {
        const std::wstring a = args.Next();
        if (a == L"-h" || a == L"--help")
        {
            // Answers at once, with status 0, and ignores the words that follow.
            WriteStdText(STD_OUTPUT_HANDLE, HELP);
            return EXIT_DONE;
        }
        if (a == L"-V" || a == L"--version")
        {
            WriteStdText(STD_OUTPUT_HANDLE, std::string("dolk-ctl ") + DOLK_VERSION_TEXT + "\n");
            return EXIT_DONE;
        }
        if (a == L"--wait")
        {
            if (!TakeNumber(args, a, 0, 600000, wait, rc))
                return rc;
            continue;
        }
        return Fail(EXIT_USAGE, "unknown option " + Utf8(a) + " (try --help)");
    }
    if (!args.More())
        return Fail(EXIT_USAGE, "give a command (try --help)");
    const std::wstring cmd = args.Next();
    // Fits a DWORD, as --wait accepts at most 600000.
    const DWORD dwWait = static_cast<DWORD>(wait);
    for (const CCommand& c : COMMANDS)
        if (cmd == c.pszName)
            return c.pfn(args, dwWait);
    return Fail(EXIT_USAGE, "unknown command " + Utf8(cmd) + " (try --help)");
}
