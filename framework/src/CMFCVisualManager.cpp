/*
 * Supplies the colours, the UI font and the fill routines that controls such as CMFCToolBar draw
 * with. One manager object is current at a time: SetDefaultManager replaces it by runtime class,
 * and GetInstance creates the plain one if none was set. The colour getters live in the base class
 * and read whatever palette GetPalette returns, so a look differs from the others only in its
 * GetPalette. The palettes are static and built on first use; the 2007 look also chooses among
 * four of them by a style kept at file scope.
 */
#include "Framework.h"
#include "CMFCVisualManager.h"

#include <algorithm>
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

// Fixed values rather than system colours: the looks must differ from each other whatever the
// desktop's scheme is.

// Windows 2000, the classic scheme
const CMFCVisualManagerPalette& PlainPalette()
{
    // The lambda runs on the first call only. Later calls return the same object, so the reference
    // stays valid for as long as the program runs.
    static const CMFCVisualManagerPalette s_pal = [] {
        CMFCVisualManagerPalette pal = Unset();
        pal.clrFrameBack = RGB(128, 128, 128);
        pal.clrCaptionActive = RGB(10, 36, 106);
        // Equal start and end colours mean a flat caption: FillGradient then does a single solid
        // fill.
        pal.clrCaptionActiveEnd = RGB(10, 36, 106);
        // A pane's caption without the focus is button face with black text, as tool windows
        // draw it; the title bar's grey on grey would read as a disabled pane.
        pal.clrCaptionInactive = RGB(212, 208, 200);
        pal.clrCaptionInactiveEnd = RGB(212, 208, 200);
        pal.clrCaptionTextActive = RGB(255, 255, 255);
        pal.clrCaptionTextInactive = RGB(0, 0, 0);
        pal.clrTabBack = RGB(212, 208, 200);
        pal.clrTabActive = RGB(255, 255, 255);
        pal.clrTabInactive = RGB(212, 208, 200);
        pal.clrTabTextActive = RGB(0, 0, 0);
        pal.clrTabTextInactive = RGB(0, 0, 0);
        pal.clrMenuBar = RGB(212, 208, 200);
        pal.clrMenuBarEnd = RGB(212, 208, 200);
        pal.clrMenuBarText = RGB(0, 0, 0);
        // Dark enough (35 on the scale of IsDark) that a highlighted toolbar button switches to
        // white text.
        pal.clrMenuHighlight = RGB(10, 36, 106);
        pal.clrPaneBack = RGB(212, 208, 200);
        pal.clrBorder = RGB(128, 128, 128);
        pal.clrSplitter = RGB(212, 208, 200);
        return pal;
    }();
    return s_pal;
}

// Office XP
const CMFCVisualManagerPalette& OfficeXPPalette()
{
    static const CMFCVisualManagerPalette s_pal = [] {
        CMFCVisualManagerPalette pal = Unset();
        pal.clrFrameBack = RGB(160, 160, 160);
        pal.clrCaptionActive = RGB(182, 189, 210);
        pal.clrCaptionActiveEnd = RGB(182, 189, 210);
        pal.clrCaptionInactive = RGB(219, 216, 209);
        pal.clrCaptionInactiveEnd = RGB(219, 216, 209);
        pal.clrCaptionTextActive = RGB(0, 0, 0);
        pal.clrCaptionTextInactive = RGB(0, 0, 0);
        pal.clrTabBack = RGB(247, 243, 233);
        pal.clrTabActive = RGB(255, 255, 255);
        pal.clrTabInactive = RGB(219, 216, 209);
        pal.clrTabTextActive = RGB(0, 0, 0);
        pal.clrTabTextInactive = RGB(64, 64, 64);
        pal.clrMenuBar = RGB(219, 216, 209);
        pal.clrMenuBarEnd = RGB(219, 216, 209);
        pal.clrMenuBarText = RGB(0, 0, 0);
        // A light highlight: IsDark computes (5460 + 11151 + 2310) / 100 = 189, so the text on it
        // is black.
        pal.clrMenuHighlight = RGB(182, 189, 210);
        pal.clrPaneBack = RGB(247, 246, 243);
        pal.clrBorder = RGB(128, 128, 128);
        pal.clrSplitter = RGB(219, 216, 209);
        return pal;
    }();
    return s_pal;
}

