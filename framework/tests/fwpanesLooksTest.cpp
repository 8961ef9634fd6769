#include "fwpanesTestFrame.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Look
{
    UINT nId;
    CRuntimeClass* pClass;
    int nStyle;   // Office 2007 style, or -1
};

const Look c_looks[] = {
    { 210, RUNTIME_CLASS(CMFCVisualManager), -1 },
    { 211, RUNTIME_CLASS(CMFCVisualManagerOfficeXP), -1 },
    { 212, RUNTIME_CLASS(CMFCVisualManagerWindows), -1 },
    { 213, RUNTIME_CLASS(CMFCVisualManagerOffice2003), -1 },
    { 214, RUNTIME_CLASS(CMFCVisualManagerVS2005), -1 },
    { 215, RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_LunaBlue },
    { 216, RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_ObsidianBlack },
    { 217, RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_Silver },
    { 218, RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_Aqua },
};

void Apply(const Look& look)
{
    if (look.nStyle >= 0)
        CMFCVisualManagerOffice2007::SetStyle(static_cast<CMFCVisualManagerOffice2007::Style>(look.nStyle));
    CMFCVisualManager::SetDefaultManager(look.pClass);
}

// What each look shows, as web colours (RRGGBB), in the order of the getters EachLookShowsItsColours
// reads: the frame and the caption, then the tabs, the menu bar, the pane, border and splitter.
struct LookColours
{
    UINT nId;
    const char* pszFrameAndCaption;
    const char* pszRest;
};

const LookColours c_lookColours[] = {
    { 210, "808080 0A246A 0A246A D4D0C8 D4D0C8 FFFFFF 000000",
      "D4D0C8 FFFFFF D4D0C8 000000 000000 D4D0C8 D4D0C8 000000 0A246A D4D0C8 808080 D4D0C8" },
    { 211, "A0A0A0 B6BDD2 B6BDD2 DBD8D1 DBD8D1 000000 000000",
      "F7F3E9 FFFFFF DBD8D1 000000 404040 DBD8D1 DBD8D1 000000 B6BDD2 F7F6F3 808080 DBD8D1" },
    { 212, "6E82AA 0054E3 3D95FF 7A96DF 9DB9EB FFFFFF FFFFFF",
      "ECE9D8 FFFFFF E2DECD 000000 000000 ECE9D8 ECE9D8 000000 316AC5 ECE9D8 003C74 ECE9D8" },
    { 213, "ABC7EC 5987D6 033893 DDECFE 81A9E2 FFFFFF 000000",
      "9EBEF5 FFFFFF C4DAFA 000000 000000 C4DAFA 9EBEF5 000000 FFEEC2 E3EFFF 002D96 9EBEF5" },
    { 214, "9099AE 3A70C7 6496E6 CCC7BA CCC7BA FFFFFF 000000",
      "E4E2D5 FCFCFE D6D2C2 000000 404040 F3F2E7 E5E5D7 000000 C1D2EE FCFCF9 7F9DB9 E4E2D5" },
    { 215, "BFDBFF FFE7A2 FFD16E E3EFFF AFD2FF 15428B 15428B",
      "BFDBFF FFFFFF D6E8FF 15428B 15428B E3EFFF BFDBFF 15428B FFE7A2 D6E8FF 6593CF BFDBFF" },
    { 216, "535353 FFE7A2 FFD16E 757575 464646 000000 FFFFFF",
      "535353 FFFFFF A0A0A0 000000 000000 505050 282828 FFFFFF FFE7A2 C8C8C8 2F2F2F 535353" },
    { 217, "D0D4DD FFE7A2 FFD16E EEF0F4 C6CAD3 000000 4C535C",
      "D0D4DD FFFFFF E7E9EE 4C535C 4C535C EEF0F4 D0D4DD 4C535C FFE7A2 E9ECF1 80808C D0D4DD" },
    { 218, "A8C0D9 FFE7A2 FFD16E D9E6F2 ABC4DE 2E486E 2E486E",
      "B8CCE2 FFFFFF D2E0EE 2E486E 2E486E E2ECF5 B8CCE2 2E486E FFE7A2 DEE8F2 7894B4 B8CCE2" },
};

