#include "FwInternal.h"
#include <set>
#include <string>

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

// What the binding code may touch of CWnd's private state.
struct CWndBinding
{
    static int& Depth(CWnd* p) { return p->m_nDispatchDepth; }
    static BOOL& Pending(CWnd* p) { return p->m_bPostNcDestroyPending; }
    static WNDPROC& Super(CWnd* p) { return p->m_pfnSuper; }
    static BOOL& CreatedHere(CWnd* p) { return p->m_bCreatedHere; }

    // Binds pWnd to hWnd and routes the window's messages through AfxWndProc.
    static void BindAndSubclass(CWnd* pWnd, HWND hWnd)
    {
        // The handle and the map entry are set before the procedure is swapped, so AfxWndProc
        // finds the object from the first message on.
        pWnd->m_hWnd = hWnd;
        AfxBindPermanent(hWnd, pWnd);
        WNDPROC old = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc)));
        // A window that already uses AfxWndProc must not get it as its own former procedure, or
        // DefWindowProc would call back into AfxWndProc without end.
        if (old != &CWnd::AfxWndProc)
            pWnd->m_pfnSuper = old;
    }

    // Clears the binding; puts the old procedure back while the window still uses ours.
    static void Unbind(CWnd* pWnd)
    {
        HWND hWnd = pWnd->m_hWnd;
        if (!hWnd)
            return;
        // If someone else has subclassed the window since, the procedure is left alone, because
        // writing the old one back would cut theirs out. Messages they pass on to AfxWndProc then
        // find no object and get the system default.
        if (pWnd->m_pfnSuper && ::IsWindow(hWnd) &&
            GetWindowLongPtrW(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc))
            SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pWnd->m_pfnSuper));
        AfxUnbindPermanent(hWnd, pWnd);
        pWnd->m_pfnSuper = nullptr;
        pWnd->m_hWnd = nullptr;
    }
};

namespace {

// Shared by all threads, hence the lock. It guards the map only, not the lifetime of the objects
// the map points to.
struct PermanentMap
{
    SRWLOCK lock = SRWLOCK_INIT;
    std::unordered_map<HWND, CWnd*> map;
};

PermanentMap& Permanent()
{
    // A function-local static is constructed on first use, so lookups work even during the
    // start-up of other static objects.
    static PermanentMap s_map;
    return s_map;
}

LRESULT CALLBACK CbtFilterHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    AFX_THREAD_STATE* pState = AfxGetThreadState();
    if (nCode == HCBT_CREATEWND && pState->pWndInit) {
        // The first window created after CreateEx armed the hook is that CreateEx's window;
        // windows created later during its WM_CREATE belong to their own callers.
        CWnd* pWnd = pState->pWndInit;
        // Cleared at once so that the hook binds a single window for each CreateEx. HCBT_CREATEWND
        // comes before WM_NCCREATE, so the object sees its window's creation messages.
        pState->pWndInit = nullptr;
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        CWndBinding::BindAndSubclass(pWnd, hWnd);
        CWndBinding::CreatedHere(pWnd) = TRUE;
    }
    // A nonzero result here would make the system refuse the window, so the answer is left to the
    // other hooks.
    return CallNextHookEx(pState->hHookCbt, nCode, wParam, lParam);
}

} // namespace

CWnd* AfxLookupPermanent(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    PermanentMap& pm = Permanent();
    AcquireSRWLockShared(&pm.lock);
    auto it = pm.map.find(hWnd);
    CWnd* p = it == pm.map.end() ? nullptr : it->second;
    ReleaseSRWLockShared(&pm.lock);
    return p;
}

void AfxBindPermanent(HWND hWnd, CWnd* pWnd)
{
    PermanentMap& pm = Permanent();
    AcquireSRWLockExclusive(&pm.lock);
    pm.map[hWnd] = pWnd;
    ReleaseSRWLockExclusive(&pm.lock);
}

