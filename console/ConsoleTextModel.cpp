#include "ConsoleTextModel.h"

#include <algorithm>
#include <cwctype>

namespace
{
bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }
}

// ---- The text and its rows --------------------------------------------------------------

size_t CConsoleTextModel::BreakAt(size_t i) const
{
    size_t n = m_text.size();
    if (i < n && m_text[i] == L'\n')
        return 1;
    if (i + 1 < n && m_text[i] == L'\r')
    {
        if (m_text[i + 1] == L'\n')
            return 2;
        if (i + 2 < n && m_text[i + 1] == L'\r' && m_text[i + 2] == L'\n')
            return 3;
    }
    return 0;
}

size_t CConsoleTextModel::BreakBefore(size_t i) const
{
    if (i >= 3 && BreakAt(i - 3) == 3)
        return 3;
    if (i >= 2 && BreakAt(i - 2) == 2)
        return 2;
    if (i >= 1 && m_text[i - 1] == L'\n')
        return 1;
    return 0;
}

size_t CConsoleTextModel::RowEnd(size_t r) const
{
    if (r + 1 >= m_rows.size())
        return m_text.size();
    // A row that the next one does not start right after a break ends where it wrapped.
    size_t nEnd = m_rows[r + 1];
    return nEnd - BreakBefore(nEnd);
}

size_t CConsoleTextModel::RowOf(size_t nChar) const
{
    // The last row that starts at or before the character: a position where a soft wrap
    // falls belongs to the row it starts.
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), nChar);
    return static_cast<size_t>(it - m_rows.begin()) - 1;
}

bool CConsoleTextModel::NextRowStart(size_t nStart, int nWidth, IConsoleTextMeasure& measure, size_t& nNext) const
{
    // Greedy, as an edit control wraps: a row takes characters while they fit, then breaks
    // after its last space, or inside a word that is longer than the row. Spaces may hang
    // past the edge; a row always takes at least one character.
    const bool bWrap = nWidth > 0;
    int x = 0;
    size_t nBreak = std::wstring::npos;
    for (size_t i = nStart; i < m_text.size();)
    {
        if (size_t nHard = BreakAt(i))
        {
            nNext = i + nHard;
            return true;
        }
        size_t nUnits;
        int w = measure.Advance(m_text, i, x, nUnits);
        if (bWrap && x + w > nWidth && i > nStart && !IsSpace(m_text[i]))
        {
            nNext = nBreak != std::wstring::npos ? nBreak : i;
            return true;
        }
        x += w;
        i += nUnits;
        if (IsSpace(m_text[i - 1]))
            nBreak = i;
    }
    return false;
}

void CConsoleTextModel::WrapFrom(size_t nRow, int nWidth, IConsoleTextMeasure& measure)
{
    m_rows.resize(nRow + 1);
    size_t nNext = 0;
    while (NextRowStart(m_rows.back(), nWidth, measure, nNext))
        m_rows.push_back(nNext);
}

// ---- Edits ---------------------------------------------------------------------------

CConsoleTextModel::CEdit CConsoleTextModel::Plan(size_t nStart, size_t nEnd, size_t nCount, bool bHonorLimit) const
{
    CEdit edit;
    edit.nEnd = std::min(nEnd, m_text.size());
    edit.nStart = std::min(nStart, edit.nEnd);
    edit.nCount = nCount;
    edit.bOverLimit = false;
    if (bHonorLimit && !edit.Empty())
    {
        // Over the limit (which may have been set below what the text holds), only what
        // fits goes in.
        size_t nKept = m_text.size() - (edit.nEnd - edit.nStart);
        if (nKept + nCount > m_nLimit)
        {
            edit.nCount = m_nLimit > nKept ? std::min(nCount, m_nLimit - nKept) : 0;
            edit.bOverLimit = true;
        }
    }
    return edit;
}

