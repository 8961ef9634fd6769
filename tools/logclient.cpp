// A raw log pipe client for tests and load runs: sends records, one per connection. For
// sending text from scripts, use dolk-log.exe.
//   logclient [--pipe NAME] [--type T] [--cb N] [--repeat N] [--wait MS] [--seq]
//             (--text TEXT | --hex HEX | --size N)
// TEXT takes C escapes (\n \r \t \\ \xHH); characters beyond ASCII become UTF-8, and with
// --type 2 the whole text is sent as UTF-16. --cb defaults to the text's length. --seq
// prefixes each record's text with its number and a colon. --size N sends N raw bytes of
// message (header included) with the text filled by letters. Each record goes through
// dolklog.h's exchange, so its result is the one every client gets; --wait bounds both the
// wait for an instance and for DOLK to take the record. Exit code 0 when every record was
// taken.
#include <windows.h>

#include "dolklog.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::string Unescape(const std::wstring& w)
{
    std::string s;
    for (size_t i = 0; i < w.size(); ++i)
    {
        wchar_t c = w[i];
        if (c >= 0x80)
        {
            // Characters beyond ASCII as UTF-8; a surrogate pair as one character.
            int n = (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size()) ? 2 : 1;
            char utf8[8];
            int cb = WideCharToMultiByte(CP_UTF8, 0, &w[i], n, utf8, sizeof(utf8), nullptr, nullptr);
            s.append(utf8, cb > 0 ? cb : 0);
            i += n - 1;
            continue;
        }
        if (c != L'\\' || i + 1 >= w.size()) { s += static_cast<char>(c); continue; }
        wchar_t e = w[++i];
        switch (e)
        {
        case L'n': s += '\n'; break;
        case L'r': s += '\r'; break;
        case L't': s += '\t'; break;
        case L'a': s += '\a'; break;
        case L'b': s += '\b'; break;
        case L'0': s += '\0'; break;
        case L'x':
            if (i + 2 < w.size())
            {
                s += static_cast<char>(wcstoul(w.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            }
            break;
        default: s += static_cast<char>(e); break;
        }
    }
    return s;
}

std::string FromHex(const std::wstring& w)
{
    std::string s;
    for (size_t i = 0; i + 1 < w.size(); i += 2)
        s += static_cast<char>(wcstoul(w.substr(i, 2).c_str(), nullptr, 16));
    return s;
}

}

int wmain(int argc, wchar_t** argv)
{
    std::wstring pipe = DOLK_LOG_PIPE_NAME;
    DWORD dwType = 3, nRepeat = 1, dwWait = 30000, nSize = 0;
    long long nCb = -1;
    bool bSeq = false, bText = false;
    std::string text;
    for (int i = 1; i < argc; ++i)
    {
        std::wstring a = argv[i];
        auto next = [&]() -> std::wstring { return i + 1 < argc ? argv[++i] : L""; };
        if (a == L"--pipe") pipe = L"\\\\.\\pipe\\" + next();
        else if (a == L"--type") dwType = wcstoul(next().c_str(), nullptr, 0);
        else if (a == L"--cb") nCb = wcstoll(next().c_str(), nullptr, 0);
        else if (a == L"--repeat") nRepeat = wcstoul(next().c_str(), nullptr, 0);
        else if (a == L"--wait") dwWait = wcstoul(next().c_str(), nullptr, 0);
        else if (a == L"--seq") bSeq = true;
        else if (a == L"--text") { text = Unescape(next()); bText = true; }
        else if (a == L"--hex") text = FromHex(next());
        else if (a == L"--size") nSize = wcstoul(next().c_str(), nullptr, 0);
        else if (a == L"--help" || a == L"-h")
        {
            fwprintf(stdout, L"logclient [--pipe NAME] [--type T] [--cb N] [--repeat N] [--wait MS] [--seq]\n"
                             L"          (--text TEXT | --hex HEX | --size N)\n"
                             L"Writes raw log records for tests; dolk-log.exe is the sender for scripts.\n");
            return 0;
        }
        else { fwprintf(stderr, L"logclient: unknown argument %ls\n", a.c_str()); return 2; }
    }

    for (DWORD n = 0; n < nRepeat; ++n)
    {
        std::string body = bSeq ? std::to_string(n) + ":" + text : text;
        if (dwType == 2 && bText)
        {
            int cch = MultiByteToWideChar(CP_UTF8, 0, body.data(), static_cast<int>(body.size()), nullptr, 0);
            std::wstring w(cch, L'\0');
            MultiByteToWideChar(CP_UTF8, 0, body.data(), static_cast<int>(body.size()), &w[0], cch);
            body.assign(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(wchar_t));
        }
        DWORD cb = nCb < 0 ? static_cast<DWORD>(body.size()) : static_cast<DWORD>(nCb);
        std::vector<BYTE> msg(DOLK_LOG_HEADER_SIZE);
        dolk_log_put_header(msg.data(), dwType, cb);
        msg.insert(msg.end(), body.begin(), body.end());
        if (nSize != 0)
        {
            size_t old = msg.size();
            msg.resize(nSize);
            for (size_t k = old; k < msg.size(); ++k)
                msg[k] = static_cast<BYTE>('a' + k % 26);
        }
        DWORD err = dolk_log_message(pipe.c_str(), msg.data(), static_cast<DWORD>(msg.size()), dwWait, dwWait);
        if (err != ERROR_SUCCESS)
        {
            fwprintf(stderr, L"logclient: %hs (%lu)\n", dolk_log_error_text(err), err);
            return 1;
        }
    }
    return 0;
}
