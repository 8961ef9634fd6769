#include "fwpanesTestFrame.h"
#include <set>
#include <tuple>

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

// Saves the window's pixels as a 24-bit BMP; returns the pixel reader's DC contents.
COLORREF PixelAt(HDC hdcMem, int x, int y) { return GetPixel(hdcMem, x, y); }

void SaveBmp(HDC hdcMem, HBITMAP hbm, int cx, int cy, const std::wstring& path)
{
    BITMAPINFOHEADER bih = { sizeof(bih), cx, cy, 1, 24, BI_RGB };
    int stride = ((cx * 3 + 3) / 4) * 4;
    std::vector<BYTE> bits(static_cast<size_t>(stride) * cy);
    GetDIBits(hdcMem, hbm, 0, cy, bits.data(), reinterpret_cast<BITMAPINFO*>(&bih), DIB_RGB_COLORS);
    BITMAPFILEHEADER bfh = { 0x4D42, static_cast<DWORD>(sizeof(bfh) + sizeof(bih) + bits.size()), 0, 0,
                             sizeof(bfh) + sizeof(bih) };
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD n;
    WriteFile(h, &bfh, sizeof(bfh), &n, nullptr);
    WriteFile(h, &bih, sizeof(bih), &n, nullptr);
    WriteFile(h, bits.data(), static_cast<DWORD>(bits.size()), &n, nullptr);
    CloseHandle(h);
}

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

// Paints the frame in every look, checks that the bar, the caption and the tab strip carry the
// look's colours, and leaves one screenshot per look in the test folder.
TEST(VisualManager, PanesPaintInTheCurrentLook)
{
    FrameHolder frame;
    ASSERT_TRUE(frame->CreateAll(520, 300, 140));
    CMFCTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(CMFCTabCtrl::STYLE_FLAT, CRect(), &frame->m_wndPane, 1));
    CEdit console;
    ASSERT_TRUE(console.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, CRect(), &tabs, 2));
    console.SetWindowText(L"console text\r\nline two");
    tabs.AddTab(&console, L"YxConsle", 0, TRUE);
    CRect rcPaneClient;
    frame->m_wndPane.GetClientRect(rcPaneClient);
    tabs.SetWindowPos(nullptr, 0, 0, rcPaneClient.Width(), rcPaneClient.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    frame->ShowWindow(SW_SHOW);
    frame->SetForegroundWindow();

    CRect rcWin;
    frame->GetWindowRect(rcWin);
    for (const Look& look : c_looks) {
        Apply(look);
        frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        PumpFor(60);

        // From the window's own surface, not the screen: the display may show it a little later.
        HDC hdcWin = GetDCEx(*frame.p, nullptr, DCX_WINDOW | DCX_CACHE);
        HDC hdcMem = CreateCompatibleDC(hdcWin);
        HBITMAP hbm = CreateCompatibleBitmap(hdcWin, rcWin.Width(), rcWin.Height());
        HGDIOBJ old = SelectObject(hdcMem, hbm);
        BitBlt(hdcMem, 0, 0, rcWin.Width(), rcWin.Height(), hdcWin, 0, 0, SRCCOPY);
        ReleaseDC(*frame.p, hdcWin);

        // Points in frame window coordinates: right end of the bar, left end of the pane's
        // caption (the gradient's first colour), right end of the tab strip.
        CMFCVisualManager* pVM = CMFCVisualManager::GetInstance();
        CRect rcBar, rcPane, rcTabs;
        frame->m_wndMenuBar.GetWindowRect(rcBar);
        frame->m_wndPane.GetWindowRect(rcPane);
        tabs.GetWindowRect(rcTabs);
        CRect rcCap = frame->m_wndPane.GetCaptionRect();
        COLORREF clrBar = PixelAt(hdcMem, rcBar.right - 3 - rcWin.left, rcBar.top + 1 - rcWin.top);
        COLORREF clrCap = PixelAt(hdcMem, rcPane.left + 1 - rcWin.left, rcPane.top + rcCap.top + 1 - rcWin.top);
        COLORREF clrTabs = PixelAt(hdcMem, rcTabs.right - 3 - rcWin.left, rcTabs.bottom - 3 - rcWin.top);
        EXPECT_EQ(pVM->GetMenuBarColor(), clrBar) << look.nId;
        EXPECT_TRUE(clrCap == pVM->GetCaptionColor(FALSE) || clrCap == pVM->GetCaptionColor(TRUE)) << look.nId;
        EXPECT_EQ(pVM->GetTabBackColor(), clrTabs) << look.nId;

        WCHAR szPath[MAX_PATH];
        GetModuleFileNameW(nullptr, szPath, MAX_PATH);
        std::wstring path(szPath);
        path = path.substr(0, path.rfind(L'\\') + 1) + L"fwpanes_look_" + std::to_wstring(look.nId) + L".bmp";
        SaveBmp(hdcMem, hbm, rcWin.Width(), rcWin.Height(), path);
        SelectObject(hdcMem, old);
        DeleteObject(hbm);
        DeleteDC(hdcMem);
    }
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2005));
}
