// Named popup menus for context menus, and the tooltip and keyboard settings.
#pragma once

#include "CObject.h"
#include "CString.h"
#include <map>

class FW_API CContextMenuManager : public CObject
{
public:
    CContextMenuManager() = default;
    ~CContextMenuManager() override;

    // Registers the first popup of menu resource uiMenuResId under lpszName.
    BOOL AddMenu(LPCWSTR lpszName, UINT uiMenuResId);
    UINT GetMenuByName(LPCWSTR lpszName) const;   // 0 when unknown
    HMENU GetMenuById(UINT nMenuResId) const;      // the popup; owned by the manager
    // Shows the registered popup at a screen point, commands to pWndOwner; returns the command.
    UINT ShowPopupMenu(UINT uiMenuResId, int x, int y, CWnd* pWndOwner, BOOL bRightAlign = FALSE);

private:
    std::map<std::wstring, UINT> m_names;
    std::map<UINT, HMENU> m_menus;
};

class FW_API CKeyboardManager : public CObject
{
public:
    CKeyboardManager() = default;
};

// The look of tooltips: the fields of the framework's tooltip record, in order.
class FW_API CMFCToolTipInfo
{
public:
    CMFCToolTipInfo();
    BOOL m_bBoldLabel;
    BOOL m_bDrawDescription;
    BOOL m_bDrawIcon;
    BOOL m_bRoundedCorners;
    BOOL m_bDrawSeparator;
    BOOL m_bBalloonTooltip;
    BOOL m_bVislManagerTheme;
    int m_nMaxDescrWidth;
    int m_nGradientAngle;
    COLORREF m_clrFill;
    COLORREF m_clrFillGradient;
    COLORREF m_clrText;
    COLORREF m_clrBorder;
};

class FW_API CMFCToolTipCtrl : public CObject
{
    DECLARE_DYNCREATE(CMFCToolTipCtrl)
public:
    CMFCToolTipCtrl() = default;
};

#define AFX_TOOLTIP_TYPE_ALL 0xFFFF

class FW_API CTooltipManager : public CObject
{
public:
    CTooltipManager() = default;
    void SetTooltipParams(UINT nTypes, CRuntimeClass* pRTC = nullptr, CMFCToolTipInfo* pParams = nullptr);
    // What was set last, for the windows that create tooltips.
    UINT m_nTypes = 0;
    CRuntimeClass* m_pToolTipClass = nullptr;
    CMFCToolTipInfo m_params;
};
