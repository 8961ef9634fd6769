#include "FwInternal.h"
#include "CMFCVisualManager.h"

#include <algorithm>
#include <array>
#include <memory>

// SetDefaultManager depends on these: they let CreateObject build a look from its CRuntimeClass
// and let IsDerivedFrom follow the chain up to CMFCVisualManager.
IMPLEMENT_DYNCREATE(CMFCVisualManager, CObject)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOfficeXP, CMFCVisualManager)
IMPLEMENT_DYNCREATE(CMFCVisualManagerWindows, CMFCVisualManagerOfficeXP)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOffice2003, CMFCVisualManagerOfficeXP)
IMPLEMENT_DYNCREATE(CMFCVisualManagerVS2005, CMFCVisualManagerOffice2003)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOffice2007, CMFCVisualManagerOffice2003)

BOOL CMFCVisualManagerWindows::m_b3DTabsXPTheme = FALSE;

namespace {

// Every field starts unset, so a look that leaves one out reads as CLR_INVALID, which the
// looks' tests catch, instead of as black.
CMFCVisualManagerPalette Unset()
{
    // The fill below treats the struct as an array of COLORREF, so its size must be a whole number
    // of them.
    static_assert(sizeof(CMFCVisualManagerPalette) % sizeof(COLORREF) == 0, "a palette holds colours only");
    CMFCVisualManagerPalette pal;
    // CLR_INVALID has all bits set, while RGB leaves the top byte zero, so no real colour can be
    // mistaken for an unset field.
    std::fill_n(reinterpret_cast<COLORREF*>(&pal), sizeof(pal) / sizeof(COLORREF), CLR_INVALID);
    return pal;
}

typedef CMFCVisualManagerPalette P;
typedef CMFCVisualManagerOffice2007 C2007;

// The looks, in the order of the palette table's columns; the Office 2007 ones in the order of
// its styles.
enum Look
{
    LOOK_WIN2000,
    LOOK_OFFICEXP,
    LOOK_WINXP,
    LOOK_OFFICE2003,
    LOOK_VS2005,
    LOOK_2007_BLUE,
    LOOK_2007_BLACK,
    LOOK_2007_AQUA,
    LOOK_2007_SILVER,
    LOOK_COUNT
};
static_assert(LOOK_2007_BLACK - LOOK_2007_BLUE == C2007::Office2007_ObsidianBlack &&
                  LOOK_2007_AQUA - LOOK_2007_BLUE == C2007::Office2007_Aqua &&
                  LOOK_2007_SILVER - LOOK_2007_BLUE == C2007::Office2007_Silver,
              "the Office 2007 columns follow its styles");

// One field of the palette in every look, each colour written RRGGBB.
struct PaletteRow
{
    COLORREF P::*pField;
    unsigned int rgb[LOOK_COUNT];
};

// Fixed values rather than system colours: the looks must differ from each other whatever the
// desktop's scheme is. In Windows 2000 (the classic scheme) a pane's caption without the focus
// is button face with black text, as tool windows draw it; the title bar's grey on grey would
// read as a disabled pane.
// clang-format off
const PaletteRow c_palette[] = {
    //                            Win2000   OfficeXP  WinXP     Off2003   VS2005    07Blue    07Black   07Aqua    07Silver
    { &P::clrFrameBack,           0x808080, 0xA0A0A0, 0x6E82AA, 0xABC7EC, 0x9099AE, 0xBFDBFF, 0x535353, 0xA8C0D9, 0xD0D4DD },
    { &P::clrCaptionActive,       0x0A246A, 0xB6BDD2, 0x0054E3, 0x5987D6, 0x3A70C7, 0xFFE7A2, 0xFFE7A2, 0xFFE7A2, 0xFFE7A2 },
    { &P::clrCaptionActiveEnd,    0x0A246A, 0xB6BDD2, 0x3D95FF, 0x033893, 0x6496E6, 0xFFD16E, 0xFFD16E, 0xFFD16E, 0xFFD16E },
    { &P::clrCaptionInactive,     0xD4D0C8, 0xDBD8D1, 0x7A96DF, 0xDDECFE, 0xCCC7BA, 0xE3EFFF, 0x757575, 0xD9E6F2, 0xEEF0F4 },
    { &P::clrCaptionInactiveEnd,  0xD4D0C8, 0xDBD8D1, 0x9DB9EB, 0x81A9E2, 0xCCC7BA, 0xAFD2FF, 0x464646, 0xABC4DE, 0xC6CAD3 },
    { &P::clrCaptionTextActive,   0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x15428B, 0x000000, 0x2E486E, 0x000000 },
    { &P::clrCaptionTextInactive, 0x000000, 0x000000, 0xFFFFFF, 0x000000, 0x000000, 0x15428B, 0xFFFFFF, 0x2E486E, 0x4C535C },
    { &P::clrTabBack,             0xD4D0C8, 0xF7F3E9, 0xECE9D8, 0x9EBEF5, 0xE4E2D5, 0xBFDBFF, 0x535353, 0xB8CCE2, 0xD0D4DD },
    { &P::clrTabActive,           0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFCFCFE, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF },
    { &P::clrTabInactive,         0xD4D0C8, 0xDBD8D1, 0xE2DECD, 0xC4DAFA, 0xD6D2C2, 0xD6E8FF, 0xA0A0A0, 0xD2E0EE, 0xE7E9EE },
    { &P::clrTabTextActive,       0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x15428B, 0x000000, 0x2E486E, 0x4C535C },
    { &P::clrTabTextInactive,     0x000000, 0x404040, 0x000000, 0x000000, 0x404040, 0x15428B, 0x000000, 0x2E486E, 0x4C535C },
    { &P::clrMenuBar,             0xD4D0C8, 0xDBD8D1, 0xECE9D8, 0xC4DAFA, 0xF3F2E7, 0xE3EFFF, 0x505050, 0xE2ECF5, 0xEEF0F4 },
    { &P::clrMenuBarEnd,          0xD4D0C8, 0xDBD8D1, 0xECE9D8, 0x9EBEF5, 0xE5E5D7, 0xBFDBFF, 0x282828, 0xB8CCE2, 0xD0D4DD },
    { &P::clrMenuBarText,         0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x15428B, 0xFFFFFF, 0x2E486E, 0x4C535C },
    { &P::clrMenuHighlight,       0x0A246A, 0xB6BDD2, 0x316AC5, 0xFFEEC2, 0xC1D2EE, 0xFFE7A2, 0xFFE7A2, 0xFFE7A2, 0xFFE7A2 },
    { &P::clrPaneBack,            0xD4D0C8, 0xF7F6F3, 0xECE9D8, 0xE3EFFF, 0xFCFCF9, 0xD6E8FF, 0xC8C8C8, 0xDEE8F2, 0xE9ECF1 },
    { &P::clrBorder,              0x808080, 0x808080, 0x003C74, 0x002D96, 0x7F9DB9, 0x6593CF, 0x2F2F2F, 0x7894B4, 0x80808C },
    { &P::clrSplitter,            0xD4D0C8, 0xDBD8D1, 0xECE9D8, 0x9EBEF5, 0xE4E2D5, 0xBFDBFF, 0x535353, 0xB8CCE2, 0xD0D4DD },
};
// clang-format on
static_assert(sizeof(c_palette) / sizeof(c_palette[0]) == sizeof(P) / sizeof(COLORREF), "a row for every field");

const CMFCVisualManagerPalette& Palette(Look look)
{
    // Built once: the getters run on every paint.
    static const std::array<CMFCVisualManagerPalette, LOOK_COUNT> s_pals = [] {
        std::array<CMFCVisualManagerPalette, LOOK_COUNT> pals;
        pals.fill(Unset());
        for (const PaletteRow& row : c_palette)
            for (int i = 0; i < LOOK_COUNT; ++i)
                pals[i].*row.pField = RGB((row.rgb[i] >> 16) & 0xFF, (row.rgb[i] >> 8) & 0xFF, row.rgb[i] & 0xFF);
        return pals;
    }();
    return s_pals[look];
}

// Shared by all objects of the 2007 look and kept apart from them, so the choice survives when
// SetDefaultManager replaces the manager.
C2007::Style g_office2007Style = C2007::Office2007_LunaBlue;

// Owned here, out of line: a singleton in an inline function would be duplicated per module.
std::unique_ptr<CMFCVisualManager>& Instance()
{
    // Created on first use, so a call during static initialisation finds it constructed.
    static std::unique_ptr<CMFCVisualManager> s_pInstance;
    return s_pInstance;
}

} // namespace

