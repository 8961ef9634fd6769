/*
 * Opens and writes a serial port with blocking calls, and measures how fast a window answers
 * WM_NULL from a second thread. That thread alone fills the samples; Stop sets the flag and joins
 * it before reading them, so the vector needs no lock.
 */
#include "ProcessProbe.h"

#include <algorithm>

HANDLE OpenComDevice(LPCWSTR pszPort)
{
    HANDLE h = CreateFileW(pszPort, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE)
    {
        COMMTIMEOUTS to = { 5, 0, 500, 0, 5000 };
        SetCommTimeouts(h, &to);
    }
    return h;
}

bool WriteAllBytes(HANDLE h, const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size())
    {
        DWORD n = 0;
        DWORD cb = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 65536));
        if (!WriteFile(h, bytes.data() + at, cb, &n, nullptr) || n == 0)
            return false;
        at += n;
    }
    return true;
}

// The thread starts inside the initializer list. m_thread is declared last in the class, so the
// flag, the counter and the samples exist before Run uses them.
CWmNullProber::CWmNullProber(HWND hWnd, DWORD dwIntervalMs, DWORD dwTimeoutMs)
    : m_hWnd(hWnd), m_dwIntervalMs(dwIntervalMs), m_dwTimeoutMs(dwTimeoutMs), m_thread([this] { Run(); })
{}

CWmNullProber::~CWmNullProber()
{
    if (m_thread.joinable())
        Stop();
}

std::vector<double> CWmNullProber::Stop()
{
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    return m_samples;
}

void CWmNullProber::Run()
{
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    while (!m_bStop)
    {
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        DWORD_PTR r = 0;
        if (SendMessageTimeoutW(m_hWnd, WM_NULL, 0, 0, SMTO_NORMAL, m_dwTimeoutMs, &r) == 0)
            ++m_nTimeouts;
        QueryPerformanceCounter(&b);
        // A probe that fails or times out leaves a sample too: one entry per probe.
        m_samples.push_back(1000.0 * double(b.QuadPart - a.QuadPart) / double(freq.QuadPart));
        Sleep(m_dwIntervalMs);
    }
}
