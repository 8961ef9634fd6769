#include "Framework.h"
#include "CMFCVisualManager.h"

#include <memory>

IMPLEMENT_DYNCREATE(CMFCVisualManager, CObject)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOfficeXP, CMFCVisualManager)
IMPLEMENT_DYNCREATE(CMFCVisualManagerWindows, CMFCVisualManagerOfficeXP)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOffice2003, CMFCVisualManagerOfficeXP)
IMPLEMENT_DYNCREATE(CMFCVisualManagerVS2005, CMFCVisualManagerOffice2003)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOffice2007, CMFCVisualManagerOffice2003)

BOOL CMFCVisualManagerWindows::m_b3DTabsXPTheme = FALSE;

namespace {

// One look's colours. Fixed values rather than system colours: the looks must differ from
// each other whatever the desktop's scheme is.
struct Palette
{
    COLORREF frameBack;
    COLORREF captionActive, captionActive2, captionInactive, captionInactive2;
    COLORREF captionTextActive, captionTextInactive;
    COLORREF tabBack, tabActive, tabInactive, tabTextActive, tabTextInactive;
    COLORREF menuBar, menuBar2, menuBarText, menuHighlight;
    COLORREF paneBack, border, splitter;
};

const Palette c_palPlain = {
    RGB(128, 128, 128),
    RGB(10, 36, 106), RGB(10, 36, 106), RGB(128, 128, 128), RGB(128, 128, 128),
    RGB(255, 255, 255), RGB(212, 208, 200),
    RGB(212, 208, 200), RGB(255, 255, 255), RGB(212, 208, 200), RGB(0, 0, 0), RGB(0, 0, 0),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(0, 0, 0), RGB(10, 36, 106),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(212, 208, 200),
};

const Palette c_palOfficeXP = {
    RGB(160, 160, 160),
    RGB(182, 189, 210), RGB(182, 189, 210), RGB(219, 216, 209), RGB(219, 216, 209),
    RGB(0, 0, 0), RGB(0, 0, 0),
    RGB(247, 243, 233), RGB(255, 255, 255), RGB(219, 216, 209), RGB(0, 0, 0), RGB(64, 64, 64),
    RGB(219, 216, 209), RGB(219, 216, 209), RGB(0, 0, 0), RGB(182, 189, 210),
    RGB(247, 246, 243), RGB(128, 128, 128), RGB(219, 216, 209),
};

const Palette c_palWindowsXP = {
    RGB(110, 130, 170),
    RGB(0, 84, 227), RGB(61, 149, 255), RGB(122, 150, 223), RGB(157, 185, 235),
    RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(236, 233, 216), RGB(255, 255, 255), RGB(226, 222, 205), RGB(0, 0, 0), RGB(0, 0, 0),
    RGB(236, 233, 216), RGB(236, 233, 216), RGB(0, 0, 0), RGB(49, 106, 197),
    RGB(236, 233, 216), RGB(0, 60, 116), RGB(236, 233, 216),
};

const Palette c_palOffice2003 = {
    RGB(171, 199, 236),
    RGB(89, 135, 214), RGB(3, 56, 147), RGB(221, 236, 254), RGB(129, 169, 226),
    RGB(255, 255, 255), RGB(0, 0, 0),
    RGB(158, 190, 245), RGB(255, 255, 255), RGB(196, 218, 250), RGB(0, 0, 0), RGB(0, 0, 0),
    RGB(196, 218, 250), RGB(158, 190, 245), RGB(0, 0, 0), RGB(255, 238, 194),
    RGB(227, 239, 255), RGB(0, 45, 150), RGB(158, 190, 245),
};

const Palette c_palVS2005 = {
    RGB(144, 153, 174),
    RGB(58, 112, 199), RGB(100, 150, 230), RGB(204, 199, 186), RGB(204, 199, 186),
    RGB(255, 255, 255), RGB(0, 0, 0),
    RGB(228, 226, 213), RGB(252, 252, 254), RGB(214, 210, 194), RGB(0, 0, 0), RGB(64, 64, 64),
    RGB(243, 242, 231), RGB(229, 229, 215), RGB(0, 0, 0), RGB(193, 210, 238),
    RGB(252, 252, 249), RGB(127, 157, 185), RGB(228, 226, 213),
};

const Palette c_pal2007[4] = {
    {   // Luna blue
        RGB(191, 219, 255),
        RGB(255, 231, 162), RGB(255, 209, 110), RGB(227, 239, 255), RGB(175, 210, 255),
        RGB(21, 66, 139), RGB(21, 66, 139),
        RGB(191, 219, 255), RGB(255, 255, 255), RGB(214, 232, 255), RGB(21, 66, 139), RGB(21, 66, 139),
        RGB(227, 239, 255), RGB(191, 219, 255), RGB(21, 66, 139), RGB(255, 231, 162),
        RGB(214, 232, 255), RGB(101, 147, 207), RGB(191, 219, 255),
    },
    {   // Obsidian black
        RGB(83, 83, 83),
        RGB(255, 231, 162), RGB(255, 209, 110), RGB(117, 117, 117), RGB(70, 70, 70),
        RGB(0, 0, 0), RGB(255, 255, 255),
        RGB(83, 83, 83), RGB(255, 255, 255), RGB(160, 160, 160), RGB(0, 0, 0), RGB(0, 0, 0),
        RGB(80, 80, 80), RGB(40, 40, 40), RGB(255, 255, 255), RGB(255, 231, 162),
        RGB(200, 200, 200), RGB(47, 47, 47), RGB(83, 83, 83),
    },
    {   // Aqua
        RGB(168, 192, 217),
        RGB(255, 231, 162), RGB(255, 209, 110), RGB(217, 230, 242), RGB(171, 196, 222),
        RGB(46, 72, 110), RGB(46, 72, 110),
        RGB(184, 204, 226), RGB(255, 255, 255), RGB(210, 224, 238), RGB(46, 72, 110), RGB(46, 72, 110),
        RGB(226, 236, 245), RGB(184, 204, 226), RGB(46, 72, 110), RGB(255, 231, 162),
        RGB(222, 232, 242), RGB(120, 148, 180), RGB(184, 204, 226),
    },
    {   // Silver
        RGB(208, 212, 221),
        RGB(255, 231, 162), RGB(255, 209, 110), RGB(238, 240, 244), RGB(198, 202, 211),
        RGB(0, 0, 0), RGB(76, 83, 92),
        RGB(208, 212, 221), RGB(255, 255, 255), RGB(231, 233, 238), RGB(76, 83, 92), RGB(76, 83, 92),
        RGB(238, 240, 244), RGB(208, 212, 221), RGB(76, 83, 92), RGB(255, 231, 162),
        RGB(233, 236, 241), RGB(128, 128, 140), RGB(208, 212, 221),
    },
};

CMFCVisualManagerOffice2007::Style g_office2007Style = CMFCVisualManagerOffice2007::Office2007_LunaBlue;

const Palette& Pal2007()
{
    int i = static_cast<int>(g_office2007Style);
    return c_pal2007[(i >= 0 && i < 4) ? i : 0];
}

// Owned here, out of line: a singleton in an inline function would be duplicated per module.
std::unique_ptr<CMFCVisualManager>& Instance()
{
    static std::unique_ptr<CMFCVisualManager> s_pInstance;
    return s_pInstance;
}

} // namespace

