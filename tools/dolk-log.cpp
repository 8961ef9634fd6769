// dolk-log: sends text to a running DOLK from scripts and build tools, through dolklog.h.
// Arguments become one record; standard input or a file becomes one record per line.
#include <windows.h>

#include "dolklog.h"
#include "CodePageText.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#ifndef DOLK_VERSION_TEXT
// Only the text that --version prints. It has to be a string literal, because ParseArguments joins
// it to the literals on either side of it.
#define DOLK_VERSION_TEXT "0"
#endif

namespace
{
// Exit statuses, as the help text lists them.
enum
{
    // No status may be negative: ParseArguments returns -1 for "go on", and wmain ends at once on
    // anything from 0 up, so --help ends with 0.
    EXIT_WRITTEN = 0,
    EXIT_FAILED = 1,
    EXIT_USAGE = 2,
    EXIT_NO_DOLK = 3,
    EXIT_BUSY = 4,
    EXIT_TOO_LONG = 5,
};

const char HELP[] =
    "Usage: dolk-log [OPTION]... TEXT...     send TEXT (the arguments joined by blanks)\n"
    "   or: dolk-log [OPTION]... [-]         send standard input, one record per line\n"
    "   or: dolk-log [OPTION]... --file PATH send a file, one record per line\n"
    "Sends log records to a running DOLK over " DOLK_LOG_PIPE_NAME_TEXT ".\n"
    "\n"
    "  -n              do not add a line feed after TEXT (or after a last line without one)\n"
    "  --ansi          send 8-bit records (type 3): arguments are converted to the ANSI code\n"
    "                  page, standard input and files are sent byte for byte\n"
    "  --type N        record type: 2 UTF-16 (the default), 3 ANSI (as --ansi), 4 or any\n"
    "                  other type is only logged and sent as with --ansi\n"
    "  --hex HEX       send one record whose text is exactly these bytes (at most 2011), as\n"
    "                  8-bit text (type 3) unless --type says otherwise\n"
    "  --timeout MS    wait at most MS milliseconds per record while DOLK is busy or not\n"
    "                  running (default 5000)\n"
    "  --pipe NAME     send to \\\\.\\pipe\\NAME instead\n"
    "  -v, --verbose   say how many records were written\n"
    "  -h, --help      show this help\n"
    "  -V, --version   show the version\n"
    "\n"
    "Text is taken as UTF-8 and sent as UTF-16, so every character arrives; a line that is\n"
    "not valid UTF-8 is read in the ANSI code page instead. Lines longer than a record holds\n"
    "are sent in several records, none of them lost. A zero byte cannot be carried and is\n"
    "left out. After a failure the rest of standard input is read and dropped, so that the\n"
    "program writing to it is not stopped by a broken pipe.\n"
    "\n"
    "Exit status: 0 every record was written, 1 a record failed, 2 bad usage or unreadable\n"
    "input, 3 no DOLK is running, 4 DOLK stayed busy past the time-out, 5 record too long.\n";

struct Options
{
    DWORD dwType = DOLK_LOG_TEXTW;
    DWORD dwTimeoutMs = DOLK_LOG_TIMEOUT_MS;
    bool bNewline = true;
    bool bVerbose = false;
    bool bTypeGiven = false;       // --ansi or --type
    // Kept apart from strHex, because --hex with an empty value is a valid source that gives a
    // record without text.
    bool bHex = false;
    std::string strHex;
    std::wstring strPipe;          // empty: DOLK's pipe
    std::wstring strFile;
    // Also set by ParseArguments when no source is named and standard input is not a console.
    bool bStdin = false;
    std::vector<std::wstring> lstText;
};

void PutError(const std::string& text)
{
    WriteStdText(STD_ERROR_HANDLE, "dolk-log: " + text + "\n");
}

void PutOut(const char* text)
{
    DWORD cb = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(strlen(text)), &cb, nullptr);
}

std::string Utf8(const std::wstring& w) { return NarrowText(w); }

// Turns the Win32 error of a send into the status a script can test; errors without a status of
// their own become EXIT_FAILED.
int ExitFor(DWORD err)
{
    switch (err)
    {
    case ERROR_SUCCESS: return EXIT_WRITTEN;
    case ERROR_FILE_NOT_FOUND: return EXIT_NO_DOLK;
    case ERROR_PIPE_BUSY: return EXIT_BUSY;
    case ERROR_BUFFER_OVERFLOW: return EXIT_TOO_LONG;
    default: return EXIT_FAILED;
    }
}

