// StopWorker: ends the thread of a records class (the record log, the forwarder) that waits
// on a wake event and reads a stop flag, and closes both handles. The class owns them.
#pragma once

#include <windows.h>

// The flag is set before the wake, so a thread that wakes always sees it. Either handle may
// be null already; both are null afterwards.
inline void StopWorker(HANDLE& hThread, HANDLE& hWake, volatile LONG& bStop)
{
    if (hThread != nullptr)
    {
        InterlockedExchange(&bStop, 1);
        SetEvent(hWake);
        WaitForSingleObject(hThread, INFINITE);
        CloseHandle(hThread);
        hThread = nullptr;
    }
    if (hWake != nullptr)
    {
        CloseHandle(hWake);
        hWake = nullptr;
    }
}
