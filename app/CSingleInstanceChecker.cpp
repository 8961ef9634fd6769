#include "CSingleInstanceChecker.h"
#include "InstanceMarker.h"

#include <algorithm>

namespace {

const DWORD MARKER_SIZE = sizeof(DWORD);

// Window handles are 32-bit significant on 64-bit Windows, so the marker holds the low
// 32 bits; reading them back sign-extends, as the system does for handles.
DWORD HandleToMarker(HWND hWnd) { return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(hWnd)); }
HWND MarkerToHandle(DWORD dw)
{
    return reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<LONG>(dw)));
}

} // namespace

CSingleInstanceChecker::CSingleInstanceChecker()
    : m_mutex(FALSE, nullptr, nullptr), m_hMarker(nullptr)
{
}

CSingleInstanceChecker::~CSingleInstanceChecker()
{
    CloseMarker();
}

CString CSingleInstanceChecker::GetMarkerName()
{
    CString strName(L"SingleInstanceChecker_MMF_");
    strName += AfxGetAppName();   // NULL (no application yet) appends nothing
    return strName;
}

CString CSingleInstanceChecker::GetClaimName()
{
    CString strName(L"SingleInstanceChecker_Claim_");
    strName += AfxGetAppName();
    return strName;
}

BOOL CSingleInstanceChecker::DeferToRunningInstance(DWORD dwWaitMs)
{
    HANDLE hClaim = CreateMutexW(nullptr, FALSE, GetClaimName());
    if (hClaim == nullptr) {
        // The name is taken by an object that is not our mutex (ERROR_INVALID_HANDLE), so no
        // start can claim: the marker alone decides, and only when it names a window.
        return FindRunningInstance() && ActivateIfWindow();
    }

    // WAIT_ABANDONED: the last holder died without releasing; its marker went with it.
    DWORD dwWait = WaitForSingleObject(hClaim, 0);
    DWORD dwStart = GetTickCount();
    while (dwWait == WAIT_TIMEOUT) {
        if (FindRunningInstance()) {
            ActivateRunningInstance();
            CloseHandle(hClaim);
            return TRUE;
        }
        DWORD dwElapsed = GetTickCount() - dwStart;
        if (dwElapsed >= dwWaitMs) {
            // Whoever holds the claim has published nothing in all this time: a foreign holder
            // or a start that hangs. Running beats never starting.
            CloseHandle(hClaim);
            return FALSE;
        }
        dwWait = WaitForSingleObject(hClaim, std::min<DWORD>(50, dwWaitMs - dwElapsed));
    }
    if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED) {
        CloseHandle(hClaim);
        return FindRunningInstance() && ActivateIfWindow();
    }
    // Every instance holds the claim until after its marker has gone, so a marker seen now is
    // not a running instance's: it is left alone, and this instance does not publish over it.
    g_hInstanceClaim = hClaim;
    return FALSE;
}

BOOL CSingleInstanceChecker::ActivateIfWindow()
{
    HWND hWnd = ActivateRunningInstance();
    return hWnd != nullptr && IsWindow(hWnd);
}

void CSingleInstanceChecker::OpenMarker()
{
    // A second open on the same checker would otherwise leak the first handle.
    CloseMarker();
    m_hMarker = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, GetMarkerName());
}

void CSingleInstanceChecker::CloseMarker()
{
    if (m_hMarker != nullptr) {
        CloseHandle(m_hMarker);
        m_hMarker = nullptr;
    }
}

BOOL CSingleInstanceChecker::FindRunningInstance()
{
    OpenMarker();
    return m_hMarker != nullptr;
}

HWND CSingleInstanceChecker::ActivateRunningInstance()
{
    if (m_hMarker == nullptr)
        return nullptr;

    void* pView = MapViewOfFile(m_hMarker, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, MARKER_SIZE);
    if (pView == nullptr) {
        CloseMarker();
        return nullptr;
    }

    CSingleLock lock(&m_mutex, TRUE);
    HWND hWnd = MarkerToHandle(*static_cast<volatile DWORD*>(pView));

    // The last active popup is the window itself, or an open modal dialog that it owns;
    // NULL when the handle no longer names a window (the first instance is shutting down).
    HWND hPopup = GetLastActivePopup(hWnd);
    if (IsIconic(hWnd))
        ShowWindow(hWnd, SW_RESTORE);
    if (hPopup != nullptr)
        SetForegroundWindow(hPopup);

    UnmapViewOfFile(pView);
    CloseMarker();
    lock.Unlock();
    return hWnd;
}

BOOL CSingleInstanceChecker::PublishMainWindow()
{
    if (FindRunningInstance())
        return FALSE;   // another instance published meanwhile; m_hMarker closes with us

    g_hInstanceMarker = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                           MARKER_SIZE, GetMarkerName());
    void* pView = nullptr;
    if (g_hInstanceMarker.Get() != nullptr)
        pView = MapViewOfFile(g_hInstanceMarker, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, MARKER_SIZE);
    if (pView != nullptr) {
        CSingleLock lock(&m_mutex, TRUE);
        CWinThread* pThread = AfxGetThread();
        CWnd* pMainWnd = pThread ? pThread->GetMainWnd() : nullptr;
        *static_cast<volatile DWORD*>(pView) = HandleToMarker(pMainWnd ? pMainWnd->GetSafeHwnd() : nullptr);
        UnmapViewOfFile(pView);
        lock.Unlock();
    }
    return TRUE;
}