size_t CConsoleTextModel::Apply(const CEdit& edit, const wchar_t* pText, bool bCanUndo, int nWidth,
                                IConsoleTextMeasure& measure)
{
    KeepUndo(edit.nStart, edit.nEnd, edit.nCount, bCanUndo);
    // A row's soft break depends on every character up to where the row overflowed, which
    // may lie rows further on when the rows between were cut inside a word; and the edit may
    // complete a line break whose CR or CR CR stands just before it. Rows up to the last hard
    // break before those two keep their starts, so the rewrap starts at that break: an
    // append after a line end rewraps only the new line.
    size_t nRow = RowOf(edit.nStart >= 2 ? edit.nStart - 2 : 0);
    while (nRow > 0 && BreakBefore(m_rows[nRow]) == 0)
        --nRow;
    m_text.replace(edit.nStart, edit.nEnd - edit.nStart, pText, edit.nCount);
    WrapFrom(nRow, nWidth, measure);
    m_bModified = true;
    return nRow;
}

void CConsoleTextModel::KeepUndo(size_t nStart, size_t nEnd, size_t nCount, bool bCanUndo)
{
    if (!bCanUndo)
    {
        EmptyUndo();
        return;
    }
    if (nEnd != nStart)
    {
        std::wstring strRemoved(m_text, nStart, nEnd - nStart);
        if (m_nUndoCount == 0 && !m_strUndo.empty() && nStart == m_nUndoAt)
        {
            m_strUndo += strRemoved;                 // Delete, again and again
        }
        else if (m_nUndoCount == 0 && !m_strUndo.empty() && nEnd == m_nUndoAt)
        {
            m_strUndo.insert(0, strRemoved);         // Backspace, again and again
            m_nUndoAt = nStart;
        }
        else
        {
            m_strUndo.swap(strRemoved);
            m_nUndoAt = nStart;
        }
        m_nUndoCount = 0;
    }
    if (nCount != 0)
    {
        if (nStart == m_nUndoAt || (m_nUndoCount != 0 && nStart == m_nUndoAt + m_nUndoCount))
        {
            m_nUndoCount += nCount;                  // typing on, or replacing what was deleted
        }
        else
        {
            m_nUndoAt = nStart;
            m_nUndoCount = nCount;
            m_strUndo.clear();
        }
    }
}

void CConsoleTextModel::EmptyUndo()
{
    // The position stays: an undo with nothing to take back still selects there.
    m_nUndoCount = 0;
    m_strUndo.clear();
}

// ---- Caret moves ---------------------------------------------------------------------

size_t CConsoleTextModel::Forward(size_t i) const
{
    if (i >= m_text.size())
        return m_text.size();
    if (size_t nBreak = BreakAt(i))
        return i + nBreak;
    if (IsHighSurrogate(m_text[i]) && i + 1 < m_text.size() && IsLowSurrogate(m_text[i + 1]))
        return i + 2;
    return i + 1;
}

size_t CConsoleTextModel::Backward(size_t i) const
{
    if (i == 0)
        return 0;
    if (size_t nBreak = BreakBefore(i))
        return i - nBreak;
    if (i >= 2 && IsLowSurrogate(m_text[i - 1]) && IsHighSurrogate(m_text[i - 2]))
        return i - 2;
    return i - 1;
}

size_t CConsoleTextModel::WordLeft(size_t i) const
{
    // Within the row, to the start of the word before i; from a row's start, to the end of
    // the row before.
    size_t nRow = RowOf(i);
    size_t nStart = RowStart(nRow);
    if (i == nStart)
        return nRow > 0 ? RowEnd(nRow - 1) : 0;
    i = std::min(i, RowEnd(nRow));
    while (i > nStart && std::iswspace(m_text[i - 1]))
        --i;
    while (i > nStart && !std::iswspace(m_text[i - 1]))
        --i;
    return i;
}

size_t CConsoleTextModel::WordRight(size_t i) const
{
    // Within the row, to the start of the next word or the row's end; from a row's end, to the
    // start of the next row.
    size_t nRow = RowOf(i);
    size_t nEnd = RowEnd(nRow);
    if (i >= nEnd)
        return nRow + 1 < RowCount() ? RowStart(nRow + 1) : m_text.size();
    while (i < nEnd && !std::iswspace(m_text[i]))
        ++i;
    while (i < nEnd && std::iswspace(m_text[i]))
        ++i;
    return i;
}
