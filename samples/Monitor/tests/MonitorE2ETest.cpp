// The Monitor view in the real dolk.exe, with COM27 (DOLK's port) and COM28 (the device's
// end) on one pty pair (scripts/with-pty-pair). It is driven as a user's tools would: pipe
// records from two processes, bytes from the device, keys in the console, clicks on its
// buttons, the save dialog; what it shows is read back from its saved files, its list's
// selection and scroll position, its status line and the clipboard.
#include "DolkProcess.h"
#include "E2EText.h"
#include "CMonitorView.h"
#include "dolklog.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// COM28, the device's end of the pair, closed when the case ends however it ends: it is
// opened without sharing, so a handle that a failed case left open would fail every case after.
class CDeviceEnd
{
public:
    CDeviceEnd() : m_h(dolktest::OpenComPort(L"COM28", { 5, 0, 500, 0, 1000 })) {}
    ~CDeviceEnd()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }
    CDeviceEnd(const CDeviceEnd&) = delete;
    CDeviceEnd& operator=(const CDeviceEnd&) = delete;
    operator HANDLE() const { return m_h; }

private:
    HANDLE m_h;
};

void DeviceWrite(HANDLE h, const std::string& s) { dolktest::WriteDevice(h, s); }

// A buffer inside DOLK for the list messages that take a pointer.
class RemoteMemory
{
public:
    RemoteMemory(HANDLE hProcess, size_t cb) : m_hProcess(hProcess)
    {
        m_p = VirtualAllocEx(hProcess, nullptr, cb, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteMemory() { VirtualFreeEx(m_hProcess, m_p, 0, MEM_RELEASE); }
    void* Get() const { return m_p; }
    bool Write(const void* p, size_t cb) { return WriteProcessMemory(m_hProcess, m_p, p, cb, nullptr) != FALSE; }

private:
    HANDLE m_hProcess;
    void* m_p = nullptr;
};

long long Millis(const std::string& t)   // of the time of day in a stamp
{
    int h = 0, m = 0, s = 0, ms = 0;
    sscanf(t.c_str() + 11, "%d:%d:%d.%d", &h, &m, &s, &ms);
    return ((h * 60LL + m) * 60 + s) * 1000 + ms;
}

struct Expected
{
    std::string source, type, text;
};

// Checks a saved file line by line: the time (in [from, to], never going back), the delta
// (the times' difference, to a millisecond of rounding), then the rest of the bytes exactly.
void ExpectSaved(const std::string& file, bool bCsv, const std::vector<Expected>& rows, const std::string& from,
                 const std::string& to)
{
    std::string rest = file;
    if (bCsv)
    {
        const std::string header = "Time,Delta,Source,Type,Text\r\n";
        ASSERT_EQ(header, rest.substr(0, header.size()));
        rest = rest.substr(header.size());
    }
    const char sep = bCsv ? ',' : '\t';
    std::string previous;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE("row " + std::to_string(i));
        std::string line;
        ASSERT_TRUE(TakeCrlfLine(rest, line)) << "missing; the file: " << file;
        ASSERT_GE(line.size(), 24u) << line;
        std::string time = line.substr(0, 23);
        EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})"))) << time;
        EXPECT_LE(from, time);
        EXPECT_GE(to, time);
        ASSERT_EQ(sep, line[23]) << line;
        size_t deltaEnd = line.find(sep, 24);
        ASSERT_NE(std::string::npos, deltaEnd) << line;
        std::string delta = line.substr(24, deltaEnd - 24);
        if (i == 0)
        {
            EXPECT_EQ("", delta);
        }
        else
        {
            EXPECT_LE(previous, time) << "times go back";
            long long s = 0, ms = 0;
            ASSERT_EQ(2, sscanf(delta.c_str(), "+%lld.%lld", &s, &ms)) << delta;
            long long diff = Millis(time) - Millis(previous);
            EXPECT_LE(std::llabs(s * 1000 + ms - diff), 1) << delta << " between " << previous << " and " << time;
        }
        previous = time;
        std::string tail = line.substr(deltaEnd + 1);
        std::string expect = rows[i].source + sep + rows[i].type + sep + rows[i].text;
        EXPECT_EQ(expect, tail);
    }
    EXPECT_EQ("", rest) << "more rows than expected";
}

class MonitorRun
{
public:
    bool Start()
    {
        if (!m_dolk.Start())
            return false;
        if (!WaitUntil([&] { return FindMonitorView() != nullptr; }, 10000))
            return false;
        m_hList = GetDlgItem(m_hView, CMonitorView::IDC_LIST);
        // The view makes its controls once the main window is up; the status line is the
        // last thing it sets, after the list has its columns and the rows read so far.
        HWND hHeader = reinterpret_cast<HWND>(SendMessageW(m_hList, LVM_GETHEADER, 0, 0));
        if (!WaitUntil([&] { return SendMessageW(hHeader, HDM_GETITEMCOUNT, 0, 0) == 5 && !Status().empty(); }, 10000))
            return false;
        // In front, so that the list has its real size.
        return BringViewToFront(m_dolk.MainWindow(), m_hView);
    }