// The plain manager

CMFCVisualManager::CMFCVisualManager() = default;
CMFCVisualManager::~CMFCVisualManager() = default;

void CMFCVisualManager::SetDefaultManager(CRuntimeClass* pRTI)
{
    std::unique_ptr<CMFCVisualManager> pNew(AfxCreateObjectOf<CMFCVisualManager>(pRTI));
    if (!pNew)
        pNew.reset(new CMFCVisualManager);
    // The old manager goes only once the new one exists, so GetInstance never sees a gap.
    Instance().swap(pNew);
}

// Creates the plain manager if none has been set, so callers need no null check. The object stays
// owned here: fetch it again for each use instead of storing or deleting it.
CMFCVisualManager* CMFCVisualManager::GetInstance()
{
    std::unique_ptr<CMFCVisualManager>& p = Instance();
    if (!p)
        p.reset(new CMFCVisualManager);
    return p.get();
}

// The system's menu font, created once and shared by all callers, who must not delete it. A later
// change of the system setting is not picked up. If the settings cannot be read or the font cannot
// be created, a stock font takes its place.
HFONT CMFCVisualManager::GetUiFont()
{
    static HFONT s_hFont = [] {
        NONCLIENTMETRICSW ncm = {};
        ncm.cbSize = sizeof(ncm);
        HFONT h = nullptr;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0))
            h = CreateFontIndirectW(&ncm.lfMenuFont);
        return h ? h : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }();
    return s_hFont;
}