std::vector<COLORREF> WebColours(const std::string& text)
{
    std::vector<COLORREF> clrs;
    std::istringstream in(text);
    unsigned int v;
    while (in >> std::hex >> v)
        clrs.push_back(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    return clrs;
}

std::string WebColour(COLORREF clr)
{
    char sz[8];
    snprintf(sz, sizeof(sz), "%02X%02X%02X", GetRValue(clr), GetGValue(clr), GetBValue(clr));
    return sz;
}

// Points are in screen coordinates.
using dolktest::CWindowShot;

// Relative luminance and contrast ratio as the accessibility guidelines define them: 4.5 is
// the least they accept for body text, 21 is black on white.
double Luminance(COLORREF clr)
{
    auto channel = [](int v) {
        double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(clr)) + 0.7152 * channel(GetGValue(clr)) + 0.0722 * channel(GetBValue(clr));
}

double Contrast(COLORREF a, COLORREF b)
{
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour that covers most of rc (the background), and of the rest the one that stands out
// from it most (the text, whatever its anti-aliasing).
std::pair<COLORREF, COLORREF> BackAndInk(const std::map<COLORREF, int>& colours)
{
    COLORREF clrBack = CLR_INVALID, clrInk = CLR_INVALID;
    int nMost = 0;
    for (const auto& c : colours)
        if (c.second > nMost) {
            nMost = c.second;
            clrBack = c.first;
        }
    double best = 0;
    for (const auto& c : colours)
        if (c.first != clrBack && Contrast(c.first, clrBack) > best) {
            best = Contrast(c.first, clrBack);
            clrInk = c.first;
        }
    return { clrBack, clrInk };
}

// The tab control with its tabs' rectangles in reach.
class CTabsUnderTest : public CMFCTabCtrl
{
public:
    using CMFCTabCtrl::GetTabRect;
};

// A frame with the Output pane holding a tab control over an edit control, as the main
// window builds it, shown and painted.
struct LooksFixture
{
    FrameHolder frame;
    CTabsUnderTest tabs;
    CEdit console;
    CEdit second;

    BOOL Create(int nTabs)
    {
        if (!frame->CreateAll(520, 300, 140))
            return FALSE;
        if (!tabs.Create(CMFCTabCtrl::STYLE_FLAT, CRect(), &frame->m_wndPane, 1))
            return FALSE;
        if (!console.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, CRect(), &tabs, 2))
            return FALSE;
        console.SetWindowText(L"console text\r\nline two");
        tabs.AddTab(&console, L"YxConsle", 0, TRUE);
        if (nTabs > 1) {
            if (!second.Create(WS_CHILD | ES_MULTILINE, CRect(), &tabs, 3))
                return FALSE;
            tabs.AddTab(&second, L"WWWWWW", 1, FALSE);
            tabs.SetActiveTab(0);
        }
        CRect rcPaneClient;
        frame->m_wndPane.GetClientRect(rcPaneClient);
        tabs.SetWindowPos(nullptr, 0, 0, rcPaneClient.Width(), rcPaneClient.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        frame->ShowWindow(SW_SHOW);
        frame->SetForegroundWindow();
        return TRUE;
    }

    void Repaint()
    {
        frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        PumpFor(60);
    }

    ~LooksFixture() { CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2005)); }
};

} // namespace

TEST(VisualManager, SetDefaultManagerSwitchesTheInstanceClass)
{
    for (const Look& look : c_looks) {
        Apply(look);
        CMFCVisualManager* p = CMFCVisualManager::GetInstance();
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(look.pClass, p->GetRuntimeClass()) << look.nId;
        if (look.nStyle >= 0) {
            EXPECT_EQ(look.nStyle, CMFCVisualManagerOffice2007::GetStyle()) << look.nId;
        }
    }
    // No class, or a class that is not a manager, gives the plain manager.
    CMFCVisualManager::SetDefaultManager(nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CMFCVisualManager), CMFCVisualManager::GetInstance()->GetRuntimeClass());
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CWnd));
    EXPECT_EQ(RUNTIME_CLASS(CMFCVisualManager), CMFCVisualManager::GetInstance()->GetRuntimeClass());

    // The Office 2007 style is kept across manager changes; the palette follows it.
    CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_Silver);
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2007));
    EXPECT_EQ(CMFCVisualManagerOffice2007::Office2007_Silver, CMFCVisualManagerOffice2007::GetStyle());
    COLORREF clrSilver = CMFCVisualManager::GetInstance()->GetFrameBackColor();
    CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_ObsidianBlack);
    EXPECT_NE(clrSilver, CMFCVisualManager::GetInstance()->GetFrameBackColor());
}