// Windows XP (Luna)
const CMFCVisualManagerPalette& WindowsXPPalette()
{
    static const CMFCVisualManagerPalette s_pal = [] {
        CMFCVisualManagerPalette pal = Unset();
        pal.clrFrameBack = RGB(110, 130, 170);
        pal.clrCaptionActive = RGB(0, 84, 227);
        // Both caption states run between two different blues here, so they are drawn in bands and
        // not as one fill.
        pal.clrCaptionActiveEnd = RGB(61, 149, 255);
        pal.clrCaptionInactive = RGB(122, 150, 223);
        pal.clrCaptionInactiveEnd = RGB(157, 185, 235);
        pal.clrCaptionTextActive = RGB(255, 255, 255);
        pal.clrCaptionTextInactive = RGB(255, 255, 255);
        pal.clrTabBack = RGB(236, 233, 216);
        pal.clrTabActive = RGB(255, 255, 255);
        pal.clrTabInactive = RGB(226, 222, 205);
        pal.clrTabTextActive = RGB(0, 0, 0);
        pal.clrTabTextInactive = RGB(0, 0, 0);
        pal.clrMenuBar = RGB(236, 233, 216);
        pal.clrMenuBarEnd = RGB(236, 233, 216);
        pal.clrMenuBarText = RGB(0, 0, 0);
        // IsDark gives (1470 + 6254 + 2167) / 100 = 98 for this one, so highlighted text turns
        // white although clrMenuBarText is black.
        pal.clrMenuHighlight = RGB(49, 106, 197);
        pal.clrPaneBack = RGB(236, 233, 216);
        pal.clrBorder = RGB(0, 60, 116);
        pal.clrSplitter = RGB(236, 233, 216);
        return pal;
    }();
    return s_pal;
}

// Office 2003
const CMFCVisualManagerPalette& Office2003Palette()
{
    static const CMFCVisualManagerPalette s_pal = [] {
        CMFCVisualManagerPalette pal = Unset();
        pal.clrFrameBack = RGB(171, 199, 236);
        pal.clrCaptionActive = RGB(89, 135, 214);
        pal.clrCaptionActiveEnd = RGB(3, 56, 147);
        pal.clrCaptionInactive = RGB(221, 236, 254);
        pal.clrCaptionInactiveEnd = RGB(129, 169, 226);
        pal.clrCaptionTextActive = RGB(255, 255, 255);
        pal.clrCaptionTextInactive = RGB(0, 0, 0);
        pal.clrTabBack = RGB(158, 190, 245);
        pal.clrTabActive = RGB(255, 255, 255);
        pal.clrTabInactive = RGB(196, 218, 250);
        pal.clrTabTextActive = RGB(0, 0, 0);
        pal.clrTabTextInactive = RGB(0, 0, 0);
        // Start and end differ, so CMFCToolBar::OnPaint draws a real gradient behind the buttons.
        // Halfway along, red is 196 + (158 - 196) / 2 = 177.
        pal.clrMenuBar = RGB(196, 218, 250);
        pal.clrMenuBarEnd = RGB(158, 190, 245);
        pal.clrMenuBarText = RGB(0, 0, 0);
        pal.clrMenuHighlight = RGB(255, 238, 194);
        pal.clrPaneBack = RGB(227, 239, 255);
        pal.clrBorder = RGB(0, 45, 150);
        pal.clrSplitter = RGB(158, 190, 245);
        return pal;
    }();
    return s_pal;
}

// Visual Studio 2005
const CMFCVisualManagerPalette& VS2005Palette()
{
    static const CMFCVisualManagerPalette s_pal = [] {
        CMFCVisualManagerPalette pal = Unset();
        pal.clrFrameBack = RGB(144, 153, 174);
        pal.clrCaptionActive = RGB(58, 112, 199);
        pal.clrCaptionActiveEnd = RGB(100, 150, 230);
        // Only the active caption has a gradient in this look; the inactive one is flat.
        pal.clrCaptionInactive = RGB(204, 199, 186);
        pal.clrCaptionInactiveEnd = RGB(204, 199, 186);
        pal.clrCaptionTextActive = RGB(255, 255, 255);
        pal.clrCaptionTextInactive = RGB(0, 0, 0);
        pal.clrTabBack = RGB(228, 226, 213);
        pal.clrTabActive = RGB(252, 252, 254);
        pal.clrTabInactive = RGB(214, 210, 194);
        pal.clrTabTextActive = RGB(0, 0, 0);
        pal.clrTabTextInactive = RGB(64, 64, 64);
        pal.clrMenuBar = RGB(243, 242, 231);
        pal.clrMenuBarEnd = RGB(229, 229, 215);
        pal.clrMenuBarText = RGB(0, 0, 0);
        pal.clrMenuHighlight = RGB(193, 210, 238);
        pal.clrPaneBack = RGB(252, 252, 249);
        pal.clrBorder = RGB(127, 157, 185);
        pal.clrSplitter = RGB(228, 226, 213);
        return pal;
    }();
    return s_pal;
}