    // Starts, waits until the serial service has the device's port open and empties the list,
    // so that the rows and counters are the test's own.
    testing::AssertionResult StartConnectedAndEmpty()
    {
        if (!Start())
            return testing::AssertionFailure() << "the Monitor view did not come up";
        if (!WaitUntil([&] { return Status().find("connected") != std::string::npos; }, 15000))
            return testing::AssertionFailure() << "the port is not connected: " << Status();
        Click(CMonitorView::IDC_CLEAR);
        if (!WaitRows(0))
            return testing::AssertionFailure() << "the list was not emptied: " << Status();
        return testing::AssertionSuccess();
    }

    // The same, once the device's end of the pair is open.
    testing::AssertionResult StartConnectedAndEmpty(HANDLE hDevice)
    {
        if (hDevice == INVALID_HANDLE_VALUE)
            return testing::AssertionFailure() << "the device's end of the pair (COM28) did not open";
        return StartConnectedAndEmpty();
    }

    HWND FindMonitorView()
    {
        m_hView = FindViewByItems(m_dolk.MainWindow(), CMonitorView::IDC_LIST, CMonitorView::IDC_FIND);
        return m_hView;
    }

    DolkProcess& Dolk() { return m_dolk; }
    HWND List() const { return m_hList; }
    HWND Item(UINT id) const { return GetDlgItem(m_hView, id); }
    std::string Status() const { return Narrow(WindowText(Item(CMonitorView::IDC_STATUS))); }
    std::string Message() const { return Narrow(WindowText(Item(CMonitorView::IDC_MESSAGE))); }

    bool WaitRows(size_t n, DWORD ms = 10000)
    {
        std::string digits = std::to_string(n);
        for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
            digits.insert(static_cast<size_t>(i), ",");
        std::string want = " " + digits + " rows held";
        return WaitUntil([&] { return Status().find(want) != std::string::npos; }, ms);
    }

    void Click(UINT id) { PostMessageW(Item(id), BM_CLICK, 0, 0); }

    // Sets an edit's text and waits until the view has applied it (its message names the count).
    void SetFilterText(UINT id, const wchar_t* text)
    {
        ClearMessage();
        SetWindowTextRemote(Item(id), text);
        WaitApplied();
    }

