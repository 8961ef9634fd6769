/*
 * Gives tests serial device I/O, timing of a window's answers, a registry key set aside, window
 * shots and a canvas for drawing. CWmNullProber's thread gathers round trips until Stop joins it
 * and hands them to Summarise. The registry and pixel classes acquire in the constructor and undo
 * it in the destructor, so their scope sets how long the effect lasts. CWindowShot copies once,
 * and its readers then work on that copy, not the live window.
 */
#include "ProcessTestSupport.h"

#include <algorithm>

namespace dolktest {

HANDLE OpenComPort(const wchar_t* szPort)
{
    // The device prefix is what lets ports from COM10 up open; their bare names do not.
    std::wstring path = std::wstring(L"\\\\.\\") + szPort;
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

HANDLE OpenComPort(const wchar_t* szPort, const COMMTIMEOUTS& timeouts)
{
    HANDLE h = OpenComPort(szPort);
    if (h != INVALID_HANDLE_VALUE) {
        COMMTIMEOUTS to = timeouts;
        SetCommTimeouts(h, &to);
    }
    return h;
}

bool WriteDevice(HANDLE h, const std::string& bytes)
{
    size_t at = 0;
    // A write may take only part of a piece, so at advances by n, not cb. 70000 bytes go as 65536
    // and then 4464 if each write takes its whole piece.
    while (at < bytes.size()) {
        DWORD n = 0;
        DWORD cb = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 65536));
        // A write that takes nothing has met the write time-out: the other end is not reading.
        if (!WriteFile(h, bytes.data() + at, cb, &n, nullptr) || n == 0)
            return false;
        at += n;
    }
    return true;
}

std::string ReadDevice(HANDLE h, size_t want, DWORD timeoutMs)
{
    std::string got;
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps. Time is checked only between
    // reads, so the port's own timeouts decide how long one ReadFile can overrun timeoutMs.
    while (got.size() < want && GetTickCount() - start < timeoutMs) {
        char buf[4096];
        DWORD n = 0;
        if (ReadFile(h, buf, static_cast<DWORD>(std::min<size_t>(sizeof(buf), want - got.size())), &n, nullptr) && n > 0)
            got.append(buf, n);
    }
    return got;
}

ProbeFigures Summarise(std::vector<double> samples, size_t timeouts)
{
    ProbeFigures f;
    f.timeouts = timeouts;
    std::sort(samples.begin(), samples.end());
    // With 250 samples p50 is index 125 and p99 index 247; with none the figures stay 0.
    if (!samples.empty()) {
        f.p50 = samples[samples.size() / 2];
        f.p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
        f.max = samples.back();
    }
    f.samples = std::move(samples);
    return f;
}

// m_thread is declared last in the class, so the stop flag, samples and counter are initialised
// before Run can touch them.
CWmNullProber::CWmNullProber(HWND hWnd, DWORD everyMs, DWORD timeoutMs)
    : m_hWnd(hWnd), m_everyMs(everyMs), m_timeoutMs(timeoutMs), m_thread([this] { Run(); })
{
}

CWmNullProber::~CWmNullProber()
{
    // Destroying a std::thread that is still joinable would end the program.
    if (m_thread.joinable())
        Stop();
}

ProbeFigures CWmNullProber::Stop()
{
    m_bStop = true;
    // Samples and counter have no lock, so they are read only after the join. That can take one
    // message time-out plus one sleep.
    if (m_thread.joinable())
        m_thread.join();
    return Summarise(m_samples, m_nTimeouts);
}

void CWmNullProber::Run()
{
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    while (!m_bStop) {
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        DWORD_PTR r = 0;
        LRESULT ok = SendMessageTimeoutW(m_hWnd, WM_NULL, 0, 0, SMTO_NORMAL, m_timeoutMs, &r);
        QueryPerformanceCounter(&b);
        if (ok == 0)
            ++m_nTimeouts;
        // 25000 ticks at 10 MHz give 2.5 ms.
        m_samples.push_back(1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart));
        Sleep(m_everyMs);
    }
}

CSavedRegistryKey::CSavedRegistryKey(const wchar_t* key, const wchar_t* saved) : m_key(key), m_saved(saved)
{
    Move(m_key.c_str(), m_saved.c_str());
}

CSavedRegistryKey::~CSavedRegistryKey()
{
    // Needed on its own: when nothing was saved, Move returns early and would leave the test's
    // values in key.
    RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str());
    Move(m_saved.c_str(), m_key.c_str());
}

