// CTermSender: writes the Terminal's bytes (keys, pastes, replies) to the device through the
// serial service, in order, on a worker thread of its own (started with the first bytes), so
// a slow line or a long paste never holds the window. The view owns it; the destructor stops
// the thread and drops what was not sent.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CTermSender
{
public:
    // At most this much waits to be sent; a paste past it is refused, not cut.
    enum { MAX_QUEUED = 4 * 1024 * 1024 };

    // Writes n bytes within a timeout and returns the count written; the serial service's
    // port when none is given.
    using Writer = std::function<DWORD(const BYTE* p, DWORD n, DWORD dwTimeout)>;
    explicit CTermSender(Writer writer = nullptr, DWORD dwBaud = 0);
    ~CTermSender();
    CTermSender(const CTermSender&) = delete;
    CTermSender& operator=(const CTermSender&) = delete;

    // Queues bytes; false (nothing queued) when they do not fit.
    bool Send(const std::string& bytes);
    size_t Queued() const;
    // What went wrong with the last write, for the view to show ("not connected"); empty when fine.
    std::wstring LastError() const;

private:
    void Run();

    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<std::string> m_queue;
    size_t m_nQueued = 0;
    bool m_bStop = false;
    std::wstring m_strError;
    Writer m_writer;
    DWORD m_dwBaud;
    std::thread m_thread;
};