    void SetSource(int n)
    {
        ClearMessage();
        SendMessageW(Item(CMonitorView::IDC_SOURCE), CB_SETCURSEL, n, 0);
        SendMessageW(m_hView, WM_COMMAND, MAKEWPARAM(CMonitorView::IDC_SOURCE, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(Item(CMonitorView::IDC_SOURCE)));
        WaitApplied();
    }

    void ClearMessage() { SendMessageW(Item(CMonitorView::IDC_MESSAGE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"")); }
    // The filter runs away from the window's thread: its message names the count once done.
    void WaitApplied()
    {
        EXPECT_TRUE(WaitUntil([&] {
            std::string m = Message();
            return !m.empty() && m.find("Filtering") != 0;
        }, 60000)) << "the filter was not applied: " << Message();
    }

    static void SetWindowTextRemote(HWND h, const wchar_t* text)
    {
        SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }

    // Saves through the view's own dialog, as a user would; returns the file's bytes.
    std::string SaveThroughDialog(const std::wstring& name)
    {
        std::wstring path = m_dolk.Folder() + L"\\" + name;
        DeleteFileW(path.c_str());
        Click(CMonitorView::IDC_SAVE);
        std::string why;
        if (!SaveInDialog(m_dolk.ProcessId(), L"Save the shown rows", path, &why))
        {
            ADD_FAILURE() << why;
            return std::string();
        }
        EXPECT_TRUE(WaitUntil([&] { return Message().find("Saved ") == 0; }, 10000)) << Message();
        return ReadFileBytes(path);
    }

    // A cell's rectangle on the screen.
    RECT CellOnScreen(int item, int sub)
    {
        RemoteMemory mem(m_dolk.ProcessHandle(), sizeof(RECT));
        RECT rc = { LVIR_LABEL, sub, 0, 0 };
        mem.Write(&rc, sizeof(rc));
        SendMessageW(m_hList, LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(mem.Get()));
        ReadProcessMemory(m_dolk.ProcessHandle(), mem.Get(), &rc, sizeof(rc), nullptr);
        MapWindowPoints(m_hList, nullptr, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }

    int Selected() const
    {
        return static_cast<int>(SendMessageW(m_hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }

    void Select(const std::vector<int>& items)
    {
        RemoteMemory mem(m_dolk.ProcessHandle(), sizeof(LVITEMW));
        LVITEMW item = {};
        item.stateMask = LVIS_SELECTED;
        item.state = 0;
        mem.Write(&item, sizeof(item));
        SendMessageW(m_hList, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(mem.Get()));
        item.state = LVIS_SELECTED;
        mem.Write(&item, sizeof(item));
        for (int i : items)
            SendMessageW(m_hList, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(mem.Get()));
    }

private:
    DolkProcess m_dolk;
    HWND m_hView = nullptr;
    HWND m_hList = nullptr;
};

std::wstring ClipboardText()
{
    std::wstring s;
    for (int attempt = 0; attempt < 50 && !OpenClipboard(nullptr); ++attempt)
        Sleep(20);
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    if (h != nullptr)
    {
        s = static_cast<const wchar_t*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return s;
}

// Another process that sends one record, so the rows show two clients.
DWORD SendFromAnotherProcess(const std::wstring& text)
{
    std::wstring cmd = L"\"" DOLK_TEST_DIR_W L"\\logclient.exe\" --text \"" + text + L"\"";
    STARTUPINFOW si = { sizeof(si) };
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0;
    WaitForSingleObject(pi.hProcess, 20000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code == 0 ? pi.dwProcessId : 0;
}

void RunSetText(HWND h, const wchar_t* text)
{
    SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

} // namespace

TEST(MonitorEndToEnd, RecordsDeviceBytesAndKeysInOrderThenFindFilterHexCopyAndSave)
{
    const CDeviceEnd hDevice;
    ASSERT_NE(INVALID_HANDLE_VALUE, hDevice);
    MonitorRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(WaitUntil([&] { return run.Status().find("COM27 115200 8N1, connected") == 0; }, 15000)) << run.Status();
    // What came before (the serial service's start) goes; the counters start again.
    run.Click(CMonitorView::IDC_CLEAR);
    ASSERT_TRUE(run.WaitRows(0));

    const std::string from = LocalNow();
    const std::string me = "Client " + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(SendLogRecord(3, 8, "alpha 1\n"));
    ASSERT_TRUE(run.WaitRows(1));
    DeviceWrite(hDevice, "dev one\r\n");
    ASSERT_TRUE(run.WaitRows(2));
    DWORD pid = SendFromAnotherProcess(L"beta 2\\n");
    ASSERT_NE(0u, pid);
    ASSERT_TRUE(run.WaitRows(3));
    PostMessageW(run.Dolk().Console(), WM_CHAR, 'k', 1);
    ASSERT_TRUE(run.WaitRows(4));
    // No line end: the row ends after the pause.
    DeviceWrite(hDevice, "partial");
    ASSERT_TRUE(run.WaitRows(5));
    const std::string to = LocalNow();
    const std::string other = "Client " + std::to_string(pid);
    EXPECT_NE(std::string::npos, run.Status().find("RX 16 B, TX 1 B | 5 rows held, 0 dropped")) << run.Status();

    const std::vector<Expected> all = {
        { me, "3", "alpha 1" }, { "Device", "", "dev one" }, { other, "3", "beta 2" }, { "Sent", "", "k" },
        { "Device", "", "partial" } };
    {
        SCOPED_TRACE("text");
        ExpectSaved(run.SaveThroughDialog(L"all.txt"), false, all, from, to);
    }
    {
        SCOPED_TRACE("csv");
        ExpectSaved(run.SaveThroughDialog(L"all.csv"), true, all, from, to);
    }

    // Find: forward from the end wraps to the first match; F3 goes on, Previous goes back.
    SendMessageW(run.Item(CMonitorView::IDC_FIND), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"A"));
    run.Click(CMonitorView::IDC_FIND_NEXT);
    EXPECT_TRUE(WaitUntil([&] { return run.Selected() == 0; }, 5000)) << run.Selected();
    PostMessageW(run.List(), WM_KEYDOWN, VK_F3, 0);
    EXPECT_TRUE(WaitUntil([&] { return run.Selected() == 2; }, 5000)) << run.Selected();
    PostMessageW(run.List(), WM_KEYDOWN, VK_F3, 0);
    EXPECT_TRUE(WaitUntil([&] { return run.Selected() == 4; }, 5000)) << run.Selected();
    run.Click(CMonitorView::IDC_FIND_PREV);
    EXPECT_TRUE(WaitUntil([&] { return run.Selected() == 2; }, 5000)) << run.Selected();
    // With case, "A" is nowhere.
    run.Click(CMonitorView::IDC_FIND_CASE);
    run.ClearMessage();
    run.WaitApplied();
    run.Click(CMonitorView::IDC_FIND_NEXT);
    EXPECT_TRUE(WaitUntil([&] { return run.Message() == "Not found"; }, 5000)) << run.Message();
    run.Click(CMonitorView::IDC_FIND_CASE);
    // A regular expression.
    run.Click(CMonitorView::IDC_FIND_REGEX);
    SendMessageW(run.Item(CMonitorView::IDC_FIND), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"^k$"));
    run.Click(CMonitorView::IDC_FIND_NEXT);
    EXPECT_TRUE(WaitUntil([&] { return run.Selected() == 3; }, 5000)) << run.Selected();
    run.Click(CMonitorView::IDC_FIND_REGEX);
    SendMessageW(run.Item(CMonitorView::IDC_FIND), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));

    // Copy: the selected rows as text, in the saved text's form.
    run.Select({ 1, 3 });
    run.Click(CMonitorView::IDC_COPY);
    ASSERT_TRUE(WaitUntil([&] { return run.Message() == "Copied 2 rows"; }, 5000)) << run.Message();
    std::string copied = Narrow(ClipboardText());
    EXPECT_TRUE(std::regex_match(copied, std::regex("[0-9: .-]{23}\t\\+[0-9.]+\tDevice\t\tdev one\r\n"
                                                    "[0-9: .-]{23}\t\\+[0-9.]+\tSent\t\tk\r\n"))) << copied;

    // Filters, then the hex display; each checked through what a save writes.
    struct FilterCase
    {
        const char* name;
        const wchar_t* include;
        const wchar_t* exclude;
        bool bRegex;
        int nSource;
        std::vector<Expected> shown;
    };
    const std::vector<FilterCase> filters = {
        { "include", L"BETA", L"", false, MSF_ALL, { all[2] } },
        { "include, regex", L"^(beta|dev) ", L"", true, MSF_ALL, { all[1], all[2] } },
        { "exclude", L"", L"a", false, MSF_ALL, { all[1], all[3] } },
        { "source", L"", L"", false, MSF_DEVICE, { all[1], all[4] } },
        { "source and exclude", L"", L"part", false, MSF_DEVICE, { all[1] } },
        { "clients", L"", L"", false, MSF_CLIENTS, { all[0], all[2] } },
    };
    int nFile = 0;
    for (const FilterCase& f : filters)
    {
        SCOPED_TRACE(f.name);
        if ((SendMessageW(run.Item(CMonitorView::IDC_FILTER_REGEX), BM_GETCHECK, 0, 0) == BST_CHECKED) != f.bRegex)
            run.Click(CMonitorView::IDC_FILTER_REGEX);
        run.SetFilterText(CMonitorView::IDC_INCLUDE, f.include);
        run.SetFilterText(CMonitorView::IDC_EXCLUDE, f.exclude);
        run.SetSource(f.nSource);
        EXPECT_EQ(0u, run.Message().find("Showing " + std::to_string(f.shown.size()) + " of 5 rows")) << run.Message();
        std::string file = run.SaveThroughDialog(L"filter" + std::to_wstring(++nFile) + L".txt");
        std::vector<Expected> expect = f.shown;
        ExpectSaved(file, false, expect, from, to);
    }
    // Type: only records of that type.
    run.SetSource(MSF_ALL);
    run.SetFilterText(CMonitorView::IDC_EXCLUDE, L"");
    run.SetFilterText(CMonitorView::IDC_TYPE, L"3");
    EXPECT_EQ(0u, run.Message().find("Showing 2 of 5 rows")) << run.Message();
    run.SetFilterText(CMonitorView::IDC_TYPE, L"");
    if (SendMessageW(run.Item(CMonitorView::IDC_FILTER_REGEX), BM_GETCHECK, 0, 0) == BST_CHECKED)
        run.Click(CMonitorView::IDC_FILTER_REGEX);

    run.SetFilterText(CMonitorView::IDC_INCLUDE, L"dev one");
    run.Click(CMonitorView::IDC_HEX);
    ExpectSaved(run.SaveThroughDialog(L"hex.txt"), false, { { "Device", "", "64 65 76 20 6F 6E 65 0D 0A  dev one.." } }, from, to);
    run.Click(CMonitorView::IDC_HEX);
    run.SetFilterText(CMonitorView::IDC_INCLUDE, L"");

    EXPECT_TRUE(run.Dolk().Close());
}

// Records that come while DOLK starts, before the view has made its list, are rows once it
// has, in order; the sender goes on until the view is there, so some arrive while it fills.
TEST(MonitorEndToEnd, RecordsSentDuringTheStartAreShownOnceTheListIsMade)
{
    const std::string from = LocalNow();
    std::atomic<bool> bStop(false);
    std::atomic<int> nSent(0);
    std::thread sender([&] {
        for (;;)
        {
            std::string text = "early " + std::to_string(nSent + 1) + "\n";
            // Each record waits for DOLK's reply before the next goes: two connections of one
            // client keep their order in DOLK only then, not when the first was merely written.
            if (bStop || dolk_log_record(DOLK_LOG_PIPE_NAME, 3, text.data(), static_cast<DWORD>(text.size()), 30000) != 0)
                break;
            ++nSent;
        }
    });
    MonitorRun run;
    bool bStarted = run.Start();
    bStop = true;
    sender.join();
    ASSERT_TRUE(bStarted);
    const std::string to = LocalNow();
    ASSERT_GE(nSent, 2);

    run.SetFilterText(CMonitorView::IDC_INCLUDE, L"early ");
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(run.List(), LVM_GETITEMCOUNT, 0, 0) == nSent; }, 10000))
        << SendMessageW(run.List(), LVM_GETITEMCOUNT, 0, 0) << " of " << nSent;
    const std::string me = "Client " + std::to_string(GetCurrentProcessId());
    std::vector<Expected> expect;
    for (int i = 1; i <= nSent; ++i)
        expect.push_back({ me, "3", "early " + std::to_string(i) });
    ExpectSaved(run.SaveThroughDialog(L"early.txt"), false, expect, from, to);
    EXPECT_TRUE(run.Dolk().Close());
}

