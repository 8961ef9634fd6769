// What the tests that drive another process share, beside DolkTestSupport.h: a device on a
// COM port, the round trips of a window that another thread floods, a settings key kept
// aside while a test changes it, and a window's pixels.
//   OpenComPort, WriteDevice, ReadDevice   a serial device's end, opened and driven
//   CWmNullProber, ProbeFigures            WM_NULL round trips every few ms, with percentiles
//   CSavedRegistryKey                      an HKCU key moved aside and put back
//   CWindowShot                            a window's pixels, copied from its own surface
//   CDibCanvas                             a memory DC drawing into 32-bit pixels the test reads
// Plain Win32, nothing of the framework or the application.
#pragma once

#include <windows.h>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace dolktest {

// ---- Devices ----
// Opens \\.\<szPort> (for instance L"COM6") for reading and writing, with the timeouts given
// or the port's own; INVALID_HANDLE_VALUE if it does not open.
HANDLE OpenComPort(const wchar_t* szPort);
HANDLE OpenComPort(const wchar_t* szPort, const COMMTIMEOUTS& timeouts);
// Writes all of bytes, in pieces a pty takes; false at the first write that fails or stalls.
bool WriteDevice(HANDLE h, const std::string& bytes);
// Reads until want bytes are in or timeoutMs have passed; what came.
std::string ReadDevice(HANDLE h, size_t want, DWORD timeoutMs);

// ---- A window's answers ----
// The round trips in ms, sorted, and what they come to. Percentiles are of the sorted
// samples at n * p / 100 (the last one for p99 of a few).
struct ProbeFigures
{
    std::vector<double> samples;
    size_t timeouts = 0;
    double p50 = 0, p99 = 0, max = 0;
    size_t n() const { return samples.size(); }
};
ProbeFigures Summarise(std::vector<double> samples, size_t timeouts);

// Sends WM_NULL to a window from a thread of its own every everyMs until Stop, timing each
// round trip; one that takes longer than timeoutMs counts as a time-out (and its wait as a sample).
class CWmNullProber
{
public:
    explicit CWmNullProber(HWND hWnd, DWORD everyMs = 10, DWORD timeoutMs = 5000);
    ~CWmNullProber();
    CWmNullProber(const CWmNullProber&) = delete;
    CWmNullProber& operator=(const CWmNullProber&) = delete;

    ProbeFigures Stop();

private:
    void Run();

    HWND m_hWnd;
    DWORD m_everyMs, m_timeoutMs;
    std::atomic<bool> m_bStop{ false };
    std::vector<double> m_samples;
    size_t m_nTimeouts = 0;
    std::thread m_thread;
};

// ---- Settings ----
// Moves HKCU\key to HKCU\saved (replacing what a broken earlier run left there) while a test
// changes key, and moves it back when this goes, dropping what the test wrote.
class CSavedRegistryKey
{
public:
    CSavedRegistryKey(const wchar_t* key, const wchar_t* saved);
    ~CSavedRegistryKey();
    CSavedRegistryKey(const CSavedRegistryKey&) = delete;
    CSavedRegistryKey& operator=(const CSavedRegistryKey&) = delete;

    // Copies HKCU\from to HKCU\to, which is emptied first, and deletes from.
    static void Move(const wchar_t* from, const wchar_t* to);

private:
    std::wstring m_key, m_saved;
};

// ---- Pixels ----
// A window's pixels, copied from its own surface rather than the screen's: the display may
// show them a little later. At takes screen coordinates, Pixels a rectangle of the window.
class CWindowShot
{
public:
    explicit CWindowShot(HWND hWnd);
    ~CWindowShot();
    CWindowShot(const CWindowShot&) = delete;
    CWindowShot& operator=(const CWindowShot&) = delete;

    COLORREF At(int x, int y) const { return GetPixel(m_hdc, x - m_rcWin.left, y - m_rcWin.top); }
    // The pixels of rcInWindow (window coordinates), row by row.
    std::vector<COLORREF> Pixels(const RECT& rcInWindow) const;
    // How often each colour occurs inside rc (screen coordinates).
    std::map<COLORREF, int> Colours(const RECT& rc) const;
    // Saves the pixels as a 24-bit BMP.
    void Save(const std::wstring& path) const;

private:
    RECT m_rcWin = {};
    HDC m_hdc = nullptr;
    HBITMAP m_hbm = nullptr;
    HGDIOBJ m_hOld = nullptr;
};

// A memory DC with a top-down 32-bit DIB section selected: what is drawn into Dc() (or
// blitted there from the screen) is read back as 0x00RRGGBB values, row by row, once
// GdiFlush has run. Ok() is false if the bitmap could not be made.
class CDibCanvas
{
public:
    CDibCanvas(int cx, int cy);
    ~CDibCanvas();
    CDibCanvas(const CDibCanvas&) = delete;
    CDibCanvas& operator=(const CDibCanvas&) = delete;

    bool Ok() const { return m_pBits != nullptr; }
    HDC Dc() const { return m_hdc; }
    const DWORD* Bits() const { return static_cast<const DWORD*>(m_pBits); }

private:
    HDC m_hdc = nullptr;
    HBITMAP m_hbm = nullptr;
    HGDIOBJ m_hOld = nullptr;
    void* m_pBits = nullptr;
};

} // namespace dolktest