bool ParseNumber(const std::wstring& s, DWORD& value)
{
    if (s.empty())
        return false;
    wchar_t* end = nullptr;
    unsigned long long v = wcstoull(s.c_str(), &end, 10);
    // The whole string must be digits up to its end, so "5000x" is refused. Too large a number
    // comes back as the 64-bit maximum and fails the range test. wcstoull also accepts a minus
    // sign and wraps, turning "-18446744073709551615" into 1, hence the test for the sign itself.
    // value is left alone on failure.
    if (*end != L'\0' || v > 0xFFFFFFFFull || s[0] == L'-')
        return false;
    value = static_cast<DWORD>(v);
    return true;
}

// Appends to bytes without clearing it first, and on a bad digit leaves what was decoded before
// it. An empty string is good and adds nothing.
bool ParseHex(const std::wstring& s, std::string& bytes)
{
    // Blanks and colons are dropped before the digits are paired, so "41:42 43" and "414243" both
    // give "ABC".
    std::wstring digits;
    for (wchar_t c : s)
        if (c != L' ' && c != L':')
            digits += c;
    if (digits.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2)
    {
        int v = 0;
        for (int k = 0; k < 2; ++k)
        {
            wchar_t c = digits[i + k];
            int d = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10
                  : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
            if (d < 0)
                return false;
            // The first digit of a pair is the high one: "4F" gives 4, then 4 * 16 + 15 = 79, the
            // letter O.
            v = v * 16 + d;
        }
        bytes += static_cast<char>(v);
    }
    return true;
}