// The plain manager

CMFCVisualManager::CMFCVisualManager() = default;
CMFCVisualManager::~CMFCVisualManager() = default;

void CMFCVisualManager::SetDefaultManager(CRuntimeClass* pRTI)
{
    std::unique_ptr<CMFCVisualManager> pNew;
    if (pRTI && pRTI->IsDerivedFrom(RUNTIME_CLASS(CMFCVisualManager))) {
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

CMFCVisualManager* CMFCVisualManager::GetInstance()
{
    std::unique_ptr<CMFCVisualManager>& p = Instance();
    if (!p)
        p.reset(new CMFCVisualManager);
    return p.get();
}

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

int CMFCVisualManager::GetUiFontHeight()
{
    static int s_nHeight = [] {
        HDC hdc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(hdc, GetUiFont());
        TEXTMETRICW tm = {};
        GetTextMetricsW(hdc, &tm);
        SelectObject(hdc, old);
        ReleaseDC(nullptr, hdc);
        return tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) : 13;
    }();
    return s_nHeight;
}

void CMFCVisualManager::FillSolid(HDC hdc, const RECT& rc, COLORREF clr)
{
    COLORREF old = ::SetBkColor(hdc, clr);
    ::ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    ::SetBkColor(hdc, old);
}

void CMFCVisualManager::FillGradient(HDC hdc, const RECT& rc, COLORREF clrFrom, COLORREF clrTo, BOOL bHorz)
{
    if (clrFrom == clrTo || rc.right <= rc.left || rc.bottom <= rc.top) {
        FillSolid(hdc, rc, clrFrom);
        return;
    }
    // Bands of at most 2 pixels: smooth enough on a caption, and no msimg32 dependency.
    int nLen = bHorz ? rc.right - rc.left : rc.bottom - rc.top;
    for (int i = 0; i < nLen; i += 2) {
        int r = GetRValue(clrFrom) + (GetRValue(clrTo) - GetRValue(clrFrom)) * i / nLen;
        int g = GetGValue(clrFrom) + (GetGValue(clrTo) - GetGValue(clrFrom)) * i / nLen;
        int b = GetBValue(clrFrom) + (GetBValue(clrTo) - GetBValue(clrFrom)) * i / nLen;
        RECT band = rc;
        if (bHorz) {
            band.left = rc.left + i;
            band.right = band.left + 2 < rc.right ? band.left + 2 : rc.right;
        } else {
            band.top = rc.top + i;
            band.bottom = band.top + 2 < rc.bottom ? band.top + 2 : rc.bottom;
        }
        FillSolid(hdc, band, RGB(r, g, b));
    }
}

#define DOLK_PALETTE_GETTERS_(cls, pal) \
    COLORREF cls::GetFrameBackColor() { return (pal).frameBack; } \
    COLORREF cls::GetCaptionColor(BOOL bActive) { return bActive ? (pal).captionActive : (pal).captionInactive; } \
    COLORREF cls::GetCaptionTextColor(BOOL bActive) { return bActive ? (pal).captionTextActive : (pal).captionTextInactive; } \
    COLORREF cls::GetTabBackColor() { return (pal).tabBack; } \
    COLORREF cls::GetTabColor(BOOL bActive) { return bActive ? (pal).tabActive : (pal).tabInactive; } \
    COLORREF cls::GetMenuBarColor() { return (pal).menuBar; } \
    COLORREF cls::GetMenuHighlightColor() { return (pal).menuHighlight; } \
    COLORREF cls::GetPaneBackColor() { return (pal).paneBack; } \
    COLORREF cls::GetBorderColor() { return (pal).border; } \
    COLORREF cls::GetSplitterColor() { return (pal).splitter; }

#define DOLK_GRADIENT_GETTERS_(cls, pal) \
    COLORREF cls::GetCaptionGradientColor(BOOL bActive) { return bActive ? (pal).captionActive2 : (pal).captionInactive2; } \
    COLORREF cls::GetTabTextColor(BOOL bActive) { return bActive ? (pal).tabTextActive : (pal).tabTextInactive; }

DOLK_PALETTE_GETTERS_(CMFCVisualManager, c_palPlain)
COLORREF CMFCVisualManager::GetTabTextColor(BOOL bActive) { return bActive ? c_palPlain.tabTextActive : c_palPlain.tabTextInactive; }
COLORREF CMFCVisualManager::GetMenuBarTextColor() { return c_palPlain.menuBarText; }

DOLK_PALETTE_GETTERS_(CMFCVisualManagerOfficeXP, c_palOfficeXP)

DOLK_PALETTE_GETTERS_(CMFCVisualManagerWindows, c_palWindowsXP)
DOLK_GRADIENT_GETTERS_(CMFCVisualManagerWindows, c_palWindowsXP)

DOLK_PALETTE_GETTERS_(CMFCVisualManagerOffice2003, c_palOffice2003)
DOLK_GRADIENT_GETTERS_(CMFCVisualManagerOffice2003, c_palOffice2003)
COLORREF CMFCVisualManagerOffice2003::GetMenuBarGradientColor() { return c_palOffice2003.menuBar2; }

DOLK_PALETTE_GETTERS_(CMFCVisualManagerVS2005, c_palVS2005)
DOLK_GRADIENT_GETTERS_(CMFCVisualManagerVS2005, c_palVS2005)
COLORREF CMFCVisualManagerVS2005::GetMenuBarGradientColor() { return c_palVS2005.menuBar2; }

DOLK_PALETTE_GETTERS_(CMFCVisualManagerOffice2007, Pal2007())
DOLK_GRADIENT_GETTERS_(CMFCVisualManagerOffice2007, Pal2007())
COLORREF CMFCVisualManagerOffice2007::GetMenuBarGradientColor() { return Pal2007().menuBar2; }
COLORREF CMFCVisualManagerOffice2007::GetMenuBarTextColor() { return Pal2007().menuBarText; }

void CMFCVisualManagerOffice2007::SetStyle(Style style, LPCWSTR)
{
    g_office2007Style = style;
}

CMFCVisualManagerOffice2007::Style CMFCVisualManagerOffice2007::GetStyle()
{
    return g_office2007Style;
}
