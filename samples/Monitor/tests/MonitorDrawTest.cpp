// How the Monitor draws a row's text, in a memory DC under Wine: characters the font lacks come
// from a fallback font as the system's shaping library links one in (the test shapes the
// same run itself), and text the font has is drawn as ExtTextOut draws it. Also the stored
// font choice and what is refused of it.
#include "MonitorDraw.h"
#include "ProcessTestSupport.h"

#include <usp10.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int W = 240, H = 40;

// Paints one text in one font by three routes, Ours, Plain and Shaped, each at (4, 4) on the same
// canvas, so that the pixel copies can be compared for equality.
class CanvasTest : public ::testing::Test
{
protected:
    dolktest::CDibCanvas m_canvas{ W, H };
    // Initialised from m_canvas, so it must stay declared after it.
    const HDC m_hdc = m_canvas.Dc();
    HFONT m_hFont = nullptr;
    // Holds the DC's earlier font while m_hFont is not null.
    HGDIOBJ m_hOldFont = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(m_canvas.Ok());
        // Only the glyphs are drawn, over the white that Paint lays down.
        SetBkMode(m_hdc, TRANSPARENT);
        SetTextColor(m_hdc, RGB(0, 0, 0));
    }

    // Puts the earlier font back and deletes the test's own while the canvas still has its DC.
    void TearDown() override { UseFont(nullptr); }

    // Replaces the font in the DC by face; null only removes the one in use. The old font is
    // selected out before it is deleted, since a font must not be deleted while a DC holds it.
    void UseFont(const wchar_t* face)
    {
        if (m_hFont != nullptr)
        {
            SelectObject(m_hdc, m_hOldFont);
            DeleteObject(m_hFont);
            m_hFont = nullptr;
        }
        if (face == nullptr)
            return;
        LOGFONTW lf = {};
        // A negative height asks for a character height of 16 pixels, where a positive one would
        // be the cell height.
        lf.lfHeight = -16;
        // Copies 31 characters at most; lf was zeroed, so the name stays terminated.
        wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        m_hFont = CreateFontIndirectW(&lf);
        m_hOldFont = SelectObject(m_hdc, m_hFont);
    }

    // Clears to white first, so nothing of the last text remains. GDI may batch its calls, so
    // GdiFlush must come before the bits are read. The result is a copy because the next Paint
    // draws over the same bits.
    std::vector<DWORD> Paint(void (*draw)(HDC, const std::wstring&), const std::wstring& text)
    {
        RECT rc = { 0, 0, W, H };
        FillRect(m_hdc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        draw(m_hdc, text);
        GdiFlush();
        const DWORD* p = m_canvas.Bits();
        return std::vector<DWORD>(p, p + W * H);
    }

    static void Ours(HDC hdc, const std::wstring& s)
    {
        RECT rc = { 0, 0, W, H };
        MonitorDrawText(hdc, s.data(), static_cast<int>(s.size()), 4, 4, rc);
    }
    static void Plain(HDC hdc, const std::wstring& s)
    {
        ExtTextOutW(hdc, 4, 4, 0, nullptr, s.data(), static_cast<UINT>(s.size()), nullptr);
    }
    static void Shaped(HDC hdc, const std::wstring& s)
    {
        SCRIPT_STRING_ANALYSIS ssa = nullptr;
        // The glyph buffer is sized at one and a half times the text plus 16: 25 for the six
        // characters of the Greek text. The -1 says that the text is Unicode. A successful
        // analysis has to be freed.
        if (SUCCEEDED(ScriptStringAnalyse(hdc, s.data(), static_cast<int>(s.size()), static_cast<int>(s.size()) * 3 / 2 + 16,
                                          -1, SSA_GLYPHS | SSA_FALLBACK | SSA_LINK, 0, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, &ssa)))
        {
            ScriptStringOut(ssa, 4, 4, 0, nullptr, 0, 0, FALSE);
            ScriptStringFree(&ssa);
        }
    }
};

} // namespace

