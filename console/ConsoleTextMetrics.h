// CConsoleTextMetrics: the console control's font measured as the rows need it: the line
// height, tab stops and margins, each character's width (measured once per 256-character
// page), and characters the font has no glyph for, which are shaped with a fallback font as
// an edit control shapes them. The control owns one; the window passes its font in.
#pragma once

#include "ConsoleTextModel.h"

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <unordered_map>

class CConsoleTextMetrics : public IConsoleTextMeasure
{
public:
    static const int TAB_CHARS = 8;   // tab stops every eight average characters

    explicit CConsoleTextMetrics(HWND hWnd) : m_hWnd(hWnd) {}
    CConsoleTextMetrics(const CConsoleTextMetrics&) = delete;
    CConsoleTextMetrics& operator=(const CConsoleTextMetrics&) = delete;

    // Measures hFont (nullptr: the system font) and forgets every width of the last one.
    void SetFont(HFONT hFont);
    HFONT Font() const { return m_hFont; }
    // The font's own font, or the system's when none was set: for selecting into a DC.
    HGDIOBJ FontObject() const;
    int LineHeight() const { return m_nLineHeight; }
    int TabWidth() const { return m_nTabWidth; }
    int FontMargin() const { return m_nFontMargin; }   // a quarter of an average character

    int Advance(const std::wstring& text, size_t i, int x, size_t& nUnits) override;
    // Whether the character at text[i] is drawn on its own with the shaper.
    bool IsShaped(const std::wstring& text, size_t i);
    // Draws n shaped units at x, y, clipped to rcClip.
    void DrawShaped(HDC hdc, const wchar_t* p, int n, int x, int y, const RECT& rcClip) const;

private:
    // The widths of one page of the font; a shaped character's width is measured when it
    // is first met (-1 until then).
    struct CWidthPage
    {
        int nWidth[256];
        bool bShaped[256];
    };

    CWidthPage& Page(wchar_t c);
    int CharWidth(wchar_t c);
    int PairWidth(wchar_t hi, wchar_t lo);

    HWND m_hWnd;
    HFONT m_hFont = nullptr;
    int m_nLineHeight = 16;
    int m_nTabWidth = 64;
    int m_nFontMargin = 1;
    std::array<std::unique_ptr<CWidthPage>, 256> m_widths;
    std::unordered_map<unsigned, int> m_pairWidths;
};
