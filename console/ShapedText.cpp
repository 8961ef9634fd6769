/*
 * Measures and draws short runs through the shaping library's analyse, use, free sequence. Both
 * functions get an analysis from one shared CShaper, and a null analysis sends them to plain GDI.
 * They analyse alike, so a measured width matches what is drawn while the DC keeps the same font.
 */
#include "ShapedText.h"

#include <usp10.h>

namespace
{
struct CShaper
{
    typedef HRESULT(WINAPI* PFN_ANALYSE)(HDC, const void*, int, int, int, DWORD, int, SCRIPT_CONTROL*, SCRIPT_STATE*,
                                          const int*, SCRIPT_TABDEF*, const BYTE*, SCRIPT_STRING_ANALYSIS*);
    typedef HRESULT(WINAPI* PFN_OUT)(SCRIPT_STRING_ANALYSIS, int, int, UINT, const RECT*, int, int, BOOL);
    typedef const SIZE*(WINAPI* PFN_SIZE)(SCRIPT_STRING_ANALYSIS);
    typedef HRESULT(WINAPI* PFN_FREE)(SCRIPT_STRING_ANALYSIS*);
    // Doubles as the availability flag: while it is null, Analyse returns null and the other three
    // pointers are not called.
    PFN_ANALYSE pfnAnalyse = nullptr;
    PFN_OUT pfnOut = nullptr;
    PFN_SIZE pfnSize = nullptr;
    PFN_FREE pfnFree = nullptr;

    static CShaper& Get()
    {
        // Built on the first call; the library is not unloaded, so the pointers stay valid.
        static CShaper s_shaper;
        return s_shaper;
    }

    CShaper()
    {
        // From the system folder only: never a usp10.dll planted beside the executable.
        HMODULE h = ::LoadLibraryExW(L"usp10.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (h == nullptr)
            return;
        pfnAnalyse = reinterpret_cast<PFN_ANALYSE>(reinterpret_cast<void*>(::GetProcAddress(h, "ScriptStringAnalyse")));
        pfnOut = reinterpret_cast<PFN_OUT>(reinterpret_cast<void*>(::GetProcAddress(h, "ScriptStringOut")));
        pfnSize = reinterpret_cast<PFN_SIZE>(reinterpret_cast<void*>(::GetProcAddress(h, "ScriptString_pSize")));
        pfnFree = reinterpret_cast<PFN_FREE>(reinterpret_cast<void*>(::GetProcAddress(h, "ScriptStringFree")));
        // All or nothing: an analysis that could not be freed would leak.
        if (!pfnOut || !pfnSize || !pfnFree)
            pfnAnalyse = nullptr;
    }

    SCRIPT_STRING_ANALYSIS Analyse(HDC hdc, const wchar_t* p, int n) const
    {
        SCRIPT_STRING_ANALYSIS ssa = nullptr;
        // The glyph buffer allows for more glyphs than units: n = 2 gives 2 * 3 / 2 + 16 = 19. The
        // -1 says the string is Unicode.
        if (pfnAnalyse == nullptr || n <= 0 ||
            FAILED(pfnAnalyse(hdc, p, n, n * 3 / 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK | SSA_LINK, 0, nullptr, nullptr,
                              nullptr, nullptr, nullptr, &ssa)))
            return nullptr;
        return ssa;
    }
};
} // namespace

int ShapedTextWidth(HDC hdc, const wchar_t* p, int n)
{
    if (n <= 0)
        return 0;
    const CShaper& s = CShaper::Get();
    if (SCRIPT_STRING_ANALYSIS ssa = s.Analyse(hdc, p, n))
    {
        // The size belongs to the analysis, so cx is copied out before the free.
        const SIZE* pSize = s.pfnSize(ssa);
        int cx = pSize != nullptr ? pSize->cx : 0;
        s.pfnFree(&ssa);
        return cx;
    }
    // Zeroed, so a failed measurement returns 0.
    SIZE size = {};
    ::GetTextExtentPoint32W(hdc, p, n, &size);
    return size.cx;
}

void ShapedTextOut(HDC hdc, const wchar_t* p, int n, int x, int y, const RECT& rcClip)
{
    if (n <= 0)
        return;
    const CShaper& s = CShaper::Get();
    if (SCRIPT_STRING_ANALYSIS ssa = s.Analyse(hdc, p, n))
    {
        // The equal selection bounds 0, 0 mean nothing is drawn as selected.
        s.pfnOut(ssa, x, y, ETO_CLIPPED, &rcClip, 0, 0, FALSE);
        s.pfnFree(&ssa);
        return;
    }
    ::ExtTextOutW(hdc, x, y, ETO_CLIPPED, &rcClip, p, static_cast<UINT>(n), nullptr);
}
