// CSyslogForwarder: sends record-log entries to a syslog collector over UDP, TCP (RFC 6587
// octet counting) or TLS (RFC 5425, through Schannel), with a bounded spool on disk so that
// nothing is lost while the collector is down or slow. Owned by the application object;
// Submit comes from the record log's thread and never waits for the network.
//
// Every entry to send goes first to the spool file "DOLK_forward.spool" beside the logs;
// the forwarder's own thread sends from there in order and moves the spool's start past
// each entry the socket took, so a restart sends what was left, each entry once. Past the
// bound the oldest entries go, and one message tells the collector how many.
//
// Settings live under HKCU\Software\YX\DOLK\Forwarding (Target, Sources, SpoolMB, CAFile)
// and are read at start and whenever the key changes; the state is written to its State
// subkey (Text, Waiting, Connected) for the Options view.
#pragma once

#include "CBoundedInbox.h"
#include "RecordJson.h"
#include "SyslogMessage.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

struct FORWARD_SETTINGS
{
    std::wstring strTarget;          // empty: off
    std::wstring strSources;         // comma-separated source names; empty: all
    DWORD nSpoolMB = 0;              // 0: the default
    std::wstring strCAFile;          // PEM or DER; empty: the system's store
};

class CForwardSpool;
class CSyslogConnection;

class CSyslogForwarder
{
public:
    static const DWORD DEFAULT_SPOOL_MB = 64;
    static const wchar_t* const SETTINGS_KEY;      // under HKCU

    CSyslogForwarder();
    ~CSyslogForwarder();
    CSyslogForwarder(const CSyslogForwarder&) = delete;
    CSyslogForwarder& operator=(const CSyslogForwarder&) = delete;

    // strFolder: where the spool lives (ends with a backslash). Starts the thread, which
    // reads the settings and sends what an earlier run left in the spool.
    bool Start(const std::wstring& strFolder);
    // Writes what Submit gave to the spool and ends the thread; what is unsent stays there.
    void Stop();
    // The thread runs only while forwarding is on; while it does not, these two look at the
    // settings and start it once a target is set. Watch: now and then, on the thread that
    // called Start, which lives as long as the forwarder and keeps the change notification
    // armed (on Windows a notification ends with the thread that asked for it). Poll: any
    // thread, before it submits entries (the record log's, before each batch), so that an
    // entry that came after a target was set is forwarded; it takes a change the
    // notification has seen and reads the settings every few seconds.
    void Watch();
    void Poll();

    // Takes one entry to send when forwarding is on and its source is chosen. Any thread.
    void Submit(const CRecordEntry& entry);

    static FORWARD_SETTINGS ReadSettings();
    // The chosen sources as a mask of 1 << RS_*; names it does not know go to strError.
    static unsigned ParseSources(const std::wstring& text, std::wstring& strError);

private:

    static DWORD WINAPI ThreadProc(void* pThis);
    // Reads the settings into the filter Submit uses; true when forwarding is on.
    bool TakeSettings();
    bool StartThread();
    void PollSettings(bool bOwner);
    void ArmLocked();
    void Run();
    void ApplySettings();
    void SpoolInbox();
    bool SendSome();
    // Empties the framed messages: all were taken, or the connection is gone.
    void ClearOut();
    void Disconnect(const std::wstring& strError);
    std::string NoticeMessage(ULONGLONG nDropped);
    void PublishState(bool bForce);
    void SetError(const std::wstring& strError);

    std::wstring m_strFolder;
    HANDLE m_hThread = nullptr;
    HANDLE m_hWake = nullptr;
    volatile LONG m_bStop = 0;
    // Watch's and Poll's own: the notification on the settings (a manual-reset event, so
    // that Poll can see a change without taking it from Watch), and whether Poll has read the
    // settings since it was signalled.
    SRWLOCK m_pollLock = SRWLOCK_INIT;
    HKEY m_hPollKey = nullptr;
    HANDLE m_hPollChanged = nullptr;
    bool m_bChangeTaken = false;
    ULONGLONG m_tPolled = 0;

    SRWLOCK m_lock = SRWLOCK_INIT;        // the inbox, the filter
    CBoundedInbox<std::string> m_inbox;   // formatted messages, unframed
    bool m_bOn = false;
    unsigned m_nSourceMask = 0;
    std::string m_strHost;

    // The thread's own.
    FORWARD_SETTINGS m_settings;
    SYSLOG_TARGET m_target;
    std::unique_ptr<CForwardSpool> m_pSpool;
    std::unique_ptr<CSyslogConnection> m_pConn;
    bool m_bConnected = false;
    // Messages framed for the socket, the bytes of it already taken, and where each ends.
    std::string m_strOut;
    size_t m_nOutPos = 0;
    std::vector<size_t> m_outEnds;
    size_t m_nOutCommitted = 0;      // entries of m_outEnds already committed
    size_t m_nOutFromSpool = 0;      // entries in m_strOut that came from the spool
    bool m_bNoticeInOut = false;
    ULONGLONG m_tNextConnect = 0;
    DWORD m_nBackoffMs = 0;
    std::wstring m_strError;
    std::wstring m_strSettingsError;
    ULONGLONG m_tStatePublished = 0;
    std::wstring m_strStatePublished;
};
