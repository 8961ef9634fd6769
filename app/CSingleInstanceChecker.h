// Keeps to one running instance per application name. Every start first takes the claim, a
// named mutex; of starts that race, exactly one gets it. The first instance publishes its main
// window in a named 4-byte file mapping, the marker; a later start finds it and brings that
// window forward. A local object of InitInstance; the claim and the marker that it takes
// belong to g_hInstanceClaim and g_hInstanceMarker.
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

    // How long a start that lost the claim waits for the winner's window: a start under Wine
    // with a few plug-ins takes about a second.
    static const DWORD CLAIM_WAIT_MS = 10000;

    // "SingleInstanceChecker_MMF_" + the application name, built afresh on each call.
    CString GetMarkerName();
    // "SingleInstanceChecker_Claim_" + the application name; the marker's namespace (the
    // session's), and a name of its own, since a mutex and a mapping cannot share one.
    CString GetClaimName();

    // The start's first step. FALSE: this start is the first and goes on; it then holds the
    // claim in g_hInstanceClaim. TRUE: another instance runs and its published window has been
    // brought forward; this start ends. A start that loses the claim waits up to dwWaitMs for
    // the winner's marker, and takes the claim over if the winner ends meanwhile. Only a
    // marker published while another start holds the claim ends this one, so a foreign object
    // under the marker's name cannot keep DOLK from starting; nor can a foreign holder of the
    // claim, for longer than dwWaitMs.
    BOOL DeferToRunningInstance(DWORD dwWaitMs = CLAIM_WAIT_MS);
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
    BOOL ActivateIfWindow();
};