void AfxUnbindPermanent(HWND hWnd, CWnd* pWnd)
{
    PermanentMap& pm = Permanent();
    AcquireSRWLockExclusive(&pm.lock);
    auto it = pm.map.find(hWnd);
    // Erases the entry only if it still belongs to pWnd, so a temporary wrapper or a stale object
    // cannot remove another object's binding.
    if (it != pm.map.end() && it->second == pWnd)
        pm.map.erase(it);
    ReleaseSRWLockExclusive(&pm.lock);
}

// Arms the hook for pWnd and returns the object that was waiting before. The caller must pass that
// result to AfxUnhookWindowCreate, one call for each call here, in reverse order.
CWnd* AfxHookWindowCreate(CWnd* pWnd)
{
    AFX_THREAD_STATE* pState = AfxGetThreadState();
    // Nested creations share one hook: the depth goes 0 to 1 on the first call, which installs it,
    // and 1 to 2 on a nested one, which does not.
    if (pState->nHookDepth++ == 0)
        pState->hHookCbt = SetWindowsHookExW(WH_CBT, CbtFilterHook, nullptr, GetCurrentThreadId());
    CWnd* pPrevious = pState->pWndInit;
    pState->pWndInit = pWnd;
    return pPrevious;
}

void AfxUnhookWindowCreate(CWnd* pOldInit)
{
    AFX_THREAD_STATE* pState = AfxGetThreadState();
    pState->pWndInit = pOldInit;
    // Only the outermost call removes the hook; an inner CreateEx that finishes during WM_CREATE
    // leaves it in place for the outer one.
    if (--pState->nHookDepth == 0 && pState->hHookCbt) {
        UnhookWindowsHookEx(pState->hHookCbt);
        pState->hHookCbt = nullptr;
    }
}

void AfxDeleteTempMap()
{
    AFX_THREAD_STATE* pState = AfxGetThreadState();
    std::unordered_map<HWND, CWnd*> temp;
    // The map is emptied before anything is deleted, so the loop walks a private copy that no
    // lookup or insertion can change under it.
    temp.swap(pState->tempMap);
    for (auto& kv : temp) {
        kv.second->m_hWnd = nullptr;   // a wrapper never owns its window
        delete kv.second;
    }
}

// Returns the name of a window class with these properties, registering it on first request, or
// null if registration fails. The name is built from the arguments, so equal arguments share one
// class.
LPCWSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    static SRWLOCK s_lock = SRWLOCK_INIT;
    static std::set<std::wstring> s_names;   // the returned pointers must outlive the caller
    // Registered on the instance that CreateEx passes, so the class lookup finds it.
    HINSTANCE hInst = AfxGetInstanceHandle() ? AfxGetInstanceHandle() : GetModuleHandleW(nullptr);
    // Room for the longest name: a prefix of 7, four pointers of 16 digits, 8 digits of style and
    // 4 colons make 83 characters in a 64-bit process.
    WCHAR szName[96];
    swprintf(szName, 96, L"DolkFw:%p:%x:%p:%p:%p", static_cast<void*>(hInst), nClassStyle,
             static_cast<void*>(hCursor), static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
    // Held from the search to the insertion, so two threads asking for the same class cannot both
    // try to register it. Each way out has to release it.
    AcquireSRWLockExclusive(&s_lock);
    auto it = s_names.find(szName);
    if (it == s_names.end()) {
        WNDCLASSW wc = {};
        // A class already registered under this name is taken as it is, since registering it again
        // would fail.
        if (!GetClassInfoW(hInst, szName, &wc)) {
            wc.style = nClassStyle;
            wc.lpfnWndProc = DefWindowProcW;   // the CBT hook subclasses every window we bind
            wc.hInstance = hInst;
            wc.hCursor = hCursor;
            wc.hbrBackground = hbrBackground;
            wc.hIcon = hIcon;
            wc.lpszClassName = szName;
            if (!RegisterClassW(&wc)) {
                ReleaseSRWLockExclusive(&s_lock);
                return nullptr;
            }
        }
        it = s_names.insert(szName).first;
    }
    // Elements of a std::set stay where they are when others are inserted, and none are erased
    // here, so the pointer stays good after the lock is released.
    LPCWSTR p = it->c_str();
    ReleaseSRWLockExclusive(&s_lock);
    return p;
}

