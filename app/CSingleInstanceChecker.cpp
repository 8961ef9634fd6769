#include "CSingleInstanceChecker.h"
#include "InstanceMarker.h"
#include "WindowSearch.h"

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

// The file name of a full path, after its last backslash.
const wchar_t* FileNamePart(const wchar_t* pszPath)
{
    const wchar_t* pszSlash = wcsrchr(pszPath, L'\\');
    return pszSlash != nullptr ? pszSlash + 1 : pszPath;
}

} // namespace

CString CSingleInstanceChecker::GetWindowPropName()
{
    CString strName(L"SingleInstanceChecker_Window_");
    strName += AfxGetAppName();
    return strName;
}

BOOL CSingleInstanceChecker::IsInstanceWindow(HWND hWnd)
{
    if (hWnd == nullptr || !IsWindow(hWnd) || GetAncestor(hWnd, GA_ROOT) != hWnd ||
        GetPropW(hWnd, GetWindowPropName()) == nullptr)
        return FALSE;
    // A property can be set on any window by its own program: the process must be ours too.
    DWORD dwPid = 0;
    GetWindowThreadProcessId(hWnd, &dwPid);
    // This process is the one starting, not the instance it looks for.
    if (dwPid == GetCurrentProcessId())
        return FALSE;
    HANDLE hProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwPid);
    if (hProcess == nullptr)
        return FALSE;
    wchar_t szImage[MAX_PATH * 2] = {};
    DWORD cch = ARRAYSIZE(szImage);
    BOOL bImage = QueryFullProcessImageNameW(hProcess, 0, szImage, &cch);
    CloseHandle(hProcess);
    wchar_t szOwn[MAX_PATH * 2] = {};
    DWORD cchOwn = GetModuleFileNameW(nullptr, szOwn, ARRAYSIZE(szOwn));
    if (!bImage || cchOwn == 0 || cchOwn >= ARRAYSIZE(szOwn))
        return FALSE;
    return _wcsicmp(FileNamePart(szImage), FileNamePart(szOwn)) == 0;
}

HWND CSingleInstanceChecker::FindInstanceWindow()
{
    return FirstWindowWhere(nullptr, [this](HWND hWnd) { return IsInstanceWindow(hWnd) != FALSE; });
}

HWND CSingleInstanceChecker::RunningInstanceWindow()
{
    HWND hMarked = ReadMarker();
    CloseMarker();
    return IsInstanceWindow(hMarked) ? hMarked : FindInstanceWindow();
}

void CSingleInstanceChecker::ActivateWindow(HWND hWnd)
{
    // The last active popup is the window itself, or an open modal dialog that it owns;
    // NULL when the handle no longer names a window (the first instance is shutting down).
    HWND hPopup = GetLastActivePopup(hWnd);
    if (IsIconic(hWnd))
        ShowWindow(hWnd, SW_RESTORE);
    if (hPopup != nullptr)
        SetForegroundWindow(hPopup);
}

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

BOOL CSingleInstanceChecker::DeferToWindowOnly()
{
    HWND hRunning = RunningInstanceWindow();
    if (hRunning != nullptr) {
        ActivateWindow(hRunning);
        return TRUE;
    }
    m_bNamesTaken = TRUE;
    return FALSE;
}

BOOL CSingleInstanceChecker::DeferToRunningInstance(DWORD dwWaitMs)
{
    HANDLE hClaim = CreateMutexW(nullptr, FALSE, GetClaimName());
    if (hClaim == nullptr) {
        // The name is taken by an object that is not our mutex (ERROR_INVALID_HANDLE), so no
        // start can claim: only a running instance's window decides.
        return DeferToWindowOnly();
    }

    // WAIT_ABANDONED: the last holder died without releasing; its marker went with it.
    DWORD dwWait = WaitForSingleObject(hClaim, 0);
    DWORD dwStart = GetTickCount(), dwForeignSince = 0;
    BOOL bForeignSeen = FALSE;
    while (dwWait == WAIT_TIMEOUT) {
        HWND hRunning = RunningInstanceWindow();
        if (hRunning != nullptr) {
            ActivateWindow(hRunning);
            CloseHandle(hClaim);
            return TRUE;
        }
        // An instance marks its window and publishes the marker once the window exists, and
        // holds the claim until the marker is gone: while the claim is held, a marker that goes
        // on naming no instance's window is another program's. It is given a moment, since the
        // winner creates the marker before it writes its window there.
        DWORD dwNow = GetTickCount();
        if (!bForeignSeen && FindRunningInstance()) {
            bForeignSeen = TRUE;
            dwForeignSince = dwNow;
        }
        CloseMarker();
        DWORD dwElapsed = dwNow - dwStart;
        if ((bForeignSeen && dwNow - dwForeignSince >= FOREIGN_MARKER_GRACE_MS) || dwElapsed >= dwWaitMs) {
            // Whoever holds the claim has published nothing in all this time: a foreign holder
            // or a start that hangs. Running beats never starting.
            CloseHandle(hClaim);
            m_bNamesTaken = TRUE;
            return FALSE;
        }
        dwWait = WaitForSingleObject(hClaim, std::min<DWORD>(50, dwWaitMs - dwElapsed));
    }
    if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED) {
        CloseHandle(hClaim);
        return DeferToWindowOnly();
    }
    // Every instance holds the claim until after its marker has gone, so a marker seen now is
    // not a running instance's: it is left alone, and this instance does not publish over it.
    g_hInstanceClaim = hClaim;
    return FALSE;
}

HWND CSingleInstanceChecker::ReadMarker()
{
    // Leaves m_hMarker open (when there is one) for ActivateRunningInstance.
    if (!FindRunningInstance())
        return nullptr;
    void* pView = MapViewOfFile(m_hMarker, FILE_MAP_READ, 0, 0, MARKER_SIZE);
    if (pView == nullptr)
        return nullptr;
    CSingleLock lock(&m_mutex, TRUE);
    HWND hWnd = MarkerToHandle(*static_cast<volatile DWORD*>(pView));
    lock.Unlock();
    UnmapViewOfFile(pView);
    return hWnd;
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
    HWND hWnd = ReadMarker();
    CloseMarker();
    if (hWnd != nullptr)
        ActivateWindow(hWnd);
    return hWnd;
}

BOOL CSingleInstanceChecker::PublishMainWindow()
{
    // Before the marker: a later start checks the property as soon as it reads the marker,
    // and finds the window by it when another program holds the marker's name.
    CWinThread* pThread = AfxGetThread();
    CWnd* pMainWnd = pThread ? pThread->GetMainWnd() : nullptr;
    HWND hMain = pMainWnd ? pMainWnd->GetSafeHwnd() : nullptr;
    if (hMain != nullptr)
        SetPropW(hMain, GetWindowPropName(), reinterpret_cast<HANDLE>(1));
    if (FindRunningInstance())
        return FALSE;   // another instance published meanwhile; m_hMarker closes with us

    g_hInstanceMarker = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                           MARKER_SIZE, GetMarkerName());
    void* pView = nullptr;
    if (g_hInstanceMarker.Get() != nullptr)
        pView = MapViewOfFile(g_hInstanceMarker, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, MARKER_SIZE);
    if (pView != nullptr) {
        CSingleLock lock(&m_mutex, TRUE);
        *static_cast<volatile DWORD*>(pView) = HandleToMarker(hMain);
        UnmapViewOfFile(pView);
        lock.Unlock();
    }
    return TRUE;
}
