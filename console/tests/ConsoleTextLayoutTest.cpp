// The console's text control as a window under Wine: where its rows break, what it draws and
// where the mouse puts the caret, checked against measurements the test makes itself with
// the same font.
#include "ConsoleTextControl.h"

#include <usp10.h>

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{
const DWORD CONSOLE_STYLE = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_AUTOVSCROLL | ES_MULTILINE;

class ConsoleTextLayoutTest : public ::testing::Test
{
protected:
    HWND m_hParent = nullptr;
    HWND m_hText = nullptr;
    HFONT m_hFont = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(RegisterConsoleTextClass(GetModuleHandleW(nullptr)));
        // Never shown: other tests drag the mouse beside this one.
        m_hParent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 640, 420, nullptr, nullptr,
                                    nullptr, nullptr);
        ASSERT_NE(nullptr, m_hParent);
        LOGFONTW lf = {};
        lf.lfHeight = 14;
        wcscpy(lf.lfFaceName, L"Calibri");
        m_hFont = CreateFontIndirectW(&lf);
        Create(CONSOLE_STYLE, 600, 360);
    }

    void TearDown() override
    {
        DestroyWindow(m_hParent);
        DeleteObject(m_hFont);
    }

    void Create(DWORD dwStyle, int cx, int cy)
    {
        if (m_hText != nullptr)
            DestroyWindow(m_hText);
        m_hText = CreateWindowExW(0, CONSOLE_TEXT_CLASS, L"", dwStyle, 0, 0, cx, cy, m_hParent,
                                  reinterpret_cast<HMENU>(2), GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, m_hText);
        SendMessageW(m_hText, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), TRUE);
        SendMessageW(m_hText, EM_LIMITTEXT, 300000, 0);
    }

    void Append(const std::wstring& text)
    {
        LRESULT n = SendMessageW(m_hText, WM_GETTEXTLENGTH, 0, 0);
        SendMessageW(m_hText, EM_SETSEL, n, n);
        SendMessageW(m_hText, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(m_hText, EM_SCROLLCARET, 0, 0);
    }

    // The width of a run as the system shapes it with the control's font (a character outside
    // the basic plane is one glyph, a missing glyph may come from a fallback font).
    int Width(const std::wstring& s) const
    {
        if (s.empty())
            return 0;
        HDC hdc = GetDC(m_hText);
        HGDIOBJ hOld = SelectObject(hdc, m_hFont);
        SCRIPT_STRING_ANALYSIS ssa = nullptr;
        int cx = -1;
        if (SUCCEEDED(ScriptStringAnalyse(hdc, s.data(), static_cast<int>(s.size()), static_cast<int>(s.size()) * 3 / 2 + 16,
                                          -1, SSA_GLYPHS | SSA_FALLBACK | SSA_LINK, 0, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, &ssa)))
        {
            cx = ScriptString_pSize(ssa)->cx;
            ScriptStringFree(&ssa);
        }
        SelectObject(hdc, hOld);
        ReleaseDC(m_hText, hdc);
        return cx;
    }

    int LineHeight() const
    {
        HDC hdc = GetDC(m_hText);
        HGDIOBJ hOld = SelectObject(hdc, m_hFont);
        TEXTMETRICW tm = {};
        GetTextMetricsW(hdc, &tm);
        SelectObject(hdc, hOld);
        ReleaseDC(m_hText, hdc);
        return tm.tmHeight;
    }

    RECT FormatRect() const
    {
        RECT rc = {};
        SendMessageW(m_hText, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
        return rc;
    }

    std::vector<std::wstring> Rows() const
    {
        std::vector<std::wstring> rows;
        LRESULT nRows = SendMessageW(m_hText, EM_GETLINECOUNT, 0, 0);
        for (LRESULT r = 0; r < nRows; ++r)
        {
            std::vector<wchar_t> buf(70000);
            *reinterpret_cast<WORD*>(buf.data()) = 65535;
            LRESULT n = SendMessageW(m_hText, EM_GETLINE, r, reinterpret_cast<LPARAM>(buf.data()));
            rows.emplace_back(buf.data(), static_cast<size_t>(n));
        }
        return rows;
    }

    // Checks that the rows are the text, cut where a greedy wrap at spaces cuts it.
    void ExpectGreedyRows(const std::wstring& text)
    {
        const int nWidth = FormatRect().right - FormatRect().left;
        ASSERT_GT(nWidth, 50);
        std::vector<std::wstring> rows = Rows();
        size_t nAt = 0;
        for (size_t r = 0; r < rows.size(); ++r)
        {
            const std::wstring& row = rows[r];
            LRESULT nIndex = SendMessageW(m_hText, EM_LINEINDEX, r, 0);
            ASSERT_EQ(static_cast<LRESULT>(nAt), nIndex) << "row " << r;
            ASSERT_EQ(text.substr(nAt, row.size()), row) << "row " << r;
            nAt += row.size();
            std::wstring trimmed = row.substr(0, row.find_last_not_of(L' ') + 1);
            EXPECT_LE(Width(trimmed), nWidth) << "row " << r << " is wider than the control";
            if (nAt >= text.size())
            {
                EXPECT_EQ(rows.size() - 1, r) << "rows after the end of the text";
                break;
            }
            if (text.compare(nAt, 2, L"\r\n") == 0)
            {
                nAt += 2;
                continue;
            }
            // A soft break: the next word (or, inside a long word, the next character) would
            // not have fitted.
            std::wstring next;
            if (!row.empty() && row.back() == L' ')
                next = text.substr(nAt, text.find_first_of(L" \r", nAt) - nAt);
            else
                next = text.substr(nAt, IS_HIGH_SURROGATE(text[nAt]) ? 2 : 1);
            EXPECT_GT(Width(trimmed + (row.back() == L' ' ? row.substr(trimmed.size()) : L"") + next), nWidth)
                << "row " << r << " broke early, before \"" << std::string(next.begin(), next.end()) << "\"";
        }
        EXPECT_EQ(text.size(), nAt) << "the rows do not cover the text";
    }

    // The control drawn into a bitmap of its own: one colour per pixel.
    std::vector<COLORREF> Print(int& cx, int& cy) const
    {
        RECT rc;
        GetClientRect(m_hText, &rc);
        cx = rc.right;
        cy = rc.bottom;
        HDC hdcScreen = GetDC(nullptr);
        HDC hdc = CreateCompatibleDC(hdcScreen);
        HBITMAP hBitmap = CreateCompatibleBitmap(hdcScreen, cx, cy);
        HGDIOBJ hOld = SelectObject(hdc, hBitmap);
        SendMessageW(m_hText, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), PRF_CLIENT);
        std::vector<COLORREF> pixels(static_cast<size_t>(cx) * cy);
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x)
                pixels[static_cast<size_t>(y) * cx + x] = GetPixel(hdc, x, y);
        SelectObject(hdc, hOld);
        DeleteObject(hBitmap);
        DeleteDC(hdc);
        ReleaseDC(nullptr, hdcScreen);
        return pixels;
    }
};

