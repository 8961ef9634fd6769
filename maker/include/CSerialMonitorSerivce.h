// CSerialMonitorSerivce: the serial monitor service. A background thread keeps the
// configured port open (reopening it when the device comes back), forwards what the device
// sends to the log pipe as type-3 records, and SMS_Send writes bytes to the device. The
// line-control calls drive DTR, RTS and break and read the modem lines.
// The application holds the object by value; its insides live behind m_pImpl.
//
// Device bytes are never dropped silently: the queue to the log pipe holds 32 MB; with flow
// control configured a full queue holds the device back, without it the excess is dropped
// and one line in the records stands in its place: "[DOLK] N bytes from the device
// dropped here: they came faster than the log pipe took them".
#pragma once

#include <windows.h>

#ifdef ZADUDIZOZAZ_BUILD
#define ZADUDIZOZAZ_API __declspec(dllexport)
#else
#define ZADUDIZOZAZ_API __declspec(dllimport)
#endif

// Takes one device record for a host that runs the log in the same process (see
// SMS_SetRecordSink): pRecord holds cbRecord bytes laid out as the log pipe's message (the
// 36-byte header, type 3, then the text). Returns non-zero when it took the record; zero
// sends that record through the log pipe instead.
typedef BOOL (*SMS_RECORD_SINK)(void* pContext, const BYTE* pRecord, DWORD cbRecord);

// dwPort of SMS_Send: the port the service has open, whatever its number.
#define SMS_PORT_CURRENT 0xFFFFFFFFu

// FlowControl values.
#define SMS_FLOW_NONE     0u
#define SMS_FLOW_RTSCTS   1u
#define SMS_FLOW_XONXOFF  2u

// The service's settings, under HKCU\Software\YX\SerialMonitorService as PortName (string)
// and BaudRate, DataBits, Parity, StopBits, FlowControl (DWORDs). Parity and StopBits take
// the DCB's values (NOPARITY..SPACEPARITY; ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS).
// An empty szPortName means no port: the service waits and typed bytes go nowhere.
struct SMS_CONFIG
{
    WCHAR szPortName[64];   // "COM5", or a full "\\.\..." device path
    DWORD dwBaudRate;       // default 115200
    DWORD dwDataBits;       // 5..8, default 8
    DWORD dwParity;         // default NOPARITY
    DWORD dwStopBits;       // default ONESTOPBIT
    DWORD dwFlowControl;    // SMS_FLOW_*, default SMS_FLOW_NONE
};

enum SMS_STATE
{
    SMS_STATE_STOPPED = 0,      // SMS_Init not called, or SMS_Deinit done
    SMS_STATE_NO_PORT,          // no port configured; settings are polled
    SMS_STATE_WAITING,          // the port does not exist (yet); opening is retried
    SMS_STATE_CONNECTED,
    SMS_STATE_DISCONNECTED,     // SMS_Disconnect asked for it; SMS_Connect resumes
    SMS_STATE_ERROR,            // opening or setting up failed; retried, reason given
    SMS_STATE_STARTING          // SMS_Init done, the port not yet looked at
};

// Output lines for SMS_SetOutputLine / SMS_GetOutputLine.
#define SMS_LINE_DTR 1u
#define SMS_LINE_RTS 2u

// Longest break SMS_SendBreak holds.
#define SMS_MAX_BREAK_MS 10000u

// Byte counts since the service object was made.
struct SMS_COUNTERS
{
    ULONGLONG nRxBytes;        // read from the device
    ULONGLONG nTxBytes;        // written to the device by SMS_Send
    ULONGLONG nDroppedBytes;   // read from the device but not forwarded (see above)
};

struct SMS_PORT_INFO
{
    WCHAR szPortName[16];       // "COM3"
    WCHAR szFriendlyName[128];  // "USB Serial Port (COM3)", or the port name when unknown
};

class ZADUDIZOZAZ_API CSerialMonitorSerivce
{
public:
    // Neither does any I/O; the destructor calls SMS_Deinit if still running.
    CSerialMonitorSerivce();
    ~CSerialMonitorSerivce();

    CSerialMonitorSerivce(const CSerialMonitorSerivce&) = delete;
    CSerialMonitorSerivce& operator=(const CSerialMonitorSerivce&) = delete;

    // Starts the service thread, connecting (an earlier SMS_Disconnect is forgotten).
    // Non-zero on success, also with no device present or no port configured. Calling it
    // again while running returns non-zero and does nothing.
    int SMS_Init();

    // Stops the thread, closes the port, sends what the device said last to the log pipe
    // for at most 300 ms. Safe without SMS_Init and when called twice.
    void SMS_Deinit();

