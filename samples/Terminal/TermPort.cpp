#include "TermPort.h"
#include "DolkStream.h"

#include <cwctype>
#include <sstream>
#include <vector>

namespace {

std::wstring Lowered(std::wstring s)
{
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

bool AllDigits(const std::wstring& s)
{
    if (s.empty() || s.size() > 9)
        return false;
    for (wchar_t c : s)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

} // namespace

bool TermParsePortSetting(const std::wstring& text, TERM_PORT_SETTING& setting, std::wstring& strError)
{
    TERM_PORT_SETTING s;
    std::wistringstream in(text);
    std::wstring word;
    bool bPort = false, bBaud = false, bFraming = false, bFlow = false, bDtr = false, bRts = false;
    while (in >> word)
    {
        const std::wstring w = Lowered(word);
        auto twice = [&](bool& bSeen) {
            if (bSeen)
                strError = L"\"" + word + L"\": named twice";
            bSeen = true;
            return strError.empty();
        };
        if (!bPort)
        {
            if (w.size() < 4 || w.compare(0, 3, L"com") != 0 || !AllDigits(w.substr(3)))
            {
                strError = L"\"" + word + L"\" is not a port: write it as COM1 to COM" + std::to_wstring(DOLK_STREAM_MAX_PORT);
                return false;
            }
            unsigned long n = std::stoul(w.substr(3));
            if (n < 1 || n > DOLK_STREAM_MAX_PORT)
            {
                strError = word + L" is not a port: COM1 to COM" + std::to_wstring(DOLK_STREAM_MAX_PORT);
                return false;
            }
            s.nPort = static_cast<UINT>(n);
            bPort = true;
        }
        else if (AllDigits(w))
        {
            if (!twice(bBaud))
                return false;
            unsigned long n = std::stoul(w);
            if (n < 50 || n > 4000000)
            {
                strError = L"baud " + word + L" is out of range (50 to 4,000,000)";
                return false;
            }
            s.dwBaud = static_cast<DWORD>(n);
        }
        else if (w.size() >= 3 && w[0] >= L'5' && w[0] <= L'8' && std::wstring(L"noems").find(w[1]) != std::wstring::npos)
        {
            if (!twice(bFraming))
                return false;
            const std::wstring stop = w.substr(2);
            if (stop != L"1" && stop != L"2" && stop != L"1.5")
            {
                strError = L"\"" + word + L"\": stop bits are 1, 1.5 or 2";
                return false;
            }
            s.nDataBits = static_cast<BYTE>(w[0] - L'0');
            static const BYTE PARITY[] = { NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY };
            s.parity = PARITY[std::wstring(L"noems").find(w[1])];
            s.stopBits = stop == L"1" ? ONESTOPBIT : (stop == L"2" ? TWOSTOPBITS : ONE5STOPBITS);
        }
        else if (w == L"none" || w == L"rtscts" || w == L"xonxoff")
        {
            if (!twice(bFlow))
                return false;
            s.flow = w == L"none" ? TF_NONE : (w == L"rtscts" ? TF_RTSCTS : TF_XONXOFF);
        }
        else if (w == L"dtr" || w == L"nodtr")
        {
            if (!twice(bDtr))
                return false;
            s.bDtr = w == L"dtr";
        }
        else if (w == L"rts" || w == L"norts")
        {
            if (!twice(bRts))
                return false;
            s.bRts = w == L"rts";
        }
        else
        {
            strError = L"\"" + word + L"\" is not a baud rate, a framing (8N1), a flow control (none, rtscts, xonxoff) or a line (dtr, nodtr, rts, norts)";
            return false;
        }
    }
    if (!bPort)
    {
        strError = L"name a port first (COM5 115200 8N1 none)";
        return false;
    }
    setting = s;
    return true;
}

std::wstring TermPortSettingText(const TERM_PORT_SETTING& s)
{
    static const wchar_t PARITY[] = L"NOEMS";
    std::wstring t = L"COM" + std::to_wstring(s.nPort) + L" " + std::to_wstring(s.dwBaud) + L" ";
    t += static_cast<wchar_t>(L'0' + s.nDataBits);
    t += s.parity <= SPACEPARITY ? PARITY[s.parity] : L'N';
    t += s.stopBits == ONESTOPBIT ? L"1" : (s.stopBits == TWOSTOPBITS ? L"2" : L"1.5");
    t += s.flow == TF_NONE ? L" none" : (s.flow == TF_RTSCTS ? L" rtscts" : L" xonxoff");
    t += s.bDtr ? L" dtr" : L" nodtr";
    if (s.flow != TF_RTSCTS)
        t += s.bRts ? L" rts" : L" norts";
    return t;
}

bool CTermPort::Open(const TERM_PORT_SETTING& setting, std::wstring& strError)
{
    Close();
    const std::wstring name = L"\\\\.\\COM" + std::to_wstring(setting.nPort);
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        DWORD e = ::GetLastError();
        strError = L"COM" + std::to_wstring(setting.nPort) +
                   (e == ERROR_FILE_NOT_FOUND ? L" is not present" : (e == ERROR_ACCESS_DENIED ? L" is in use" : L" did not open (error " + std::to_wstring(e) + L")"));
        return false;
    }
    DCB dcb = {};
    dcb.DCBlength = sizeof(dcb);
    ::GetCommState(h, &dcb);
    dcb.BaudRate = setting.dwBaud;
    dcb.ByteSize = setting.nDataBits;
    dcb.Parity = setting.parity;
    dcb.StopBits = setting.stopBits;
    dcb.fBinary = TRUE;
    dcb.fParity = setting.parity != NOPARITY;
    dcb.fOutxCtsFlow = setting.flow == TF_RTSCTS;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = setting.bDtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = setting.flow == TF_RTSCTS ? RTS_CONTROL_HANDSHAKE : (setting.bRts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE);
    dcb.fOutX = dcb.fInX = setting.flow == TF_XONXOFF;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(h, &dcb))
    {
        strError = L"COM" + std::to_wstring(setting.nPort) + L" does not take " + TermPortSettingText(setting);
        ::CloseHandle(h);
        return false;
    }
    // A read returns 5 ms after the last byte, or after 100 ms with none: the reader sees
    // its stop flag within that.
    COMMTIMEOUTS to = { 5, 0, 100, 0, 0 };
    ::SetCommTimeouts(h, &to);
    ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    m_hPort = h;
    m_setting = setting;
    m_bStop = false;
    m_bReaderFailed = false;
    m_reader = std::thread([this] { Read(); });
    return true;
}