TEST_F(CanvasTest, CharactersTheFontLacksComeFromAFallbackFont)
{
    const std::wstring greek = L"\u03B1\u03B2\u03B3 \u03B4\u03B5";   // αβγ δε
    // A font of Wine's without Greek.
    const wchar_t* face = nullptr;
    for (const wchar_t* f : { L"MS Sans Serif", L"Courier", L"Small Fonts", L"System", L"Fixedsys" })
    {
        UseFont(f);
        // Asks about the font really selected, as the system may put another in place of a face it
        // lacks. The break leaves that font in the DC, and everything below is drawn and measured
        // with it.
        if (MonitorTextNeedsShaping(m_hdc, greek.data(), static_cast<int>(greek.size())))
        {
            face = f;
            break;
        }
    }
    ASSERT_NE(nullptr, face) << "no font without Greek to try";
    SCOPED_TRACE(testing::Message() << "font " << std::string(face, face + wcslen(face)));
    std::vector<DWORD> ours = Paint(Ours, greek), plain = Paint(Plain, greek), shaped = Paint(Shaped, greek);
    // If plain and shaped output were the same, the next check could not tell whether a fallback
    // font had been used.
    ASSERT_NE(plain, shaped) << "the system has no fallback for Greek here";
    EXPECT_EQ(shaped, ours);
    EXPECT_EQ(static_cast<int>(0), MonitorTextWidth(m_hdc, greek.data(), 0));

    // Text the font has is drawn as the font draws it, at the width it measures.
    const std::wstring latin = L"Hello, device 42";
    EXPECT_FALSE(MonitorTextNeedsShaping(m_hdc, latin.data(), static_cast<int>(latin.size())));
    EXPECT_EQ(Paint(Plain, latin), Paint(Ours, latin));
    SIZE size = {};
    GetTextExtentPoint32W(m_hdc, latin.data(), static_cast<int>(latin.size()), &size);
    EXPECT_EQ(size.cx, MonitorTextWidth(m_hdc, latin.data(), static_cast<int>(latin.size())));
}

// Clears the key first, so that the first read finds nothing stored, and again at the end, so that
// the last refused case is not left behind.
TEST(MonitorFont, IsStoredPerUserAndWhatIsNotAFontIsRefused)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, MONITOR_SETTINGS_KEY);
    std::wstring face = L"unchanged";
    int points = -1;
    EXPECT_FALSE(MonitorReadFont(face, points));
    ASSERT_TRUE(MonitorWriteFont(L"Tahoma", 14));
    ASSERT_TRUE(MonitorReadFont(face, points));
    EXPECT_EQ(L"Tahoma", face);
    EXPECT_EQ(14, points);

    // Values another program may have left: each one read is refused and changes nothing.
    struct Case
    {
        const char* name;
        DWORD type;
        std::wstring faceValue;
        DWORD size;
    };
    // Each case spoils one value and keeps the other ordinary, so a refusal points at the value
    // named. The long face has 32 characters, where a LOGFONT holds 31 and the terminator.
    const Case cases[] = {
        { "a size of 0", REG_SZ, L"Tahoma", 0 },
        { "a size past the bound", REG_SZ, L"Tahoma", MONITOR_FONT_MAX_POINTS + 1 },
        { "a huge size", REG_SZ, L"Tahoma", 0xFFFFFFFFu },
        { "a face longer than a LOGFONT holds", REG_SZ, std::wstring(LF_FACESIZE, L'x'), 10 },
        { "an empty face", REG_SZ, L"", 10 },
        { "a control character", REG_SZ, L"Ta\nhoma", 10 },
        { "a face of the wrong type", REG_BINARY, L"Tahoma", 10 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The size is in bytes with the terminator: 14 for "Tahoma". Both values are written again
        // for each case, so none carries over from the case before.
        RegSetKeyValueW(HKEY_CURRENT_USER, MONITOR_SETTINGS_KEY, L"FontFace", c.type, c.faceValue.c_str(),
                        static_cast<DWORD>((c.faceValue.size() + 1) * sizeof(wchar_t)));
        RegSetKeyValueW(HKEY_CURRENT_USER, MONITOR_SETTINGS_KEY, L"FontSize", REG_DWORD, &c.size, sizeof(c.size));
        // Set again before each read, so that a refused read which still wrote to either one would
        // show.
        face = L"unchanged";
        points = -1;
        EXPECT_FALSE(MonitorReadFont(face, points));
        EXPECT_EQ(L"unchanged", face);
        EXPECT_EQ(-1, points);
    }
    EXPECT_FALSE(MonitorWriteFont(L"Tahoma", 200));
    RegDeleteTreeW(HKEY_CURRENT_USER, MONITOR_SETTINGS_KEY);
}
