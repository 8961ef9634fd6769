/*
 * Holds a plain toolbar button's data and copies it: Clone runs the copy constructor, which leaves
 * the work to CopyFrom.
 */
#include "Framework.h"

IMPLEMENT_DYNCREATE(CMFCToolBarButton, CObject)

CMFCToolBarButton::CMFCToolBarButton() = default;

CMFCToolBarButton::CMFCToolBarButton(UINT uiID, int iImage, LPCWSTR lpszText, BOOL bUserButton, BOOL bLocked)
    : m_nID(uiID), m_iImage(iImage), m_strText(lpszText), m_bUserButton(bUserButton), m_bLocked(bLocked)
{
}

CMFCToolBarButton::CMFCToolBarButton(const CMFCToolBarButton& src) : CObject()
{
    CMFCToolBarButton::CopyFrom(src);
}

CMFCToolBarButton::~CMFCToolBarButton() = default;

CMFCToolBarButton* CMFCToolBarButton::Clone() const
{
    return new CMFCToolBarButton(*this);
}

// A new field must be added here too, or the clones that CMFCToolBar stores will lack it. The
// rectangle is copied as it stands.
void CMFCToolBarButton::CopyFrom(const CMFCToolBarButton& src)
{
    m_nID = src.m_nID;
    m_nStyle = src.m_nStyle;
    m_iImage = src.m_iImage;
    m_strText = src.m_strText;
    m_bUserButton = src.m_bUserButton;
    m_bLocked = src.m_bLocked;
    m_bText = src.m_bText;
    m_rect = src.m_rect;
}
