// The console text window's painting: the rows in view, off screen, then put up at once.
#include "ConsoleTextWindow.h"
#include "AfxHandles.h"

#include <vector>

void CConsoleText::PaintRow(HDC hdc, size_t nRow, int y, size_t nSelMin, size_t nSelMax, COLORREF crText,
                            COLORREF crBack)
{
    // Runs of text with their own advances, so the glyphs stand exactly where the caret and
    // the wrapping put them; tabs are gaps, shaped characters are drawn one by one, the
    // selection is a run of its own.
    const std::wstring& text = Text();
    const int nLineHeight = m_metrics.LineHeight();
    size_t nEnd = RowEnd(nRow);
    int x = 0;
    std::wstring run;
    std::vector<int> dx;
    int nRunX = 0;
    bool bRunSelected = false;
    auto flush = [&]() {
        if (run.empty())
            return;
        RECT rc = { m_rcFormat.left + nRunX, y, m_rcFormat.left + x, y + nLineHeight };
        SetTextColor(hdc, bRunSelected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : crText);
        SetBkColor(hdc, bRunSelected ? GetSysColor(COLOR_HIGHLIGHT) : crBack);
        ExtTextOutW(hdc, rc.left, y, ETO_OPAQUE | ETO_CLIPPED, &rc, run.data(), static_cast<UINT>(run.size()), dx.data());
        run.clear();
        dx.clear();
    };
    for (size_t i = RowStart(nRow); i < nEnd;)
    {
        size_t nUnits;
        int w = Advance(i, x, nUnits);
        bool bSelected = i >= nSelMin && i < nSelMax;
        bool bAlone = text[i] == L'\t' || m_metrics.IsShaped(text, i);
        if (bSelected != bRunSelected || bAlone)
        {
            flush();
            nRunX = x;
            bRunSelected = bSelected;
        }
        if (bAlone)
        {
            RECT rc = { m_rcFormat.left + x, y, m_rcFormat.left + x + w, y + nLineHeight };
            if (bSelected)
            {
                SetBkColor(hdc, GetSysColor(COLOR_HIGHLIGHT));
                ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
            }
            if (text[i] != L'\t')
            {
                SetTextColor(hdc, bSelected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : crText);
                SetBkMode(hdc, TRANSPARENT);
                m_metrics.DrawShaped(hdc, text.data() + i, static_cast<int>(nUnits), rc.left, y, rc);
                SetBkMode(hdc, OPAQUE);
            }
            x += w;
            nRunX = x;
            i += nUnits;
            continue;
        }
        run += text[i];
        dx.push_back(w);
        x += w;
        i += nUnits;
    }
    flush();
    // A selected line break shows as a narrow highlight after the row's text.
    if (nEnd < text.size() && nEnd >= nSelMin && nEnd < nSelMax && m_model.HardBreakAt(nEnd))
    {
        const int nBreakWidth = std::max(2, m_metrics.TabWidth() / CConsoleTextMetrics::TAB_CHARS / 2);
        RECT rc = { m_rcFormat.left + x, y, m_rcFormat.left + x + nBreakWidth, y + nLineHeight };
        SetBkColor(hdc, GetSysColor(COLOR_HIGHLIGHT));
        ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    }
}

void CConsoleText::Paint(HDC hdcTarget, const RECT& rcPaint)
{
    RECT rcClient;
    GetClientRect(m_hWnd, &rcClient);
    int cx = rcClient.right - rcClient.left, cy = rcClient.bottom - rcClient.top;
    if (cx <= 0 || cy <= 0)
        return;
    // Drawn off screen and put up at once: a flood repaints the rows in view many times a
    // second, and the user should see whole frames. Without memory for it, on the target.
    CMemoryDC memory(hdcTarget, cx, cy);
    HDC hdc = memory.Valid() ? memory.Get() : hdcTarget;
    {
        CScopedSelect font(hdc, m_metrics.FontObject());

        // The parent chooses the colours, as it does for an edit control.
        bool bStatic = ReadOnly() || !IsWindowEnabled(m_hWnd);
        SetTextColor(hdc, GetSysColor(bStatic && !IsWindowEnabled(m_hWnd) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
        SetBkColor(hdc, GetSysColor(bStatic ? COLOR_3DFACE : COLOR_WINDOW));
        HBRUSH hBrush = nullptr;
        HWND hParent = GetParent(m_hWnd);
        if (hParent != nullptr)
            hBrush = reinterpret_cast<HBRUSH>(SendMessageW(hParent, bStatic ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                           reinterpret_cast<WPARAM>(hdc),
                                                           reinterpret_cast<LPARAM>(m_hWnd)));
        if (hBrush == nullptr)
            hBrush = GetSysColorBrush(bStatic ? COLOR_3DFACE : COLOR_WINDOW);
        COLORREF crText = GetTextColor(hdc);
        COLORREF crBack = GetBkColor(hdc);
        FillRect(hdc, &rcClient, hBrush);
        SetBkMode(hdc, OPAQUE);

        const int nLineHeight = m_metrics.LineHeight();
        bool bShowSelection = m_bFocus || (GetWindowLongW(m_hWnd, GWL_STYLE) & ES_NOHIDESEL) != 0;
        size_t nSelMin = bShowSelection ? SelMin() : 0, nSelMax = bShowSelection ? SelMax() : 0;
        size_t nLast = std::min(RowCount(), m_nTopRow + static_cast<size_t>(VisibleRows()) + 1);
        for (size_t r = m_nTopRow; r < nLast; ++r)
        {
            int y = m_rcFormat.top + static_cast<int>(r - m_nTopRow) * nLineHeight;
            if (y >= rcPaint.bottom)
                break;
            if (y + nLineHeight <= rcPaint.top)
                continue;
            PaintRow(hdc, r, y, nSelMin, nSelMax, crText, crBack);
        }
    }
    if (memory.Valid())
        BitBlt(hdcTarget, rcPaint.left, rcPaint.top, rcPaint.right - rcPaint.left, rcPaint.bottom - rcPaint.top,
               memory.Get(), rcPaint.left, rcPaint.top, SRCCOPY);
}
