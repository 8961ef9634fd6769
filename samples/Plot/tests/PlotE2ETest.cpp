// The Plot view in the real dolk.exe, with COM25 (DOLK's port) and COM26 (the device's end)
// on one pty pair: the device prints named and comma-separated numbers; the view's CSV
// export gives the series and values, and its PNG export is an image of the plot.
#include "DolkProcess.h"
#include "CPlotView.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

BOOL CALLBACK FindPlot(HWND hWnd, LPARAM lp)
{
    if (GetDlgItem(hWnd, CPlotView::IDC_EXPORT_PNG) != nullptr && GetDlgItem(hWnd, CPlotView::IDC_SERIES_FIRST) != nullptr)
    {
        *reinterpret_cast<HWND*>(lp) = hWnd;
        return FALSE;
    }
    return TRUE;
}

std::string Narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

std::string ReadFileBytes(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::string();
    std::string s(GetFileSize(h, nullptr), '\0');
    DWORD n = 0;
    if (!s.empty())
        ReadFile(h, &s[0], static_cast<DWORD>(s.size()), &n, nullptr);
    CloseHandle(h);
    return s;
}

// Exports through the view's own dialog, as a user would; returns the file's bytes.
std::string ExportThroughDialog(const DolkProcess& dolk, HWND hView, UINT nButton, const std::wstring& name)
{
    std::wstring path = dolk.Folder() + L"\\" + name;
    DeleteFileW(path.c_str());
    PostMessageW(GetDlgItem(hView, nButton), BM_CLICK, 0, 0);
    HWND hDlg = nullptr;
    if (!WaitUntil([&] { return (hDlg = FindProcessWindow(dolk.ProcessId(), L"#32770", L"Export the plot")) != nullptr; }, 10000))
    {
        ADD_FAILURE() << "no export dialog";
        return std::string();
    }
    // The file name box: an edit (edt1) or a combo box (cmb13) holding one, depending on the
    // dialog's template; the dialog may still be making its children.
    HWND hName = nullptr;
    WaitUntil([&] {
        // Under Wine cmb13 is a ComboBoxEx, which takes the text itself.
        if (HWND hCombo = GetDlgItem(hDlg, 0x47C))
        {
            hName = FindWindowExW(hCombo, nullptr, L"Edit", nullptr);
            if (hName == nullptr)
                hName = hCombo;
        }
        if (hName == nullptr)
            hName = GetDlgItem(hDlg, 0x480);
        if (hName == nullptr)
            hName = FindWindowExW(hDlg, nullptr, L"Edit", nullptr);
        return hName != nullptr;
    }, 5000);
    if (hName == nullptr)
    {
        std::string children;
        for (HWND h = GetWindow(hDlg, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        {
            wchar_t cls[64] = L"";
            GetClassNameW(h, cls, 64);
            children += Narrow(cls) + "#" + std::to_string(GetDlgCtrlID(h)) + " ";
        }
        ADD_FAILURE() << "no file name box in \"" << Narrow(WindowText(hDlg)) << "\": " << children;
        PostMessageW(hDlg, WM_COMMAND, IDCANCEL, 0);
        return std::string();
    }
    SendMessageW(hName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDOK)));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(hDlg); }, 10000));
    EXPECT_TRUE(WaitUntil([&] {
        return Narrow(WindowText(GetDlgItem(hView, CPlotView::IDC_CURSOR))).find("Exported to ") == 0;
    }, 10000)) << Narrow(WindowText(GetDlgItem(hView, CPlotView::IDC_CURSOR)));
    return ReadFileBytes(path);
}

unsigned long Big(const std::string& s, size_t at)
{
    return (static_cast<unsigned long>(static_cast<unsigned char>(s[at])) << 24)
           | (static_cast<unsigned long>(static_cast<unsigned char>(s[at + 1])) << 16)
           | (static_cast<unsigned long>(static_cast<unsigned char>(s[at + 2])) << 8)
           | static_cast<unsigned char>(s[at + 3]);
}

} // namespace

