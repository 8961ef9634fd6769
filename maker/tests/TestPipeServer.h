// CTestPipeServer: a log-pipe server for tests, on a unique pipe name. It serves one record
// per connection as the console's server does (read up to 2048, empty reply, disconnect)
// and keeps what it read; SetBehaviour scripts the ways a server may fail its client.
// ListenForClient: the overlapped listen it and the serial bench's bare server share.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Polls done every few milliseconds until it holds or timeoutMs has passed; its last answer.
bool WaitForCondition(const std::function<bool()>& done, DWORD timeoutMs);

// How a listen on an overlapped pipe instance ended.
enum class PipeListen
{
    Connected,   // a client holds the instance
    Failed,      // no client to serve (it came and went, or the listen failed): disconnect
    Stopped,     // hStop was set; the listen is cancelled and done with its OVERLAPPED
};
// Listens for a client on hPipe, an instance created with FILE_FLAG_OVERLAPPED, waiting on
// hEvent (a manual-reset event) until a client comes or hStop is set.
PipeListen ListenForClient(HANDLE hPipe, HANDLE hEvent, HANDLE hStop);

struct TestRecord
{
    DWORD cbMessage;    // bytes read
    DWORD dwType;
    DWORD cbText;
    std::string text;   // the message's bytes after the header
};

class CTestPipeServer
{
public:
    explicit CTestPipeServer(const std::wstring& name = UniqueName());
    ~CTestPipeServer();

    static std::wstring UniqueName();

    const std::wstring& Name() const { return m_strName; }
    bool Start();
    void Stop();

    enum class Behaviour
    {
        Serve,        // read, empty reply, disconnect
        NoReply,      // read, then disconnect without a reply
        NeverRead,    // take the connection and hold it unread until Stop
    };
    // Set before Start, or between connections.
    void SetBehaviour(Behaviour b) { m_behaviour = b; }

    // Pause after each record before listening again, like a console that is slow to show it.
    void SetHoldMs(DWORD ms) { m_dwHoldMs = ms; }

    // Runs on the server's thread after each record, before it listens again: the place
    // where the console's server blocks in SendMessageW.
    void SetOnRecord(std::function<void(const TestRecord&)> fn) { m_onRecord = std::move(fn); }

    std::vector<TestRecord> Records() const;
    std::string Text() const;       // the texts of all records, in order
    bool WaitForText(size_t cb, DWORD timeoutMs) const;
    bool WaitForRecords(size_t n, DWORD timeoutMs) const;

private:
    static DWORD WINAPI ThreadProc(LPVOID self);
    void Run();

    std::wstring m_strName;
    std::function<void(const TestRecord&)> m_onRecord;
    volatile DWORD m_dwHoldMs;
    volatile Behaviour m_behaviour = Behaviour::Serve;
    HANDLE m_hPipe;
    HANDLE m_hStop;
    HANDLE m_hThread;
    mutable CRITICAL_SECTION m_cs;
    std::vector<TestRecord> m_records;
    size_t m_cbText;
};
