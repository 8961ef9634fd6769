// What process tests use beside DolkProcess: a serial device's end of a pty pair, and a
// prober that times WM_NULL round trips to a window while a test loads it.
//   OpenComDevice        opens a COM port for the device's side, with read time-outs set
//   WriteAllBytes        writes every byte to a handle, in pieces the pty takes
//   CWmNullProber        times SendMessageTimeout(WM_NULL) every few ms on its own thread
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The port (e.g. L"\\\\.\\COM32") opened for reading and writing, with reads that return
// 5 ms after the last byte and at most after 500 ms plus 0 ms a byte; INVALID_HANDLE_VALUE
// when it cannot be opened.
HANDLE OpenComDevice(LPCWSTR pszPort);

// False when a write failed or wrote nothing before every byte was out.
bool WriteAllBytes(HANDLE h, const std::string& bytes);

class CWmNullProber
{
public:
    CWmNullProber(HWND hWnd, DWORD dwIntervalMs = 10, DWORD dwTimeoutMs = 5000);
    ~CWmNullProber();
    CWmNullProber(const CWmNullProber&) = delete;
    CWmNullProber& operator=(const CWmNullProber&) = delete;

    // Ends the probing; each round trip in milliseconds, in order.
    std::vector<double> Stop();
    size_t Timeouts() const { return m_nTimeouts; }

private:
    void Run();

    HWND m_hWnd;
    DWORD m_dwIntervalMs;
    DWORD m_dwTimeoutMs;
    std::atomic<bool> m_bStop{ false };
    std::atomic<size_t> m_nTimeouts{ 0 };
    std::vector<double> m_samples;
    std::thread m_thread;
};
