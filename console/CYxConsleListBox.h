// The console: a multi-line edit control that shows the text from the log pipe and
// sends every typed character, as one byte, to the serial service instead of showing it.
#pragma once

#include "Framework.h"
#include "ConsoleMessages.h"

class CYxConsleListBox : public CEdit
{
    DECLARE_DYNAMIC(CYxConsleListBox)
public:
    CYxConsleListBox() = default;
    ~CYxConsleListBox() override = default;

protected:
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg LRESULT OnAppendTextA(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAppendTextW(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnClearText(WPARAM wParam, LPARAM lParam);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);

    DECLARE_MESSAGE_MAP()

private:
    void MoveCaretToEnd();
    void PutOut(const std::wstring& strText);
    void EraseLastCharacter();
    void TrimAndRepaint();
};

// Hands one typed byte to the serial service; the application defines it.
void SendConsoleByte(BYTE b);
