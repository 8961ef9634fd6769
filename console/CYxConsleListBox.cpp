#include "CYxConsleListBox.h"
#include "AfxHandles.h"
#include "ConsoleSender.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CYxConsleListBox, CEdit)

namespace
{
// Gathered text goes in at about the display's pace, a slice at a time: the text control
// wraps only what it is given, at the cost of a table look-up a character, so a slice holds
// the window's thread well under a millisecond and one tick takes in whatever a flood brought
// since the last; a sender waits only for the copy.
const UINT_PTR APPLY_TIMER_ID = 0xC0DE;
const UINT APPLY_DELAY_MS = 15;
const size_t APPLY_SLICE_CHARS = 65536;
const ULONGLONG APPLY_BUDGET_MS = 8;

// A thread that hands appends over waits, rather than drop any, while this many characters are
// still to be taken or gathered and not yet in the control. It bounds what one tick, or the
// next message that reads the control, must put in at once.
const size_t HANDED_MAX_CHARS = 4 * APPLY_SLICE_CHARS;

// Messages that neither read nor change the text, the selection or the lines: they are
// handled without applying what has gathered first. A paint shows what has been applied.
bool LeavesTextAlone(UINT message)
{
    switch (message)
    {
    case WM_NULL:
    case WM_TIMER:
    case WM_PAINT:
    case WM_NCPAINT:
    case WM_ERASEBKGND:
    case WM_NCHITTEST:
    case WM_SETCURSOR:
    case WM_CONSOLE_APPENDA:
    case WM_CONSOLE_APPENDW:
    case WM_CONSOLE_HANDED:
        return true;
    default:
        return false;
    }
}

// A text set from another thread (in DOLK nothing sets the console's text that way, so it is
// another process's) keeps only what the trim would leave of it: the control wraps all it is
// given, and a text of millions of characters held the window for seconds. The trim takes a
// fifth of the limit from the front while four fifths or more are held; the rest is the
// text's end, which still ends in its zero.
const wchar_t* ForeignTextKept(const wchar_t* pText)
{
    const size_t nFull = CONSOLE_TEXT_LIMIT * 4 / 5, nCut = CONSOLE_TEXT_LIMIT / 5;
    size_t n = wcslen(pText);
    if (n < nFull)
        return pText;
    return pText + nCut * ((n - nFull) / nCut + 1);
}
}

BEGIN_MESSAGE_MAP(CYxConsleListBox, CEdit)
    ON_WM_CONTEXTMENU()
    ON_WM_CREATE()
    ON_MESSAGE(WM_CONSOLE_APPENDA, &CYxConsleListBox::OnAppendTextA)
    ON_MESSAGE(WM_CONSOLE_APPENDW, &CYxConsleListBox::OnAppendTextW)
    ON_MESSAGE(WM_CONSOLE_CLEAR, &CYxConsleListBox::OnClearText)
    ON_MESSAGE(WM_CONSOLE_HANDED, &CYxConsleListBox::OnHandedOver)
    ON_WM_CHAR()
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

LRESULT CYxConsleListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Any other message may read the text, the selection or the lines, or change them
    // (another process's WM_GETTEXT, a click, a key, a clear): it must find the control as
    // one-by-one appends would have left it. An append sent now comes after what was handed
    // over before it.
    if (message == WM_SETTEXT && lParam != 0 && (::InSendMessageEx(nullptr) & ISMEX_SEND) != 0)
        lParam = reinterpret_cast<LPARAM>(ForeignTextKept(reinterpret_cast<const wchar_t*>(lParam)));
    bool bAppend = message == WM_CONSOLE_APPENDA || message == WM_CONSOLE_APPENDW;
    // Inside a clear, what is handed over meanwhile waits: applied between its select-all and
    // its delete, it moved the caret to the end, and the delete then removed nothing.
    if (!m_bClearing && m_bHanded.load(std::memory_order_acquire) && (bAppend || !LeavesTextAlone(message)))
        TakeHandedOver();
    if (!m_bClearing && m_pending.IsGathering() && !LeavesTextAlone(message))
        ApplyPending();
    return CEdit::WindowProc(message, wParam, lParam);
}

