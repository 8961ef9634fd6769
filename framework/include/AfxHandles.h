// Owners that free what they hold, and guards that release what they took:
//   CUniqueHandle            a kernel handle (null and INVALID_HANDLE_VALUE both mean none)
//   CUniqueGdiObject<T>      a GDI object (HPEN, HBRUSH, HFONT, HBITMAP, HRGN) deleted at the end
//   CScopedSelect            a GDI object selected into a DC; the previous one goes back
//   CScopedGetDC             a window's DC from GetDC, released at the end
//   CMemoryDC                an off-screen DC with a bitmap the size of a target, freed at the end
//   CSharedLockGuard         an SRW lock held shared for a scope (a CSrwLockGuard)
//   CExclusiveLockGuard      an SRW lock held exclusive for a scope (a CSrwLockGuard)
//   RunThreadBody            a thread procedure's work, with no exception let out of it
// Header-only: every module that uses them gets its own copy and nothing is shared.
#pragma once

#include <windows.h>
#include <utility>

class CUniqueHandle
{
public:
    CUniqueHandle() = default;
    explicit CUniqueHandle(HANDLE h) : m_h(Normalize(h)) {}
    ~CUniqueHandle() { Reset(); }

    CUniqueHandle(const CUniqueHandle&) = delete;
    CUniqueHandle& operator=(const CUniqueHandle&) = delete;
    CUniqueHandle(CUniqueHandle&& other) noexcept : m_h(other.Release()) {}
    CUniqueHandle& operator=(CUniqueHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    HANDLE Get() const { return m_h; }
    bool IsValid() const { return m_h != nullptr; }
    explicit operator bool() const { return IsValid(); }

    // Gives the handle up without closing it; returns it (null when there was none).
    HANDLE Release()
    {
        HANDLE h = m_h;
        m_h = nullptr;
        return h;
    }

    void Reset(HANDLE h = nullptr)
    {
        if (m_h != nullptr)
            ::CloseHandle(m_h);
        m_h = Normalize(h);
    }

private:
    // CreateFile and CreateNamedPipe fail with INVALID_HANDLE_VALUE, most others with null.
    static HANDLE Normalize(HANDLE h) { return h == INVALID_HANDLE_VALUE ? nullptr : h; }

    HANDLE m_h = nullptr;
};

// Closes a raw handle member and writes its sentinel back (INVALID_HANDLE_VALUE by default),
// for members whose contract keeps a raw handle.
inline void CloseHandleMember(HANDLE& h, HANDLE hNone = INVALID_HANDLE_VALUE)
{
    if (h != hNone && h != nullptr && h != INVALID_HANDLE_VALUE)
        ::CloseHandle(h);
    h = hNone;
}

template <class T>
class CUniqueGdiObject
{
public:
    CUniqueGdiObject() = default;
    explicit CUniqueGdiObject(T h) : m_h(h) {}
    ~CUniqueGdiObject() { Reset(); }

    CUniqueGdiObject(const CUniqueGdiObject&) = delete;
    CUniqueGdiObject& operator=(const CUniqueGdiObject&) = delete;
    CUniqueGdiObject(CUniqueGdiObject&& other) noexcept : m_h(std::exchange(other.m_h, nullptr)) {}
    CUniqueGdiObject& operator=(CUniqueGdiObject&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.m_h, nullptr));
        return *this;
    }

    T Get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }

    void Reset(T h = nullptr)
    {
        if (m_h != nullptr)
            ::DeleteObject(m_h);
        m_h = h;
    }

private:
    T m_h = nullptr;
};

// The object must outlive the selection: declare the owner before the CScopedSelect.
class CScopedSelect
{
public:
    CScopedSelect(HDC hdc, HGDIOBJ hObject)
        : m_hdc(hdc), m_hOld(hObject != nullptr ? ::SelectObject(hdc, hObject) : nullptr) {}
    ~CScopedSelect()
    {
        if (m_hOld != nullptr && m_hOld != HGDI_ERROR)
            ::SelectObject(m_hdc, m_hOld);
    }

    CScopedSelect(const CScopedSelect&) = delete;
    CScopedSelect& operator=(const CScopedSelect&) = delete;

private:
    HDC m_hdc;
    HGDIOBJ m_hOld;
};

class CScopedGetDC
{
public:
    explicit CScopedGetDC(HWND hWnd) : m_hWnd(hWnd), m_hdc(::GetDC(hWnd)) {}
    ~CScopedGetDC()
    {
        if (m_hdc != nullptr)
            ::ReleaseDC(m_hWnd, m_hdc);
    }

    CScopedGetDC(const CScopedGetDC&) = delete;
    CScopedGetDC& operator=(const CScopedGetDC&) = delete;

    HDC Get() const { return m_hdc; }
    operator HDC() const { return m_hdc; }

private:
    HWND m_hWnd;
    HDC m_hdc;
};

// Draws off screen for a target DC. Valid() is false when the system had no memory for it:
// the caller then draws on the target itself.
class CMemoryDC
{
public:
    CMemoryDC(HDC hdcTarget, int cx, int cy) : m_hdc(::CreateCompatibleDC(hdcTarget))
    {
        if (m_hdc != nullptr)
            m_hBitmap = ::CreateCompatibleBitmap(hdcTarget, cx, cy);
        if (m_hBitmap != nullptr)
            m_hOld = ::SelectObject(m_hdc, m_hBitmap);
    }
    ~CMemoryDC()
    {
        // The bitmap can only be freed once it is no longer selected.
        if (m_hOld != nullptr && m_hOld != HGDI_ERROR)
            ::SelectObject(m_hdc, m_hOld);
        if (m_hBitmap != nullptr)
            ::DeleteObject(m_hBitmap);
        if (m_hdc != nullptr)
            ::DeleteDC(m_hdc);
    }

    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    bool Valid() const { return m_hOld != nullptr && m_hOld != HGDI_ERROR; }
    HDC Get() const { return m_hdc; }

private:
    HDC m_hdc;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOld = nullptr;
};

// An SRW lock held for a scope: exclusive, or shared with other readers.
template <bool bExclusive>
class CSrwLockGuard
{
public:
    explicit CSrwLockGuard(SRWLOCK& lock) : m_lock(lock)
    {
        if (bExclusive)
            ::AcquireSRWLockExclusive(&m_lock);
        else
            ::AcquireSRWLockShared(&m_lock);
    }
    ~CSrwLockGuard()
    {
        if (bExclusive)
            ::ReleaseSRWLockExclusive(&m_lock);
        else
            ::ReleaseSRWLockShared(&m_lock);
    }
    CSrwLockGuard(const CSrwLockGuard&) = delete;
    CSrwLockGuard& operator=(const CSrwLockGuard&) = delete;

private:
    SRWLOCK& m_lock;
};

typedef CSrwLockGuard<false> CSharedLockGuard;
typedef CSrwLockGuard<true> CExclusiveLockGuard;

// Runs body() for a thread procedure. An exception must not leave a thread procedure (the
// process would end): one that comes out of body ends only body, and pszOnException, when
// given, goes to the debugger's output.
template <class F>
void RunThreadBody(F&& body, const wchar_t* pszOnException = nullptr) noexcept
{
    try
    {
        body();
    }
    catch (...)
    {
        if (pszOnException != nullptr)
            ::OutputDebugStringW(pszOnException);
    }
}
