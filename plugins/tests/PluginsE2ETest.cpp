// The real dolk.exe under Wine, started from a copy of build/bin with plug-ins of the test's
// choosing: the views it opens, the one in front, and the view commands sent to its main
// window as the "ViewList" menu sends them.
#include "PluginTestFolder.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CString BinFolder()
{
    return CPluginTestFolder::PoolFolder() + L"..\\..\\bin\\";
}

std::vector<CString> ProductFiles()
{
    std::vector<CString> names;
    HANDLE h = ::CreateFileW(BinFolder() + L"..\\product-files.txt", GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    char buf[8192];
    DWORD got = 0;
    std::string data;
    while (::ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0)
        data.append(buf, got);
    ::CloseHandle(h);
    size_t start = 0;
    while (start < data.size())
    {
        size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        if (end > start)
            names.push_back(CString(std::wstring(data.begin() + start, data.begin() + end).c_str()));
        start = end + 1;
    }
    return names;
}

std::wstring Text(HWND hWnd)
{
    WCHAR text[512] = L"";
    ::SendMessageTimeoutW(hWnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, nullptr);
    return text;
}

const DWORD WAIT_MS = 20000;

// One run of dolk.exe in a folder of its own.
class CDolkRun
{
public:
    CPluginTestFolder m_folder;
    dolktest::CTestProcess m_process;
    HWND m_hMain = nullptr;
    HWND m_hClient = nullptr;

    // Copies the product's files of build/bin here (as build/product-files.txt lists them,
    // so a DLL a user dropped into build/bin stays out), less the files named in skip.
    void CopyBin(const std::vector<CString>& skip = {})
    {
        std::vector<CString> product = ProductFiles();
        ASSERT_FALSE(product.empty());
        WIN32_FIND_DATAW fd;
        HANDLE h = ::FindFirstFileW(BinFolder() + L"*", &fd);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        do
        {
            CString strName = fd.cFileName;
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || strName.Left(7) == L"RuRIdo_" ||
                strName == L"minidump.dmp")
                continue;
            bool bSkip = true;
            for (const CString& s : product)
                bSkip = bSkip && s.CompareNoCase(strName) != 0;
            for (const CString& s : skip)
                bSkip = bSkip || s.CompareNoCase(strName) == 0;
            if (!bSkip)
                m_folder.AddCopy(BinFolder() + strName, strName);
        } while (::FindNextFileW(h, &fd));
        ::FindClose(h);
    }

    // The plug-in DLLs here, in the order the directory search gives them.
    std::vector<CString> Plugins(const std::vector<CString>& names)
    {
        std::vector<CString> order;
        for (const CString& name : m_folder.SearchOrder())
            for (const CString& n : names)
                if (n.CompareNoCase(name) == 0)
                    order.push_back(name);
        return order;
    }

    void Start()
    {
        ASSERT_TRUE(m_process.Start((m_folder.Path() + L"dolk.exe").str(), L"", m_folder.Path()));
        ASSERT_TRUE(dolktest::WaitUntil([this] { return FindMain(); }, WAIT_MS)) << "no main window with an MDI client";
    }

    ~CDolkRun()
    {
        // A run that stays up after its window was told to close is killed with m_process.
        if (m_hMain != nullptr)
            ::PostMessageW(m_hMain, WM_CLOSE, 0, 0);
        m_process.Wait(15000);
    }

    HWND ActiveChild() const
    {
        return reinterpret_cast<HWND>(::SendMessageW(m_hClient, WM_MDIGETACTIVE, 0, 0));
    }

    // The MDI children's captions, in z-order.
    std::vector<std::wstring> Children() const
    {
        std::vector<std::wstring> titles;
        for (HWND h = ::GetWindow(m_hClient, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
            titles.push_back(Text(h));
        return titles;
    }

    HWND Child(const std::wstring& title) const
    {
        for (HWND h = ::GetWindow(m_hClient, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
            if (Text(h) == title)
                return h;
        return nullptr;
    }

    // Gives a command as the menu does and returns once the frame has handled it: sent, since
    // these open no dialog.
    void Command(UINT nID)
    {
        DWORD_PTR r = 0;
        ::SendMessageTimeoutW(m_hMain, WM_COMMAND, nID, 0, SMTO_NORMAL, 5000, &r);
    }

private:
    static BOOL CALLBACK FindTop(HWND hWnd, LPARAM lp)
    {
        CDolkRun* self = reinterpret_cast<CDolkRun*>(lp);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(hWnd, &pid);
        if (pid != self->m_process.Id() || !::IsWindowVisible(hWnd))
            return TRUE;
        HWND hClient = ::FindWindowExW(hWnd, nullptr, L"MDIClient", nullptr);
        if (hClient == nullptr)
            return TRUE;
        self->m_hMain = hWnd;
        self->m_hClient = hClient;
        return FALSE;
    }

    bool FindMain()
    {
        ::EnumWindows(FindTop, reinterpret_cast<LPARAM>(this));
        return m_hMain != nullptr;
    }
};

// With the samples as built, all their views are open and "Com_Connection" is in front.
TEST(PluginsE2ETest, SamplesOpenWithComConnectionInFront)
{
    CDolkRun run;
    run.CopyBin();
    run.Start();
    ASSERT_TRUE(dolktest::WaitUntil([&] { return run.Children().size() == 6; }, WAIT_MS)) << run.Children().size();
    EXPECT_NE(nullptr, run.Child(L"Com_Connection"));
    EXPECT_NE(nullptr, run.Child(L"Send"));
    EXPECT_NE(nullptr, run.Child(L"Monitor"));
    EXPECT_NE(nullptr, run.Child(L"Options"));
    EXPECT_NE(nullptr, run.Child(L"Plot"));
    EXPECT_NE(nullptr, run.Child(L"Terminal"));
    EXPECT_EQ(L"Com_Connection", Text(run.ActiveChild()));
}

// Without a "Com_Connection" view the first plug-in's view is in front; the view commands
// bring the others forward, open a closed one again, and ids past the list do nothing.
TEST(PluginsE2ETest, ViewCommandsActivateAndReopen)
{
    CDolkRun run;
    run.CopyBin({ L"Com_Connection.dll", L"Send.dll", L"Monitor.dll", L"Options.dll", L"Plot.dll", L"Terminal.dll" });
    std::vector<CString> names = { L"Alpha.dll", L"Beta.dll", L"Gamma.dll" };
    for (const CString& name : names)
        run.m_folder.AddCopy(CPluginTestFolder::PoolFolder() + L"TPView.dll", name);
    std::vector<CString> order = run.Plugins(names);
    ASSERT_EQ(3u, order.size());
    auto title = [&](int i) { return order[i].Left(order[i].Find(L'.')).str(); };

    run.Start();
    ASSERT_TRUE(dolktest::WaitUntil([&] { return run.Children().size() == 3; }, WAIT_MS));
    EXPECT_EQ(title(0), Text(run.ActiveChild()));

    run.Command(57685 + 2);
    EXPECT_EQ(title(2), Text(run.ActiveChild()));
    run.Command(57685 + 1);
    EXPECT_EQ(title(1), Text(run.ActiveChild()));

    // Past the last template: nothing changes.
    run.Command(57685 + 3);
    run.Command(57700);
    EXPECT_EQ(title(1), Text(run.ActiveChild()));
    EXPECT_EQ(3u, run.Children().size());

    // Closed, then chosen again: a new frame of that view, in front.
    HWND hFirst = run.Child(title(0));
    ASSERT_NE(nullptr, hFirst);
    ::PostMessageW(hFirst, WM_CLOSE, 0, 0);
    ASSERT_TRUE(dolktest::WaitUntil([&] { return run.Child(title(0)) == nullptr; }, WAIT_MS));
    EXPECT_EQ(2u, run.Children().size());
    run.Command(57685);
    ASSERT_TRUE(dolktest::WaitUntil([&] { return run.Child(title(0)) != nullptr; }, WAIT_MS));
    EXPECT_EQ(title(0), Text(run.ActiveChild()));
    EXPECT_EQ(3u, run.Children().size());
}

// A plug-in built elsewhere (DOLK_TEST_PLUGIN, full path; DOLK_TEST_PLUGIN_TITLE) shows in
// DOLK: its view is open and, with the samples removed, in front. Run by sdk_hello.sh.
TEST(PluginsE2ETest, ExternalPluginShows)
{
    WCHAR path[MAX_PATH] = L"", title[256] = L"";
    if (!::GetEnvironmentVariableW(L"DOLK_TEST_PLUGIN", path, MAX_PATH) ||
        !::GetEnvironmentVariableW(L"DOLK_TEST_PLUGIN_TITLE", title, 256))
        GTEST_SKIP() << "DOLK_TEST_PLUGIN and DOLK_TEST_PLUGIN_TITLE name a plug-in to check";
    CDolkRun run;
    run.CopyBin({ L"Com_Connection.dll", L"Send.dll", L"Monitor.dll", L"Options.dll", L"Plot.dll", L"Terminal.dll" });
    CString strPath = path;
    run.m_folder.AddCopy(strPath, strPath.Mid(strPath.ReverseFind(L'\\') + 1));
    run.Start();
    ASSERT_TRUE(dolktest::WaitUntil([&] { return run.Children().size() == 1; }, WAIT_MS));
    EXPECT_EQ(std::wstring(title), Text(run.ActiveChild()));
}

} // namespace