typedef CMFCVisualManagerOffice2007 C2007;

// Office 2007, one palette per style.
CMFCVisualManagerPalette Office2007Palette(C2007::Style style)
{
    // The switch has no default, so a style outside the four cases would come back with every
    // field still CLR_INVALID. Pal2007 passes just those four.
    CMFCVisualManagerPalette pal = Unset();
    switch (style) {
    case C2007::Office2007_LunaBlue:
        pal.clrFrameBack = RGB(191, 219, 255);
        // The active caption pair and the menu highlight are the same in all four styles; the
        // styles differ in the colours around them.
        pal.clrCaptionActive = RGB(255, 231, 162);
        pal.clrCaptionActiveEnd = RGB(255, 209, 110);
        pal.clrCaptionInactive = RGB(227, 239, 255);
        pal.clrCaptionInactiveEnd = RGB(175, 210, 255);
        pal.clrCaptionTextActive = RGB(21, 66, 139);
        pal.clrCaptionTextInactive = RGB(21, 66, 139);
        pal.clrTabBack = RGB(191, 219, 255);
        pal.clrTabActive = RGB(255, 255, 255);
        pal.clrTabInactive = RGB(214, 232, 255);
        pal.clrTabTextActive = RGB(21, 66, 139);
        pal.clrTabTextInactive = RGB(21, 66, 139);
        pal.clrMenuBar = RGB(227, 239, 255);
        pal.clrMenuBarEnd = RGB(191, 219, 255);
        pal.clrMenuBarText = RGB(21, 66, 139);
        pal.clrMenuHighlight = RGB(255, 231, 162);
        pal.clrPaneBack = RGB(214, 232, 255);
        pal.clrBorder = RGB(101, 147, 207);
        pal.clrSplitter = RGB(191, 219, 255);
        break;
    case C2007::Office2007_ObsidianBlack:
        pal.clrFrameBack = RGB(83, 83, 83);
        pal.clrCaptionActive = RGB(255, 231, 162);
        pal.clrCaptionActiveEnd = RGB(255, 209, 110);
        pal.clrCaptionInactive = RGB(117, 117, 117);
        pal.clrCaptionInactiveEnd = RGB(70, 70, 70);
        pal.clrCaptionTextActive = RGB(0, 0, 0);
        pal.clrCaptionTextInactive = RGB(255, 255, 255);
        pal.clrTabBack = RGB(83, 83, 83);
        pal.clrTabActive = RGB(255, 255, 255);
        pal.clrTabInactive = RGB(160, 160, 160);
        pal.clrTabTextActive = RGB(0, 0, 0);
        pal.clrTabTextInactive = RGB(0, 0, 0);
        pal.clrMenuBar = RGB(80, 80, 80);
        pal.clrMenuBarEnd = RGB(40, 40, 40);
        // White text suits the dark bar but not the light highlight below. IsDark gives 230 for
        // that one, so DrawButton changes the text to black while the cursor is on a button.
        pal.clrMenuBarText = RGB(255, 255, 255);
        pal.clrMenuHighlight = RGB(255, 231, 162);
        pal.clrPaneBack = RGB(200, 200, 200);
        pal.clrBorder = RGB(47, 47, 47);
        pal.clrSplitter = RGB(83, 83, 83);
        break;
    case C2007::Office2007_Aqua:
        pal.clrFrameBack = RGB(168, 192, 217);
        pal.clrCaptionActive = RGB(255, 231, 162);
        pal.clrCaptionActiveEnd = RGB(255, 209, 110);
        pal.clrCaptionInactive = RGB(217, 230, 242);
        pal.clrCaptionInactiveEnd = RGB(171, 196, 222);
        pal.clrCaptionTextActive = RGB(46, 72, 110);
        pal.clrCaptionTextInactive = RGB(46, 72, 110);
        pal.clrTabBack = RGB(184, 204, 226);
        pal.clrTabActive = RGB(255, 255, 255);
        pal.clrTabInactive = RGB(210, 224, 238);
        pal.clrTabTextActive = RGB(46, 72, 110);
        pal.clrTabTextInactive = RGB(46, 72, 110);
        pal.clrMenuBar = RGB(226, 236, 245);
        pal.clrMenuBarEnd = RGB(184, 204, 226);
        pal.clrMenuBarText = RGB(46, 72, 110);
        pal.clrMenuHighlight = RGB(255, 231, 162);
        pal.clrPaneBack = RGB(222, 232, 242);
        pal.clrBorder = RGB(120, 148, 180);
        pal.clrSplitter = RGB(184, 204, 226);
        break;
    case C2007::Office2007_Silver:
        pal.clrFrameBack = RGB(208, 212, 221);
        pal.clrCaptionActive = RGB(255, 231, 162);
        pal.clrCaptionActiveEnd = RGB(255, 209, 110);
        pal.clrCaptionInactive = RGB(238, 240, 244);
        pal.clrCaptionInactiveEnd = RGB(198, 202, 211);
        pal.clrCaptionTextActive = RGB(0, 0, 0);
        pal.clrCaptionTextInactive = RGB(76, 83, 92);
        pal.clrTabBack = RGB(208, 212, 221);
        pal.clrTabActive = RGB(255, 255, 255);
        pal.clrTabInactive = RGB(231, 233, 238);
        pal.clrTabTextActive = RGB(76, 83, 92);
        pal.clrTabTextInactive = RGB(76, 83, 92);
        pal.clrMenuBar = RGB(238, 240, 244);
        pal.clrMenuBarEnd = RGB(208, 212, 221);
        pal.clrMenuBarText = RGB(76, 83, 92);
        pal.clrMenuHighlight = RGB(255, 231, 162);
        pal.clrPaneBack = RGB(233, 236, 241);
        pal.clrBorder = RGB(128, 128, 140);
        pal.clrSplitter = RGB(208, 212, 221);
        break;
    }
    return pal;
}

