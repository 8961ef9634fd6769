// CSerialMonitorSerivce::Impl: the service's state, shared by its files in this folder
// (CSerialMonitorSerivce.cpp: the thread, the port and SMS_Send; CSerialMonitorSerivceLines.cpp:
// line control). Private to ZADudizoZaz.dll.
#pragma once

#include "CSerialMonitorSerivce.h"

#include "AfxHandles.h"
#include "CDeviceLogSender.h"
#include "SerialSettings.h"

#include <atomic>
#include <string>

// Holds an SRW lock, shared or exclusive, if it could be taken before a deadline.
class CTimedLock
{
public:
    CTimedLock(SRWLOCK& lock, bool bExclusive, DWORD dwTimeoutMs);
    ~CTimedLock();
    CTimedLock(const CTimedLock&) = delete;
    CTimedLock& operator=(const CTimedLock&) = delete;

    bool Held() const { return m_bHeld; }
    // Milliseconds it took to get the lock.
    DWORD Waited() const { return m_dwWaited; }

private:
    SRWLOCK& m_lock;
    bool m_bExclusive;
    bool m_bHeld;
    DWORD m_dwWaited;
};

enum ReadEnd { READ_STOP, READ_WAKE, READ_RECONFIGURE, READ_DEVICE_GONE };

struct CSerialMonitorSerivce::Impl
{
    Impl();

    static DWORD WINAPI ThreadProc(LPVOID self);
    void Run();
    HANDLE OpenPort(const SMS_CONFIG& cfg);
    void ApplyOutputLines(HANDLE hPort, const SMS_CONFIG& cfg);
    ReadEnd ReadLoop(HANDLE hPort, const SMS_CONFIG& cfg);
    bool HoldBackForRoom();     // false when asked to stop or to wake
    void ForwardDeviceBytes(const char* pBytes, DWORD cb);
    void PublishPort(HANDLE hPort, DWORD nNumber, DWORD dwFlowControl);
    void SetState(SMS_STATE state, const std::wstring& reason);
    void EffectiveConfig(SMS_CONFIG* pConfig) const;
    bool Wait(DWORD ms);     // false when asked to stop
    // Has the service thread look at the configuration and the connect wish again.
    void Wake();
    void SetUserDisconnected(bool bDisconnected);   // then wakes the thread
    // For a caller that took m_lockPort as `port`: ERROR_SUCCESS when it holds the lock and a
    // port is open, else ERROR_BUSY or ERROR_NOT_CONNECTED.
    DWORD PortError(const CTimedLock& port) const;

    CDeviceLogSender m_sender;

    mutable SRWLOCK m_lockState;
    SMS_STATE m_state;
    std::wstring m_strReason;
    bool m_bUseEnvironment;
    bool m_bUserDisconnected;
    DWORD m_adwLineResult[2];       // DTR, RTS: what the port said last (under m_lockState)

    // m_hPort belongs to the service thread, which opens and closes it. Callers borrow it
    // under m_lockPort held shared; the thread publishes or withdraws it holding the lock
    // exclusive, so it never closes a handle that a caller is using.
    mutable SRWLOCK m_lockPort;
    HANDLE m_hPort;
    DWORD m_nPortNumber;
    DWORD m_dwFlowControl;
    // Writes and breaks take m_lockWrite exclusive: one at a time on the line.
    SRWLOCK m_lockWrite;
    CUniqueHandle m_hWriteEvent;

    CUniqueHandle m_hThread;        // empty while not running
    CUniqueHandle m_hStopEvent;     // manual-reset
    CUniqueHandle m_hWakeEvent;     // auto-reset: the configuration or the connect wish changed
    std::atomic<ULONGLONG> m_nReceived;
    std::atomic<ULONGLONG> m_nSent;
};

// How long a line-control call waits for the port before it gives up with ERROR_BUSY.
const DWORD SMS_PORT_WAIT_MS = 500;
const DWORD SMS_STATUS_WAIT_MS = 50;
