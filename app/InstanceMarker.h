// The process-wide holders of the single-instance claim that this instance won and of the
// marker that it created (CSingleInstanceChecker::DeferToRunningInstance and
// PublishMainWindow fill them). They close at process exit, after the application object has
// been destroyed, so that a later start sees this instance as running until its very end:
// the marker first, then the claim.
#pragma once

#include <windows.h>

class CInstanceMarkerHolder
{
public:
    // bMutex: the handle is a mutex that the thread running InitInstance holds, released
    // before it is closed. The clean-up of statics runs on that thread, and the release lets
    // a start that waits on the claim go on at once.
    constexpr explicit CInstanceMarkerHolder(bool bMutex = false) : m_bMutex(bMutex) {}
    ~CInstanceMarkerHolder() { Close(); }

    HANDLE Get() const { return m_hMarker; }
    operator HANDLE() const { return m_hMarker; }
    // Takes ownership of hMarker (NULL allowed), closing whatever was held before.
    CInstanceMarkerHolder& operator=(HANDLE hMarker);
    void Close();

private:
    CInstanceMarkerHolder(const CInstanceMarkerHolder&) = delete;
    CInstanceMarkerHolder& operator=(const CInstanceMarkerHolder&) = delete;
    HANDLE m_hMarker = nullptr;
    bool m_bMutex;
};

// Defined in InstanceMarker.cpp with init_priority, so that their constructors run (and
// their clean-ups are registered) before every ordinary static of the executable, the
// application object included. Clean-ups run in reverse order of registration: the marker
// goes after the application, and the claim last of all.
// Link InstanceMarker.cpp into the executable itself (the dolk_marker object library), not
// into a DLL: a DLL's statics are torn down at its own detach, not in this order.
extern CInstanceMarkerHolder g_hInstanceClaim;
extern CInstanceMarkerHolder g_hInstanceMarker;
