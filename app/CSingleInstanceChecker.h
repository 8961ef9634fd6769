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
    // How long a marker may name no DOLK window while the claim is held before this start
    // takes it for another program's and goes on.
    static const DWORD FOREIGN_MARKER_GRACE_MS = 1000;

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
    // Marks this thread's main window with the window property GetWindowPropName names, then
    // creates the marker and writes the window into it. FALSE if the marker already existed
    // (then only the property is set: a later start finds the window by it).
    BOOL PublishMainWindow();

    // "SingleInstanceChecker_Window_" + the application name: the property a published main
    // window carries.
    CString GetWindowPropName();
    // TRUE when hWnd is a live top-level window that carries the property, in a process whose
    // image has this executable's file name. A marker counts only then: any program can create
    // the names, and put 0 or its own window in the marker.
    BOOL IsInstanceWindow(HWND hWnd);
    // The first top-level window for which IsInstanceWindow holds, or NULL.
    HWND FindInstanceWindow();
    // TRUE once DeferToRunningInstance has let this start go on although another program
    // held the claim's name or the marker's.
    BOOL NamesTakenByAnother() const { return m_bNamesTaken; }

    CMutex m_mutex;              // around each read or write of the marker's contents
    HANDLE m_hMarker;            // the marker as opened by this checker, else NULL
    BOOL m_bNamesTaken = FALSE;

private:
    CSingleInstanceChecker(const CSingleInstanceChecker&) = delete;
    CSingleInstanceChecker& operator=(const CSingleInstanceChecker&) = delete;
    void OpenMarker();
    void CloseMarker();
    // The window the marker names, or NULL when there is no marker or it cannot be read.
    HWND ReadMarker();
    // The running instance's window: the marker's if it is one, else one found by its
    // property (another program may hold the marker's name). NULL when there is none.
    HWND RunningInstanceWindow();
    static void ActivateWindow(HWND hWnd);
    // Where the claim cannot be had: a running instance's window, when there is one, is
    // brought forward (TRUE); else this start goes on with the names taken (FALSE).
    BOOL DeferToWindowOnly();
};
