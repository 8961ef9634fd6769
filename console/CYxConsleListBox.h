// The console: a multi-line edit control that shows the text from the log pipe and sends
// every typed character, as one byte, to a byte sink (the serial service) instead of showing
// it. The Output pane owns it. Appends are copied and gathered, then applied to the control
// soon after, a slice per timer tick; anything that reads or changes the control sees them
// all applied first.
#pragma once

#include "Framework.h"
#include "ConsoleMessages.h"
#include "ConsolePending.h"
#include "ConsoleText.h"

#include <functional>

class CYxConsleListBox : public CEdit
{
    DECLARE_DYNAMIC(CYxConsleListBox)
public:
    typedef std::function<void(BYTE)> BYTE_SINK;

    CYxConsleListBox() = default;
    ~CYxConsleListBox() override = default;

    // Where typed characters go; until it is set they go nowhere.
    void SetByteSink(BYTE_SINK sink) { m_sinkByte = std::move(sink); }
    // Puts what has gathered into the control now: the cuts, then at most nMaxChars of the
    // new text (all of it by default).
    void ApplyPending(size_t nMaxChars = static_cast<size_t>(-1));

protected:
    // Applies what has gathered before the control handles any message that may read or
    // change its text.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg LRESULT OnAppendTextA(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAppendTextW(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnClearText(WPARAM wParam, LPARAM lParam);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    void Gather(const std::vector<CONSOLE_EDIT>& edits);

    CConsolePending m_pending;
    BYTE_SINK m_sinkByte;
    bool m_bApplying = false;
    bool m_bTimerSet = false;
};
