// The Monitor in the real dolk.exe after a restart: the rows of the earlier run come back
// from today's record log, unless MonitorHistory is 0. Counted through the Monitor's own
// include filter and its list.
#include "DolkProcess.h"
#include "CMonitorView.h"

#include <gtest/gtest.h>
#include <commctrl.h>

#include <string>

namespace {

const wchar_t LOGS_KEY[] = L"Software\\YX\\DOLK\\Logs";

HWND MonitorView(const DolkProcess& dolk)
{
    HWND h = nullptr;
    WaitUntil([&] { return (h = FindViewByItems(dolk.MainWindow(), CMonitorView::IDC_LIST, CMonitorView::IDC_INCLUDE)) != nullptr; },
              15000);
    return h;
}

// How many rows the Monitor shows with the include filter set to text.
bool WaitForCount(HWND hView, const wchar_t* pszInclude, LRESULT nWanted)
{
    SendMessageW(GetDlgItem(hView, CMonitorView::IDC_INCLUDE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pszInclude));
    return WaitUntil([&] { return SendMessageW(GetDlgItem(hView, CMonitorView::IDC_LIST), LVM_GETITEMCOUNT, 0, 0) == nWanted; },
                     10000);
}

void SetHistory(DWORD dw)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, LOGS_KEY, L"MonitorHistory", REG_DWORD, &dw, sizeof(dw));
}

void Send(const std::string& text)
{
    ASSERT_TRUE(SendLogRecord(3, static_cast<DWORD>(text.size()), text));
}

} // namespace

TEST(MonitorHistoryEndToEnd, ARestartShowsTheEarlierRunsRowsFirstUnlessTurnedOff)
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, LOGS_KEY, L"MonitorHistory");
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    for (int i = 0; i < 3; ++i)
        Send("history-marker " + std::to_string(i) + "\n");
    ASSERT_TRUE(WaitUntil([&] { return dolk.ReadLog().find("history-marker 2") != std::string::npos; }, 10000));
    ASSERT_TRUE(dolk.Close());

    ASSERT_TRUE(dolk.Restart());
    HWND hView = MonitorView(dolk);
    ASSERT_NE(hView, nullptr);
    EXPECT_TRUE(WaitForCount(hView, L"history-marker", 3)) << "the earlier run's three records";
    EXPECT_TRUE(WaitForCount(hView, L"from today's record log", 1)) << "one note after them";
    Send("history-marker live\n");
    EXPECT_TRUE(WaitForCount(hView, L"history-marker", 4));
    ASSERT_TRUE(dolk.Close());

    SetHistory(0);
    ASSERT_TRUE(dolk.Restart());
    hView = MonitorView(dolk);
    ASSERT_NE(hView, nullptr);
    Send("history-marker now\n");
    EXPECT_TRUE(WaitForCount(hView, L"history-marker", 1)) << "only this run's record";
    ASSERT_TRUE(dolk.Close());
    RegDeleteKeyValueW(HKEY_CURRENT_USER, LOGS_KEY, L"MonitorHistory");
}
