// The look of frames, panes, tabs and menu bars: one process-wide visual manager whose
// palette every painter reads at paint time. The framework owns the instance.
#pragma once

#include "CObject.h"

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

    // The palette. Painters call these on every paint, so a manager change shows at the next
    // repaint.
    virtual COLORREF GetFrameBackColor();
    virtual COLORREF GetCaptionColor(BOOL bActive);
    virtual COLORREF GetCaptionTextColor(BOOL bActive);
    virtual COLORREF GetTabBackColor();
    virtual COLORREF GetTabColor(BOOL bActive);
    virtual COLORREF GetTabTextColor(BOOL bActive);
    virtual COLORREF GetMenuBarColor();
    virtual COLORREF GetMenuBarTextColor();
    virtual COLORREF GetMenuHighlightColor();
    virtual COLORREF GetPaneBackColor();
    virtual COLORREF GetBorderColor();
    virtual COLORREF GetSplitterColor();

    // The second colour of a caption or menu bar painted as a gradient; equal to the first
    // colour for flat looks.
    virtual COLORREF GetCaptionGradientColor(BOOL bActive) { return GetCaptionColor(bActive); }
    virtual COLORREF GetMenuBarGradientColor() { return GetMenuBarColor(); }

    // Fills rc with a gradient from clrFrom to clrTo (top to bottom, or left to right when
    // bHorz); a plain fill when both colours are the same.
    static void FillGradient(HDC hdc, const RECT& rc, COLORREF clrFrom, COLORREF clrTo, BOOL bHorz = FALSE);
    static void FillSolid(HDC hdc, const RECT& rc, COLORREF clr);
    // The font that bars, captions and tabs draw their text with (the system's menu font);
    // owned by the framework.
    static HFONT GetUiFont();
    // The height of a line of GetUiFont text.
    static int GetUiFontHeight();
};

class FW_API CMFCVisualManagerOfficeXP : public CMFCVisualManager
{
    DECLARE_DYNCREATE(CMFCVisualManagerOfficeXP)
public:
    COLORREF GetFrameBackColor() override;
    COLORREF GetCaptionColor(BOOL bActive) override;
    COLORREF GetCaptionTextColor(BOOL bActive) override;
    COLORREF GetTabBackColor() override;
    COLORREF GetTabColor(BOOL bActive) override;
    COLORREF GetMenuBarColor() override;
    COLORREF GetMenuHighlightColor() override;
    COLORREF GetPaneBackColor() override;
    COLORREF GetBorderColor() override;
    COLORREF GetSplitterColor() override;
};

class FW_API CMFCVisualManagerWindows : public CMFCVisualManagerOfficeXP
{
    DECLARE_DYNCREATE(CMFCVisualManagerWindows)
public:
    // Process-wide: draws the tabs three-dimensional in this look; stays as set.
    static BOOL m_b3DTabsXPTheme;

    COLORREF GetFrameBackColor() override;
    COLORREF GetCaptionColor(BOOL bActive) override;
    COLORREF GetCaptionGradientColor(BOOL bActive) override;
    COLORREF GetCaptionTextColor(BOOL bActive) override;
    COLORREF GetTabBackColor() override;
    COLORREF GetTabColor(BOOL bActive) override;
    COLORREF GetTabTextColor(BOOL bActive) override;
    COLORREF GetMenuBarColor() override;
    COLORREF GetMenuHighlightColor() override;
    COLORREF GetPaneBackColor() override;
    COLORREF GetBorderColor() override;
    COLORREF GetSplitterColor() override;
};

class FW_API CMFCVisualManagerOffice2003 : public CMFCVisualManagerOfficeXP
{
    DECLARE_DYNCREATE(CMFCVisualManagerOffice2003)
public:
    COLORREF GetFrameBackColor() override;
    COLORREF GetCaptionColor(BOOL bActive) override;
    COLORREF GetCaptionGradientColor(BOOL bActive) override;
    COLORREF GetCaptionTextColor(BOOL bActive) override;
    COLORREF GetTabBackColor() override;
    COLORREF GetTabColor(BOOL bActive) override;
    COLORREF GetTabTextColor(BOOL bActive) override;
    COLORREF GetMenuBarColor() override;
    COLORREF GetMenuBarGradientColor() override;
    COLORREF GetMenuHighlightColor() override;
    COLORREF GetPaneBackColor() override;
    COLORREF GetBorderColor() override;
    COLORREF GetSplitterColor() override;
};

class FW_API CMFCVisualManagerVS2005 : public CMFCVisualManagerOffice2003
{
    DECLARE_DYNCREATE(CMFCVisualManagerVS2005)
public:
    COLORREF GetFrameBackColor() override;
    COLORREF GetCaptionColor(BOOL bActive) override;
    COLORREF GetCaptionGradientColor(BOOL bActive) override;
    COLORREF GetCaptionTextColor(BOOL bActive) override;
    COLORREF GetTabBackColor() override;
    COLORREF GetTabColor(BOOL bActive) override;
    COLORREF GetTabTextColor(BOOL bActive) override;
    COLORREF GetMenuBarColor() override;
    COLORREF GetMenuBarGradientColor() override;
    COLORREF GetMenuHighlightColor() override;
    COLORREF GetPaneBackColor() override;
    COLORREF GetBorderColor() override;
    COLORREF GetSplitterColor() override;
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

    COLORREF GetFrameBackColor() override;
    COLORREF GetCaptionColor(BOOL bActive) override;
    COLORREF GetCaptionGradientColor(BOOL bActive) override;
    COLORREF GetCaptionTextColor(BOOL bActive) override;
    COLORREF GetTabBackColor() override;
    COLORREF GetTabColor(BOOL bActive) override;
    COLORREF GetTabTextColor(BOOL bActive) override;
    COLORREF GetMenuBarColor() override;
    COLORREF GetMenuBarGradientColor() override;
    COLORREF GetMenuBarTextColor() override;
    COLORREF GetMenuHighlightColor() override;
    COLORREF GetPaneBackColor() override;
    COLORREF GetBorderColor() override;
    COLORREF GetSplitterColor() override;
};
