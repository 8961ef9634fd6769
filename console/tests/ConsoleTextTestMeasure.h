// CTestMeasure: a font for the console text model's tests and fuzzer, without a window.
// Every character is nWidth pixels (0: 1 to 16 by its code, so that neighbouring rows
// overflow at different places), a surrogate pair nPairWidth, and tab stops every nTab.
#pragma once

#include "ConsoleTextModel.h"

#include <string>

class CTestMeasure : public IConsoleTextMeasure
{
public:
    CTestMeasure(int nWidth, int nPairWidth, int nTab) : m_nWidth(nWidth), m_nPairWidth(nPairWidth), m_nTab(nTab) {}

    int Advance(const std::wstring& text, size_t i, int x, size_t& nUnits) override
    {
        nUnits = 1;
        if (text[i] == L'\t')
            return m_nTab - x % m_nTab;
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
        {
            nUnits = 2;
            return m_nPairWidth;
        }
        return m_nWidth != 0 ? m_nWidth : 1 + static_cast<int>(text[i] % 16);
    }

private:
    int m_nWidth;
    int m_nPairWidth;
    int m_nTab;
};