TEST(MonitorEndToEnd, ScrollLockHoldsTheViewCountsNewRowsAndEndResumes)
{
    MonitorRun run;
    ASSERT_TRUE(run.Start());
    run.Click(CMonitorView::IDC_CLEAR);
    ASSERT_TRUE(run.WaitRows(0));
    for (int i = 0; i < 80; ++i)
        ASSERT_TRUE(SendLogRecord(3, 7, "row " + std::to_string(10 + i) + "\n"));
    ASSERT_TRUE(run.WaitRows(80));
    int nPage = static_cast<int>(SendMessageW(run.List(), LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(nPage, 0);
    ASSERT_LT(nPage, 80) << "the list must be shorter than the rows for this test";
    auto top = [&] { return static_cast<int>(SendMessageW(run.List(), LVM_GETTOPINDEX, 0, 0)); };
    // Following: the last row is in view.
    EXPECT_TRUE(WaitUntil([&] { return top() + nPage >= 80; }, 5000)) << top();

    // The user goes up: new rows no longer move the view, and are counted.
    PostMessageW(run.List(), WM_KEYDOWN, VK_HOME, 0);
    ASSERT_TRUE(WaitUntil([&] { return top() == 0; }, 5000));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(SendLogRecord(3, 7, "new " + std::to_string(10 + i) + "\n"));
    ASSERT_TRUE(run.WaitRows(85));
    EXPECT_TRUE(WaitUntil([&] { return run.Status().find("Scroll lock: 5 new rows (End resumes)") != std::string::npos; }, 5000))
        << run.Status();
    EXPECT_EQ(0, top());

    // End: back at the last row, following again.
    PostMessageW(run.List(), WM_KEYDOWN, VK_END, 0);
    EXPECT_TRUE(WaitUntil([&] { return top() + nPage >= 85; }, 5000)) << top();
    EXPECT_TRUE(WaitUntil([&] { return run.Status().find("Scroll lock") == std::string::npos; }, 5000)) << run.Status();
    ASSERT_TRUE(SendLogRecord(3, 7, "last 1\n"));
    ASSERT_TRUE(run.WaitRows(86));
    EXPECT_TRUE(WaitUntil([&] { return top() + nPage >= 86; }, 5000)) << top();

    // Clear empties the list.
    run.Click(CMonitorView::IDC_CLEAR);
    ASSERT_TRUE(run.WaitRows(0));
    EXPECT_EQ(0, SendMessageW(run.List(), LVM_GETITEMCOUNT, 0, 0));
    EXPECT_TRUE(run.Dolk().Close());
}

// Past the bound the oldest rows go and are counted; under scroll lock the row at the top
// of the view stays there while the rows before it go.
TEST(MonitorEndToEnd, HoldsTheNewestRowsPastTheBoundAndScrollLockKeepsTheViewOnItsRows)
{
    const CDeviceEnd hDevice;
    MonitorRun run;
    ASSERT_TRUE(run.StartConnectedAndEmpty(hDevice));

    auto flood = [&](size_t from, size_t to) {
        std::string chunk;
        for (size_t i = from; i < to; ++i)
        {
            char line[16];
            snprintf(line, sizeof(line), "n=%07zu\n", i);
            chunk += line;
            // Whole lines per write: a pause between writes may otherwise end a row mid-line.
            if (chunk.size() >= 65530 || i + 1 == to)
            {
                DeviceWrite(hDevice, chunk);
                chunk.clear();
            }
        }
    };
    const size_t FIRST = 600000, TOTAL = MONITOR_MAX_ROWS + 51424;
    flood(0, FIRST);
    ASSERT_TRUE(run.WaitRows(FIRST, 60000)) << run.Status();

    // The user scrolls up into the middle and reads there.
    PostMessageW(run.List(), WM_KEYDOWN, VK_HOME, 0);
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(run.List(), LVM_GETTOPINDEX, 0, 0) == 0; }, 5000));
    SendMessageW(run.List(), LVM_ENSUREVISIBLE, 500000, FALSE);
    const LRESULT nTop = SendMessageW(run.List(), LVM_GETTOPINDEX, 0, 0);
    ASSERT_GT(nTop, 400000);

    flood(FIRST, TOTAL);
    // A pause inside a line (a loaded machine can hold the reads up for 100 ms) makes one
    // more row, so the counts are read from the status line rather than assumed.
    ASSERT_TRUE(WaitUntil([&] { return run.Status().find("1,048,576 rows held") != std::string::npos; }, 60000))
        << run.Status();
    std::string status = run.Status();
    auto number = [&](const std::string& before) {
        size_t at = status.find(before);
        std::string digits;
        for (size_t k = at; k != std::string::npos && k > 0; --k)
        {
            char c = status[k - 1];
            if (c == ',' || (c >= '0' && c <= '9'))
                digits.insert(digits.begin(), c);
            else if (!digits.empty() || c != ' ')
                break;
        }
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        return digits.empty() ? -1LL : std::stoll(digits);
    };
    // The flood's last line is in once every line past the limit has pushed out a row.
    WaitUntil([&] {
        status = run.Status();
        return number(" dropped") >= 51424;
    }, 60000);
    const long long nDropped = number(" dropped"), nArrived = number(" new rows (End resumes)");
    EXPECT_GE(nDropped, 51424) << status;
    EXPECT_LE(nDropped, 51424 + 50) << status;
    EXPECT_EQ(static_cast<long long>(MONITOR_MAX_ROWS) + nDropped - static_cast<long long>(FIRST), nArrived) << status;
    // The same row is at the top: the rows before it that went moved it up by as many.
    EXPECT_EQ(nTop - nDropped, SendMessageW(run.List(), LVM_GETTOPINDEX, 0, 0));
    EXPECT_EQ(static_cast<LRESULT>(MONITOR_MAX_ROWS), SendMessageW(run.List(), LVM_GETITEMCOUNT, 0, 0));

    // What is kept is the newest: the last line is there, the first lines are gone.
    run.SetFilterText(CMonitorView::IDC_INCLUDE, L"n=1099999");
    EXPECT_EQ(0u, run.Message().find("Showing 1 of 1,048,576 rows")) << run.Message();
    run.SetFilterText(CMonitorView::IDC_INCLUDE, L"n=00000");
    EXPECT_EQ(0u, run.Message().find("Showing 0 of 1,048,576 rows")) << run.Message();
    EXPECT_TRUE(run.Dolk().Close(60000));
}