int CountInBand(const std::vector<COLORREF>& pixels, int cx, int yTop, int yBottom, COLORREF colour, bool bEqual)
{
    int n = 0;
    for (int y = std::max(0, yTop); y < yBottom && static_cast<size_t>(y) * cx < pixels.size(); ++y)
        for (int x = 0; x < cx; ++x)
            if ((pixels[static_cast<size_t>(y) * cx + x] == colour) == bEqual)
                ++n;
    return n;
}
}

// Long unbroken lines, words of every length, runs of spaces, surrogate pairs and hard breaks:
// every row fits, no row breaks before it must, and the rows are exactly the text.
TEST_F(ConsoleTextLayoutTest, RowsAreTheTextWrappedGreedilyAtSpaces)
{
    std::mt19937 random(7);
    std::wstring words;
    for (int i = 0; i < 600; ++i)
    {
        words.append(1 + random() % 14, static_cast<wchar_t>(L'a' + random() % 26));
        words.append(random() % 9 == 0 ? 3 : 1, L' ');
        if (random() % 40 == 0)
            words += L"\r\n";
    }
    // Characters outside the basic plane, and characters the font may lack, among letters.
    std::wstring pairs;
    for (int i = 0; i < 300; ++i)
        pairs += i % 7 == 6 ? std::wstring(L" ") : i % 5 == 0 ? std::wstring(L"\x4E2D\x6587" L"a") : std::wstring(L"\xD83D\xDE00");
    const std::wstring cases[] = {
        std::wstring(2000, L'x') + L"\r\n" + std::wstring(5, L'y'),
        words,
        pairs,
        L"\r\n\r\nshort\r\n",
    };
    for (const std::wstring& text : cases)
    {
        SendMessageW(m_hText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        // Appended in pieces, as the console appends, so rows are rewrapped from the middle.
        for (size_t i = 0; i < text.size(); i += 97)
        {
            size_t n = std::min<size_t>(97, text.size() - i);
            if (n < text.size() - i && IS_HIGH_SURROGATE(text[i + n - 1]))
                ++n;
            Append(text.substr(i, n));
            i += n - 97;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectGreedyRows(text));
    }
    // Narrower: every row breaks anew. Then the front is cut, as the console trims.
    SetWindowPos(m_hText, nullptr, 0, 0, 230, 360, SWP_NOZORDER | SWP_NOMOVE);
    ASSERT_NO_FATAL_FAILURE(ExpectGreedyRows(cases[3]));
    SendMessageW(m_hText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(words.c_str()));
    ASSERT_NO_FATAL_FAILURE(ExpectGreedyRows(words));
    SendMessageW(m_hText, EM_SETSEL, 0, 1234);
    SendMessageW(m_hText, WM_CLEAR, 0, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectGreedyRows(words.substr(1234)));
}

// Appends keep the newest row in view and drawn at the bottom; scrolled to the top, the first
// rows are drawn instead.
TEST_F(ConsoleTextLayoutTest, TheNewestRowIsInViewAndDrawn)
{
    const int nLine = LineHeight();
    const RECT rc = FormatRect();
    const int nVisible = (rc.bottom - rc.top) / nLine;
    ASSERT_GT(nVisible, 5);
    // Even lines full of letters, odd lines empty: the drawing shows which rows are in view.
    for (int i = 0; i < 300; ++i)
        Append(i % 2 == 0 ? std::wstring(20, L'W') + L"\r\n" : std::wstring(L"\r\n"));
    Append(L"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");

    LRESULT nRows = SendMessageW(m_hText, EM_GETLINECOUNT, 0, 0);
    EXPECT_EQ(301, nRows);
    EXPECT_EQ(nRows - nVisible, SendMessageW(m_hText, EM_GETFIRSTVISIBLELINE, 0, 0));

    int cx = 0, cy = 0;
    std::vector<COLORREF> pixels = Print(cx, cy);
    const COLORREF crBack = GetSysColor(COLOR_WINDOW);
    int yLast = rc.top + (nVisible - 1) * nLine;
    EXPECT_GT(CountInBand(pixels, cx, yLast, yLast + nLine, crBack, false), 50) << "the last row is not drawn";
    // The row above the last is an empty one, the one above that full.
    EXPECT_EQ(0, CountInBand(pixels, cx, yLast - nLine + 1, yLast - 1, crBack, false));
    EXPECT_GT(CountInBand(pixels, cx, yLast - 2 * nLine, yLast - nLine, crBack, false), 50);

    SendMessageW(m_hText, EM_LINESCROLL, 0, -100000);
    EXPECT_EQ(0, SendMessageW(m_hText, EM_GETFIRSTVISIBLELINE, 0, 0));
    pixels = Print(cx, cy);
    EXPECT_GT(CountInBand(pixels, cx, rc.top, rc.top + nLine, crBack, false), 50);
    EXPECT_EQ(0, CountInBand(pixels, cx, rc.top + nLine + 1, rc.top + 2 * nLine - 1, crBack, false));

    // The scroll bar's range is the rows, its page the rows in view, once the rows are painted.
    SendMessageW(m_hText, WM_PAINT, 0, 0);
    SCROLLINFO si = { sizeof(si), SIF_ALL };
    ASSERT_TRUE(GetScrollInfo(m_hText, SB_VERT, &si));
    EXPECT_EQ(300, si.nMax);
    EXPECT_EQ(static_cast<UINT>(nVisible), si.nPage);
    EXPECT_EQ(0, si.nPos);
}

// The selection is drawn in the highlight colour on its rows only.
TEST_F(ConsoleTextLayoutTest, TheSelectionIsHighlighted)
{
    Create(CONSOLE_STYLE | ES_NOHIDESEL, 600, 360);
    Append(L"first line\r\nsecond line\r\nthird line\r\n");
    SendMessageW(m_hText, EM_SETSEL, 12, 18);   // "second"
    int cx = 0, cy = 0;
    std::vector<COLORREF> pixels = Print(cx, cy);
    const int nLine = LineHeight(), nTop = FormatRect().top;
    const COLORREF crHighlight = GetSysColor(COLOR_HIGHLIGHT);
    int nHighlighted = CountInBand(pixels, cx, nTop + nLine, nTop + 2 * nLine, crHighlight, true);
    EXPECT_GT(nHighlighted, Width(L"second") * nLine / 3);
    EXPECT_LT(nHighlighted, (Width(L"second") + 2) * nLine);
    EXPECT_EQ(0, CountInBand(pixels, cx, nTop, nTop + nLine, crHighlight, true));
    EXPECT_EQ(0, CountInBand(pixels, cx, nTop + 2 * nLine, cy, crHighlight, true));
}

// A click puts the caret at the character boundary nearest to it, a drag selects, a click with
// Shift extends from the anchor, a double click takes the word.
TEST_F(ConsoleTextLayoutTest, TheMouseSelects)
{
    Append(L"alpha beta gamma\r\ndelta epsilon\r\n");
    auto at = [this](size_t nChar, int dx = 0) {
        LRESULT pos = SendMessageW(m_hText, EM_POSFROMCHAR, nChar, 0);
        return MAKELPARAM(static_cast<short>(LOWORD(pos)) + dx, static_cast<short>(HIWORD(pos)) + LineHeight() / 2);
    };
    auto selection = [this]() {
        DWORD s = 0, e = 0;
        SendMessageW(m_hText, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        return std::make_pair(s, e);
    };
    using Sel = std::pair<DWORD, DWORD>;

    SendMessageW(m_hText, WM_LBUTTONDOWN, MK_LBUTTON, at(8, 1));
    SendMessageW(m_hText, WM_LBUTTONUP, 0, at(8, 1));
    EXPECT_EQ(Sel(8, 8), selection());

    SendMessageW(m_hText, WM_LBUTTONDOWN, MK_LBUTTON, at(6));
    SendMessageW(m_hText, WM_MOUSEMOVE, MK_LBUTTON, at(21));
    SendMessageW(m_hText, WM_LBUTTONUP, 0, at(21));
    EXPECT_EQ(Sel(6, 21), selection());
    // Moving without the button changes nothing.
    SendMessageW(m_hText, WM_MOUSEMOVE, 0, at(2));
    EXPECT_EQ(Sel(6, 21), selection());

    SendMessageW(m_hText, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(1));
    SendMessageW(m_hText, WM_LBUTTONUP, 0, at(1));
    EXPECT_EQ(Sel(1, 6), selection());

    SendMessageW(m_hText, WM_LBUTTONDBLCLK, MK_LBUTTON, at(26));
    SendMessageW(m_hText, WM_LBUTTONUP, 0, at(26));
    EXPECT_EQ(Sel(24, 31), selection()) << "the word \"epsilon\"";

    // Past the end of a row: the end of that row, before its line break.
    SendMessageW(m_hText, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(500, HIWORD(at(2))));
    SendMessageW(m_hText, WM_LBUTTONUP, 0, MAKELPARAM(500, HIWORD(at(2))));
    EXPECT_EQ(Sel(16, 16), selection());
}

// Sized smaller, narrower or wider (as a pane that floats or docks again), a view that showed
// the last row still shows it; a view scrolled up keeps its first row.
TEST_F(ConsoleTextLayoutTest, AViewAtTheEndStaysThereWhenSized)
{
    for (int i = 0; i < 200; ++i)
        Append(L"line " + std::to_wstring(i) + L" with some words to wrap when the view is narrow\r\n");
    Append(L"newest");
    const struct { int cx, cy; const char* what; } sizes[] = {
        { 600, 120, "lower" }, { 260, 120, "narrower: more rows" }, { 600, 400, "larger again" }, { 300, 60, "both" },
    };
    for (const auto& s : sizes) {
        SetWindowPos(m_hText, nullptr, 0, 0, s.cx, s.cy, SWP_NOZORDER | SWP_NOMOVE);
        const RECT rc = FormatRect();
        const LRESULT nVisible = std::max(1, static_cast<int>(rc.bottom - rc.top) / LineHeight());
        const LRESULT nRows = SendMessageW(m_hText, EM_GETLINECOUNT, 0, 0);
        EXPECT_EQ(nRows - nVisible, SendMessageW(m_hText, EM_GETFIRSTVISIBLELINE, 0, 0)) << s.what;
    }

    SendMessageW(m_hText, EM_LINESCROLL, 0, -50);
    const LRESULT nTop = SendMessageW(m_hText, EM_GETFIRSTVISIBLELINE, 0, 0);
    ASSERT_GT(nTop, 0);
    SetWindowPos(m_hText, nullptr, 0, 0, 300, 40, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(nTop, SendMessageW(m_hText, EM_GETFIRSTVISIBLELINE, 0, 0)) << "scrolled up by the user";
}