void CYxConsleListBox::ApplyPending(size_t nMaxChars)
{
    // The edit messages below come back through WindowProc.
    if (!m_pending.IsGathering() || m_bApplying || m_hWnd == nullptr)
        return;
    m_bApplying = true;
    int nLength = ::GetWindowTextLengthW(m_hWnd);
    if (m_pending.CutBack() > 0)
    {
        SendMessage(EM_SETSEL, nLength - static_cast<int>(m_pending.CutBack()), nLength);
        SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(L""));
        nLength -= static_cast<int>(m_pending.CutBack());
    }
    if (m_pending.CutFront() > 0)
    {
        SendMessage(EM_SETSEL, 0, static_cast<LPARAM>(m_pending.CutFront()));
        SendMessage(WM_CLEAR);
        nLength -= static_cast<int>(m_pending.CutFront());
    }
    // The caret ends behind the new text even when a trim came last: the newest text stays
    // in view instead of the view jumping to the start of what is left.
    SendMessage(EM_SETSEL, nLength, nLength);
    size_t nSlice = std::min(nMaxChars, m_pending.Tail().size());
    if (nSlice == m_pending.Tail().size())
        SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(m_pending.Tail().c_str()));
    else if (nSlice > 0)
        SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(m_pending.Tail().substr(0, nSlice).c_str()));
    // The control invalidates what the edits changed (all of it after a cut at the front);
    // the next WM_PAINT, once the queue has drained, paints that and no more.
    SendMessage(EM_SCROLLCARET);
    m_pending.Applied(nSlice);
    m_bApplying = false;
    NoteGathered();
}

void CYxConsleListBox::NoteGathered()
{
    CExclusiveLockGuard guard(m_lockHanded);
    m_nGatheredChars = m_pending.IsGathering() ? m_pending.Tail().size() : 0;
    WakeAllConditionVariable(&m_roomHanded);
}

void CYxConsleListBox::Gather(const std::vector<CONSOLE_EDIT>& edits)
{
    if (!m_pending.IsGathering())
        m_pending.Begin(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)),
                        static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)));
    // The beeps sound now, the text goes in when the gathered edits are applied.
    for (size_t nBeeps = m_pending.Append(edits); nBeeps > 0; --nBeeps)
        MessageBeep(0xFFFFFFFF);

    if (!m_bTimerSet)
        m_bTimerSet = ::SetTimer(m_hWnd, APPLY_TIMER_ID, APPLY_DELAY_MS, nullptr) != 0;
    if (!m_bTimerSet)
        ApplyPending();
    else
        NoteGathered();
}

void CYxConsleListBox::HandOverA(const char* pText, size_t cbCount)
{
    if (cbCount == 0 || pText == nullptr)
        return;
    HandOver(BuildConsoleEdits(pText, cbCount));
}

void CYxConsleListBox::HandOverW(const wchar_t* pText)
{
    if (pText == nullptr)
        return;
    HandOver(BuildConsoleEditsW(pText, wcslen(pText)));
}

void CYxConsleListBox::WaitForRoom(BOOL bWait)
{
    CExclusiveLockGuard guard(m_lockHanded);
    m_bWaitForRoom = bWait;
    if (!bWait)
        WakeAllConditionVariable(&m_roomHanded);
}

void CYxConsleListBox::HandOver(std::vector<CONSOLE_EDIT> edits)
{
    HWND hWnd = m_hWnd;
    if (edits.empty() || hWnd == nullptr)
        return;
    size_t nChars = 1;
    for (const CONSOLE_EDIT& edit : edits)
        nChars += edit.strText.size();
    // The window's own thread would wait for itself.
    bool bMayWait = ::GetWindowThreadProcessId(hWnd, nullptr) != ::GetCurrentThreadId();
    bool bPost = false;
    {
        CExclusiveLockGuard guard(m_lockHanded);
        while (bMayWait && m_bWaitForRoom && m_nHandedChars + m_nGatheredChars > HANDED_MAX_CHARS)
            SleepConditionVariableSRW(&m_roomHanded, &m_lockHanded, INFINITE, 0);
        m_handed.push_back(std::move(edits));
        m_nHandedChars += nChars;
        m_bHanded.store(true, std::memory_order_release);
        bPost = !m_bWakePosted;
        m_bWakePosted = true;
    }
    // One wake-up while anything waits to be taken; should it not get through, the next
    // hand-over tries again, and any message that reads the control takes them all anyway.
    if (bPost && !::PostMessageW(hWnd, WM_CONSOLE_HANDED, 0, 0))
    {
        CExclusiveLockGuard guard(m_lockHanded);
        m_bWakePosted = false;
    }
}