// 20,000 device rows of 30 'a' and a 'b' and the filter (a+)+$ as a regular expression: a
// backtracking engine takes exponential time on each row and the window would never answer
// again. The window must answer WM_NULL all along, and the filter and a find must finish.
TEST(MonitorEndToEnd, APathologicalRegularExpressionNeverStopsTheWindow)
{
    const CDeviceEnd hDevice;
    MonitorRun run;
    ASSERT_TRUE(run.StartConnectedAndEmpty(hDevice));
    const size_t ROWS = 20000;
    const std::string line = std::string(30, 'a') + "b\n";
    std::string chunk;
    for (size_t i = 0; i < ROWS; ++i)
    {
        chunk += line;
        if (chunk.size() + line.size() > 65536 || i + 1 == ROWS)
        {
            DeviceWrite(hDevice, chunk);
            chunk.clear();
        }
    }
    ASSERT_TRUE(run.WaitRows(ROWS, 60000)) << run.Status();

    HWND hMain = run.Dolk().MainWindow();
    // Pings the window until done() holds; every ping must be answered within 5 s.
    auto pingUntil = [&](const std::function<bool()>& done, DWORD ms) {
        ULONGLONG start = GetTickCount64();
        while (!done())
        {
            DWORD_PTR r = 0;
            if (!SendMessageTimeoutW(hMain, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &r))
                return std::string("the window did not answer WM_NULL within 5 s");
            if (GetTickCount64() - start > ms)
                return std::string("not done in time: ") + run.Message();
            Sleep(20);
        }
        return std::string();
    };
    // The choice first, applied on its own (its pause timer would otherwise apply it over an
    // empty filter in the middle of the next step, and that answer be taken for the filter's).
    run.ClearMessage();
    run.Click(CMonitorView::IDC_FILTER_REGEX);
    run.WaitApplied();
    run.ClearMessage();
    RunSetText(run.Item(CMonitorView::IDC_INCLUDE), L"(a+)+$");
    EXPECT_EQ("", pingUntil([&] {
        std::string m = run.Message();
        return !m.empty() && m.find("Filtering") != 0;
    }, 120000));
    EXPECT_EQ(0u, run.Message().find("Showing 0 of 20,000 rows")) << run.Message();

    // The same pattern as a find, over every row, on the find's own thread.
    run.SetFilterText(CMonitorView::IDC_INCLUDE, L"");
    run.Click(CMonitorView::IDC_FIND_REGEX);
    SendMessageW(run.Item(CMonitorView::IDC_FIND), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"(a+)+$"));
    run.ClearMessage();
    run.Click(CMonitorView::IDC_FIND_NEXT);
    EXPECT_EQ("", pingUntil([&] { return run.Message() == "Not found"; }, 120000));
    // A pattern that does match is still found.
    SendMessageW(run.Item(CMonitorView::IDC_FIND), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"^(a+)+b$"));
    run.ClearMessage();
    run.Click(CMonitorView::IDC_FIND_NEXT);
    EXPECT_EQ("", pingUntil([&] { return run.Message().find("Found in row") == 0; }, 120000));
    // The find was sent right after its text was typed: the answer stays when the pause that
    // the typing started (a quarter of a second) has passed.
    EXPECT_FALSE(WaitUntil([&] { return run.Message().find("Found in row") != 0; }, 1000)) << run.Message();
    EXPECT_TRUE(run.Dolk().Close(60000));
}

