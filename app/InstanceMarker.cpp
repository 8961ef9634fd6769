#include "InstanceMarker.h"

// GCC on mingw sorts .ctors.NNNNN by priority and registers the destructor from the same
// constructor, so a constant-initialised object still gets its clean-up queued in this
// order. 101 is the earliest priority open to programs; the application object and every
// other static of the executable use the default, which comes after them.
CInstanceMarkerHolder g_hInstanceClaim __attribute__((init_priority(101))) (true);
CInstanceMarkerHolder g_hInstanceMarker __attribute__((init_priority(102)));

CInstanceMarkerHolder& CInstanceMarkerHolder::operator=(HANDLE hMarker)
{
    if (hMarker != m_hMarker)
        Close();
    m_hMarker = hMarker;
    return *this;
}

void CInstanceMarkerHolder::Close()
{
    if (m_hMarker != nullptr) {
        if (m_bMutex)
            ReleaseMutex(m_hMarker);
        CloseHandle(m_hMarker);
        m_hMarker = nullptr;
    }
}