// Measured once on a screen DC and then cached, so layout code can call it freely. It belongs to
// the font from GetUiFont, and both stay fixed while the program runs.
int CMFCVisualManager::GetUiFontHeight()
{
    static int s_nHeight = [] {
        HDC hdc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(hdc, GetUiFont());
        // Zeroed, so that a failed GetTextMetricsW leaves a height of 0 and the fallback of 13
        // applies.
        TEXTMETRICW tm = {};
        GetTextMetricsW(hdc, &tm);
        SelectObject(hdc, old);
        ReleaseDC(nullptr, hdc);
        return tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) : 13;
    }();
    return s_nHeight;
}

// Draws an empty string with an opaque background, which fills the rectangle without creating a
// brush. The DC's background colour is put back, so callers see no change of state.
void CMFCVisualManager::FillSolid(HDC hdc, const RECT& rc, COLORREF clr)
{
    COLORREF old = ::SetBkColor(hdc, clr);
    ::ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    ::SetBkColor(hdc, old);
}

// Blends from clrFrom to clrTo, left to right if bHorz is set, else top to bottom. The last band
// starts before the end, so clrTo is approached but not quite reached: from red 0 to 61 over 20
// pixels, the band at 18 gets 61 * 18 / 20 = 54.
void CMFCVisualManager::FillGradient(HDC hdc, const RECT& rc, COLORREF clrFrom, COLORREF clrTo, BOOL bHorz)
{
    // An empty rectangle leaves here too, so nLen is above zero in the divisions below.
    if (clrFrom == clrTo || rc.right <= rc.left || rc.bottom <= rc.top) {
        FillSolid(hdc, rc, clrFrom);
        return;
    }
    // Bands of at most 2 pixels: smooth enough on a caption, and no msimg32 dependency.
    int nLen = bHorz ? rc.right - rc.left : rc.bottom - rc.top;
    for (int i = 0; i < nLen; i += 2) {
        // The channels are promoted to int, so a falling colour gives a negative difference and
        // still works. Multiplying first matters: i / nLen on its own would always be 0.
        int r = GetRValue(clrFrom) + (GetRValue(clrTo) - GetRValue(clrFrom)) * i / nLen;
        int g = GetGValue(clrFrom) + (GetGValue(clrTo) - GetGValue(clrFrom)) * i / nLen;
        int b = GetBValue(clrFrom) + (GetBValue(clrTo) - GetBValue(clrFrom)) * i / nLen;
        RECT band = rc;
        if (bHorz) {
            band.left = rc.left + i;
            // Clips the last band when the length is odd. With 5 pixels the bands start at 0, 2
            // and 4, and the last is 1 pixel wide.
            band.right = band.left + 2 < rc.right ? band.left + 2 : rc.right;
        } else {
            band.top = rc.top + i;
            band.bottom = band.top + 2 < rc.bottom ? band.top + 2 : rc.bottom;
        }
        FillSolid(hdc, band, RGB(r, g, b));
    }
}