// Reads the screen's pixels in a rectangle and counts those of one colour.
size_t CountPixels(const RECT& rc, COLORREF clr)
{
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0)
        return 0;
    dolktest::CDibCanvas canvas(w, h);
    if (!canvas.Ok())
        return 0;
    HDC hScreen = GetDC(nullptr);
    BitBlt(canvas.Dc(), 0, 0, w, h, hScreen, rc.left, rc.top, SRCCOPY);
    ReleaseDC(nullptr, hScreen);
    GdiFlush();
    size_t n = 0;
    const DWORD want = (GetRValue(clr) << 16) | (GetGValue(clr) << 8) | GetBValue(clr);
    for (int i = 0; i < w * h; ++i)
        n += (canvas.Bits()[i] & 0xFFFFFF) == want;
    return n;
}

// Typed keys and device lines interleave: a typed line still open when the device's lines
// complete keeps its place, so the rows' times never go back. A 5,002-character device line
// is one row, whole in the saved file and the copy; blank lines make no rows. Then a colour
// rule by source colours the device's rows and no other.
TEST(MonitorEndToEnd, RowsKeepArrivalOrderLinesStayWholeAndColoursGoBySource)
{
    const CDeviceEnd hDevice;
    MonitorRun run;
    ASSERT_TRUE(run.StartConnectedAndEmpty(hDevice));
    const std::string from = LocalNow();

    // Keys every 20 ms keep a typed line open while five device lines arrive.
    std::atomic<bool> bStop(false);
    std::atomic<int> nTyped(0);
    std::thread typist([&] {
        while (!bStop)
        {
            PostMessageW(run.Dolk().Console(), WM_CHAR, 'k', 1);
            ++nTyped;
            Sleep(20);
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return run.Status().find("TX 0 B") == std::string::npos; }, 10000)) << run.Status();
    for (int i = 1; i <= 5; ++i)
    {
        DeviceWrite(hDevice, "echo " + std::to_string(i) + "\r\n");
        Sleep(60);
    }
    bStop = true;
    typist.join();
    const std::string longLine(5002, 'L');
    DeviceWrite(hDevice, longLine + "\r\n\r\n\r\ntail\r\n");
    // Every typed key is in a row, and the last device line's end is known after the pause.
    ASSERT_TRUE(WaitUntil([&] {
        return run.Status().find("TX " + std::to_string(nTyped.load()) + " B") != std::string::npos;
    }, 15000)) << run.Status();
    // 5 echoes of 8 bytes, the long line and its 6 line-end bytes, "tail\r\n".
    ASSERT_TRUE(WaitUntil([&] { return run.Status().find("RX 5,054 B") != std::string::npos; }, 15000)) << run.Status();
    const std::string to = LocalNow();
    // "tail" ends at the pause after it.
    Sleep(300);
    std::string file = run.SaveThroughDialog(L"order.txt");

    // Row by row: time (never going back), delta, source, type, text.
    std::vector<std::string> lines;
    for (size_t at = 0; at < file.size();)
    {
        size_t eol = file.find("\r\n", at);
        ASSERT_NE(std::string::npos, eol);
        lines.push_back(file.substr(at, eol - at));
        at = eol + 2;
    }
    std::string previous, typed, device;
    std::vector<std::string> deviceRows;
    for (const std::string& line : lines)
    {
        std::string time = line.substr(0, 23);
        EXPECT_LE(from, time);
        EXPECT_GE(to, time) << line.substr(0, 60);
        EXPECT_LE(previous, time) << "rows out of their order of arrival: " << line.substr(0, 60);
        previous = time;
        size_t s1 = line.find('\t', 24), s2 = line.find('\t', s1 + 1);
        std::string source = line.substr(s1 + 1, s2 - s1 - 1), text = line.substr(line.find('\t', s2 + 1) + 1);
        EXPECT_NE("", text) << "an empty " << source << " row";
        if (source == "Sent")
            typed += text;
        else if (source == "Device")
            deviceRows.push_back(text);
        else
            ADD_FAILURE() << "a row from " << source;
    }
    EXPECT_EQ(std::string(static_cast<size_t>(nTyped.load()), 'k'), typed);
    EXPECT_EQ((std::vector<std::string>{ "echo 1", "echo 2", "echo 3", "echo 4", "echo 5", longLine, "tail" }), deviceRows);

    // The long row copies whole.
    int nLong = -1;
    for (int i = 0; i < static_cast<int>(SendMessageW(run.List(), LVM_GETITEMCOUNT, 0, 0)); ++i)
    {
        run.Select({ i });
        run.Click(CMonitorView::IDC_COPY);
        ASSERT_TRUE(WaitUntil([&] { return run.Message() == "Copied 1 rows"; }, 5000)) << run.Message();
        run.ClearMessage();
        if (Narrow(ClipboardText()).find(longLine + "\r\n") != std::string::npos)
        {
            nLong = i;
            break;
        }
    }
    EXPECT_GE(nLong, 0) << "no row copies as the whole long line";

    // Colour: Device rows red, checked on the screen's pixels of the rows in view (the list's
    // rows are the saved file's, in its order).
    run.Select({});
    SendMessageW(run.Item(CMonitorView::IDC_COLOUR_SOURCE), CB_SETCURSEL, MSF_DEVICE, 0);
    run.Click(CMonitorView::IDC_COLOUR_ADD);
    ASSERT_TRUE(WaitUntil([&] { return run.Message() == "Device rows are coloured Red"; }, 5000)) << run.Message();
    const int nRows = static_cast<int>(SendMessageW(run.List(), LVM_GETITEMCOUNT, 0, 0));
    PostMessageW(run.List(), WM_KEYDOWN, VK_END, 0);
    ASSERT_TRUE(WaitUntil([&] {
        return SendMessageW(run.List(), LVM_GETTOPINDEX, 0, 0) + SendMessageW(run.List(), LVM_GETCOUNTPERPAGE, 0, 0) >= nRows;
    }, 5000));
    run.Select({});
    const COLORREF RED = RGB(200, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return CountPixels(run.CellOnScreen(nRows - 1, CMonitorView::COL_TEXT), RED) > 0; }, 5000))
        << "the device's last row is not red";
    EXPECT_GT(CountPixels(run.CellOnScreen(nRows - 1, CMonitorView::COL_SOURCE), RED), 0u) << "its source cell neither";
    size_t nChecked = 0;
    for (int i = nRows - 3; i >= 0 && i >= nRows - 12; --i)
    {
        RECT rc = run.CellOnScreen(i, CMonitorView::COL_SOURCE);
        if (rc.bottom <= rc.top)
            continue;
        ++nChecked;
        size_t s1 = lines[static_cast<size_t>(i)].find('\t', 24), s2 = lines[static_cast<size_t>(i)].find('\t', s1 + 1);
        std::string source = lines[static_cast<size_t>(i)].substr(s1 + 1, s2 - s1 - 1);
        if (source == "Sent")
            EXPECT_EQ(0u, CountPixels(rc, RED)) << "a Sent row is red, row " << i;
        else
            EXPECT_GT(CountPixels(rc, RED), 0u) << "a Device row is not red, row " << i;
    }
    EXPECT_GT(nChecked, 3u);
    EXPECT_TRUE(run.Dolk().Close());
}