// Shared by all objects of the 2007 look and kept apart from them, so the choice survives when
// SetDefaultManager replaces the manager.
C2007::Style g_office2007Style = C2007::Office2007_LunaBlue;

const CMFCVisualManagerPalette& Pal2007()
{
    // Built once per style: the getters run on every paint.
    static const CMFCVisualManagerPalette s_pal[4] = {
        Office2007Palette(C2007::Office2007_LunaBlue), Office2007Palette(C2007::Office2007_ObsidianBlack),
        Office2007Palette(C2007::Office2007_Aqua), Office2007Palette(C2007::Office2007_Silver),
    };
    // The style's number is the index, so the array must list the palettes in the order of the
    // enum's values. A new style needs a case in Office2007Palette, an entry in the array and a
    // higher bound here. A number out of range falls back to the first entry, LunaBlue.
    int i = static_cast<int>(g_office2007Style);
    return s_pal[(i >= 0 && i < 4) ? i : 0];
}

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

// Makes an object of the given class the current manager. Null, a class not derived from
// CMFCVisualManager or a failed creation all end in the plain manager, so there is a valid one
// afterwards in each case. The old manager is deleted on return, once the swap has moved it into
// pNew; pointers obtained earlier from GetInstance must not be used after this call.
void CMFCVisualManager::SetDefaultManager(CRuntimeClass* pRTI)
{
    std::unique_ptr<CMFCVisualManager> pNew;
    if (pRTI && pRTI->IsDerivedFrom(RUNTIME_CLASS(CMFCVisualManager))) {
        // Returns null when the class cannot be created dynamically. The test below covers that,
        // and deleting a null pointer does nothing.
        CObject* pObj = pRTI->CreateObject();
        if (pObj && pObj->IsKindOf(RUNTIME_CLASS(CMFCVisualManager)))
            pNew.reset(static_cast<CMFCVisualManager*>(pObj));
        else
            delete pObj;
    }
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

const CMFCVisualManagerPalette& CMFCVisualManager::GetPalette() { return PlainPalette(); }
const CMFCVisualManagerPalette& CMFCVisualManagerOfficeXP::GetPalette() { return OfficeXPPalette(); }
// Derives from the OfficeXP look but replaces its whole palette; no colour is inherited field by
// field.
const CMFCVisualManagerPalette& CMFCVisualManagerWindows::GetPalette() { return WindowsXPPalette(); }
const CMFCVisualManagerPalette& CMFCVisualManagerOffice2003::GetPalette() { return Office2003Palette(); }
const CMFCVisualManagerPalette& CMFCVisualManagerVS2005::GetPalette() { return VS2005Palette(); }
// Looks up the style on each call, so a change of style shows at the next paint without a new
// manager.
const CMFCVisualManagerPalette& CMFCVisualManagerOffice2007::GetPalette() { return Pal2007(); }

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