TEST(VisualManager, TheNineLooksDifferInCaptionTabsAndMenuBar)
{
    std::set<std::tuple<COLORREF, COLORREF, COLORREF, COLORREF>> seen;
    for (const Look& look : c_looks) {
        Apply(look);
        CMFCVisualManager* p = CMFCVisualManager::GetInstance();
        auto key = std::make_tuple(p->GetCaptionColor(TRUE), p->GetCaptionColor(FALSE), p->GetTabBackColor(),
                                   p->GetMenuBarColor());
        EXPECT_TRUE(seen.insert(key).second) << look.nId << " looks like an earlier one";
    }
}

// The looks' numbers are stored and their colours are what users know them by: each look keeps
// every colour it shows.
TEST(VisualManager, EachLookShowsItsColours)
{
    ASSERT_EQ(std::size(c_looks), std::size(c_lookColours));
    for (size_t i = 0; i < std::size(c_looks); ++i) {
        ASSERT_EQ(c_looks[i].nId, c_lookColours[i].nId);
        Apply(c_looks[i]);
        CMFCVisualManager* p = CMFCVisualManager::GetInstance();
        const std::pair<const char*, COLORREF> shown[] = {
            { "frame", p->GetFrameBackColor() },
            { "caption", p->GetCaptionColor(TRUE) },
            { "caption end", p->GetCaptionGradientColor(TRUE) },
            { "inactive caption", p->GetCaptionColor(FALSE) },
            { "inactive caption end", p->GetCaptionGradientColor(FALSE) },
            { "caption text", p->GetCaptionTextColor(TRUE) },
            { "inactive caption text", p->GetCaptionTextColor(FALSE) },
            { "tab strip", p->GetTabBackColor() },
            { "tab", p->GetTabColor(TRUE) },
            { "inactive tab", p->GetTabColor(FALSE) },
            { "tab text", p->GetTabTextColor(TRUE) },
            { "inactive tab text", p->GetTabTextColor(FALSE) },
            { "menu bar", p->GetMenuBarColor() },
            { "menu bar end", p->GetMenuBarGradientColor() },
            { "menu bar text", p->GetMenuBarTextColor() },
            { "menu highlight", p->GetMenuHighlightColor() },
            { "pane", p->GetPaneBackColor() },
            { "border", p->GetBorderColor() },
            { "splitter", p->GetSplitterColor() },
        };
        std::vector<COLORREF> want =
            WebColours(std::string(c_lookColours[i].pszFrameAndCaption) + " " + c_lookColours[i].pszRest);
        ASSERT_EQ(std::size(shown), want.size()) << c_looks[i].nId;
        for (size_t j = 0; j < want.size(); ++j)
            EXPECT_EQ(want[j], shown[j].second) << c_looks[i].nId << " " << shown[j].first << ": want "
                                                << WebColour(want[j]) << ", shows " << WebColour(shown[j].second);
    }
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2005));
}

// Every getter of every look gives a colour: a palette that leaves a field out reads as
// CLR_INVALID.
TEST(VisualManager, EveryLookSuppliesEveryColour)
{
    for (const Look& look : c_looks) {
        Apply(look);
        CMFCVisualManager* p = CMFCVisualManager::GetInstance();
        for (BOOL b : { FALSE, TRUE }) {
            const COLORREF clrs[] = {
                p->GetFrameBackColor(), p->GetCaptionColor(b), p->GetCaptionGradientColor(b),
                p->GetCaptionTextColor(b), p->GetTabBackColor(), p->GetTabColor(b), p->GetTabTextColor(b),
                p->GetMenuBarColor(), p->GetMenuBarGradientColor(), p->GetMenuBarTextColor(),
                p->GetMenuHighlightColor(), p->GetPaneBackColor(), p->GetBorderColor(), p->GetSplitterColor(),
            };
            for (size_t i = 0; i < sizeof(clrs) / sizeof(clrs[0]); ++i)
                EXPECT_NE(CLR_INVALID, clrs[i]) << look.nId << " getter " << i << " active " << b;
        }
    }
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2005));
}

