#include "FwInternal.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread()
{
    m_nThreadID = GetCurrentThreadId();
}

CWinThread::~CWinThread()
{
    // The thread state's pointer is cleared only if it still names this object; another object
    // registered there is left alone.
    AFX_THREAD_STATE* pState = AfxGetThreadState();
    if (pState->pThread == this)
        pState->pThread = nullptr;
}

CWnd* CWinThread::GetMainWnd()
{
    return m_pMainWnd;
}

BOOL CWinThread::InitInstance()
{
    return FALSE;
}

int CWinThread::ExitInstance()
{
    return m_nQuitCode;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    // The window with the message first, then each parent up to the top level.
    HWND hStop = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    // GetParent also returns the owner of a popup, so the walk can lead from a dialog to the
    // window that owns it. Handles without a permanent object are passed over.
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* pWnd = CWnd::FromHandlePermanent(h))
            if (pWnd->PreTranslateMessage(pMsg))
                return TRUE;
        if (h == hStop)
            break;
    }
    return FALSE;
}

BOOL CWinThread::PumpMessage()
{
    MSG msg;
    BOOL bRet = GetMessageW(&msg, nullptr, 0, 0);
    if (bRet == 0) {
        m_nQuitCode = static_cast<int>(msg.wParam);
        return FALSE;
    }
    if (bRet == -1)
        return FALSE;
    m_nLastPumped = msg.message;
    BOOL bHandled = FALSE;
    try {
        bHandled = PreTranslateMessage(&msg);
    } catch (...) {
        bHandled = FALSE;
        AfxReportCaughtException(L"the message loop (PreTranslateMessage)");
    }
    if (!bHandled) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return TRUE;
}

BOOL CWinThread::OnIdle(LONG lCount)
{
    // Count 0 updates the command state and returns TRUE to be called again; count 1 deletes the
    // temporary wrappers and returns FALSE, which ends the idle round.
    if (lCount == 0) {
        // Bars and panes bring their controls' command state up to date.
        CWnd* pMain = GetMainWnd();
        if (pMain && pMain->m_hWnd && ::IsWindowVisible(pMain->m_hWnd)) {
            HWND hMain = pMain->m_hWnd;
            ::SendMessageW(hMain, WM_IDLEUPDATECMDUI, TRUE, 0);
            EnumChildWindows(hMain, [](HWND h, LPARAM) -> BOOL {
                ::SendMessageW(h, WM_IDLEUPDATECMDUI, TRUE, 0);
                return TRUE;
            }, 0);
        }
        return TRUE;
    }
    AfxDeleteTempMap();
    return FALSE;
}

namespace {

// WM_NOTIFY carries the address of its NMHDR and is only ever sent, by a control to its parent
// on the same thread. Posted (any process can post to a window), the address means nothing
// here and the handler that reads it would end the program. A thread hook sees every message
// any loop of this thread takes from the queue, a modal dialog's or a menu's too, so posted
// ones are voided there.
LRESULT CALLBACK VoidPostedPointerMessages(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HC_ACTION && lParam != 0) {
        MSG* pMsg = reinterpret_cast<MSG*>(lParam);
        if (pMsg->message == WM_NOTIFY) {
            pMsg->message = WM_NULL;
            pMsg->wParam = 0;
            pMsg->lParam = 0;
        }
    }
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

} // namespace

int CWinThread::Run()
{
    // For as long as the loop runs.
    HHOOK hHook = ::SetWindowsHookExW(WH_GETMESSAGE, VoidPostedPointerMessages, nullptr, ::GetCurrentThreadId());
    bool bIdle = true;
    LONG lIdleCount = 0;
    MSG msg = {};
    for (;;) {
        while (bIdle && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            BOOL bMore = FALSE;
            try {
                bMore = OnIdle(lIdleCount++);
            } catch (...) {
                bMore = FALSE;
                AfxReportCaughtException(L"the message loop (OnIdle)");
            }
            if (!bMore)
                bIdle = false;
        }
        do {
            if (!PumpMessage()) {
                if (hHook != nullptr)
                    ::UnhookWindowsHookEx(hHook);
                return ExitInstance();
            }
            // Mouse moves and timer ticks arrive all the time; they do not restart idle work.
            const UINT nMessage = m_nLastPumped;
            if (nMessage != WM_MOUSEMOVE && nMessage != WM_NCMOUSEMOVE && nMessage != WM_TIMER &&
                nMessage != WM_PAINT && nMessage != 0x0118 /* WM_SYSTIMER, caret blink */) {
                bIdle = true;
                lIdleCount = 0;
            }
        } while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
}
