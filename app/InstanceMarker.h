// The process-wide holder of the single-instance marker that this instance created
// (CSingleInstanceChecker::PublishMainWindow fills it). It closes the marker at process
// exit, after the application object has been destroyed, so that a later start sees this
// instance as running until its very end.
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

// Defined in InstanceMarker.cpp with init_priority, so that its constructor runs (and its
// clean-up is registered) before every ordinary static of the executable, the application
// object included. Clean-ups run in reverse order of registration: the marker goes last.
// Link InstanceMarker.cpp into the executable itself (the dolk_marker object library), not
// into a DLL: a DLL's statics are torn down at its own detach, not in this order.
extern CInstanceMarkerHolder g_hInstanceMarker;
