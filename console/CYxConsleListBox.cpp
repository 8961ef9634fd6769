#include "CYxConsleListBox.h"
#include "ConsoleText.h"

IMPLEMENT_DYNAMIC(CYxConsleListBox, CEdit)

BEGIN_MESSAGE_MAP(CYxConsleListBox, CEdit)
    ON_WM_CONTEXTMENU()
    ON_WM_CREATE()
    ON_MESSAGE(WM_CONSOLE_APPENDA, &CYxConsleListBox::OnAppendTextA)
    ON_MESSAGE(WM_CONSOLE_APPENDW, &CYxConsleListBox::OnAppendTextW)
    ON_MESSAGE(WM_CONSOLE_CLEAR, &CYxConsleListBox::OnClearText)
    ON_WM_CHAR()
END_MESSAGE_MAP()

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

void CYxConsleListBox::MoveCaretToEnd()
{
    int nLength = ::GetWindowTextLengthW(m_hWnd);
    if (nLength != 0)
    {
        // The control stops the selection at the end of its text.
        SendMessage(EM_SETSEL, nLength, nLength + 1);
        SendMessage(EM_SCROLLCARET);
    }
}

void CYxConsleListBox::PutOut(const std::wstring& strText)
{
    SendMessage(EM_SETSEL, static_cast<WPARAM>(-1), 0);
    SendMessage(EM_SCROLLCARET);
    SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(strText.c_str()));
}

void CYxConsleListBox::EraseLastCharacter()
{
    int nLength = ::GetWindowTextLengthW(m_hWnd);
    if (nLength == 0)
        return;
    SendMessage(EM_SETSEL, nLength - 1, nLength);
    SendMessage(EM_SCROLLCARET);
    SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(L""));
}

void CYxConsleListBox::TrimAndRepaint()
{
    UINT nLength = static_cast<UINT>(::GetWindowTextLengthW(m_hWnd));
    UINT nLimit = static_cast<UINT>(SendMessage(EM_GETLIMITTEXT));
    if (nLength >= (nLimit * 4) / 5)
    {
        nLimit = static_cast<UINT>(SendMessage(EM_GETLIMITTEXT));
        SendMessage(EM_SETSEL, 0, nLimit / 5);
        SendMessage(EM_SCROLLCARET);
        SendMessage(WM_CLEAR);
    }
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT CYxConsleListBox::OnAppendTextA(WPARAM wParam, LPARAM lParam)
{
    DWORD cbCount = static_cast<DWORD>(lParam);
    // A null text with a count is a sender's fault; there is nothing to read.
    if (cbCount == 0 || wParam == 0)
        return 0;

    MoveCaretToEnd();
    for (const CONSOLE_EDIT& edit : BuildConsoleEdits(reinterpret_cast<const char*>(wParam), cbCount))
    {
        switch (edit.kind)
        {
        case CONSOLE_EDIT::BEEP:
            MessageBeep(0xFFFFFFFF);
            break;
        case CONSOLE_EDIT::ERASE_LAST:
            EraseLastCharacter();
            break;
        case CONSOLE_EDIT::INSERT:
            PutOut(edit.strText);
            break;
        }
    }
    TrimAndRepaint();
    return 0;
}

LRESULT CYxConsleListBox::OnAppendTextW(WPARAM wParam, LPARAM)
{
    if (wParam == 0)
        return 0;
    SendMessage(EM_SETSEL, static_cast<WPARAM>(-1), 0);
    SendMessage(EM_SCROLLCARET);
    SendMessage(EM_REPLACESEL, 0, static_cast<LPARAM>(wParam));
    TrimAndRepaint();
    return 0;
}

LRESULT CYxConsleListBox::OnClearText(WPARAM, LPARAM)
{
    SendMessage(EM_SETSEL, 0, -1);
    SendMessage(EM_SCROLLCARET);
    SendMessage(WM_CLEAR);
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
    SendConsoleByte(static_cast<BYTE>(nChar & 0xFF));
}
