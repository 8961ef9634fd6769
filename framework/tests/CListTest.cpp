/*
 * Exercises CList and CStringList through their public calls only. Two helpers copy a list into
 * vectors, one from each end, so that a test can compare both link directions after each change.
 * Positions returned by add and find calls are fed back into removal and access.
 */
#include "FwCoreHeaders.h"
#include <gtest/gtest.h>
#include <vector>

static std::vector<int> Forward(const CList<int>& list)
{
    std::vector<int> v;
    // GetNext yields the current element and moves pos on; pos turns null after the last one, and
    // an empty list skips the loop.
    for (POSITION pos = list.GetHeadPosition(); pos;)
        v.push_back(list.GetNext(pos));
    return v;
}

static std::vector<int> Backward(const CList<int>& list)
{
    std::vector<int> v;
    for (POSITION pos = list.GetTailPosition(); pos;)
        v.push_back(list.GetPrev(pos));
    return v;
}

TEST(CList, KeepsInsertionOrderFromBothEnds)
{
    CList<int> list;
    list.AddTail(2);
    list.AddTail(3);
    list.AddHead(1);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Forward(list));
    EXPECT_EQ((std::vector<int>{3, 2, 1}), Backward(list));
    EXPECT_EQ(3, list.GetCount());
    EXPECT_EQ(2, list.GetAt(list.FindIndex(1)));
    EXPECT_EQ(nullptr, list.FindIndex(3));
    EXPECT_EQ(nullptr, list.FindIndex(-1));
}

TEST(CList, RemoveAtRelinksHeadMiddleAndTail)
{
    struct Case { int remove; std::vector<int> left; };
    // Removing 1 changes the head, 3 an inner node and 4 the tail, so each relinking path is
    // taken.
    const Case cases[] = { { 1, {2, 3, 4} }, { 3, {1, 2, 4} }, { 4, {1, 2, 3} } };
    for (const Case& c : cases) {
        CList<int> list;
        for (int i = 1; i <= 4; ++i)
            list.AddTail(i);
        list.RemoveAt(list.Find(c.remove));
        EXPECT_EQ(c.left, Forward(list)) << "removing " << c.remove;
        std::vector<int> back(c.left.rbegin(), c.left.rend());
        EXPECT_EQ(back, Backward(list)) << "removing " << c.remove;
        EXPECT_EQ(3, list.GetCount());
    }
    // Removing the sole element must clear both ends, or the later AddTail would link to a dead
    // node.
    CList<int> one;
    one.RemoveAt(one.AddTail(9));
    EXPECT_TRUE(one.IsEmpty());
    EXPECT_EQ(nullptr, one.GetHeadPosition());
    EXPECT_EQ(nullptr, one.GetTailPosition());
    one.AddTail(5);
    EXPECT_EQ(5, one.GetHead());
    EXPECT_EQ(5, one.GetTail());
}

TEST(CList, StringListFindsByValue)
{
    CStringList titles(10);
    titles.AddTail(CString(L"Com_Connection"));
    titles.AddTail(CString(L"Other"));
    POSITION pos = titles.Find(CString(L"Other"));
    ASSERT_NE(nullptr, pos);
    EXPECT_EQ(CString(L"Other"), titles.GetAt(pos));
    EXPECT_EQ(nullptr, titles.Find(CString(L"missing")));
    EXPECT_EQ(10, titles.GetBlockSize());
}