// Returns -1 when the arguments are good, else the exit status to end with.
int ParseArguments(int argc, wchar_t** argv, Options& opt)
{
    bool bOptionsEnd = false;
    for (int i = 1; i < argc; ++i)
    {
        std::wstring a = argv[i];
        if (bOptionsEnd || a.empty() || a[0] != L'-')
        {
            opt.lstText.push_back(a);
            continue;
        }
        auto value = [&](std::wstring& out) {
            if (i + 1 >= argc)
            {
                PutError("option " + Utf8(a) + " needs a value (see --help)");
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::wstring v;
        auto number = [&](DWORD& out, const char* wants) {
            if (!value(v))
                return false;
            if (!ParseNumber(v, out))
            {
                PutError(Utf8(a) + " wants " + wants + ", not '" + Utf8(v) + "'");
                return false;
            }
            return true;
        };
        if (a == L"--")
            bOptionsEnd = true;
        else if (a == L"-")
            opt.bStdin = true;
        else if (a == L"-n")
            opt.bNewline = false;
        else if (a == L"-v" || a == L"--verbose")
            opt.bVerbose = true;
        else if (a == L"--ansi")
        {
            opt.dwType = DOLK_LOG_TEXTA;
            opt.bTypeGiven = true;
        }
        else if (a == L"-h" || a == L"--help")
        {
            PutOut(HELP);
            return EXIT_WRITTEN;
        }
        else if (a == L"-V" || a == L"--version")
        {
            PutOut("dolk-log " DOLK_VERSION_TEXT "\n");
            return EXIT_WRITTEN;
        }
        else if (a == L"--type")
        {
            if (!number(opt.dwType, "a number"))
                return EXIT_USAGE;
            opt.bTypeGiven = true;
        }
        else if (a == L"--timeout")
        {
            if (!number(opt.dwTimeoutMs, "milliseconds"))
                return EXIT_USAGE;
        }
        else if (a == L"--hex")
        {
            if (!value(v))
                return EXIT_USAGE;
            opt.bHex = true;
            if (!ParseHex(v, opt.strHex))
            {
                PutError("--hex wants pairs of hex digits, not '" + Utf8(v) + "'");
                return EXIT_USAGE;
            }
        }
        else if (a == L"--file")
        {
            if (!value(opt.strFile))
                return EXIT_USAGE;
        }
        else if (a == L"--pipe")
        {
            if (!value(v))
                return EXIT_USAGE;
            opt.strPipe = L"\\\\.\\pipe\\" + v;
        }
        else
        {
            PutError("unknown option " + Utf8(a) + " (see --help)");
            return EXIT_USAGE;
        }
    }
    int nSources = (opt.lstText.empty() ? 0 : 1) + (opt.bStdin ? 1 : 0) + (opt.strFile.empty() ? 0 : 1) + (opt.bHex ? 1 : 0);
    if (nSources > 1)
    {
        PutError("give one of TEXT, -, --file and --hex");
        return EXIT_USAGE;
    }
    if (nSources == 0)
    {
        DWORD mode = 0;
        // A console on standard input means nobody piped anything in.
        if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
        {
            PutError("nothing to send: give TEXT, - or a pipe on standard input (see --help)");
            return EXIT_USAGE;
        }
        opt.bStdin = true;
    }
    // The bytes of --hex are 8-bit text: sent as the default UTF-16 type they would pair
    // up into code units and arrive as other characters.
    if (opt.bHex && !opt.bTypeGiven)
        opt.dwType = DOLK_LOG_TEXTA;
    return -1;
}

// Sends text records from UTF-8 (type 2) or from bytes as they are (other types).
class CSender
{
public:
    // Keeps only a reference, so the options must outlive the sender; wmain declares them first.
    explicit CSender(const Options& opt) : m_opt(opt) {}

    // Sends bytes that end at a character boundary; returns false once a record failed.
    bool Send(const char* p, size_t cb)
    {
        // The first error sticks, and later calls fail without touching the pipe. This lets
        // SendLines drain its input quickly after a failure, instead of waiting out the time-out
        // for each line, and no later line goes out after a lost one.
        if (m_dwError != ERROR_SUCCESS)
            return false;
        // Empty text counts as sent although no record is made, as with -n and a single empty
        // argument.
        if (cb == 0)
            return true;
        LPCWSTR pipe = m_opt.strPipe.empty() ? nullptr : m_opt.strPipe.c_str();
        DWORD err;
        if (m_opt.dwType == DOLK_LOG_TEXTW)
        {
            std::wstring w = Widen(p, cb);
            err = dolk_log_sendw(pipe, w.data(), w.size(), m_opt.dwTimeoutMs);
        }
        else
            err = dolk_log_send(pipe, m_opt.dwType, p, cb, m_opt.dwTimeoutMs);
        m_dwError = err;
        return err == ERROR_SUCCESS;
    }

    DWORD Error() const { return m_dwError; }

private:
    // UTF-8 if it is valid, else the ANSI code page: a build tool's output in the local
    // code page still arrives readable.
    static std::wstring Widen(const char* p, size_t cb)
    {
        for (UINT cp : { static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP) })
        {
            // The flag makes the UTF-8 pass return 0 on an invalid byte, such as a lone E9, and
            // the loop then goes on to the ANSI code page. The choice covers the whole piece, so a
            // sequence cut in half would turn all of its text to ANSI; Utf8Boundary prevents that
            // for long lines.
            DWORD flags = cp == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
            int cch = MultiByteToWideChar(cp, flags, p, static_cast<int>(cb), nullptr, 0);
            if (cch <= 0)
                continue;
            std::wstring w(cch, L'\0');
            MultiByteToWideChar(cp, flags, p, static_cast<int>(cb), &w[0], cch);
            return w;
        }
        return std::wstring();
    }

    const Options& m_opt;
    DWORD m_dwError = ERROR_SUCCESS;
};

// Where a piece of an unfinished line may end without cutting a UTF-8 sequence.
size_t Utf8Boundary(const std::string& s)
{
    // Walks back over at most four bytes to find the last lead byte. For "ab" followed by E2 82 it
    // steps over 82 and finds E2, which needs 3 bytes but has 2, so the result is 2 and both bytes
    // wait for the third.
    size_t k = s.size();
    for (int back = 0; back < 4 && k > 0; ++back)
    {
        unsigned char c = static_cast<unsigned char>(s[k - 1]);
        if (c < 0x80)
            return s.size();
        if (c >= 0xC0)
        {
            // A lead byte: whole if the bytes after it complete its sequence.
            size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            return s.size() - (k - 1) >= need ? s.size() : k - 1;
        }
        --k;
    }
    // Four continuation bytes in a row are not UTF-8, so there is no character to protect and the
    // whole string may go.
    return s.size();
}

// Reads lines from h and sends each as a record; returns the exit status.
int SendLines(HANDLE h, const Options& opt, CSender& sender, size_t& nRecords, size_t& nLost)
{
    // A long line goes out in pieces once this much of it has come in.
    const size_t PIECE = 16 * 1024;
    // Holds the unfinished line from one read to the next, so a line may span any number of reads.
    std::string line;
    std::vector<char> buf(64 * 1024);
    bool bFirst = true;
    DWORD dwReadError = ERROR_SUCCESS;
    for (;;)
    {
        DWORD got = 0;
        if (!ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr))
        {
            DWORD err = GetLastError();
            // The writing end closing is the normal end of a pipe.
            if (err != ERROR_BROKEN_PIPE && err != ERROR_HANDLE_EOF)
                dwReadError = err;
            break;
        }
        if (got == 0)
            break;
        size_t start = 0;
        if (bFirst)
        {
            bFirst = false;
            // The byte order mark is dropped only for UTF-16 records, as the other types promise
            // the input byte for byte.
            if (opt.dwType == DOLK_LOG_TEXTW && got >= 3 && memcmp(buf.data(), "\xEF\xBB\xBF", 3) == 0)
                start = 3;
        }
        for (size_t i = start; i < got; ++i)
        {
            // The line feed is kept as part of the record; -n affects only a last line that has
            // none.
            line += buf[i];
            if (buf[i] == '\n')
            {
                // The counts are of lines, not records: a line sent in pieces counts once, when
                // its end comes.
                if (sender.Send(line.data(), line.size()))
                    ++nRecords;
                else
                    ++nLost;
                line.clear();
            }
        }
        // Tested after each read, not each byte, so a line can reach 16383 + 65536 = 81919 bytes
        // before it is cut.
        if (line.size() >= PIECE)
        {
            size_t cut = opt.dwType == DOLK_LOG_TEXTW ? Utf8Boundary(line) : line.size();
            // A CR stays with its LF, or the LF would be given a CR of its own.
            if (cut > 1 && line[cut - 1] == '\r')
                --cut;
            // A failure shows in the line's count once its end comes.
            sender.Send(line.data(), cut);
            // What was held back, an unfinished character or a CR, stays as the start of the next
            // piece.
            line.erase(0, cut);
        }
    }
    if (!line.empty())
    {
        if (opt.bNewline)
            line += '\n';
        if (sender.Send(line.data(), line.size()))
            ++nRecords;
        else
            ++nLost;
    }
    // A failed send takes precedence over a failed read. Because the error sticks, it also covers
    // a piece whose result was not looked at above.
    if (sender.Error() != ERROR_SUCCESS)
        return ExitFor(sender.Error());
    if (dwReadError != ERROR_SUCCESS)
    {
        // Reported here because wmain prints only the sender's error.
        PutError("reading the input failed (error " + std::to_string(dwReadError) + ")");
        return EXIT_USAGE;
    }
    return EXIT_WRITTEN;
}
}

