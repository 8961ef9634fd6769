// CConsoleTextModel: the console control's text without a window: the one buffer, the rows
// it wraps into, the edit limit, the undo step and the caret moves over characters and words.
// IConsoleTextMeasure: what row breaking needs of a font, the advance of one character.
// Plain C++ (no Win32), so that tests and the fuzzer drive it without a window; the control
// (ConsoleTextControl.cpp) owns one and draws it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

class IConsoleTextMeasure
{
public:
    // The width of the character at text[i] when it starts at x pixels into its row, and in
    // nUnits how many UTF-16 units it covers (2 for a surrogate pair, else 1).
    virtual int Advance(const std::wstring& text, size_t i, int x, size_t& nUnits) = 0;

protected:
    ~IConsoleTextMeasure() = default;
};

class CConsoleTextModel
{
public:
    static const size_t DEFAULT_LIMIT = 30000;   // a new multi-line edit control's limit

    // An edit as it will be made: the range clamped to the text, and the count cut to what
    // fits under the limit.
    struct CEdit
    {
        size_t nStart;
        size_t nEnd;
        size_t nCount;
        bool bOverLimit;   // the limit cut the count (the parent hears EN_MAXTEXT)

        bool Empty() const { return nStart == nEnd && nCount == 0; }
    };

    const std::wstring& Text() const { return m_text; }
    size_t Size() const { return m_text.size(); }

    // The rows: m_rows holds where each row of the wrapped text starts. A row ends where the
    // next one starts, less the CR LF of a hard break.
    size_t RowCount() const { return m_rows.size(); }
    size_t RowStart(size_t r) const { return m_rows[r]; }
    size_t RowEnd(size_t r) const;   // excludes a hard break
    size_t RowOf(size_t nChar) const;
    // A line break is CR LF, or as an edit control also takes it, CR CR LF or a lone LF: the
    // number of its units at i (or ending just before i), 0 where there is none.
    size_t BreakAt(size_t i) const;
    size_t BreakBefore(size_t i) const;
    bool HardBreakAt(size_t i) const { return BreakAt(i) != 0; }
    // Wraps every row from nRow on into nWidth pixels (0 or less: only hard breaks).
    void WrapFrom(size_t nRow, int nWidth, IConsoleTextMeasure& measure);

    // Edits. Plan says what an edit of nCount characters over [nStart, nEnd) will be; Apply
    // makes it, keeps or empties the undo step, rewraps, and returns the first row that may
    // have changed (rows before it keep their starts).
    CEdit Plan(size_t nStart, size_t nEnd, size_t nCount, bool bHonorLimit) const;
    size_t Apply(const CEdit& edit, const wchar_t* pText, bool bCanUndo, int nWidth, IConsoleTextMeasure& measure);

    size_t Limit() const { return m_nLimit; }
    void SetLimit(size_t nLimit) { m_nLimit = nLimit; }
    bool Modified() const { return m_bModified; }
    void SetModified(bool bModified) { m_bModified = bModified; }

    // What WM_UNDO takes back, as an edit control keeps it: the UndoCount() characters at
    // UndoAt() were inserted, and UndoText() was deleted there. Insertions that follow each
    // other, and deletions that meet, grow the one step.
    bool CanUndo() const { return m_nUndoCount != 0 || !m_strUndo.empty(); }
    size_t UndoAt() const { return m_nUndoAt; }
    size_t UndoCount() const { return m_nUndoCount; }
    const std::wstring& UndoText() const { return m_strUndo; }
    void EmptyUndo();

    // Caret moves: a line break, like a surrogate pair, is passed over whole; words stop at
    // the ends of rows.
    size_t Forward(size_t i) const;
    size_t Backward(size_t i) const;
    size_t WordLeft(size_t i) const;
    size_t WordRight(size_t i) const;

private:
    bool NextRowStart(size_t nStart, int nWidth, IConsoleTextMeasure& measure, size_t& nNext) const;
    void KeepUndo(size_t nStart, size_t nEnd, size_t nCount, bool bCanUndo);

    std::wstring m_text;
    std::vector<size_t> m_rows{ 0 };
    size_t m_nLimit = DEFAULT_LIMIT;
    bool m_bModified = false;
    size_t m_nUndoAt = 0;
    size_t m_nUndoCount = 0;
    std::wstring m_strUndo;
};