// A device's coloured lines: the text cell shows the SGR colours (bold red on blue is drawn
// bright red) and no escape; the filter and the saved file read the text without them; Raw
// shows the escapes as text, without colours, and Copy still leaves them out.
TEST(MonitorEndToEnd, DeviceSgrColoursShowOnTheRowsAndEscapesStayOutOfTheText)
{
    const CDeviceEnd hDevice;
    MonitorRun run;
    ASSERT_TRUE(run.StartConnectedAndEmpty(hDevice));
    const std::string from = LocalNow();
    DeviceWrite(hDevice, "\x1b[0;32mI (312) wifi: connected\x1b[0m\r\n\x1b[1;31;44mALERT\x1b[0m \x1b[2Kplain\r\n");
    ASSERT_TRUE(run.WaitRows(2)) << run.Status();
    const std::string to = LocalNow();

    const COLORREF GREEN = RGB(0, 205, 0), BRIGHT_RED = RGB(255, 0, 0), BLUE = RGB(0, 0, 238);
    run.Select({});
    EXPECT_TRUE(WaitUntil([&] { return CountPixels(run.CellOnScreen(0, CMonitorView::COL_TEXT), GREEN) > 0; }, 5000))
        << "the green line is not green";
    EXPECT_GT(CountPixels(run.CellOnScreen(1, CMonitorView::COL_TEXT), BRIGHT_RED), 0u) << "bold red is not drawn bright";
    EXPECT_GT(CountPixels(run.CellOnScreen(1, CMonitorView::COL_TEXT), BLUE), 20u) << "no blue background";
    EXPECT_EQ(0u, CountPixels(run.CellOnScreen(1, CMonitorView::COL_TEXT), GREEN)) << "the pen ran on into the next row";

    ExpectSaved(run.SaveThroughDialog(L"sgr.txt"), false,
                { { "Device", "", "I (312) wifi: connected" }, { "Device", "", "ALERT plain" } }, from, to);
    // The include filter reads what is shown: the escapes between the two words are not there.
    run.SetFilterText(CMonitorView::IDC_INCLUDE, L"ALERT plain");
    EXPECT_EQ(0u, run.Message().find("Showing 1 of 2 rows")) << run.Message();
    run.SetFilterText(CMonitorView::IDC_INCLUDE, L"[0;32m");
    EXPECT_EQ(0u, run.Message().find("Showing 0 of 2 rows")) << run.Message();
    run.SetFilterText(CMonitorView::IDC_INCLUDE, L"");

    run.Click(CMonitorView::IDC_RAW);
    EXPECT_TRUE(WaitUntil([&] { return CountPixels(run.CellOnScreen(0, CMonitorView::COL_TEXT), GREEN) == 0; }, 5000))
        << "Raw still colours the row";
    // Copy still takes the text without escapes.
    run.Select({ 0 });
    run.ClearMessage();
    run.Click(CMonitorView::IDC_COPY);
    ASSERT_TRUE(WaitUntil([&] { return run.Message() == "Copied 1 rows"; }, 5000)) << run.Message();
    EXPECT_NE(std::string::npos, Narrow(ClipboardText()).find("\tDevice\t\tI (312) wifi: connected\r\n")) << Narrow(ClipboardText());
    EXPECT_TRUE(run.Dolk().Close());
}

