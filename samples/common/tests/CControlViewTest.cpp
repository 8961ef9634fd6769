// The sample views' base on real windows: a fill made of many steps runs over several
// messages, and a control is found by its id only once the whole fill has run.
#include "CControlView.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const UINT FIRST_ID = 3000;
const int CONTROLS = 24;
const int SLOW_STEPS = 12;

class CSlicedView : public CControlView
{
public:
    CSlicedView() : CControlView(L"fill") {}
    HWND Found(UINT nID) const { return Item(nID); }
    using CControlView::IsFilled;

    // What the last step saw, and what a lookup by id found meanwhile.
    bool m_bItemFoundAll = false;
    std::vector<HWND> m_dlgItemDuringFill;

protected:
    void FillView() override
    {
        for (int i = 0; i < CONTROLS; ++i)
        {
            QueueControl(i % 2 ? L"EDIT" : L"BUTTON", L"x", WS_TABSTOP, FIRST_ID + i, RECT{ 0, i * 10, 40, i * 10 + 8 });
            if (i < SLOW_STEPS)
                QueueStep([] { ::Sleep(3); });
        }
        QueueStep([this] {
            m_bItemFoundAll = true;
            for (int i = 0; i < CONTROLS; ++i)
                if (Item(FIRST_ID + i) == nullptr)
                    m_bItemFoundAll = false;
        });
    }
};

TEST(ControlViewFill, RunsOverSeveralMessagesAndShowsTheIdsOnlyWhenWhole)
{
    auto* pView = new CSlicedView();   // a view deletes itself when its window goes
    ASSERT_TRUE(pView->CreateEx(0, nullptr, L"fill", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, nullptr,
                                nullptr));
    HWND hView = pView->GetSafeHwnd();

    int nFillMessages = 0;
    bool bIdSeenEarly = false;
    const ULONGLONG tEnd = ::GetTickCount64() + 10000;
    while (!pView->IsFilled() && ::GetTickCount64() < tEnd)
    {
        MSG msg;
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::Sleep(1);
            continue;
        }
        if (msg.hwnd == hView && msg.message == WM_APP + 99)
            ++nFillMessages;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
        if (!pView->IsFilled())
            for (int i = 0; i < CONTROLS; ++i)
                if (::GetDlgItem(hView, FIRST_ID + i) != nullptr)
                    bIdSeenEarly = true;
    }
    ASSERT_TRUE(pView->IsFilled());
    // Twelve steps of 3 ms and 24 controls cannot fit in one slice of 8 ms.
    EXPECT_GE(nFillMessages, 3);
    EXPECT_FALSE(bIdSeenEarly) << "a control had its id before the fill ended";
    EXPECT_TRUE(pView->m_bItemFoundAll) << "Item did not find the controls made so far";

    // Every control by its id, in the order made (the tab order).
    HWND hChild = ::GetWindow(hView, GW_CHILD);
    for (int i = 0; i < CONTROLS; ++i)
    {
        HWND hItem = ::GetDlgItem(hView, FIRST_ID + i);
        ASSERT_NE(nullptr, hItem) << i;
        EXPECT_EQ(hChild, hItem) << i;
        EXPECT_EQ(pView->Found(FIRST_ID + i), hItem) << i;
        hChild = ::GetWindow(hChild, GW_HWNDNEXT);
    }
    EXPECT_EQ(nullptr, hChild);
    ::DestroyWindow(hView);
}

} // namespace
