// Gathered appends against the one-by-one model: the same text after any sequence of
// inserts, erasures and trims, wherever the gathering is applied.
#include "ConsolePending.h"
#include "ConsoleText.h"
#include "ConsoleModel.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>

namespace
{
// A control's text with the pending edits applied to it the way the console applies them.
struct CGatheredConsole
{
    // Only what the control itself holds; gathered characters are missing here until Apply adds
    // them.
    std::wstring text;
    UINT nLimit;
    CConsolePending pending;

    explicit CGatheredConsole(UINT limit) : nLimit(limit) {}

    void Append(const std::vector<CONSOLE_EDIT>& edits)
    {
        if (!pending.IsGathering())
            pending.Begin(text.size(), nLimit);
        pending.Append(edits);
    }
    // The cuts and at most nMax characters of the new text; what is left stays gathered.
    void Apply(size_t nMax = std::string::npos)
    {
        if (!pending.IsGathering())
            return;
        text.erase(text.size() - pending.CutBack());
        text.erase(0, pending.CutFront());
        size_t n = std::min(nMax, pending.Tail().size());
        text += pending.Tail().substr(0, n);
        pending.Applied(n);
    }
    void ApplyAll()
    {
        Apply();
        EXPECT_FALSE(pending.IsGathering());
    }
};

std::vector<CONSOLE_EDIT> EditsOf(const std::string& bytes)
{
    return BuildConsoleEdits(bytes.data(), bytes.size(), 1252);
}
}

TEST(ConsolePending, GatheredAppendsLeaveTheOneByOneText)
{
    // Limit 50: the trim cuts 10 once 40 are held. "|" applies what has gathered.
    const struct { const char* name; std::string held; std::vector<std::string> appends; } cases[] = {
        { "plain lines", "", { "one\n", "two\n", "|", "three\n" } },
        { "backspaces reach into the held text", "held", { "\b\b", "\bX", "|", "\b\b\bY" } },
        { "backspaces past everything", "ab", { "c", "\b\b\b\b\b\b", "d" } },
        { "a trim inside the gathering", "0123456789012345678901234567890123456", { "abc", "def\n", "g" } },
        { "trims that eat all the held text", std::string(39, 'h'), { "0123456789", "0123456789", "0123456789", "01234567890123456789" } },
        { "a trim then backspaces into what was held", std::string(38, 'h'), { "xy", "\b\b\b\b" } },
        { "an append bigger than the limit", "", { std::string(70, 'z') + "\n" } },
        { "the limit before the trim", std::string(35, 'h'), { std::string(20, 'q'), "\b" } },
        { "line feeds doubled at the cut", std::string(36, 'h'), { "\n\n\n\n", "\b", "|", "\n" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CConsoleModel model;
        model.nLimit = 50;
        model.text.assign(c.held.begin(), c.held.end());
        CGatheredConsole gathered(50);
        gathered.text = model.text;
        for (const std::string& bytes : c.appends)
        {
            if (bytes == "|")
            {
                gathered.ApplyAll();
                EXPECT_EQ(model.text, gathered.text);
                continue;
            }
            // In the case of the limit before the trim, 35 held plus 20 stops at 50 and drops 5,
            // the trim leaves 40, and the backspace 39.
            model.AppendA(bytes, bytes.size());
            gathered.Append(EditsOf(bytes));
        }
        gathered.ApplyAll();
        EXPECT_EQ(model.text, gathered.text);
    }
}

TEST(ConsolePending, RandomSequencesMatchTheModel)
{
    std::mt19937 rng(20261218);
    const char alphabet[] = "ab\n\r\b\a";
    for (int run = 0; run < 2000; ++run)
    {
        // Limits run from 10 to 69, so one append of up to 29 bytes, with line feeds doubled, can
        // overrun a small limit by itself.
        const UINT nLimit = 10 + rng() % 60;
        CConsoleModel model;
        model.nLimit = nLimit;
        CGatheredConsole gathered(nLimit);
        for (int step = 0; step < 40; ++step)
        {
            if (rng() % 5 == 0)
            {
                gathered.ApplyAll();
                ASSERT_EQ(model.text, gathered.text) << "run " << run << " step " << step;
                continue;
            }
            // A slice goes in while the rest stays gathered, as the timer applies it.
            if (rng() % 4 == 0)
                gathered.Apply(rng() % 8);
            std::string bytes(rng() % 30, 'x');
            // The alphabet's terminator is left out of the draw, since the model ends an append at
            // a zero character.
            for (char& ch : bytes)
                ch = alphabet[rng() % (sizeof(alphabet) - 1)];
            model.AppendA(bytes, bytes.size());
            gathered.Append(EditsOf(bytes));
        }
        gathered.ApplyAll();
        ASSERT_EQ(model.text, gathered.text) << "run " << run;
    }
}