// CWnd

CWnd::CWnd() = default;

// Runs after the derived destructors, so the messages that DestroyWindow sends end in CWnd's own
// virtual functions. A derived PostNcDestroy that deletes the object is therefore not called from
// here.
CWnd::~CWnd()
{
    if (!m_hWnd)
        return;
    if (AfxLookupPermanent(m_hWnd) != this)
        return;   // a FromHandle wrapper: the window is not ours in any way
    if (m_bCreatedHere && ::IsWindow(m_hWnd)) {
        // Only destroy windows we created; attached windows belong to someone else.
        ::DestroyWindow(m_hWnd);
    }
    // Destroying a routed window has already cleared m_hWnd through WM_NCDESTROY. What is left are
    // attached or subclassed windows, which live on without the object.
    if (m_hWnd)
        CWndBinding::Unbind(this);
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return AfxLookupPermanent(hWnd);
}

// Prefers the permanent object, then this thread's wrapper, and makes a new wrapper only if there
// is neither. A wrapper is deleted at idle time, so callers must not keep the pointer beyond the
// current message; keep the HWND instead.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    if (CWnd* p = AfxLookupPermanent(hWnd))
        return p;
    AFX_THREAD_STATE* pState = AfxGetThreadState();
    auto it = pState->tempMap.find(hWnd);
    if (it != pState->tempMap.end())
        return it->second;
    CWnd* p = new CWnd;
    p->m_hWnd = hWnd;
    pState->tempMap[hWnd] = p;
    return p;
}

// A parent with a window always makes this a child window. For a child the menu argument carries
// nID; for any other window nID is ignored. A rect of (10, 20, 110, 70) gives position 10, 20 and
// size 100 x 50.
BOOL CWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                  const RECT& rect, CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    HWND hParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    if (hParent)
        dwStyle |= WS_CHILD;
    HMENU hMenu = (dwStyle & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)) : nullptr;
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, hParent, hMenu, pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    HWND hParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    HMENU hMenu = (dwStyle & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)) : nullptr;
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, hParent, hMenu, lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    // One object holds one window at a time; a second creation is refused rather than losing the
    // first handle.
    if (m_hWnd)
        return FALSE;
    CREATESTRUCTW cs = {};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle() ? AfxGetInstanceHandle() : GetModuleHandleW(nullptr);
    cs.lpCreateParams = lpParam;
    // Called before the default class is chosen and before the hook is armed, so an override can
    // change any field, including the class, or stop the creation by returning FALSE.
    if (!PreCreateWindow(cs))
        return FALSE;
    // The class brush is given as a system colour index plus one, as Windows expects for colours
    // in a class.
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));

    CWnd* pOldInit = AfxHookWindowCreate(this);
    HWND hWnd = CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style),
                                cs.x, cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance,
                                cs.lpCreateParams);
    // Must run on success and failure alike, or the hook would stay installed with this object
    // still waiting.
    AfxUnhookWindowCreate(pOldInit);
    // A failed creation has already run WM_NCDESTROY and PostNcDestroy, which may have
    // deleted this object: touch nothing of it.
    if (!hWnd)
        return FALSE;
    // Normally the hook has bound the window already and the two handles are equal. They also
    // differ if the hook could not be installed: m_hWnd is then still null, and the object has
    // missed the creation messages.
    if (m_hWnd != hWnd) {
        // The hook caught a window created before ours (one the system makes for the
        // thread, say): give that one back, then bind ours so the object still works.
        if (m_hWnd)
            CWndBinding::Unbind(this);
        CWndBinding::BindAndSubclass(this, hWnd);
        m_bCreatedHere = TRUE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    HWND hWnd = m_hWnd;
    if (!hWnd)
        return FALSE;
    // Routed means that the window is bound to this object and sends its messages straight to
    // AfxWndProc, whose WM_NCDESTROY branch does all the clearing.
    bool bRouted = AfxLookupPermanent(hWnd) == this &&
        GetWindowLongPtrW(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc);
    if (bRouted)
        return ::DestroyWindow(hWnd);   // WM_NCDESTROY unbinds; this may be gone afterwards
    BOOL bResult = ::DestroyWindow(hWnd);
    // An attached window has its own procedure, so its end went unnoticed and is tidied up here.
    // The test uses only the handle and the pointer's value; members are touched only if the
    // object is still bound.
    if (AfxLookupPermanent(hWnd) == this) {
        AfxUnbindPermanent(hWnd, this);
        m_hWnd = nullptr;
        m_pfnSuper = nullptr;
    }
    return bResult;
}

