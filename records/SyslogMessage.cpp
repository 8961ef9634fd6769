#include "SyslogMessage.h"

#include <cstdio>
#include <cstdlib>

namespace {

// PRI: facility 1 (user-level messages); severity 6 (informational), 4 (warning) for the
// notice that entries were lost.
const int PRI_INFO = 1 * 8 + 6;
const int PRI_WARNING = 1 * 8 + 4;
// The private SD-ID's enterprise number is the one set aside for documentation (RFC 5612).
const char SD_ID[] = "dolk@32473";

std::string Printable(const std::string& s, size_t nMax)
{
    std::string out;
    for (char c : s)
    {
        if (out.size() >= nMax)
            break;
        out += (c >= 33 && c <= 126) ? c : '_';
    }
    return out.empty() ? "-" : out;
}

std::string Narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s)
        out += (c >= 33 && c <= 126) ? static_cast<char>(c) : '_';
    return out;
}

// An SD-PARAM value: '"', '\' and ']' are escaped; the value is UTF-8.
void AppendParam(std::string& out, const char* pszName, const std::string& value)
{
    out += ' ';
    out += pszName;
    out += "=\"";
    for (char c : value)
    {
        if (c == '"' || c == '\\' || c == ']')
            out += '\\';
        out += c;
    }
    out += '"';
}

} // namespace

bool ParseSyslogTarget(const std::wstring& text, SYSLOG_TARGET& target, std::wstring& strError)
{
    strError.clear();
    target = SYSLOG_TARGET();
    std::wstring s = text;
    while (!s.empty() && (s.back() == L' ' || s.back() == L'\t'))
        s.pop_back();
    while (!s.empty() && (s.front() == L' ' || s.front() == L'\t'))
        s.erase(0, 1);
    if (s.empty())
        return false;
    const size_t nScheme = s.find(L"://");
    if (nScheme == std::wstring::npos)
    {
        strError = L"the target \"" + s + L"\" is not udp://host:port, tcp://host:port or tls://host:port";
        return false;
    }
    std::wstring scheme = s.substr(0, nScheme);
    for (wchar_t& c : scheme)
        c = static_cast<wchar_t>(towlower(c));
    if (scheme == L"udp")
        target.transport = ST_UDP;
    else if (scheme == L"tcp")
        target.transport = ST_TCP;
    else if (scheme == L"tls")
        target.transport = ST_TLS;
    else
    {
        strError = L"the target's scheme \"" + scheme + L"\" is not udp, tcp or tls";
        return false;
    }
    std::wstring rest = s.substr(nScheme + 3);
    if (!rest.empty() && rest.back() == L'/')
        rest.pop_back();
    std::wstring host, port;
    if (!rest.empty() && rest[0] == L'[')
    {
        const size_t nClose = rest.find(L']');
        if (nClose == std::wstring::npos || nClose + 1 >= rest.size() || rest[nClose + 1] != L':')
        {
            strError = L"the target \"" + s + L"\" has no port";
            return false;
        }
        host = rest.substr(1, nClose - 1);
        port = rest.substr(nClose + 2);
    }
    else
    {
        const size_t nColon = rest.rfind(L':');
        if (nColon == std::wstring::npos)
        {
            strError = L"the target \"" + s + L"\" has no port";
            return false;
        }
        host = rest.substr(0, nColon);
        port = rest.substr(nColon + 1);
    }
    if (host.empty())
    {
        strError = L"the target \"" + s + L"\" has no host";
        return false;
    }
    for (wchar_t c : host)
        if (c <= L' ' || c > 126 || c == L'/' || c == L'@')
        {
            strError = L"the target's host \"" + host + L"\" is not a host name or address";
            return false;
        }
    unsigned long n = 0;
    bool bDigits = !port.empty() && port.size() <= 5;
    for (wchar_t c : port)
        bDigits = bDigits && c >= L'0' && c <= L'9';
    if (bDigits)
        n = wcstoul(port.c_str(), nullptr, 10);
    if (!bDigits || n == 0 || n > 65535)
    {
        strError = L"the target's port \"" + port + L"\" is not a number from 1 to 65535";
        return false;
    }
    target.strHost = Narrow(host);
    target.nPort = static_cast<unsigned short>(n);
    return true;
}

std::string SyslogAppName(const std::wstring& strImageName)
{
    std::wstring s = strImageName;
    if (s.size() > 4)
    {
        std::wstring ext = s.substr(s.size() - 4);
        for (wchar_t& c : ext)
            c = static_cast<wchar_t>(towlower(c));
        if (ext == L".exe")
            s.resize(s.size() - 4);
    }
    return Printable(Narrow(s), 48);
}

std::string FormatSyslogMessage(const CRecordEntry& e, const SYSTEMTIME& stLocal, int nOffsetMinutes,
                                const std::string& strHost, DWORD dwOwnPid)
{
    const bool bPipe = e.nSource == RS_PIPE;
    char sz[64];
    snprintf(sz, sizeof(sz), "<%d>1 ", e.nDropped != 0 ? PRI_WARNING : PRI_INFO);
    std::string out = sz;
    out += FormatIsoTime(stLocal, nOffsetMinutes);
    out += ' ';
    out += Printable(strHost, 255);
    out += ' ';
    out += bPipe ? SyslogAppName(e.strProcess) : "DOLK";
    snprintf(sz, sizeof(sz), " %lu ", bPipe ? e.dwProcessId : dwOwnPid);
    out += sz;
    out += RecordSourceName(e.nSource) != nullptr ? RecordSourceName(e.nSource) : "dolk";
    out += " [";
    out += SD_ID;
    if (bPipe)
        AppendParam(out, "type", std::to_string(e.dwType));
    if ((e.nSource == RS_DEVICE || e.nSource == RS_SENT) && !e.strPort.empty())
        AppendParam(out, "port",
                    TextAsUtf8(std::string(reinterpret_cast<const char*>(e.strPort.data()), e.strPort.size() * 2), true));
    if (e.nSource == RS_SERIAL)
        AppendParam(out, "state", std::to_string(e.dwType));
    if (e.nDropped != 0)
        AppendParam(out, "dropped", std::to_string(e.nDropped));
    out += "] \xEF\xBB\xBF";
    std::string text = TextAsUtf8(e.text, e.bWide);
    // The record log keeps the line end; a syslog message is the line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    out += text;
    return out;
}

std::string FrameOctetCounted(const std::string& message)
{
    return std::to_string(message.size()) + ' ' + message;
}
