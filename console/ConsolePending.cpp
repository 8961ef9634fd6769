/*
 * Folds appends into two cut counts over the text the control holds and a tail that follows it, so
 * the control itself is not touched here. Begin must come first, because the arithmetic rests on
 * its length and limit. Applied then makes what the control took the new held text.
 */
#include "ConsolePending.h"

#include <algorithm>

void CConsolePending::Begin(size_t nHeld, UINT nLimit)
{
    m_bGathering = true;
    m_nHeld = nHeld;
    m_nLimit = nLimit;
    m_nCutFront = 0;
    m_nCutBack = 0;
    m_strTail.clear();
}

void CConsolePending::Insert(const std::wstring& strText)
{
    // EM_REPLACESEL inserts only what fits under the text limit.
    size_t nRoom = m_nLimit > Length() ? m_nLimit - Length() : 0;
    m_strTail.append(strText, 0, std::min(strText.size(), nRoom));
}

void CConsolePending::EraseLast()
{
    if (!m_strTail.empty())
        m_strTail.pop_back();
    else if (Held() > 0)
        ++m_nCutBack;
}

void CConsolePending::Trim()
{
    // Unsigned 32-bit, as the control's own limit is: four fifths held, cut one fifth.
    if (Length() < (m_nLimit * 4u) / 5u)
        return;
    // With a limit of 300000, a length of 240000 loses 60000 from the front: if 20000 are held,
    // those go and 40000 come off the tail.
    size_t nCut = m_nLimit / 5u;
    size_t nFromHeld = std::min(nCut, Held());
    m_nCutFront += nFromHeld;
    m_strTail.erase(0, std::min(nCut - nFromHeld, m_strTail.size()));
}

void CConsolePending::Applied(size_t nApplied)
{
    nApplied = std::min(nApplied, m_strTail.size());
    // Read before the cuts are zeroed, because Held() subtracts them.
    m_nHeld = Held() + nApplied;
    m_nCutFront = 0;
    m_nCutBack = 0;
    m_strTail.erase(0, nApplied);
    if (m_strTail.empty())
        End();
}

size_t CConsolePending::Append(const std::vector<CONSOLE_EDIT>& edits)
{
    size_t nBeeps = 0;
    for (const CONSOLE_EDIT& edit : edits)
    {
        switch (edit.kind)
        {
        case CONSOLE_EDIT::BEEP:
            ++nBeeps;
            break;
        case CONSOLE_EDIT::ERASE_LAST:
            EraseLast();
            break;
        case CONSOLE_EDIT::INSERT:
            Insert(edit.strText);
            break;
        }
    }
    Trim();
    return nBeeps;
}
