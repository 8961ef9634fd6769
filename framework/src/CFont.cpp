/*
 * Ties a GDI handle to the lifetime of a C++ object, which deletes it in the destructor unless
 * Detach has given it up.
 */
#include "FwInternal.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    // Attach never replaces a handle already held.
    if (!hObject || m_hObject)
        return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    BOOL bOk = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return bOk;
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* lpLogFont)
{
    if (!lpLogFont)
        return FALSE;
    return Attach(::CreateFontIndirectW(lpLogFont));
}

BOOL CFont::CreatePointFont(int nPointSize, LPCWSTR lpszFaceName)
{
    // The zero fill keeps the face name terminated, since at most LF_FACESIZE - 1 characters are
    // copied.
    LOGFONTW lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    if (lpszFaceName)
        wcsncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    // nPointSize is in tenths of a point; the height is in pixels of the screen.
    HDC hdc = GetDC(nullptr);
    // At 96 dots per inch a size of 90 gives 90 * 96 / 720 = 12, stored as -12: a negative height
    // means character height without internal leading.
    lf.lfHeight = -MulDiv(nPointSize, GetDeviceCaps(hdc, LOGPIXELSY), 720);
    ReleaseDC(nullptr, hdc);
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONTW* pLogFont)
{
    if (!m_hObject || !pLogFont)
        return 0;
    return GetObjectW(m_hObject, sizeof(LOGFONTW), pLogFont);
}
