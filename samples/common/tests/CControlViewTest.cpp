// The sample views' base on real windows: a fill made of many steps runs over several
// messages, and a control is found by its id only once the whole fill has run; a button's
// click reaches the view's OnClick, and a static's text takes the view's colour.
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

// A view that takes one button's clicks and colours one static's text.
class CHookView : public CControlView
{
public:
    enum { IDC_BUTTON = 3100, IDC_EDIT, IDC_RED, IDC_PLAIN };
    static constexpr COLORREF RED = RGB(200, 0, 0);
    CHookView() : CControlView(L"hooks") {}
    using CControlView::IsFilled;

    std::vector<UINT> m_clicks;   // every id OnClick was asked about

protected:
    void FillView() override
    {
        QueueControl(L"BUTTON", L"b", BS_PUSHBUTTON, IDC_BUTTON, RECT{ 0, 0, 40, 12 });
        QueueControl(L"EDIT", L"", 0, IDC_EDIT, RECT{ 0, 14, 40, 26 });
        QueueControl(L"STATIC", L"r", 0, IDC_RED, RECT{ 0, 28, 40, 38 });
        QueueControl(L"STATIC", L"p", 0, IDC_PLAIN, RECT{ 0, 40, 40, 50 });
    }
    bool OnClick(UINT nID) override
    {
        m_clicks.push_back(nID);
        return nID == IDC_BUTTON;
    }
    COLORREF StaticTextColour(UINT nID) const override
    {
        return nID == IDC_RED ? RED : CControlView::StaticTextColour(nID);
    }
};

TEST(ControlViewHooks, AClickReachesOnClickAndAStaticTakesTheViewsColour)
{
    auto* pView = new CHookView();
    ASSERT_TRUE(pView->CreateEx(0, nullptr, L"hooks", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                                nullptr));
    HWND hView = pView->GetSafeHwnd();
    const ULONGLONG tEnd = ::GetTickCount64() + 10000;
    MSG msg;
    while (!pView->IsFilled() && ::GetTickCount64() < tEnd)
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
        else
            ::Sleep(1);
    ASSERT_TRUE(pView->IsFilled());

    // What a button and an edit send their parent: only the click is one.
    auto notify = [&](UINT nID, UINT nCode) {
        ::SendMessageW(hView, WM_COMMAND, MAKEWPARAM(nID, nCode), reinterpret_cast<LPARAM>(::GetDlgItem(hView, nID)));
    };
    notify(CHookView::IDC_BUTTON, BN_CLICKED);
    notify(CHookView::IDC_EDIT, EN_CHANGE);
    notify(CHookView::IDC_EDIT, EN_SETFOCUS);
    EXPECT_EQ((std::vector<UINT>{ CHookView::IDC_BUTTON }), pView->m_clicks);

    // The colour by the control's id; the brush is the dialog face's for both.
    struct
    {
        UINT nID;
        COLORREF expected;
    } statics[] = { { CHookView::IDC_RED, CHookView::RED }, { CHookView::IDC_PLAIN, ::GetSysColor(COLOR_WINDOWTEXT) } };
    HDC hdc = ::CreateCompatibleDC(nullptr);
    for (const auto& st : statics)
    {
        ::SetTextColor(hdc, RGB(1, 2, 3));
        LRESULT hBrush = ::SendMessageW(hView, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                                        reinterpret_cast<LPARAM>(::GetDlgItem(hView, st.nID)));
        EXPECT_EQ(st.expected, ::GetTextColor(hdc)) << st.nID;
        EXPECT_EQ(reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE)), hBrush) << st.nID;
    }
    ::DeleteDC(hdc);
    ::DestroyWindow(hView);
}

} // namespace
