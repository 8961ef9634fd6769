// A second device for a Terminal view: a serial port the view opens itself.
//   TERM_PORT_SETTING       port, baud, framing, flow control and lines, as one line of text
//   TermParsePortSetting    "COM5 115200 8N1 none dtr rts" in, the setting or a reason out
//   CTermPort               the open port: a reader thread publishes what it reads into the
//                           stream (DSK_DEVICE_RX, dwType = the port number) and Write
//                           publishes what it wrote (DSK_DEVICE_TX, the same dwType)
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

enum TERM_FLOW { TF_NONE, TF_RTSCTS, TF_XONXOFF };

struct TERM_PORT_SETTING
{
    UINT nPort = 0;            // COMn, 1 to DOLK_STREAM_MAX_PORT
    DWORD dwBaud = 115200;
    BYTE nDataBits = 8;        // 5 to 8
    BYTE parity = NOPARITY;    // NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY
    BYTE stopBits = ONESTOPBIT;
    TERM_FLOW flow = TF_NONE;
    bool bDtr = true, bRts = true;
};

// Words in any order after the port, case ignored: a baud rate (50 to 4,000,000), a framing
// (data bits 5-8, parity N/O/E/M/S, stop bits 1, 1.5 or 2: "8N1", "7E2", "5N1.5"), a flow
// control ("none", "rtscts", "xonxoff") and the lines ("dtr"/"nodtr", "rts"/"norts"; RTS
// is the flow control's with rtscts). Unnamed parts keep the defaults above.
bool TermParsePortSetting(const std::wstring& text, TERM_PORT_SETTING& setting, std::wstring& strError);
std::wstring TermPortSettingText(const TERM_PORT_SETTING& setting);

class CTermPort
{
public:
    CTermPort() = default;
    ~CTermPort() { Close(); }
    CTermPort(const CTermPort&) = delete;
    CTermPort& operator=(const CTermPort&) = delete;

    bool Open(const TERM_PORT_SETTING& setting, std::wstring& strError);
    // Stops the reader (within a read's timeout, about 100 ms) and closes the port.
    void Close();
    bool IsOpen() const { return m_hPort != INVALID_HANDLE_VALUE; }
    UINT Port() const { return m_setting.nPort; }
    const TERM_PORT_SETTING& Setting() const { return m_setting; }

    // Writes and waits up to dwTimeout ms; returns the count written. From one thread at a time.
    DWORD Write(const BYTE* p, DWORD cb, DWORD dwTimeout);
    // Why the reader stopped ("the port went away"), empty while it reads.
    std::wstring ReaderError() const;

private:
    void Read();

    HANDLE m_hPort = INVALID_HANDLE_VALUE;
    TERM_PORT_SETTING m_setting;
    std::thread m_reader;
    std::atomic<bool> m_bStop{ false };
    std::atomic<bool> m_bReaderFailed{ false };
};