// Binds without subclassing: methods work on the window and FromHandle finds this object, but the
// window's messages do not come here. The destructor will not destroy the window.
BOOL CWnd::Attach(HWND hWndNew)
{
    if (!hWndNew || m_hWnd || AfxLookupPermanent(hWndNew))
        return FALSE;
    m_hWnd = hWndNew;
    AfxBindPermanent(hWndNew, this);
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd)
        AfxUnbindPermanent(hWnd, this);
    m_hWnd = nullptr;
    return hWnd;
}

// Takes over the messages of an existing window. It fails for a null or dead handle, for an object
// that already has a window and for a window that already has an object. m_bCreatedHere is not
// set, so the destructor gives the window back instead of destroying it.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!hWnd || m_hWnd || AfxLookupPermanent(hWnd) || !::IsWindow(hWnd))
        return FALSE;
    CWndBinding::BindAndSubclass(this, hWnd);
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (!pParent || !pParent->m_hWnd)
        return FALSE;
    // An unknown ID gives a null handle, which SubclassWindow refuses.
    return SubclassWindow(::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)));
}

HWND CWnd::UnsubclassWindow()
{
    // Kept in a local because Unbind clears m_hWnd.
    HWND hWnd = m_hWnd;
    CWndBinding::Unbind(this);
    return hWnd;
}

LRESULT CALLBACK CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = AfxLookupPermanent(hWnd);
    if (!pWnd)
        return ::DefWindowProcW(hWnd, message, wParam, lParam);

    AFX_THREAD_STATE* pState = AfxGetThreadState();
    MSG msgOld = pState->msgCur;
    pState->msgCur.hwnd = hWnd;
    pState->msgCur.message = message;
    pState->msgCur.wParam = wParam;
    pState->msgCur.lParam = lParam;

    ++CWndBinding::Depth(pWnd);
    LRESULT lResult = 0;
    try {
        lResult = pWnd->WindowProc(message, wParam, lParam);
    } catch (...) {
        // No C++ exception may unwind through the system's window procedure code.
        lResult = 0;
        wchar_t szWhere[64];
        swprintf(szWhere, 64, L"the window procedure (message 0x%04X)", message);
        AfxReportCaughtException(szWhere);
    }
    bool bCallPostNcDestroy = false;
    if (message == WM_NCDESTROY) {
        // WM_NCDESTROY is the window's last message: its default has run, now let go.
        CWndBinding::Unbind(pWnd);
        CWndBinding::CreatedHere(pWnd) = FALSE;
        CWinThread* pThread = AfxGetThread();
        if (pThread && pThread->m_pMainWnd == pWnd) {
            pThread->m_pMainWnd = nullptr;
            PostQuitMessage(0);
        }
        CWndBinding::Pending(pWnd) = TRUE;
    }
    // PostNcDestroy may delete the object, so it waits until no dispatch of it is running.
    if (--CWndBinding::Depth(pWnd) == 0 && CWndBinding::Pending(pWnd)) {
        CWndBinding::Pending(pWnd) = FALSE;
        bCallPostNcDestroy = true;
    }
    pState->msgCur = msgOld;
    if (bCallPostNcDestroy) {
        try {
            pWnd->PostNcDestroy();
        } catch (...) {
            AfxReportCaughtException(L"a window's last clean-up (PostNcDestroy)");
        }
    }
    return lResult;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT lResult = 0;
    // Commands go to OnCommand alone and do not reach the lookup below. An unhandled one returns
    // FALSE, and WindowProc then passes it to DefWindowProc.
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        if (pResult)
            *pResult = 1;
        return TRUE;
    }
    // An unhandled notification, unlike a command, goes on to the message map lookup.
    if (message == WM_NOTIFY && OnNotify(wParam, lParam, &lResult)) {
        if (pResult)
            *pResult = lResult;
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, 0, 0);
    if (!e)
        return FALSE;
    AFX_MSGCALL call = { message, wParam, lParam, 0, nullptr, 0 };
    e->pfn(this, call);   // the handler may have destroyed and deleted this object
    if (pResult)
        *pResult = call.lResult;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The former procedure comes first, so a subclassed button or edit control keeps its built-in
    // behaviour. It has to be called through CallWindowProcW because the stored value may be a
    // handle rather than a plain function address.
    if (m_pfnSuper)
        return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Repeats the current message with its original parameters, so values a handler changed in its own
