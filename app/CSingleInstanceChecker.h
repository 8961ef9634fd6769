// Keeps to one running instance per application name. The first instance publishes its
// main window in a named 4-byte file mapping, the marker; a later start finds it and brings
// that window forward. A local object of InitInstance; the marker that it creates belongs
// to g_hInstanceMarker.
#pragma once

#include "AfxGlobals.h"
#include "CMutex.h"
#include "CString.h"
#include "CWinThread.h"
#include "CWnd.h"

class CSingleInstanceChecker
{
public:
    CSingleInstanceChecker();
    ~CSingleInstanceChecker();   // closes m_hMarker

    // "SingleInstanceChecker_MMF_" + the application name, built afresh on each call.
    CString GetMarkerName();
    // TRUE when the marker exists (another instance has published its window).
    BOOL FindRunningInstance();
    // Restores the published window if minimised and brings its last active popup to the
    // front. Returns the window read from the marker, or NULL. Closes m_hMarker.
    HWND ActivateRunningInstance();
    // Creates the marker and writes this thread's main window into it. FALSE if the marker
    // already existed (then nothing is written).
    BOOL PublishMainWindow();

    CMutex m_mutex;              // around each read or write of the marker's contents
    HANDLE m_hMarker;            // the marker as opened by this checker, else NULL

private:
    CSingleInstanceChecker(const CSingleInstanceChecker&) = delete;
    CSingleInstanceChecker& operator=(const CSingleInstanceChecker&) = delete;
    void OpenMarker();
    void CloseMarker();
};