// Paints the frame in every look, checks that the bar, the caption and the tab strip carry the
// look's colours, and leaves one screenshot per look in the test folder.
TEST(VisualManager, PanesPaintInTheCurrentLook)
{
    LooksFixture f;
    ASSERT_TRUE(f.Create(1));
    for (const Look& look : c_looks) {
        Apply(look);
        f.Repaint();
        CWindowShot shot(*f.frame.p);

        // Right end of the bar, left end of the pane's caption (the gradient's first colour),
        // right end of the tab strip.
        CMFCVisualManager* pVM = CMFCVisualManager::GetInstance();
        CRect rcBar, rcPane, rcTabs;
        f.frame->m_wndMenuBar.GetWindowRect(rcBar);
        f.frame->m_wndPane.GetWindowRect(rcPane);
        f.tabs.GetWindowRect(rcTabs);
        CRect rcCap = f.frame->m_wndPane.GetCaptionRect();
        COLORREF clrBar = shot.At(rcBar.right - 3, rcBar.top + 1);
        COLORREF clrCap = shot.At(rcPane.left + 1, rcPane.top + rcCap.top + 1);
        COLORREF clrTabs = shot.At(rcTabs.right - 3, rcTabs.bottom - 3);
        EXPECT_EQ(pVM->GetMenuBarColor(), clrBar) << look.nId;
        EXPECT_TRUE(clrCap == pVM->GetCaptionColor(FALSE) || clrCap == pVM->GetCaptionColor(TRUE)) << look.nId;
        EXPECT_EQ(pVM->GetTabBackColor(), clrTabs) << look.nId;

        WCHAR szPath[MAX_PATH];
        GetModuleFileNameW(nullptr, szPath, MAX_PATH);
        std::wstring path(szPath);
        path = path.substr(0, path.rfind(L'\\') + 1) + L"fwpanes_look_" + std::to_wstring(look.nId) + L".bmp";
        shot.Save(path);
    }
}

// Office XP writes the label of a tab in the background in dark grey, apart from the black of
// the tab in front.
TEST(VisualManager, OfficeXPDrawsTheInactiveTabsLabelDarkGrey)
{
    LooksFixture f;
    ASSERT_TRUE(f.Create(2));
    Apply(c_looks[1]);
    f.Repaint();
    CWindowShot shot(f.tabs.GetSafeHwnd());

    HDC hdc = GetDC(f.tabs.GetSafeHwnd());
    HGDIOBJ old = SelectObject(hdc, CMFCVisualManager::GetUiFont());
    CRect rcActive = f.tabs.GetTabRect(hdc, 0), rcInactive = f.tabs.GetTabRect(hdc, 1);
    SelectObject(hdc, old);
    ReleaseDC(f.tabs.GetSafeHwnd(), hdc);
    ASSERT_FALSE(rcInactive.IsRectEmpty());
    // Inside the tabs' outlines, in screen coordinates.
    for (CRect* prc : { &rcActive, &rcInactive }) {
        f.tabs.ClientToScreen(prc);
        prc->DeflateRect(4, 2);
    }
    EXPECT_EQ(RGB(0, 0, 0), BackAndInk(shot.Colours(rcActive)).second);
    EXPECT_EQ(RGB(64, 64, 64), BackAndInk(shot.Colours(rcInactive)).second);
}

// In the Windows 2000 look the pane's caption must read as a caption, not as disabled: its text
// stands out from its background as body text must (contrast 4.5), whether the focus is in the
// pane or not.
TEST(VisualManager, Windows2000CaptionTextIsLegible)
{
    LooksFixture f;
    ASSERT_TRUE(f.Create(1));
    Apply(c_looks[0]);
    for (bool bFocusInPane : { false, true }) {
        if (bFocusInPane)
            f.console.SetFocus();
        else
            f.frame->m_wndView.SetFocus();
        PumpFor(400);   // the pane looks for the focus on a timer
        f.Repaint();
        CWindowShot shot(*f.frame.p);

        CRect rcPane;
        f.frame->m_wndPane.GetWindowRect(rcPane);
        CRect rcCap = f.frame->m_wndPane.GetCaptionRect();
        rcCap.OffsetRect(rcPane.left, rcPane.top);
        rcCap.DeflateRect(1, 1);
        std::pair<COLORREF, COLORREF> c = BackAndInk(shot.Colours(rcCap));
        EXPECT_GE(Contrast(c.first, c.second), 4.5)
            << "text " << std::hex << c.second << " on " << c.first << (bFocusInPane ? ", focus in the pane" : "");
    }
}