// arguments have no effect here. Outside a dispatch for this window there is nothing to repeat and
// the result is 0.
LRESULT CWnd::Default()
{
    const MSG& msg = AfxGetThreadState()->msgCur;
    if (!msg.hwnd || msg.hwnd != m_hWnd)
        return 0;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // An edit control with ID 101 that reports EN_CHANGE sends wParam 0x03000065: the low word
    // gives 101 and the high word 0x0300.
    UINT nID = LOWORD(wParam);
    // Menus and accelerators carry no control; a control's notification code is its own
    // (BN_CLICKED is 0, so a button click is an ordinary command).
    int nCode = lParam == 0 ? static_cast<int>(CN_COMMAND) : static_cast<int>(HIWORD(wParam));
    // ID 0 names no command, so the message is left to the default handling.
    if (nID == 0)
        return FALSE;
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

void CWnd::PostNcDestroy()
{
}

void CWnd::OnUpdateCmdUI(CFrameWnd*, BOOL)
{
}

// Base handlers: the window's own default handling of the current message.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }

// Thin operations

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    // A null pWndInsertAfter equals HWND_TOP, so the window rises to the top of the Z order unless
    // nFlags contains SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                 lpRect->bottom - lpRect->top, bRepaint);
}
// The result tells whether the window was visible before, not whether the call succeeded.
BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, HRGN hrgnUpdate, UINT flags)
{
    return ::RedrawWindow(m_hWnd, lpRectUpdate, hrgnUpdate, flags);
}
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
// True only if the parents are visible too; a window merely covered by others still counts as
// visible.
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
// Nonzero means that the window was disabled before the call; it does not report success.
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
// Returns the window that had the focus before, possibly as a temporary wrapper, or null if there
// was none.
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    HWND hCenter = pAlternateOwner ? pAlternateOwner->m_hWnd : nullptr;
    // Decides the coordinate system: a child is placed in its parent's client coordinates, any
    // other window in screen coordinates, as SetWindowPos expects.
    bool bChild = (GetStyle() & WS_CHILD) != 0;
    if (!hCenter)
        hCenter = bChild ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    RECT rcDlg, rcArea, rcCenter;
    ::GetWindowRect(m_hWnd, &rcDlg);
    if (bChild) {
        HWND hParent = ::GetParent(m_hWnd);
        ::GetClientRect(hParent, &rcArea);
        ::GetClientRect(hCenter ? hCenter : hParent, &rcCenter);
        ::MapWindowPoints(hCenter ? hCenter : hParent, hParent, reinterpret_cast<POINT*>(&rcCenter), 2);
    } else {
        HMONITOR hMon = MonitorFromWindow(hCenter ? hCenter : m_hWnd, MONITOR_DEFAULTTONEAREST);
        MONITORINFO mi = { sizeof(mi) };
        GetMonitorInfoW(hMon, &mi);
        rcArea = mi.rcWork;
        // A hidden or minimised window has no useful place on the screen, so the middle of the
        // work area is used instead.
        if (hCenter && ::IsWindowVisible(hCenter) && !::IsIconic(hCenter))
            ::GetWindowRect(hCenter, &rcCenter);
        else
            rcCenter = rcArea;
    }
    int w = rcDlg.right - rcDlg.left, h = rcDlg.bottom - rcDlg.top;
    int x = (rcCenter.left + rcCenter.right) / 2 - w / 2;
    int y = (rcCenter.top + rcCenter.bottom) / 2 - h / 2;
    // With an area of 0 to 1920 and a centre window from 1600 to 1900, a width of 400 gives x =
    // 1750 - 200 = 1550; that would end at 1950, so x becomes 1520. The left and top tests come
    // second, so a window larger than the area keeps its top left corner in view.
    if (x + w > rcArea.right) x = rcArea.right - w;
    if (x < rcArea.left) x = rcArea.left;
    if (y + h > rcArea.bottom) y = rcArea.bottom - h;
    if (y < rcArea.top) y = rcArea.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }

