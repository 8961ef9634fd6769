// The console control's text model without a window: row breaking against a fixed-width
// font, the rows an edit rewraps against a whole rewrap of the same text, and the limit.
#include "ConsoleTextModel.h"
#include "ConsoleTextTestMeasure.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {
// Every character 10 pixels, a surrogate pair 20, tab stops every 40; and widths by code.
class CFixedMeasure : public CTestMeasure
{
public:
    CFixedMeasure() : CTestMeasure(10, 20, 40) {}
};
class CVariedMeasure : public CTestMeasure
{
public:
    CVariedMeasure() : CTestMeasure(0, 20, 40) {}
};

void SetText(CConsoleTextModel& model, const std::wstring& text, int nWidth, IConsoleTextMeasure& measure)
{
    model.Apply(model.Plan(0, model.Size(), text.size(), false), text.data(), false, nWidth, measure);
}

std::vector<std::wstring> Rows(const CConsoleTextModel& model)
{
    std::vector<std::wstring> rows;
    for (size_t r = 0; r < model.RowCount(); ++r)
        rows.push_back(model.Text().substr(model.RowStart(r), model.RowEnd(r) - model.RowStart(r)));
    return rows;
}
}

TEST(ConsoleTextModel, RowsBreakAsAnEditControlWraps)
{
    struct Case
    {
        const char* name;
        std::wstring text;
        int nWidth;
        std::vector<std::wstring> rows;
    } const cases[] = {
        { "after the last space that fits", L"hello world", 60, { L"hello ", L"world" } },
        { "a word longer than the row is cut", L"abcdefghij", 40, { L"abcd", L"efgh", L"ij" } },
        { "CR LF, a lone LF and CR CR LF are breaks", L"a\r\nb\nc\r\r\nd", 0, { L"a", L"b", L"c", L"d" } },
        { "spaces hang past the edge", L"abc      def", 40, { L"abc      ", L"def" } },
        { "a last break leaves an empty row", L"a\r\n", 100, { L"a", L"" } },
        { "a surrogate pair is never split", L"ab\xD83D\xDE00", 30, { L"ab", L"\xD83D\xDE00" } },
        { "a tab runs to its stop and breaks like a space", L"a\tb", 45, { L"a\t", L"b" } },
        { "a row takes one character even when it is wider", L"ab", 5, { L"a", L"b" } },
        { "no width: only hard breaks", L"one two three", 0, { L"one two three" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFixedMeasure measure;
        CConsoleTextModel model;
        SetText(model, c.text, c.nWidth, measure);
        EXPECT_EQ(c.rows, Rows(model));
    }
}

// An edit rewraps only from the row before it: whatever it does, the rows must be those of
// the whole text wrapped anew.
TEST(ConsoleTextModel, AnEditsRewrapMatchesAWholeRewrap)
{
    const wchar_t* const PIECES[] = { L"a", L"bb", L" ", L"\r\n", L"\n", L"\r", L"\t", L"\xD83D\xDE00", L"xyz" };
    std::mt19937 rng(20270102);
    CVariedMeasure measure;
    for (int nWidth : { 0, 23, 41, 60 })
    {
        CConsoleTextModel model;
        for (int step = 0; step < 3000; ++step)
        {
            std::wstring insert;
            for (int k = static_cast<int>(rng() % 4); k > 0; --k)
                insert += PIECES[rng() % (sizeof(PIECES) / sizeof(PIECES[0]))];
            size_t nStart = model.Size() ? rng() % (model.Size() + 1) : 0;
            size_t nEnd = std::min(model.Size(), nStart + (rng() % 3 == 0 ? rng() % 6 : 0));
            model.Apply(model.Plan(nStart, nEnd, insert.size(), false), insert.data(), true, nWidth, measure);

            CConsoleTextModel whole;
            SetText(whole, model.Text(), nWidth, measure);
            ASSERT_EQ(Rows(whole), Rows(model)) << "width " << nWidth << ", step " << step;
            if (model.Size() > 400)
                model.Apply(model.Plan(0, 200, 0, false), L"", false, nWidth, measure);
        }
    }
}

// The row two before an edit can change: " ." and a lone surrogate fill most of a row, the
// lone CR after them overflowed it and the row after; deleting "bW" makes CR CR LF of it.
TEST(ConsoleTextModel, AnEditCanChangeTheRowTwoBefore)
{
    CVariedMeasure measure;
    CConsoleTextModel model;
    SetText(model, L"\rbW\rbW\n .\xD83D\r\rbW\nb .\xD83D\rbW\xDE00", 41, measure);
    ASSERT_EQ(L"\r\r", model.Text().substr(10, 2));
    model.Apply(model.Plan(12, 14, 0, false), L"", true, 41, measure);
    CConsoleTextModel whole;
    SetText(whole, model.Text(), 41, measure);
    EXPECT_EQ(Rows(whole), Rows(model));
}

TEST(ConsoleTextModel, TheLimitCutsWhatGoesIn)
{
    struct Case
    {
        const char* name;
        size_t nLimit;
        size_t nStart, nEnd, nCount;
        size_t nTakes;
        bool bOverLimit;
        bool bEmpty;
    } const cases[] = {
        { "fits", 10, 6, 6, 4, 4, false, false },
        { "cut to what fits", 8, 6, 6, 5, 2, true, false },
        { "a replacement counts what it removes", 8, 0, 3, 5, 5, false, false },
        { "a limit below the text refuses any insert", 4, 6, 6, 1, 0, true, true },
        { "and still lets a deletion through", 4, 2, 3, 0, 0, true, false },
        { "a range past the end is clamped", 100, 50, 90, 1, 1, false, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFixedMeasure measure;
        CConsoleTextModel model;
        SetText(model, L"abcdef", 0, measure);
        model.SetLimit(c.nLimit);
        CConsoleTextModel::CEdit edit = model.Plan(c.nStart, c.nEnd, c.nCount, true);
        EXPECT_EQ(c.nTakes, edit.nCount);
        EXPECT_EQ(c.bOverLimit, edit.bOverLimit);
        EXPECT_EQ(c.bEmpty, edit.Empty());
        EXPECT_LE(edit.nEnd, model.Size());
        EXPECT_LE(edit.nStart, edit.nEnd);
    }
}
