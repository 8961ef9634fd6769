#include "ConsoleTextMetrics.h"
#include "AfxHandles.h"
#include "ShapedText.h"

#include <algorithm>

namespace
{
// Characters the font has no glyph for, and characters outside the basic plane, are shaped
// as an edit control shapes them (ShapedText.h).

// A screen DC of the window with a font selected, for measuring; all is put back at the end.
class CMeasureDC
{
public:
    CMeasureDC(HWND hWnd, HGDIOBJ hFont) : m_dc(hWnd), m_select(m_dc, hFont) {}
    operator HDC() const { return m_dc; }

private:
    CScopedGetDC m_dc;
    CScopedSelect m_select;
};
}

HGDIOBJ CConsoleTextMetrics::FontObject() const
{
    return m_hFont ? static_cast<HGDIOBJ>(m_hFont) : GetStockObject(SYSTEM_FONT);
}

void CConsoleTextMetrics::SetFont(HFONT hFont)
{
    m_hFont = hFont;
    for (auto& page : m_widths)
        page.reset();
    m_pairWidths.clear();
    TEXTMETRICW tm = {};
    GetTextMetricsW(CMeasureDC(m_hWnd, FontObject()), &tm);
    m_nLineHeight = std::max<int>(1, tm.tmHeight);
    m_nTabWidth = std::max<int>(1, TAB_CHARS * std::max<int>(1, tm.tmAveCharWidth));
    m_nFontMargin = std::max<int>(1, tm.tmAveCharWidth / 4);
}

CConsoleTextMetrics::CWidthPage& CConsoleTextMetrics::Page(wchar_t c)
{
    std::unique_ptr<CWidthPage>& page = m_widths[c >> 8];
    if (!page)
    {
        page.reset(new CWidthPage());
        CMeasureDC hdc(m_hWnd, FontObject());
        UINT nFirst = static_cast<UINT>(c & 0xFF00);
        if (!GetCharWidth32W(hdc, nFirst, nFirst + 255, page->nWidth))
        {
            SIZE size = {};
            GetTextExtentPoint32W(hdc, L"x", 1, &size);
            std::fill(std::begin(page->nWidth), std::end(page->nWidth), size.cx);
        }
        wchar_t chars[256];
        WORD glyphs[256];
        for (UINT k = 0; k < 256; ++k)
            chars[k] = static_cast<wchar_t>(nFirst + k);
        bool bGlyphs = GetGlyphIndicesW(hdc, chars, 256, glyphs, GGI_MARK_NONEXISTING_GLYPHS) == 256;
        for (UINT k = 0; k < 256; ++k)
        {
            // Control characters and lone surrogates are drawn as the font draws them.
            bool bShaped = bGlyphs && glyphs[k] == 0xFFFF && chars[k] >= 0x20 && !IsHighSurrogate(chars[k]) &&
                           !IsLowSurrogate(chars[k]);
            page->bShaped[k] = bShaped;
            if (bShaped)
                page->nWidth[k] = -1;
        }
    }
    return *page;
}

int CConsoleTextMetrics::CharWidth(wchar_t c)
{
    CWidthPage& page = Page(c);
    int& nWidth = page.nWidth[c & 0xFF];
    if (nWidth < 0)
        nWidth = ShapedTextWidth(CMeasureDC(m_hWnd, FontObject()), &c, 1);
    return nWidth;
}

int CConsoleTextMetrics::PairWidth(wchar_t hi, wchar_t lo)
{
    unsigned nKey = (static_cast<unsigned>(hi) << 16) | lo;
    auto it = m_pairWidths.find(nKey);
    if (it != m_pairWidths.end())
        return it->second;
    wchar_t pair[2] = { hi, lo };
    int nWidth = ShapedTextWidth(CMeasureDC(m_hWnd, FontObject()), pair, 2);
    m_pairWidths[nKey] = nWidth;
    return nWidth;
}

int CConsoleTextMetrics::Advance(const std::wstring& text, size_t i, int x, size_t& nUnits)
{
    wchar_t c = text[i];
    nUnits = 1;
    if (c == L'\t')
        return m_nTabWidth - x % m_nTabWidth;
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
    {
        nUnits = 2;
        return PairWidth(c, text[i + 1]);
    }
    return CharWidth(c);
}

bool CConsoleTextMetrics::IsShaped(const std::wstring& text, size_t i)
{
    wchar_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
        return true;
    return Page(c).bShaped[c & 0xFF];
}

void CConsoleTextMetrics::DrawShaped(HDC hdc, const wchar_t* p, int n, int x, int y, const RECT& rcClip) const
{
    ShapedTextOut(hdc, p, n, x, y, rcClip);
}
