// The process-wide holders of the single-instance claim that this instance won and of the
// marker that it created (CSingleInstanceChecker::DeferToRunningInstance and
// PublishMainWindow fill them). They close at process exit, after the application object has
// been destroyed, so that a later start sees this instance as running until its very end:
// the marker first, then the claim.
//   CInstanceMarkerHolder  owns a handle, closed at exit
//   CInstanceClaimHolder   owns a mutex that this thread holds, released and closed at exit
#pragma once

#include <windows.h>

class CInstanceMarkerHolder
{
public:
    constexpr CInstanceMarkerHolder() = default;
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
};

class CInstanceClaimHolder
{
public:
    constexpr CInstanceClaimHolder() = default;
    // The clean-up of statics runs on the thread that ran InitInstance, which owns the mutex;
    // releasing it lets a start that waits on the claim go on at once.
    ~CInstanceClaimHolder() { Close(); }

    HANDLE Get() const { return m_hClaim; }
    // Takes ownership of hClaim, a mutex that this thread holds (NULL allowed), releasing and
    // closing whatever was held before.
    CInstanceClaimHolder& operator=(HANDLE hClaim);
    void Close();

private:
    CInstanceClaimHolder(const CInstanceClaimHolder&) = delete;
    CInstanceClaimHolder& operator=(const CInstanceClaimHolder&) = delete;
    HANDLE m_hClaim = nullptr;
};

// Defined in InstanceMarker.cpp with init_priority, so that its constructor runs (and its
// clean-up is registered) before every ordinary static of the executable, the application
// object included. Clean-ups run in reverse order of registration: the marker goes after
// the application, and the claim last of all.
// Link InstanceMarker.cpp into the executable itself (the dolk_marker object library), not
// into a DLL: a DLL's statics are torn down at its own detach, not in this order.
extern CInstanceClaimHolder g_hInstanceClaim;
extern CInstanceMarkerHolder g_hInstanceMarker;