void CSavedRegistryKey::Move(const wchar_t* from, const wchar_t* to)
{
    HKEY hFrom = nullptr, hTo = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, from, 0, KEY_READ, &hFrom) != ERROR_SUCCESS)
        return;
    // RegCopyTreeW adds and overwrites but removes nothing, so old values would otherwise survive
    // in the target.
    RegDeleteTreeW(HKEY_CURRENT_USER, to);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, to, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hTo, nullptr) == ERROR_SUCCESS) {
        RegCopyTreeW(hFrom, nullptr, hTo);
        RegCloseKey(hTo);
    }
    RegCloseKey(hFrom);
    RegDeleteTreeW(HKEY_CURRENT_USER, from);
}

CWindowShot::CWindowShot(HWND hWnd)
{
    GetWindowRect(hWnd, &m_rcWin);
    int cx = m_rcWin.right - m_rcWin.left, cy = m_rcWin.bottom - m_rcWin.top;
    // DCX_WINDOW includes the frame, so the DC's origin matches the corner GetWindowRect reports.
    HDC hdcWin = GetDCEx(hWnd, nullptr, DCX_WINDOW | DCX_CACHE);
    m_hdc = CreateCompatibleDC(hdcWin);
    // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would give
    // another like it.
    m_hbm = CreateCompatibleBitmap(hdcWin, cx > 0 ? cx : 1, cy > 0 ? cy : 1);
    m_hOld = SelectObject(m_hdc, m_hbm);
    BitBlt(m_hdc, 0, 0, cx, cy, hdcWin, 0, 0, SRCCOPY);
    ReleaseDC(hWnd, hdcWin);
}

CWindowShot::~CWindowShot()
{
    // A bitmap still selected into a DC cannot be deleted.
    SelectObject(m_hdc, m_hOld);
    DeleteObject(m_hbm);
    DeleteDC(m_hdc);
}

std::vector<COLORREF> CWindowShot::Pixels(const RECT& rcInWindow) const
{
    std::vector<COLORREF> px;
    // Right and bottom are excluded; points outside the bitmap come back as CLR_INVALID.
    for (int y = rcInWindow.top; y < rcInWindow.bottom; ++y)
        for (int x = rcInWindow.left; x < rcInWindow.right; ++x)
            px.push_back(GetPixel(m_hdc, x, y));
    return px;
}

std::map<COLORREF, int> CWindowShot::Colours(const RECT& rc) const
{
    std::map<COLORREF, int> count;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            ++count[At(x, y)];
    return count;
}

void CWindowShot::Save(const std::wstring& path) const
{
    int cx = m_rcWin.right - m_rcWin.left, cy = m_rcWin.bottom - m_rcWin.top;
    BITMAPINFOHEADER bih = { sizeof(bih), cx, cy, 1, 24, BI_RGB };
    // BMP rows are padded to 4 bytes: 10 pixels take 30 bytes, stored as 32.
    int stride = ((cx * 3 + 3) / 4) * 4;
    std::vector<BYTE> bits(static_cast<size_t>(stride) * cy);
    GetDIBits(m_hdc, m_hbm, 0, cy, bits.data(), reinterpret_cast<BITMAPINFO*>(&bih), DIB_RGB_COLORS);
    BITMAPFILEHEADER bfh = { 0x4D42, static_cast<DWORD>(sizeof(bfh) + sizeof(bih) + bits.size()), 0, 0,
                             sizeof(bfh) + sizeof(bih) };
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD n;
    WriteFile(h, &bfh, sizeof(bfh), &n, nullptr);
    WriteFile(h, &bih, sizeof(bih), &n, nullptr);
    WriteFile(h, bits.data(), static_cast<DWORD>(bits.size()), &n, nullptr);
    CloseHandle(h);
}

CDibCanvas::CDibCanvas(int cx, int cy)
{
    m_hdc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = -cy;   // top-down: row 0 first
    bi.bmiHeader.biPlanes = 1;
    // 32-bit rows need no padding, so pixel (x, y) is Bits()[y * cx + x]: (3, 2) at width 10 is
    // index 23.
    bi.bmiHeader.biBitCount = 32;
    m_hbm = CreateDIBSection(m_hdc, &bi, DIB_RGB_COLORS, &m_pBits, nullptr, 0);
    // Ok() looks only at m_pBits, so failure must leave it null; the destructor then skips the
    // null handles.
    if (m_hbm != nullptr)
        m_hOld = SelectObject(m_hdc, m_hbm);
    else
        m_pBits = nullptr;
}

CDibCanvas::~CDibCanvas()
{
    if (m_hOld != nullptr)
        SelectObject(m_hdc, m_hOld);
    if (m_hbm != nullptr)
        DeleteObject(m_hbm);
    DeleteDC(m_hdc);
}

} // namespace dolktest