void CTermPort::Close()
{
    m_bStop = true;
    if (m_reader.joinable())
        m_reader.join();
    if (m_hPort != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
}

std::wstring CTermPort::ReaderError() const
{
    return m_bReaderFailed ? L"COM" + std::to_wstring(m_setting.nPort) + L" stopped reading: the port went away" : std::wstring();
}

void CTermPort::Read()
{
    std::vector<BYTE> buf(4096);
    OVERLAPPED ov = {};
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int nFailures = 0;
    while (!m_bStop)
    {
        ::ResetEvent(ov.hEvent);
        DWORD n = 0;
        BOOL bOk = ::ReadFile(m_hPort, buf.data(), static_cast<DWORD>(buf.size()), &n, &ov);
        if (!bOk && ::GetLastError() == ERROR_IO_PENDING)
            bOk = ::GetOverlappedResult(m_hPort, &ov, &n, TRUE);
        if (!bOk)
        {
            DWORD errors = 0;
            ::ClearCommError(m_hPort, &errors, nullptr);
            // A port that keeps failing went away; stop instead of spinning on it.
            if (++nFailures >= 50)
            {
                m_bReaderFailed = true;
                break;
            }
            ::Sleep(20);
            continue;
        }
        nFailures = 0;
        if (n > 0)
            DolkStreamPublish(DSK_DEVICE_RX, m_setting.nPort, 0, buf.data(), n);
    }
    ::CloseHandle(ov.hEvent);
}

DWORD CTermPort::Write(const BYTE* p, DWORD cb, DWORD dwTimeout)
{
    if (m_hPort == INVALID_HANDLE_VALUE || cb == 0)
        return 0;
    OVERLAPPED ov = {};
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    BOOL bOk = ::WriteFile(m_hPort, p, cb, &written, &ov);
    if (!bOk && ::GetLastError() == ERROR_IO_PENDING)
    {
        if (::WaitForSingleObject(ov.hEvent, dwTimeout) != WAIT_OBJECT_0)
        {
            ::CancelIoEx(m_hPort, &ov);
        }
        bOk = ::GetOverlappedResult(m_hPort, &ov, &written, TRUE);
    }
    ::CloseHandle(ov.hEvent);
    if (written > 0)
        DolkStreamPublish(DSK_DEVICE_TX, m_setting.nPort, 0, p, written);
    return written;
}
