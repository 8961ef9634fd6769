// Any bytes into the terminal emulation, in random-sized writes, at random sizes and
// encodings: no crash, the cursor always on the screen, every row as wide as the screen,
// the scrollback within its bound, and the parser's strings within theirs.
#include "Terminal.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {

void Check(bool b, const char* what)
{
    if (!b)
    {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void CheckScreen(const CTermScreen& s)
{
    Check(s.CursorX() >= 0 && s.CursorX() < s.Cols(), "cursor column inside the screen");
    Check(s.CursorY() >= 0 && s.CursorY() < s.Rows(), "cursor row inside the screen");
    Check(s.MarginTop() >= 0 && s.MarginTop() < s.MarginBottom() && s.MarginBottom() < s.Rows(), "margins inside the screen");
    Check(s.ScrollbackSize() <= s.ScrollbackLimit(), "scrollback bounded");
    Check(s.Title().size() <= CTermParser::MAX_STRING, "title bounded");
    // The newest scrollback line, unpacked: no wider than the screen was, halves paired.
    if (s.ScrollbackSize() > 0)
    {
        TERM_LINE line = s.LineAt(s.ScrollbackSize() - 1);
        Check(line.cells.size() <= CTermScreen::MAX_COLS, "scrollback line bounded");
        for (size_t x = 0; x < line.cells.size(); ++x)
            if (line.cells[x].attr & TA_WIDE)
                Check(x + 1 < line.cells.size() && (line.cells[x + 1].attr & TA_WIDE_TAIL), "packed wide character has its tail");
    }
    for (int y = 0; y < s.Rows(); ++y)
    {
        const TERM_LINE& line = s.Row(y);
        Check(line.cells.size() == static_cast<size_t>(s.Cols()), "row as wide as the screen");
        for (int x = 0; x < s.Cols(); ++x)
        {
            uint16_t a = line.cells[static_cast<size_t>(x)].attr;
            if (a & TA_WIDE)
                Check(x + 1 < s.Cols() && (line.cells[static_cast<size_t>(x + 1)].attr & TA_WIDE_TAIL), "wide character has its tail");
            if (a & TA_WIDE_TAIL)
                Check(x > 0 && (line.cells[static_cast<size_t>(x - 1)].attr & TA_WIDE), "tail has its wide character");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The first bytes choose the size, the encoding and the scrollback bound.
    int cols = 2 + data[0] % 100;
    int rows = 2 + data[1] % 40;
    CTerminal t(cols, rows);
    t.Decoder().SetEncoding(static_cast<TERM_ENCODING>(data[2] % 3));
    t.Screen().SetScrollbackLimit(data[2] / 3 % 50);
    size_t replies = 0;
    t.Screen().onReply = [&](const std::string& s) { replies += s.size(); };
    size_t i = 3;
    while (i < size)
    {
        // Write sizes vary, so sequences get cut between writes; a 0xFE byte resizes.
        size_t n = 1 + data[i] % 64;
        if (data[i] == 0xFE && i + 2 < size)
        {
            t.Screen().Resize(2 + data[i + 1] % 120, 2 + data[i + 2] % 50);
            i += 3;
            CheckScreen(t.Screen());
            continue;
        }
        ++i;
        if (n > size - i)
            n = size - i;
        t.Write(data + i, n);
        i += n;
        CheckScreen(t.Screen());
    }
    // Replies are bounded by what was asked: no more than a few dozen bytes per input byte.
    Check(replies <= 32 * size, "replies bounded");
    (void)t.Screen().ScreenText();
    return 0;
}