    // Writes cbData bytes to the device, waiting at most dwTimeoutMs in all, the wait for
    // another caller's write to the same port included.
    // dwPort: SMS_PORT_CURRENT, or n to write only if COMn is the open port.
    // Returns non-zero when all bytes were written; *pcbWritten (may be null) gets the
    // count. With no port open nothing is written: returns 0 and *pcbWritten = 0.
    int SMS_Send(const BYTE* pData, DWORD cbData, DWORD* pcbWritten, DWORD dwTimeoutMs, DWORD dwPort);

    // The instance that last called SMS_Init and is still running, for views in the same
    // process (a connection view); null when none.
    static CSerialMonitorSerivce* GetActive();

    // The configuration in force: the settings, with DOLK_SERIAL_PORT and DOLK_SERIAL_BAUD
    // laid over them for this run.
    BOOL SMS_GetConfig(SMS_CONFIG* pConfig) const;

    // Stores the configuration in the service's key and reconnects with it. From then on
    // the environment overrides no longer apply in this process: the user's choice wins.
    // Any baud rate is taken; one the driver refuses, or would silently run at another
    // rate, turns the state to SMS_STATE_ERROR with a reason such as
    // "COM5 does not accept 250000 baud (it would run at 38400)".
    BOOL SMS_SetConfig(const SMS_CONFIG* pConfig);

    // SMS_Disconnect closes the port and keeps it closed; SMS_Connect opens it again.
    void SMS_Connect();
    void SMS_Disconnect();

    // The state; pszReason (may be null) gets a short text such as "COM5 not present".
    SMS_STATE SMS_GetState(LPWSTR pszReason, DWORD cchReason) const;

    // Serial ports of the machine, sorted by number. Fills up to nMax entries and returns
    // how many ports there are.
    static int SMS_EnumPorts(SMS_PORT_INFO* pPorts, int nMax);

    // Sends the device's bytes to pipeName instead of the console's pipe (null: default).
    // For tests.
    void SMS_SetLogPipeName(LPCWSTR pipeName);

    // Hands the device's records to pfn, on the service's sending thread, in order, instead
    // of a pipe connection each: for the process that runs the log itself. A record pfn
    // refuses goes through the pipe. Null: the pipe again. pContext must stay valid until
    // the sink is set to null or SMS_Deinit returns. The records are those the pipe would
    // get: the same bytes, the same order, the same drop notices.
    void SMS_SetRecordSink(SMS_RECORD_SINK pfn, void* pContext);

    // Bytes received from the device, and bytes of them that could not be kept (the
    // buffer for the log pipe is full).
    ULONGLONG SMS_GetReceivedBytes() const;
    ULONGLONG SMS_GetDroppedBytes() const;
    void SMS_GetCounters(SMS_COUNTERS* pCounters) const;

    // --- Line control. Each returns a Win32 error code: ERROR_SUCCESS, or
    //   ERROR_INVALID_PARAMETER   an unknown line, a break of 0 or above SMS_MAX_BREAK_MS,
    //                             RTS while RTS/CTS flow control drives it;
    //   ERROR_NOT_CONNECTED       no port is open (a line choice is still stored);
    //   ERROR_BUSY                the port stayed in use for 500 ms (50 ms for the status);
    //   the driver's own error    e.g. ERROR_NOT_SUPPORTED from a port without modem lines
    //                             (Wine's pseudo-terminals).
    // None of them waits longer than 500 ms for the port (SMS_GetModemStatus 50 ms, so a
    // view can poll it from its window), except SMS_SendBreak, which holds the break for
    // dwMs on the caller's thread (call it from a worker).

    // Sets (bOn) or clears DTR or RTS. The choice is stored with the port's settings
    // (values "DTR" and "RTS", 1 = set, the default) and applied on every connect, also
    // when the port refused it now.
    DWORD SMS_SetOutputLine(DWORD dwLine, BOOL bOn);
    // The stored choice for the line (TRUE when unknown).
    BOOL SMS_GetOutputLine(DWORD dwLine) const;
    // What the port said when the line was last applied to it (ERROR_NOT_CONNECTED before).
    DWORD SMS_GetOutputLineResult(DWORD dwLine) const;

    // Holds the line in the break state for dwMs, then releases it. Writes wait meanwhile.
    DWORD SMS_SendBreak(DWORD dwMs);

    // The input lines now: MS_CTS_ON, MS_DSR_ON, MS_RING_ON, MS_RLSD_ON (DCD) in *pdwStatus.
    DWORD SMS_GetModemStatus(DWORD* pdwStatus) const;

private:
    struct Impl;
    Impl* m_pImpl;
};
