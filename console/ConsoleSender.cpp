#include "ConsoleSender.h"
#include "ConsoleMessages.h"

#include <vector>

namespace
{
// InSendMessageEx only says whether the message came through an inter-thread send, not from
// which thread or process: a window message carries no sender. So each sender here registers
// the exact values it sends for as long as it waits, and the window honours only values a
// sender of this process is waiting on, whose text is then alive by construction.
struct IN_FLIGHT
{
    DWORD dwThreadId;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

SRWLOCK g_lockInFlight = SRWLOCK_INIT;
std::vector<IN_FLIGHT> g_inFlight;

LRESULT SendRegistered(HWND hConsole, UINT message, WPARAM wParam, LPARAM lParam)
{
    const IN_FLIGHT entry = { ::GetCurrentThreadId(), message, wParam, lParam };
    AcquireSRWLockExclusive(&g_lockInFlight);
    g_inFlight.push_back(entry);
    ReleaseSRWLockExclusive(&g_lockInFlight);

    LRESULT lResult = ::SendMessageW(hConsole, message, wParam, lParam);

    AcquireSRWLockExclusive(&g_lockInFlight);
    // The latest matching entry is this call's: a nested send on this thread was pushed after
    // it and has gone already.
    for (size_t i = g_inFlight.size(); i-- > 0;)
    {
        const IN_FLIGHT& e = g_inFlight[i];
        if (e.dwThreadId == entry.dwThreadId && e.message == message && e.wParam == wParam && e.lParam == lParam)
        {
            g_inFlight.erase(g_inFlight.begin() + static_cast<ptrdiff_t>(i));
            break;
        }
    }
    ReleaseSRWLockExclusive(&g_lockInFlight);
    return lResult;
}
}

LRESULT SendConsoleAppendA(HWND hConsole, const char* pText, DWORD cbCount)
{
    return SendRegistered(hConsole, WM_CONSOLE_APPENDA, reinterpret_cast<WPARAM>(pText), static_cast<LPARAM>(cbCount));
}

LRESULT SendConsoleAppendW(HWND hConsole, const wchar_t* pText)
{
    return SendRegistered(hConsole, WM_CONSOLE_APPENDW, reinterpret_cast<WPARAM>(pText), 0);
}

BOOL IsOwnConsoleSend(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A notification's sender does not wait, so its text may be gone; a callback send's
    // sender is not waiting either.
    const DWORD dwFlags = ::InSendMessageEx(nullptr);
    if ((dwFlags & (ISMEX_NOTIFY | ISMEX_CALLBACK)) != 0)
        return FALSE;
    // ISMEX_NOSEND: a direct call from this thread or a posted message. An entry of this
    // thread can only be a direct call in progress. ISMEX_SEND also holds inside a direct
    // call made while this thread handles someone's inter-thread send, so this thread's own
    // entries count then too.
    const bool bInterThread = (dwFlags & ISMEX_SEND) != 0;
    const DWORD dwSelf = ::GetCurrentThreadId();
    BOOL bFound = FALSE;
    AcquireSRWLockShared(&g_lockInFlight);
    for (const IN_FLIGHT& e : g_inFlight)
    {
        if (e.message == message && e.wParam == wParam && e.lParam == lParam && (e.dwThreadId == dwSelf || bInterThread))
        {
            bFound = TRUE;
            break;
        }
    }
    ReleaseSRWLockShared(&g_lockInFlight);
    return bFound;
}