static BOOL ModifyStyleImpl(HWND hWnd, int nIndex, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    DWORD dwOld = static_cast<DWORD>(GetWindowLongPtrW(hWnd, nIndex));
    // Removal comes before addition, so a bit named in both ends up set: old 0110, remove 0010,
    // add 1010 gives 1110.
    DWORD dwNew = (dwOld & ~dwRemove) | dwAdd;
    if (dwOld == dwNew)
        return FALSE;
    SetWindowLongPtrW(hWnd, nIndex, static_cast<LONG_PTR>(dwNew));
    // Windows keeps some frame styles cached until SetWindowPos is called with SWP_FRAMECHANGED,
    // which callers pass in nFlags. The fixed flags keep size, position, order and activation
    // unchanged.
    if (nFlags)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleImpl(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}
BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleImpl(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

void CWnd::SetWindowText(LPCWSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }
int CWnd::GetWindowText(LPWSTR lpszString, int nMaxCount) const
{
    return ::GetWindowTextW(m_hWnd, lpszString, nMaxCount);
}
void CWnd::GetWindowText(CString& rString) const
{
    int n = ::GetWindowTextLengthW(m_hWnd);
    // One more than the length, for the terminating null: a text of 5 characters needs room for 6.
    LPWSTR p = rString.GetBuffer(n + 1);
    // The reported length may be larger than the real one, so the string is cut to the number of
    // characters actually copied.
    int got = ::GetWindowTextW(m_hWnd, p, n + 1);
    rString.ReleaseBuffer(got);
}
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
// The window only borrows the font: it must stay alive as long as the window uses it. A null pFont
// selects the system font.
void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->GetSafeHandle() : nullptr),
                   MAKELPARAM(bRedraw, 0));
}
HFONT CWnd::GetFontHandle() const
{
    return reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
}

void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
// The count of 2 maps the RECT as a pair of corners, and in a mirrored window the system then
// swaps left and right so that the rectangle stays valid.
void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(lpRect), 2);
}
void CWnd::ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(lpRect), 2);
}

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
// Returns the former parent. A null pWndNewParent makes the desktop the parent.
CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    return FromHandle(::SetParent(m_hWnd, pWndNewParent ? pWndNewParent->m_hWnd : nullptr));
}
CWnd* CWnd::GetOwner() const
{
    // A child window has no owner, so its parent is returned in that case.
    HWND hOwner = ::GetWindow(m_hWnd, GW_OWNER);
    return FromHandle(hOwner ? hOwner : ::GetParent(m_hWnd));
}
CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
// Returns the previous ID.
int CWnd::SetDlgCtrlID(int nID)
{
    return static_cast<int>(SetWindowLongPtrW(m_hWnd, GWLP_ID, nID));
}
CWnd* CWnd::GetTopLevelParent() const
{
    if (!m_hWnd)
        return nullptr;
    // Follows owners as well as parents, so from a control in a dialog it reaches the frame that
    // owns the dialog.
    return FromHandle(::GetAncestor(m_hWnd, GA_ROOTOWNER));
}
CWnd* CWnd::GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }

// With a null lpfnTimer the ticks arrive as WM_TIMER messages for this window; otherwise the
// system calls the function given.
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

// Returns the icon that was set before. Neither icon is destroyed by this call, so the caller
// still has to look after both.
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
                                                  reinterpret_cast<LPARAM>(hIcon)));
}
