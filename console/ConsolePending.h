// CConsolePending: the edits the console has been handed and not yet applied to its edit
// control, folded so that applying them at once leaves exactly the text that applying each
// append in turn (with its trim) would have left. The console owns one; it needs no window.
#pragma once

#include "ConsoleText.h"

#include <windows.h>
#include <string>
#include <vector>

class CConsolePending
{
public:
    // Starts gathering over a control that holds nHeld characters under the text limit nLimit.
    void Begin(size_t nHeld, UINT nLimit);
    bool IsGathering() const { return m_bGathering; }
    void End() { m_bGathering = false; m_strTail.clear(); }

    // The edits of one append, in order; each append message ends with Trim.
    void Insert(const std::wstring& strText);
    void EraseLast();
    void Trim();
    // All of one append: its inserts and erases in order, then Trim. Gathering must have
    // begun. Returns how many beeps the append asked for (the window sounds them).
    size_t Append(const std::vector<CONSOLE_EDIT>& edits);

    // What to apply, in this order: delete the last CutBack() characters of the control's
    // text, then its first CutFront(), then insert Tail() at the end.
    size_t CutFront() const { return m_nCutFront; }
    size_t CutBack() const { return m_nCutBack; }
    const std::wstring& Tail() const { return m_strTail; }

    // After the cuts and only the first nApplied characters of Tail() went in: the rest
    // stays gathered over the control's new text. Ends the gathering when nothing is left.
    void Applied(size_t nApplied);

private:
    size_t Held() const { return m_nHeld - m_nCutFront - m_nCutBack; }
    size_t Length() const { return Held() + m_strTail.size(); }

    bool m_bGathering = false;
    size_t m_nHeld = 0;        // the control's length when gathering began
    UINT m_nLimit = 0;
    size_t m_nCutFront = 0;    // of the held text
    size_t m_nCutBack = 0;
    std::wstring m_strTail;    // what follows the held text
};