int wmain(int argc, wchar_t** argv)
{
    Options opt;
    int status = ParseArguments(argc, argv, opt);
    if (status >= 0)
        return status;

    CSender sender(opt);
    size_t nRecords = 0, nLost = 0;
    if (opt.bHex)
    {
        if (opt.strHex.size() > DOLK_LOG_MAX_TEXT)
        {
            PutError("record too long: " + std::to_string(opt.strHex.size()) + " bytes of text, a record holds at most " +
                     std::to_string(DOLK_LOG_MAX_TEXT));
            return EXIT_TOO_LONG;
        }
        LPCWSTR pipe = opt.strPipe.empty() ? nullptr : opt.strPipe.c_str();
        DWORD err = dolk_log_record(pipe, opt.dwType, opt.strHex.data(), static_cast<DWORD>(opt.strHex.size()), opt.dwTimeoutMs);
        if (err != ERROR_SUCCESS)
            PutError(dolk_log_error_text(err));
        else if (opt.bVerbose)
            PutError("1 record written");
        return ExitFor(err);
    }
    if (!opt.lstText.empty())
    {
        std::wstring text;
        for (size_t i = 0; i < opt.lstText.size(); ++i)
            text += (i ? L" " : L"") + opt.lstText[i];
        if (opt.bNewline)
            text += L'\n';
        std::string bytes;
        bytes = NarrowText(text, opt.dwType == DOLK_LOG_TEXTW ? CP_UTF8 : CP_ACP);
        nRecords = sender.Send(bytes.data(), bytes.size()) ? 1 : 0;
        nLost = 1 - nRecords;
        status = ExitFor(sender.Error());
    }
    else
    {
        HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
        HANDLE hFile = INVALID_HANDLE_VALUE;
        if (!opt.strFile.empty())
        {
            hFile = CreateFileW(opt.strFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
            if (hFile == INVALID_HANDLE_VALUE)
            {
                PutError("cannot open " + Utf8(opt.strFile) + " (error " + std::to_string(GetLastError()) + ")");
                return EXIT_USAGE;
            }
            h = hFile;
        }
        status = SendLines(h, opt, sender, nRecords, nLost);
        if (hFile != INVALID_HANDLE_VALUE)
            CloseHandle(hFile);
    }

    if (sender.Error() != ERROR_SUCCESS)
    {
        std::string what = dolk_log_error_text(sender.Error());
        if (nRecords + nLost > 1)
            what += "; " + std::to_string(nLost) + " of " + std::to_string(nRecords + nLost) + " lines not sent";
        PutError(what);
    }
    else if (opt.bVerbose)
        PutError(std::to_string(nRecords) + (nRecords == 1 ? " line" : " lines") + " written");
    return status;
}