// A font stored for the user is the list's at the next start: its rows are as tall as the
// font's own lines need.
TEST(MonitorEndToEnd, TheStoredFontIsTheListsAtTheNextStart)
{
    const wchar_t KEY[] = L"Software\\YX\\DOLK\\Monitor";
    const DWORD POINTS = 22;
    RegSetKeyValueW(HKEY_CURRENT_USER, KEY, L"FontFace", REG_SZ, L"Tahoma", sizeof(L"Tahoma"));
    RegSetKeyValueW(HKEY_CURRENT_USER, KEY, L"FontSize", REG_DWORD, &POINTS, sizeof(POINTS));
    MonitorRun run;
    bool bStarted = run.Start();
    RegDeleteTreeW(HKEY_CURRENT_USER, KEY);
    ASSERT_TRUE(bStarted);
    ASSERT_TRUE(SendLogRecord(3, 6, "big 1\n"));
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(run.List(), LVM_GETITEMCOUNT, 0, 0) > 0; }, 10000));

    HDC hdc = GetDC(nullptr);
    LOGFONTW lf = {};
    lf.lfHeight = -MulDiv(static_cast<int>(POINTS), GetDeviceCaps(hdc, LOGPIXELSY), 72);
    wcscpy(lf.lfFaceName, L"Tahoma");
    HFONT hFont = CreateFontIndirectW(&lf);
    HGDIOBJ hOld = SelectObject(hdc, hFont);
    TEXTMETRICW tm = {};
    GetTextMetricsW(hdc, &tm);
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
    ReleaseDC(nullptr, hdc);
    RECT rc = run.CellOnScreen(0, CMonitorView::COL_TEXT);
    EXPECT_GE(rc.bottom - rc.top, tm.tmHeight) << "a row of " << rc.bottom - rc.top << " px for a font of " << tm.tmHeight;
    EXPECT_TRUE(run.Dolk().Close());
}
