/*
 * Pins down CString formatting, resource loading, slicing, searching and raw buffer access.
 * Expected texts are spelled out, so a change in conversion rules or clamping shows up as a plain
 * text difference.
 */
#include "FwCoreHeaders.h"
#include "FwTestRes.h"
#include <gtest/gtest.h>

TEST(CStringFormat, WideAndNarrowConversions)
{
    struct Case { const wchar_t* expected; CString actual; };
    CString a, b, c, d, e, f;
    a.Format(L"%s=%d", L"count", 42);
    b.Format(L"[%ls|%hs]", L"wide", "narrow");
    c.Format(L"%c%c%%", L'o', L'k');
    // The minus sign pads on the right to six characters, 5.2f rounds 3.14159 to 3.14 and pads it
    // to five, and 04x prints lower-case hex.
    d.Format(L"%-6s|%5.2f|%04x", L"ab", 3.14159, 0xbeef);
    e.Format(L"%S and %u", L"cap-S", 7u);
    f.Format(L"%d.%d", 2, 14);
    const Case cases[] = {
        { L"count=42", a }, { L"[wide|narrow]", b }, { L"ok%", c },
        { L"ab    | 3.14|beef", d }, { L"cap-S and 7", e }, { L"2.14", f },
    };
    for (const Case& k : cases)
        EXPECT_STREQ(k.expected, k.actual.GetString());
}

TEST(CStringFormat, LongOutputGrowsTheBuffer)
{
    std::wstring big(100000, L'x');
    CString s;
    s.Format(L"<%s>%d", big.c_str(), 5);
    // One bracket, 100000 letters, one bracket and one digit make 100003, so the last valid index
    // is 100002.
    ASSERT_EQ(100003, s.GetLength());
    EXPECT_EQ(L'<', s[0]);
    EXPECT_EQ(L'>', s[100001]);
    EXPECT_EQ(L'5', s[100002]);

    s.AppendFormat(L"+%s", L"tail");
    EXPECT_EQ(CString(L"+tail"), s.Right(5));
}

TEST(CStringFormat, CStringArgumentsArePassedAsText)
{
    CString name(L"Com_Connection"), s;
    WCHAR szBuf[] = L"buffer";
    // name goes through the variable arguments as an object, without a cast, and must still be
    // read as a text pointer by %s.
    s.Format(L"%s/%s/%d", name, szBuf, 3);
    EXPECT_STREQ(L"Com_Connection/buffer/3", s.GetString());
    s.AppendFormat(L"-%s", name);
    EXPECT_STREQ(L"Com_Connection/buffer/3-Com_Connection", s.GetString());
}

TEST(CString, LoadStringFromTheResourceModule)
{
    CString s;
    ASSERT_TRUE(s.LoadString(IDS_FW_GREETING));
    EXPECT_STREQ(L"Hello from the string table", s.GetString());
    // A failed load must also empty the string; the greeting loaded above would otherwise remain.
    EXPECT_FALSE(s.LoadString(9999));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CString, SlicingAndSearchClampAtTheEnds)
{
    CString s(L"abc.def.txt");
    EXPECT_EQ(CString(L"abc"), s.Left(3));
    EXPECT_EQ(CString(L"abc.def.txt"), s.Left(99));
    EXPECT_TRUE(s.Left(-1).IsEmpty());
    EXPECT_EQ(CString(L"def.txt"), s.Mid(4));
    EXPECT_EQ(CString(L"de"), s.Mid(4, 2));
    EXPECT_TRUE(s.Mid(50).IsEmpty());
    EXPECT_EQ(CString(L"txt"), s.Right(3));
    EXPECT_EQ(3, s.Find(L'.'));
    // The search starts at index 4, past the dot at 3, yet the result counts from the start of the
    // string.
    EXPECT_EQ(7, s.Find(L'.', 4));
    EXPECT_EQ(-1, s.Find(L'.', 99));
    EXPECT_EQ(7, s.ReverseFind(L'.'));
    EXPECT_EQ(4, s.Find(L"def"));
    EXPECT_EQ(0, s.CompareNoCase(L"ABC.DEF.TXT"));
    EXPECT_NE(0, s.Compare(L"ABC.DEF.TXT"));
    EXPECT_TRUE(CString(static_cast<LPCWSTR>(nullptr)).IsEmpty());
    EXPECT_EQ(CString(L"ansi"), CString("ansi"));
}

TEST(CString, BufferAccessForWin32Calls)
{
    CString s(L"old");
    LPWSTR p = s.GetBuffer(MAX_PATH);
    wcscpy(p, L"filled by the API");
    s.ReleaseBuffer();
    EXPECT_STREQ(L"filled by the API", s.GetString());
    s.GetBuffer(10);
    // An explicit length cuts the text at that point: the first 6 characters of the old content
    // are kept.
    s.ReleaseBuffer(6);
    EXPECT_STREQ(L"filled", s.GetString());
}
