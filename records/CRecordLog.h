// CRecordLog: the record log "RuRIdo_YYYYMMDD.jsonl" beside the daily log, one JSON object
// per entry, and the feed of the syslog forwarder. Owned by the application object from
// start-up to shutdown; one per process, since it holds the stream's one tap.
//
// The stream's tap copies each entry into a bounded inbox on the publisher's thread and
// never waits; the record log's own thread turns entries into lines, writes them through a
// CDailyLog (whole lines, read sharing, a bounded queue while the file cannot be written,
// each line into the file of its arrival day) and hands them to the forwarder. Entries past
// the inbox's bound are counted and a notice says how many were not logged.
//
// The thread runs only while there is work: Start runs it once (the day's retention), each
// entry that finds it gone starts it again, and it ends once the file is closed, no device
// line waits for its end and nothing came for IDLE_END_MS (an idle thread costs about 1 MB
// of private memory under Wine). Kick starts it for a new day or a settings change.
#pragma once

#include "CBoundedInbox.h"
#include "DolkStream.h"
#include "RecordJson.h"

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CDailyLog;
class CSyslogForwarder;

class CRecordLog
{
public:
    struct Options
    {
        std::wstring strFolder;            // ends with a backslash; empty: the executable's folder
        bool bWriteFile = true;            // RecordLog: 0 keeps only the forwarding
        std::function<std::wstring()> portName;   // the serial port device entries came from
        std::function<void()> onDayChange;        // on the record log's thread, at start and at each new day
    };

    // The thread ends after this long without an entry.
    static const DWORD IDLE_END_MS = 500;
    // Its name, for debuggers and for the tests that look for it in another process.
    static const wchar_t THREAD_NAME[];

    CRecordLog();
    ~CRecordLog();
    CRecordLog(const CRecordLog&) = delete;
    CRecordLog& operator=(const CRecordLog&) = delete;

    // Takes the stream's tap and starts the thread. pForwarder (may be null) gets every
    // entry after it is logged; it must outlive Stop. Returns false when the tap is taken.
    bool Start(const Options& options, CSyslogForwarder* pForwarder);
    // Releases the tap, writes what came before, ends pending device lines and the thread.
    void Stop();
    // Any thread: the thread looks at the day and the forwarder's settings now, started
    // when it does not run (it ends again when idle).
    void Kick();

    // Tests: a shorter idle time, and a function the ending thread calls once it has let go
    // of the log (an entry published from then on starts a new thread).
    void SetIdleEnd(DWORD dwMs) { m_dwIdleEndMs = dwMs; }
    void SetEndingHook(void (*pfnEnding)(void*), void* pContext)
    {
        m_pfnEnding = pfnEnding;
        m_pEndingContext = pContext;
    }

    // The notice logged after entries were lost.
    static std::string DroppedLine(ULONGLONG nDropped);
    static std::string DroppedText(ULONGLONG nDropped);

private:
    struct CInboxEntry
    {
        ULONGLONG nTime;
        DWORD dwKind, dwType, dwProcessId;
        std::string data;
        std::wstring strProcess;
    };

    static void CALLBACK OnTap(void* pContext, const DOLK_STREAM_ENTRY* pEntry);
    static DWORD WINAPI ThreadProc(void* pThis);
    // Returns true when the thread ended idle, false when the log stops.
    bool Run();
    // Under m_lock: starts the thread unless it runs; false when it could not start.
    bool StartThreadLocked();
    // Nothing waits in the log, its file or a line cutter: the thread may end.
    bool IsIdle() const;
    void Take(const CInboxEntry& in);
    void Write(const CRecordEntry& entry);
    // One line of a port's device output or of what was sent to it, cut by its line cutter.
    void WriteLine(ULONGLONG nTime, int nSource, DWORD nPort, const std::string& line);
    std::wstring ProcessName(DWORD dwPid, ULONGLONG nNowTick);

    Options m_options;
    CSyslogForwarder* m_pForwarder = nullptr;
    std::unique_ptr<CDailyLog> m_pLog;
    HANDLE m_hWake = nullptr;
    bool m_bTapped = false;
    DWORD m_dwIdleEndMs = IDLE_END_MS;
    void (*m_pfnEnding)(void*) = nullptr;
    void* m_pEndingContext = nullptr;

    SRWLOCK m_lock = SRWLOCK_INIT;       // the inbox, its counters and the thread's state
    CBoundedInbox<CInboxEntry> m_inbox;
    // Start was called and Stop not since: an entry or Kick starts the thread.
    bool m_bStarted = false;
    bool m_bStop = false;
    // The thread runs and will see what is queued; false once it decided to end.
    bool m_bRunning = false;
    // The thread ended on Stop's request, having written everything.
    bool m_bStopped = false;
    // The thread that runs or ran last, and the one before it, which may still be on its way
    // out: Stop joins both.
    HANDLE m_hThread = nullptr;
    HANDLE m_hEnded = nullptr;

    struct CName
    {
        std::wstring strName;
        ULONGLONG tChecked;
    };
    std::unordered_map<DWORD, CName> m_names;   // publisher's side only (under the stream's lock)

    // Device and sent lines are cut apart for each port: (port, RS_DEVICE or RS_SENT). At most
    // DOLK_STREAM_MAX_PORT + 2 ports: the main device, COM1..COM255, and one for any other value.
    std::map<std::pair<DWORD, int>, CDeviceLineCutter> m_cutters;
    std::wstring m_strPort;
    bool m_bPortRead = false;
    WORD m_wDay = 0;
};
