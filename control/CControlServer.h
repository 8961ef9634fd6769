// CControlServer: the control channel, the named pipe DOLK_CTL_PIPE_NAME through which
// scripts send to the device, wait for its answers, follow the stream and change the
// connection. CControlHost: what the server asks of the main window. The application owns
// both; Start and Stop are called on the user-interface thread.
//
// Threads: the pipe's instances and the stream readers live on a thread of the server's own
// (alertable overlapped I/O and a hidden message window), so no client can hold up another
// or the window. Calls that may wait on the port (writes, lines, break, status) run on two
// workers and come back as APCs; what needs the window is sent to a message window of the
// user-interface thread with a bounded wait.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CSerialMonitorSerivce;
struct DolkSettings;
struct SMS_CONFIG;

// The control pipe's DACL: full access for the user running DOLK and for the system,
// network logons denied, nobody else. Empty when the user's SID cannot be read (the pipe
// is then not made).
std::wstring ControlPipeSddl();

// The serial settings that s gives, written over cfg; those it does not give stay as they
// are. Both a start's options and a CONNECT take the port this way.
void ApplySerialSettings(const DolkSettings& s, SMS_CONFIG& cfg);

class CControlHost
{
public:
    // Both are called on the user-interface thread. ApplyLook returns an empty string when
    // the look was applied, else why not.
    virtual std::string ApplyLook(uint32_t nLookId) = 0;
    virtual void BringToFront() = 0;

protected:
    ~CControlHost() = default;
};

// Instances of the pipe, the listening ones included: connections served at once. A further
// client waits (ERROR_PIPE_BUSY) until one closes.
const unsigned CONTROL_MAX_CLIENTS = 64;
// Clients following the stream at once (each holds one of the stream's readers).
const unsigned CONTROL_MAX_FOLLOWERS = 16;
// How much device output an EXPECT keeps to match against: a match must lie in the last
// this many bytes.
const size_t CONTROL_EXPECT_WINDOW = 65536;
// A follower's answer queue: above it no more entries are read for it (the stream keeps
// them, and counts those it has to let go as lost).
const size_t CONTROL_FOLLOW_HIGH_WATER = 1024 * 1024;
// How long the window may take over a request that needs it.
const unsigned CONTROL_UI_TIMEOUT_MS = 5000;
// An answer the client does not read for this long ends its connection (followers excepted).
const unsigned CONTROL_WRITE_TIMEOUT_MS = 10000;

class CControlServer
{
public:
    CControlServer(CSerialMonitorSerivce& serial, CControlHost& host);
    ~CControlServer();   // Stop
    CControlServer(const CControlServer&) = delete;
    CControlServer& operator=(const CControlServer&) = delete;

    // Creates the window of the user-interface side and starts the threads. False when the
    // pipe's name is taken or a thread could not start; DOLK then runs without the channel.
    // bWait false: returns once the thread runs (false only when it could not start), and
    // the pipe comes up meanwhile; WaitStarted then waits for it and gives Start's answer.
    bool Start(bool bWait = true);
    bool WaitStarted();
    // Ends every connection and the threads, waiting at most a few seconds for them.
    void Stop();

    struct Impl;

private:
    std::unique_ptr<Impl> m_p;
};