// The getters: the only readers of a palette.

COLORREF CMFCVisualManager::GetFrameBackColor() { return GetPalette().clrFrameBack; }
// Start of the caption gradient; GetCaptionGradientColor gives its end for the same bActive. The
// choice of look happens inside GetPalette, not in the getters.
COLORREF CMFCVisualManager::GetCaptionColor(BOOL bActive)
{
    return bActive ? GetPalette().clrCaptionActive : GetPalette().clrCaptionInactive;
}
// Equals GetCaptionColor in looks with a flat caption, so callers can pass both to FillGradient
// without asking which kind they have.
COLORREF CMFCVisualManager::GetCaptionGradientColor(BOOL bActive)
{
    return bActive ? GetPalette().clrCaptionActiveEnd : GetPalette().clrCaptionInactiveEnd;
}
COLORREF CMFCVisualManager::GetCaptionTextColor(BOOL bActive)
{
    return bActive ? GetPalette().clrCaptionTextActive : GetPalette().clrCaptionTextInactive;
}
COLORREF CMFCVisualManager::GetTabBackColor() { return GetPalette().clrTabBack; }
COLORREF CMFCVisualManager::GetTabColor(BOOL bActive)
{
    return bActive ? GetPalette().clrTabActive : GetPalette().clrTabInactive;
}
COLORREF CMFCVisualManager::GetTabTextColor(BOOL bActive)
{
    return bActive ? GetPalette().clrTabTextActive : GetPalette().clrTabTextInactive;
}
COLORREF CMFCVisualManager::GetMenuBarColor() { return GetPalette().clrMenuBar; }
// The far end of the bar's background, which starts at GetMenuBarColor.
COLORREF CMFCVisualManager::GetMenuBarGradientColor() { return GetPalette().clrMenuBarEnd; }
COLORREF CMFCVisualManager::GetMenuBarTextColor() { return GetPalette().clrMenuBarText; }
// May be light or dark depending on the look, so text drawn on it needs a colour chosen to suit,
// as DrawButton does with IsDark.
COLORREF CMFCVisualManager::GetMenuHighlightColor() { return GetPalette().clrMenuHighlight; }
COLORREF CMFCVisualManager::GetPaneBackColor() { return GetPalette().clrPaneBack; }
COLORREF CMFCVisualManager::GetBorderColor() { return GetPalette().clrBorder; }
COLORREF CMFCVisualManager::GetSplitterColor() { return GetPalette().clrSplitter; }

// Each look: its palette and nothing else.

const CMFCVisualManagerPalette& CMFCVisualManager::GetPalette() { return Palette(LOOK_WIN2000); }
const CMFCVisualManagerPalette& CMFCVisualManagerOfficeXP::GetPalette() { return Palette(LOOK_OFFICEXP); }
const CMFCVisualManagerPalette& CMFCVisualManagerWindows::GetPalette() { return Palette(LOOK_WINXP); }
const CMFCVisualManagerPalette& CMFCVisualManagerOffice2003::GetPalette() { return Palette(LOOK_OFFICE2003); }
const CMFCVisualManagerPalette& CMFCVisualManagerVS2005::GetPalette() { return Palette(LOOK_VS2005); }
const CMFCVisualManagerPalette& CMFCVisualManagerOffice2007::GetPalette()
{
    // A style number from outside the enumeration shows the blue style.
    int i = static_cast<int>(g_office2007Style);
    return Palette(static_cast<Look>(LOOK_2007_BLUE + ((i >= 0 && i < LOOK_COUNT - LOOK_2007_BLUE) ? i : 0)));
}

// Stores the style and ignores the second argument. Nothing is repainted here, so windows already
// on screen keep their old colours until they are next drawn.
void CMFCVisualManagerOffice2007::SetStyle(Style style, LPCWSTR)
{
    g_office2007Style = style;
}

// Returns the value exactly as it was set, even one for which Pal2007 falls back to LunaBlue.
CMFCVisualManagerOffice2007::Style CMFCVisualManagerOffice2007::GetStyle()
{
    return g_office2007Style;
}
