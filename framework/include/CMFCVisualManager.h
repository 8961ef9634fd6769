// The look of frames, panes, tabs and menu bars: one process-wide visual manager whose
// palette every painter reads at paint time. The framework owns the instance.
//   CMFCVisualManagerPalette  the colours of one look, by name
//   CMFCVisualManager         the plain (Windows 2000) look and the process-wide instance
//   CMFCVisualManagerOfficeXP, ...Windows, ...Office2003, ...VS2005, ...Office2007: the other looks
#pragma once

#include "CObject.h"

// One look's colours. The plain manager's getters read nothing else, so a look is only its
// palette: a field added here is read by every look, and a look cannot lose one.
struct CMFCVisualManagerPalette
{
    COLORREF clrFrameBack;              // the MDI area behind the child windows
    COLORREF clrCaptionActive;          // a pane's caption, left end of its gradient
    COLORREF clrCaptionActiveEnd;       // ... and right end
    COLORREF clrCaptionInactive;
    COLORREF clrCaptionInactiveEnd;
    COLORREF clrCaptionTextActive;
    COLORREF clrCaptionTextInactive;
    COLORREF clrTabBack;                // the tab strip behind the tabs
    COLORREF clrTabActive;
    COLORREF clrTabInactive;
    COLORREF clrTabTextActive;
    COLORREF clrTabTextInactive;
    COLORREF clrMenuBar;                // the menu bar, top of its gradient
    COLORREF clrMenuBarEnd;             // ... and bottom
    COLORREF clrMenuBarText;
    COLORREF clrMenuHighlight;
    COLORREF clrPaneBack;
    COLORREF clrBorder;
    COLORREF clrSplitter;
};

class FW_API CMFCVisualManager : public CObject
{
    DECLARE_DYNCREATE(CMFCVisualManager)
public:
    CMFCVisualManager();
    ~CMFCVisualManager() override;

    // Replaces the process-wide manager with a new object of pClass (a CMFCVisualManager or
    // derived class that can be created by class); NULL or an unusable class gives the plain
    // manager. Repainting the windows afterwards is the caller's job.
    static void SetDefaultManager(CRuntimeClass* pRTI);
    // The current manager; creates the plain one when none has been set.
    static CMFCVisualManager* GetInstance();

    // The look's colours. Painters read them on every paint, so a manager change shows at the
    // next repaint. A flat look gives a gradient's two ends the same colour.
    COLORREF GetFrameBackColor();
    COLORREF GetCaptionColor(BOOL bActive);
    COLORREF GetCaptionGradientColor(BOOL bActive);
    COLORREF GetCaptionTextColor(BOOL bActive);
    COLORREF GetTabBackColor();
    COLORREF GetTabColor(BOOL bActive);
    COLORREF GetTabTextColor(BOOL bActive);
    COLORREF GetMenuBarColor();
    COLORREF GetMenuBarGradientColor();
    COLORREF GetMenuBarTextColor();
    COLORREF GetMenuHighlightColor();
    COLORREF GetPaneBackColor();
    COLORREF GetBorderColor();
    COLORREF GetSplitterColor();

    // Fills rc with a gradient from clrFrom to clrTo (top to bottom, or left to right when
    // bHorz); a plain fill when both colours are the same.
    static void FillGradient(HDC hdc, const RECT& rc, COLORREF clrFrom, COLORREF clrTo, BOOL bHorz = FALSE);
    static void FillSolid(HDC hdc, const RECT& rc, COLORREF clr);
    // The font that bars, captions and tabs draw their text with (the system's menu font);
    // owned by the framework.
    static HFONT GetUiFont();
    // The height of a line of GetUiFont text.
    static int GetUiFontHeight();

protected:
    // What each look supplies; the plain manager's is the classic Windows 2000 scheme.
    virtual const CMFCVisualManagerPalette& GetPalette();
};

class FW_API CMFCVisualManagerOfficeXP : public CMFCVisualManager
{
    DECLARE_DYNCREATE(CMFCVisualManagerOfficeXP)
protected:
    const CMFCVisualManagerPalette& GetPalette() override;
};

class FW_API CMFCVisualManagerWindows : public CMFCVisualManagerOfficeXP
{
    DECLARE_DYNCREATE(CMFCVisualManagerWindows)
public:
    // Process-wide: draws the tabs three-dimensional in this look; stays as set.
    static BOOL m_b3DTabsXPTheme;
protected:
    const CMFCVisualManagerPalette& GetPalette() override;
};

class FW_API CMFCVisualManagerOffice2003 : public CMFCVisualManagerOfficeXP
{
    DECLARE_DYNCREATE(CMFCVisualManagerOffice2003)
protected:
    const CMFCVisualManagerPalette& GetPalette() override;
};

class FW_API CMFCVisualManagerVS2005 : public CMFCVisualManagerOffice2003
{
    DECLARE_DYNCREATE(CMFCVisualManagerVS2005)
protected:
    const CMFCVisualManagerPalette& GetPalette() override;
};

class FW_API CMFCVisualManagerOffice2007 : public CMFCVisualManagerOffice2003
{
    DECLARE_DYNCREATE(CMFCVisualManagerOffice2007)
public:
    enum Style
    {
        Office2007_LunaBlue = 0,
        Office2007_ObsidianBlack = 1,
        Office2007_Aqua = 2,
        Office2007_Silver = 3
    };

    // Process-wide; the palette follows the style at the next repaint. lpszPath (a resource
    // DLL of the style) is accepted and not used: the palettes are built in.
    static void SetStyle(Style style, LPCWSTR lpszPath = nullptr);
    static Style GetStyle();
protected:
    const CMFCVisualManagerPalette& GetPalette() override;
};