void CYxConsleListBox::TakeHandedOver()
{
    // Gather sends messages of its own, and a cut applied meanwhile must not see the gathering
    // change under it.
    if (m_bTaking || m_bApplying || m_hWnd == nullptr)
        return;
    m_bTaking = true;
    std::vector<std::vector<CONSOLE_EDIT>> handed;
    {
        CExclusiveLockGuard guard(m_lockHanded);
        handed.swap(m_handed);
        m_nHandedChars = 0;
        m_bWakePosted = false;
        m_bHanded.store(false, std::memory_order_release);
        WakeAllConditionVariable(&m_roomHanded);
    }
    for (const std::vector<CONSOLE_EDIT>& edits : handed)
        Gather(edits);
    m_bTaking = false;
}

BOOL CYxConsleListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    HINSTANCE hInstance = AfxGetInstanceHandle() ? AfxGetInstanceHandle() : ::GetModuleHandleW(nullptr);
    if (!RegisterConsoleTextClass(hInstance))
        return FALSE;
    return CWnd::Create(CONSOLE_TEXT_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CYxConsleListBox::OnContextMenu(CWnd*, CPoint)
{
    Default();
}

int CYxConsleListBox::OnCreate(LPCREATESTRUCT)
{
    if (Default() == -1)
        return -1;
    SendMessage(EM_LIMITTEXT, CONSOLE_TEXT_LIMIT, 0);
    return 0;
}

LRESULT CYxConsleListBox::OnAppendTextA(WPARAM wParam, LPARAM lParam)
{
    DWORD cbCount = static_cast<DWORD>(lParam);
    // A null text with a count is a sender's fault; there is nothing to read. An address
    // another process sent or posted means nothing here: reading it would end DOLK.
    if (cbCount == 0 || wParam == 0 || !IsOwnConsoleSend(WM_CONSOLE_APPENDA, wParam, lParam))
        return 0;
    Gather(BuildConsoleEdits(reinterpret_cast<const char*>(wParam), cbCount));
    return 0;
}

LRESULT CYxConsleListBox::OnAppendTextW(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0 || !IsOwnConsoleSend(WM_CONSOLE_APPENDW, wParam, lParam))
        return 0;
    const wchar_t* pText = reinterpret_cast<const wchar_t*>(wParam);
    Gather(BuildConsoleEditsW(pText, wcslen(pText)));
    return 0;
}

LRESULT CYxConsleListBox::OnHandedOver(WPARAM, LPARAM)
{
    TakeHandedOver();
    return 0;
}

LRESULT CYxConsleListBox::OnClearText(WPARAM, LPARAM)
{
    // Everything handed over before the clear was taken and applied on the way in (WindowProc);
    // what comes during it waits for the wake-up its hand-over posted, and shows after it.
    m_bClearing = true;
    SendMessage(EM_SETSEL, 0, -1);
    SendMessage(EM_SCROLLCARET);
    SendMessage(WM_CLEAR);
    m_bClearing = false;
    return 0;
}

void CYxConsleListBox::OnChar(UINT nChar, UINT, UINT)
{
    if (nChar == 1)
    {
        SendMessage(EM_SETSEL, 0, -1);
        SendMessage(EM_SCROLLCARET);
    }
    else if (nChar == 3)
    {
        SendMessage(WM_COPY);
    }
    if (m_sinkByte)
        m_sinkByte(static_cast<BYTE>(nChar & 0xFF));
}

void CYxConsleListBox::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != APPLY_TIMER_ID)
    {
        Default();
        return;
    }
    // Slices go in until the tick's budget is spent: short lines cost the control about the
    // same per call whatever their length, an unbroken long line costs it per character.
    const ULONGLONG tStart = ::GetTickCount64();
    do
    {
        TakeHandedOver();
        ApplyPending(APPLY_SLICE_CHARS);
    } while (m_pending.IsGathering() && ::GetTickCount64() - tStart < APPLY_BUDGET_MS);
    if (!m_pending.IsGathering())
    {
        ::KillTimer(m_hWnd, APPLY_TIMER_ID);
        m_bTimerSet = false;
    }
}

void CYxConsleListBox::OnDestroy()
{
    if (m_bTimerSet)
        ::KillTimer(m_hWnd, APPLY_TIMER_ID);
    m_bTimerSet = false;
    Default();
}
