/*
 * Covers run-time class information and GDI font ownership. Two small classes, one creatable and
 * one only dynamic, are tested for kinship, creation through the class record and lookup by name;
 * the font test follows a handle past the life of its object.
 */
#include "FwCoreHeaders.h"
#include <gtest/gtest.h>

class CProbeShape : public CObject
{
    DECLARE_DYNCREATE(CProbeShape)
public:
    CProbeShape() = default;
};
IMPLEMENT_DYNCREATE(CProbeShape, CObject)

class CProbeCircle : public CProbeShape
{
    DECLARE_DYNAMIC(CProbeCircle)
};
IMPLEMENT_DYNAMIC(CProbeCircle, CProbeShape)

TEST(CRuntimeClass, KindFactoryAndLookupByName)
{
    CProbeCircle circle;
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CProbeShape)));
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CObject)));
    CProbeShape shape;
    // Kinship runs upward only: a circle is a shape, but a shape is not a circle.
    EXPECT_FALSE(shape.IsKindOf(RUNTIME_CLASS(CProbeCircle)));
    EXPECT_FALSE(shape.IsKindOf(RUNTIME_CLASS(CWnd)));

    CObject* pMade = RUNTIME_CLASS(CProbeShape)->CreateObject();
    ASSERT_NE(nullptr, pMade);
    EXPECT_EQ(RUNTIME_CLASS(CProbeShape), pMade->GetRuntimeClass());
    delete pMade;
    EXPECT_EQ(nullptr, RUNTIME_CLASS(CProbeCircle)->CreateObject());   // no factory

    EXPECT_EQ(RUNTIME_CLASS(CProbeCircle), CRuntimeClass::FromName("CProbeCircle"));
    EXPECT_EQ(RUNTIME_CLASS(CWnd), CRuntimeClass::FromName("CWnd"));   // registered by the DLL
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("CNoSuchClass"));
}

TEST(CFont, PointFontAndItsHandleLifetime)
{
    HGDIOBJ h = nullptr;
    {
        CFont font;
        // The size is in tenths of a point, so 100 asks for 10 points. A negative lfHeight means
        // character height rather than cell height.
        ASSERT_TRUE(font.CreatePointFont(100, L"Tahoma"));
        h = font.GetSafeHandle();
        LOGFONTW lf = {};
        ASSERT_NE(0, font.GetLogFont(&lf));
        EXPECT_STREQ(L"Tahoma", lf.lfFaceName);
        EXPECT_LT(lf.lfHeight, 0);
        EXPECT_FALSE(font.Attach(GetStockObject(DEFAULT_GUI_FONT)));   // already holds one
        EXPECT_EQ(OBJ_FONT, static_cast<int>(GetObjectType(h)));
    }
    EXPECT_EQ(0u, GetObjectType(h));   // the destructor deleted it
}
