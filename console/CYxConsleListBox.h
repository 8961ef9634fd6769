// The console: a multi-line text control (our own, answering the edit messages as an edit
// control does; see ConsoleTextControl.h) that shows the text from the log pipe and sends
// every typed character, as one byte, to a byte sink (the serial service) instead of showing
// it. The Output pane owns it. Appends are copied and gathered, then applied to the control
// soon after, a slice per timer tick; anything that reads or changes the control sees them
// all applied first. Another thread may hand appends over without waiting for the window:
// they join the gathering in the order handed, ahead of anything the window handles next.
#pragma once

#include "Framework.h"
#include "ConsoleMessages.h"
#include "ConsolePending.h"
#include "ConsoleText.h"
#include "ConsoleTextControl.h"

#include <atomic>
#include <functional>
#include <vector>

class CYxConsleListBox : public CEdit
{
    DECLARE_DYNAMIC(CYxConsleListBox)
public:
    typedef std::function<void(BYTE)> BYTE_SINK;

    CYxConsleListBox() = default;
    ~CYxConsleListBox() override = default;

    // Creates the console's window: a text control of our own that answers the edit
    // messages as an edit control does (see ConsoleTextControl.h).
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) override;

    // Where typed characters go; until it is set they go nowhere.
    void SetByteSink(BYTE_SINK sink) { m_sinkByte = std::move(sink); }
    // Puts what has gathered into the control now: the cuts, then at most nMaxChars of the
    // new text (all of it by default).
    void ApplyPending(size_t nMaxChars = static_cast<size_t>(-1));

    // From any thread: one 8-bit append of up to cbCount bytes, or one UTF-16 append up to its
    // zero character, copied before the call returns. Waits only while the window is far
    // behind (see WaitForRoom).
    void HandOverA(const char* pText, size_t cbCount);
    void HandOverW(const wchar_t* pText);
    // From any thread: edits already built (BuildConsoleEdits), several records' at once, as
    // one hand-over; the same as handing each record over in turn.
    void HandOverEdits(std::vector<CONSOLE_EDIT> edits) { HandOver(std::move(edits)); }
    // While FALSE, a hand-over never waits for the window to take what was handed before: set
    // before a window's thread waits for the thread that hands over.
    void WaitForRoom(BOOL bWait);

protected:
    // Applies what has gathered before the control handles any message that may read or
    // change its text.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg LRESULT OnAppendTextA(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAppendTextW(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnClearText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHandedOver(WPARAM wParam, LPARAM lParam);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    void Gather(const std::vector<CONSOLE_EDIT>& edits);
    void HandOver(std::vector<CONSOLE_EDIT> edits);
    void TakeHandedOver();
    void NoteGathered();    // tells waiting senders how much the control has yet to take

    CConsolePending m_pending;
    BYTE_SINK m_sinkByte;
    bool m_bApplying = false;
    bool m_bTimerSet = false;
    bool m_bTaking = false;
    bool m_bClearing = false;

    // The hand-overs not yet gathered, in order, under m_lockHanded.
    SRWLOCK m_lockHanded = SRWLOCK_INIT;
    CONDITION_VARIABLE m_roomHanded = CONDITION_VARIABLE_INIT;
    std::vector<std::vector<CONSOLE_EDIT>> m_handed;
    size_t m_nHandedChars = 0;
    size_t m_nGatheredChars = 0;     // gathered, not yet in the control (the window's count)
    bool m_bWakePosted = false;
    BOOL m_bWaitForRoom = TRUE;
    std::atomic<bool> m_bHanded{ false };
};
