/*
 * Checks the LOGFONTW built from a stored face, size and resolution, row by row, then the longest
 * face name that must be accepted.
 */
#include "ConsoleFont.h"

#include <gtest/gtest.h>
#include <string>

TEST(ConsoleFont, StoredValuesToTheFontWithTheDefaultForAnythingUnusable)
{
    // LF_FACESIZE (32) counts the terminator, so 32 characters are one too many for lfFaceName.
    const std::wstring longFace(LF_FACESIZE, L'x');
    // Negative heights are points * dpi / 72 rounded to nearest: 10 at 120 dpi is 16.67, so -17.
    // The default is a positive 14, a cell height that ignores dpi. Face and size fall back
    // separately.
    const struct { const wchar_t* face; DWORD points; int dpi; LONG height; const wchar_t* expected; const char* what; } cases[] = {
        { nullptr, 0, 96, 14, L"Calibri", "nothing stored: today's font" },
        { L"", 0, 120, 14, L"Calibri", "empty: the default, a 14-pixel cell at any resolution" },
        { L"Courier New", 10, 96, -13, L"Courier New", "10 points at 96 dpi" },
        { L"Courier New", 10, 120, -17, L"Courier New", "10 points at 120 dpi" },
        { L"Consolas", 48, 96, -64, L"Consolas", "the largest size" },
        { L"Consolas", 49, 96, 14, L"Consolas", "too large: the default size, the face kept" },
        { L"Consolas", 5, 96, 14, L"Consolas", "too small" },
        { L"Consolas", 0xFFFFFFFF, 96, 14, L"Consolas", "a negative value read as a DWORD" },
        { longFace.c_str(), 12, 96, -16, L"Calibri", "a face too long for a LOGFONT" },
        { L"Bad\tFace", 12, 0, -16, L"Calibri", "a control character; no resolution known: 96 dpi" },
    };
    for (const auto& c : cases) {
        LOGFONTW lf = ConsoleFont::LogFont(c.face, c.points, c.dpi);
        EXPECT_EQ(c.height, lf.lfHeight) << c.what;
        EXPECT_STREQ(c.expected, lf.lfFaceName) << c.what;
    }
    // 31 characters and the terminator fill lfFaceName exactly.
    std::wstring longest(LF_FACESIZE - 1, L'y');
    EXPECT_TRUE(ConsoleFont::IsUsableFace(longest.c_str()));
}
