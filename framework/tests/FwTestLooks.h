// The nine looks of the application, for tests that check drawing in each of them, and a
// client area rendered off screen through WM_PRINTCLIENT.
#pragma once

#include "Framework.h"
#include <string>

// One row of the look table: the visual manager class, its style and a readable name. Four rows
// share the Office 2007 class and differ only in nStyle.
struct FwTestLook
{
    CRuntimeClass* pClass;
    int nStyle;   // Office 2007 style, or -1
    const char* pszName;
};

// The table is static, so the pointer stays valid and must not be freed. pnCount is written
// without a check and must not be null.
inline const FwTestLook* FwTestLooks(size_t* pnCount)
{
    static const FwTestLook s_looks[] = {
        { RUNTIME_CLASS(CMFCVisualManager), -1, "Windows 2000" },
        { RUNTIME_CLASS(CMFCVisualManagerOfficeXP), -1, "Office XP" },
        { RUNTIME_CLASS(CMFCVisualManagerWindows), -1, "Windows XP" },
        { RUNTIME_CLASS(CMFCVisualManagerOffice2003), -1, "Office 2003" },
        { RUNTIME_CLASS(CMFCVisualManagerVS2005), -1, "VS 2005" },
        { RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_LunaBlue, "Office 2007 blue" },
        { RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_ObsidianBlack, "Office 2007 black" },
        { RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_Silver, "Office 2007 silver" },
        { RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_Aqua, "Office 2007 aqua" },
    };
    *pnCount = sizeof(s_looks) / sizeof(s_looks[0]);
    return s_looks;
}

inline void FwApplyLook(const FwTestLook& look)
{
    // Only Office 2007 rows have a style of 0 or more; for them the style is set before the
    // manager class is selected.
    if (look.nStyle >= 0)
        CMFCVisualManagerOffice2007::SetStyle(static_cast<CMFCVisualManagerOffice2007::Style>(look.nStyle));
    CMFCVisualManager::SetDefaultManager(look.pClass);
}

// A window's client area painted into a bitmap of its own; pixels are read with Pixel.
class CFwPrintedClient
{
public:
    // Sizes a bitmap to the client area and asks the window to paint into it, so the window need
    // not be visible. SendMessage returns after the painting, so pixels can be read at once.
    explicit CFwPrintedClient(HWND hWnd)
    {
        RECT rc;
        ::GetClientRect(hWnd, &rc);
        HDC hdcScreen = ::GetDC(nullptr);
        m_hdc = ::CreateCompatibleDC(hdcScreen);
        // The bitmap is made from the screen DC, because a new memory DC is monochrome. An empty
        // client area still gets one pixel each way.
        m_hbm = ::CreateCompatibleBitmap(hdcScreen, rc.right > 0 ? rc.right : 1, rc.bottom > 0 ? rc.bottom : 1);
        ::ReleaseDC(nullptr, hdcScreen);
        m_hOld = ::SelectObject(m_hdc, m_hbm);
        ::SendMessageW(hWnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(m_hdc), PRF_CLIENT);
    }
    // The old bitmap is selected back first, since a bitmap cannot be deleted properly while a DC
    // holds it.
    ~CFwPrintedClient()
    {
        ::SelectObject(m_hdc, m_hOld);
        ::DeleteObject(m_hbm);
        ::DeleteDC(m_hdc);
    }
    // A copy would delete the same DC and bitmap twice.
    CFwPrintedClient(const CFwPrintedClient&) = delete;
    CFwPrintedClient& operator=(const CFwPrintedClient&) = delete;
    // Coordinates are relative to the client area; GetPixel returns CLR_INVALID outside the
    // bitmap.
    COLORREF Pixel(int x, int y) const { return ::GetPixel(m_hdc, x, y); }

private:
    HDC m_hdc;
    HBITMAP m_hbm;
    HGDIOBJ m_hOld;
};