TEST(PlotEndToEnd, DeviceLinesBecomeSeriesThatExportAsCsvAndPng)
{
    HANDLE hDevice = CreateFileW(L"\\\\.\\COM26", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hDevice);
    DolkProcess dolk;
    ASSERT_TRUE(dolk.Start());
    HWND hView = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        EnumChildWindows(dolk.MainWindow(), FindPlot, reinterpret_cast<LPARAM>(&hView));
        return hView != nullptr;
    }, 10000));
    // In front, so that the plot has its real size.
    HWND hClient = FindWindowExW(dolk.MainWindow(), nullptr, L"MDIClient", nullptr);
    for (UINT id = 57685; id < 57685 + 8; ++id)
    {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(dolk.MainWindow(), WM_COMMAND, id, 0, SMTO_ABORTIFHUNG, 5000, &r);
        HWND hActive = reinterpret_cast<HWND>(SendMessageW(hClient, WM_MDIGETACTIVE, 0, 0));
        if (hActive != nullptr && IsChild(hActive, hView))
            break;
    }
    auto status = [&] { return Narrow(WindowText(GetDlgItem(hView, CPlotView::IDC_STATUS))); };

    // Wait until the service has the port: the first line is sent until it shows.
    const std::string lines[] = { "t=1 a=2.5 b=-3\r\n", "booting...\r\n", "t=2 a=3 b=-2.5\r\n", "10,20\r\n",
                                  "x:0.125 t=3\r\n" };
    DWORD n = 0;
    bool bFirst = false;
    for (int attempt = 0; attempt < 50 && !bFirst; ++attempt)
    {
        WriteFile(hDevice, lines[0].data(), static_cast<DWORD>(lines[0].size()), &n, nullptr);
        bFirst = WaitUntil([&] { return status().find("samples, 3 series") != std::string::npos; }, 300);
    }
    ASSERT_TRUE(bFirst) << status();
    // Lines that came before the port was up may have doubled the first line: start clean.
    PostMessageW(GetDlgItem(hView, CPlotView::IDC_CLEAR), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return status().find("0 samples, 0 series, 0 lines") == 0; }, 5000)) << status();
    for (const std::string& line : lines)
    {
        WriteFile(hDevice, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
        Sleep(30);
    }
    ASSERT_TRUE(WaitUntil([&] { return status().find("4 samples, 6 series, 1 lines without a number") == 0; }, 10000))
        << status();
    for (UINT i = 0; i < 6; ++i)
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(hView, CPlotView::IDC_SERIES_FIRST + i))) << i;
    EXPECT_EQ(L"a", WindowText(GetDlgItem(hView, CPlotView::IDC_SERIES_FIRST + 1)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(hView, CPlotView::IDC_SERIES_FIRST + 6)));

    // The CSV: series in the order they first appeared; the time column is the device's.
    std::string csv = ExportThroughDialog(dolk, hView, CPlotView::IDC_EXPORT_CSV, L"plot.csv");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(csv, m, std::regex("Sample,Time,t,a,b,1,2,x\r\n"
                                                    "1,0,1,2.5,-3,,,\r\n"
                                                    "2,(\\d+),2,3,-2.5,,,\r\n"
                                                    "3,(\\d+),,,,10,20,\r\n"
                                                    "4,(\\d+),3,,,,,0.125\r\n")))
        << csv;
    EXPECT_LE(std::stoul(m[1]), std::stoul(m[2]));
    EXPECT_LE(std::stoul(m[2]), std::stoul(m[3]));

    // The PNG: a valid header of the plot's size, and the first series' colour in its pixels.
    std::string png = ExportThroughDialog(dolk, hView, CPlotView::IDC_EXPORT_PNG, L"plot.png");
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), png.substr(0, 8));
    EXPECT_EQ("IHDR", png.substr(12, 4));
    EXPECT_GT(Big(png, 16), 200u) << "width";
    EXPECT_GT(Big(png, 20), 100u) << "height";
    EXPECT_EQ(std::string("IEND\xAE\x42\x60\x82", 8), png.substr(png.size() - 8));
    EXPECT_NE(std::string::npos, png.find(std::string("\x00\x5A\xC8\x00\x5A\xC8", 6))) << "no line of the first series";

    // Hiding a series takes it out of the scale; pause stops the picture, not the counting.
    PostMessageW(GetDlgItem(hView, CPlotView::IDC_PAUSE), BM_CLICK, 0, 0);
    WriteFile(hDevice, "t=4\r\n", 5, &n, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return status().find("5 samples, 6 series, 1 lines without a number (paused)") == 0; }, 10000))
        << status();
    EXPECT_TRUE(dolk.Close());
    CloseHandle(hDevice);
}
