// The executable's resources as the running program sees them (this test links dolk.rc).
#include "resource.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

HMODULE Self() { return GetModuleHandleW(nullptr); }

// Given a buffer size of 0, LoadStringW copies nothing and stores in p the address of the text
// inside the mapped resource. That text has no terminating null, so the returned length n must
// bound the copy. A missing string and an empty one both return 0 and come back as "<missing>".
std::wstring LoadText(UINT nID)
{
    const wchar_t* p = nullptr;
    int n = LoadStringW(Self(), nID, reinterpret_cast<LPWSTR>(&p), 0);
    return n > 0 ? std::wstring(p, static_cast<size_t>(n)) : std::wstring(L"<missing>");
}

TEST(Resources, Strings)
{
    struct { UINT nID; const wchar_t* pszText; } cases[] = {
        { 100,   L"OLE initialization failed.  Make sure that the OLE libraries are the correct version." },
        { 125,   L"Customize..." },
        { 132,   L"&Windows..." },
        { 157,   L"Output" },
        { 306,   L"Edit" },
        { 57344, L"DOLK" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pszText, LoadText(c.nID)) << c.nID;
}

// A menu as text: "Popup{item=id,Sub{...}}", so that a whole menu compares in one line.
std::wstring Describe(HMENU hMenu)
{
    std::wstring out;
    for (int i = 0; i < GetMenuItemCount(hMenu); ++i) {
        wchar_t szText[128] = {};
        // Built afresh for every item because GetMenuItemInfoW overwrites cch with the length it
        // copied; a reused structure would cut the next, longer text short.
        MENUITEMINFOW mii = { sizeof(mii) };
        mii.fMask = MIIM_STRING | MIIM_ID | MIIM_SUBMENU;
        mii.dwTypeData = szText;
        mii.cch = 128;
        GetMenuItemInfoW(hMenu, i, TRUE, &mii);
        if (i)
            out += L",";
        out += szText;
        if (mii.hSubMenu)
            out += L"{" + Describe(mii.hSubMenu) + L"}";
        else
            out += L"=" + std::to_wstring(mii.wID);
    }
    return out;
}

TEST(Resources, Menus)
{
    struct { UINT nID; const wchar_t* pszMenu; } cases[] = {
        { 311, L"ViewList{ID_DYNAMIC_COMMANDS=40000,Exit=32777},Help{About=32773}" },
        { 119, L"Edit{Cu&t\tCtrl+X=57635,&Copy\tCtrl+C=57634,&Paste\tCtrl+V=57637}" },
        { IDR_THEME_MENU, L"&Application Look{Windows &2000=210,Office &XP=211,&Windows XP=212,"
                          L"Office 200&3=213,Visual Studio.NET 200&5=214,Office 200&7{&Blue Style=215,"
                          L"B&lack Style=216,&Silver Style=217,&Aqua Style=218}}" },
        { IDR_OFFICE2007_MENU, L"Office 2007{Office 2007 (&Blue Style)=215,Office 2007 (B&lack Style)=216,"
                               L"Office 2007 (&Silver Style)=217,Office 2007 (&Aqua Style)=218}" },
    };
    for (const auto& c : cases) {
        HMENU hMenu = LoadMenuW(Self(), MAKEINTRESOURCEW(c.nID));
        ASSERT_NE(nullptr, hMenu) << c.nID;
        EXPECT_EQ(c.pszMenu, Describe(hMenu)) << c.nID;
        DestroyMenu(hMenu);
    }
    HMENU hTrace = LoadMenuW(Self(), MAKEINTRESOURCEW(313));
    ASSERT_NE(nullptr, hTrace);
    EXPECT_NE(nullptr, GetSubMenu(hTrace, 0)) << "313 is shown as a popup";
    DestroyMenu(hTrace);
}

// 311 is the frame's resource id: the frame must find a menu only, no icon or accelerators.
TEST(Resources, FrameIdHoldsOnlyTheMenu)
{
    EXPECT_EQ(nullptr, FindResourceW(Self(), MAKEINTRESOURCEW(311), RT_ACCELERATOR));
    EXPECT_EQ(nullptr, FindResourceW(Self(), MAKEINTRESOURCEW(311), RT_GROUP_ICON));
    // String resources are stored in blocks of 16, and 306 and 311 both fall in the block for 304
    // to 319. That block exists because of 306, so finding it would not tell whether 311 has a
    // text; LoadText does.
    EXPECT_EQ(L"<missing>", LoadText(311));
}

// Returns a pointer into the loaded image, valid as long as the module is and not to be freed.
// When the resource is missing the result is null and *pcb is left as it was.
const BYTE* ResourceBytes(LPCWSTR type, UINT nID, DWORD* pcb)
{
    HRSRC hRes = FindResourceW(Self(), MAKEINTRESOURCEW(nID), type);
    if (!hRes)
        return nullptr;
    *pcb = SizeofResource(Self(), hRes);
    return static_cast<const BYTE*>(LockResource(LoadResource(Self(), hRes)));
}

// Reads the DLGTEMPLATEEX layout: fixed header, then menu, class and caption as strings
// or ordinals, the font, and each DWORD-aligned item.
struct CReader
{
    const BYTE* p;
    // Copies through memcpy because the template packs fields of different sizes, so a DWORD may
    // lie at an address that is not a multiple of 4. p moves on by the size read, which makes the
    // order of the calls the layout itself.
    template <class T> T Get() { T v; memcpy(&v, p, sizeof(T)); p += sizeof(T); return v; }
    // One WORD decides the form: 0xFFFF means an ordinal follows, 0 is an empty string, and
    // anything else is the first character of a null-terminated text. The words FFFF 0080 (hex)
    // thus read as "#128".
    std::wstring SzOrOrd()
    {
        WORD w = Get<WORD>();
        if (w == 0xFFFF)
            return L"#" + std::to_wstring(Get<WORD>());
        std::wstring s;
        for (; w; w = Get<WORD>())
            s += static_cast<wchar_t>(w);
        return s;
    }
    // Rounds the offset from base, not the address, up to a multiple of 4: offset 61 becomes 64
    // and 64 stays 64.
    void Align(const BYTE* base) { p = base + ((p - base + 3) & ~3); }
};

TEST(Resources, AboutDialogTemplate)
{
    DWORD cb = 0;
    const BYTE* base = ResourceBytes(RT_DIALOG, 100, &cb);
    ASSERT_NE(nullptr, base);
    CReader r{ base };
    EXPECT_EQ(1, r.Get<WORD>());             // dlgVer
    ASSERT_EQ(0xFFFF, r.Get<WORD>());        // an extended template
    r.Get<DWORD>();                          // help id
    EXPECT_EQ(0u, r.Get<DWORD>());           // no extended style
    EXPECT_EQ(0x80C800C8u, r.Get<DWORD>());
    WORD nItems = r.Get<WORD>();
    short x = r.Get<short>(), y = r.Get<short>(), cx = r.Get<short>(), cy = r.Get<short>();
    EXPECT_EQ((std::vector<int>{ 0, 0, 170, 62 }), (std::vector<int>{ x, y, cx, cy }));
    EXPECT_EQ(L"", r.SzOrOrd());             // no menu
    EXPECT_EQ(L"", r.SzOrOrd());             // the standard dialog class
    EXPECT_EQ(L"About DOLK", r.SzOrOrd());
    EXPECT_EQ(8, r.Get<WORD>());
    EXPECT_EQ(0, r.Get<WORD>());             // weight
    EXPECT_EQ(0, r.Get<BYTE>());             // not italic
    EXPECT_EQ(1, r.Get<BYTE>());             // DEFAULT_CHARSET
    EXPECT_EQ(L"MS Shell Dlg", r.SzOrOrd());

    // rc holds x, y, width and height in dialog units. A null pszText marks the line whose wording
    // is not compared in full. The text "#128" is an ordinal, the id of the icon.
    struct { int nID; const wchar_t* pszClass; const wchar_t* pszText; DWORD dwStyle; short rc[4]; } items[] = {
        { -1,   L"static", L"#128",  0x50000003, { 14, 14, 20, 20 } },
        { 1000, L"static", L"DOLK",  0x50020080, { 42, 14, 114, 8 } },
        { -1,   L"static", nullptr,  0x50020000, { 42, 26, 114, 8 } },
        { IDOK, L"button", L"OK",    0x50030001, { 113, 41, 50, 14 } },
    };
    ASSERT_EQ(4, nItems);
    for (const auto& it : items) {
        r.Align(base);
        r.Get<DWORD>();                      // help id
        EXPECT_EQ(0u, r.Get<DWORD>());
        EXPECT_EQ(it.dwStyle, r.Get<DWORD>()) << it.nID;
        for (short v : it.rc)
            EXPECT_EQ(v, r.Get<short>()) << it.nID;
        EXPECT_EQ(it.nID, r.Get<int>());
        // The class is an ordinal or a name; either way it names the same window class.
        std::wstring cls = r.SzOrOrd();
        // 130 and 128 are the predefined class ordinals of Static and Button. The names are
        // compared in lower case because window class names ignore case.
        if (cls == L"#130") cls = L"static";
        if (cls == L"#128") cls = L"button";
        for (auto& ch : cls) ch = static_cast<wchar_t>(towlower(ch));
        EXPECT_EQ(it.pszClass, cls) << it.nID;
        std::wstring text = r.SzOrOrd();
        if (it.pszText)
            EXPECT_EQ(it.pszText, text) << it.nID;
        else
            EXPECT_NE(std::wstring::npos, text.find(L"Copyright")) << "a notice with the year";
        WORD cbExtra = r.Get<WORD>();
        r.p += cbExtra;
    }
    // p has moved by exactly the bytes read, so going beyond cb would mean the fields were
    // misread. Trailing padding may leave the sum smaller.
    EXPECT_LE(static_cast<DWORD>(r.p - base), cb);
}

TEST(Resources, IconImages)
{
    // id -> (width, bits per pixel) of each image, in the order of the group.
    struct { UINT nID; std::vector<std::pair<int, int>> images; } cases[] = {
        { 128, { { 32, 4 }, { 16, 4 } } },
        { 165, { { 32, 4 }, { 16, 4 } } },
        { 166, { { 32, 4 }, { 16, 8 } } },
    };
    for (const auto& c : cases) {
        DWORD cb = 0;
        const BYTE* p = ResourceBytes(RT_GROUP_ICON, c.nID, &cb);
        ASSERT_NE(nullptr, p) << c.nID;
        WORD count;
        // The group header is three WORDs: reserved, type and, at offset 4, the number of images.
        // The entries follow at offset 6, 14 bytes each, so the second one starts at 20.
        memcpy(&count, p + 4, 2);
        std::vector<std::pair<int, int>> images;
        for (WORD i = 0; i < count; ++i) {
            const BYTE* e = p + 6 + 14 * i;   // GRPICONDIRENTRY, packed
            WORD bits;
            memcpy(&bits, e + 6, 2);
            images.emplace_back(e[0], bits);
        }
        EXPECT_EQ(c.images, images) << c.nID;
        // Loaded without LR_SHARED, so the icon belongs to the test and DestroyIcon has to release
        // it.
        HICON hIcon = static_cast<HICON>(LoadImageW(Self(), MAKEINTRESOURCEW(c.nID), IMAGE_ICON, 16, 16, 0));
        EXPECT_NE(nullptr, hIcon) << c.nID;
        DestroyIcon(hIcon);
    }
}

TEST(Resources, VersionAndManifest)
{
    wchar_t szPath[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    DWORD cb = GetFileVersionInfoSizeW(szPath, nullptr);
    ASSERT_NE(0u, cb);
    std::vector<BYTE> info(cb);
    ASSERT_TRUE(GetFileVersionInfoW(szPath, 0, cb, info.data()));
    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT cbFixed = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&pFixed), &cbFixed));
    EXPECT_EQ(0x0002000Eu, pFixed->dwFileVersionMS);
    EXPECT_EQ(0x00030000u, pFixed->dwFileVersionLS);
    EXPECT_EQ(0x0002000Eu, pFixed->dwProductVersionMS);
    EXPECT_EQ(0x00030000u, pFixed->dwProductVersionLS);
    struct { const wchar_t* pszKey; const wchar_t* pszValue; } strings[] = {
        { L"FileVersion", L"2.14.3.0" }, { L"ProductVersion", L"2.14.3.0" }, { L"ProductName", L"DOLK" },
    };
    for (const auto& s : strings) {
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + s.pszKey;
        wchar_t* pValue = nullptr;
        UINT cch = 0;
        // pValue points into info, so the buffer has to outlive the comparison. The ASSERT ends
        // the test on a missing key, before a null pointer could be compared.
        ASSERT_TRUE(VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&pValue), &cch)) << s.pszKey;
        EXPECT_STREQ(s.pszValue, pValue);
    }

    DWORD cbManifest = 0;
    const BYTE* pManifest = ResourceBytes(RT_MANIFEST, 1, &cbManifest);
    ASSERT_NE(nullptr, pManifest);
    std::string manifest(reinterpret_cast<const char*>(pManifest), cbManifest);
    EXPECT_NE(std::string::npos, manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
    EXPECT_NE(std::string::npos, manifest.find("level=\"asInvoker\""));
}

} // namespace
