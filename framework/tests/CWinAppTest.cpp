/*
 * Tests the application object: settings in the registry, the recent file list, the message loop
 * and the message box. The settings tests share a fixture that gives its application a key of its
 * own and deletes it afterwards. The loop tests post messages first and then call Run, so
 * everything happens on one thread; the message box test needs a second thread, because the box
 * blocks its caller.
 */
#include "FwTestUtil.h"
#include "FwTestRes.h"
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

const WCHAR kRegistryKey[] = L"DolkFwTests";

class CSettingsApp : public CWinAppEx
{
public:
    CSettingsApp() : CWinAppEx(TRUE) {}
};

// A private registry key per run, removed again whatever the test did.
class SettingsTest : public ::testing::Test
{
protected:
    // The process id in the name keeps test processes that run at the same time out of each
    // other's values.
    void SetUp() override
    {
        m_strName.Format(L"SettingsProbe%lu", GetCurrentProcessId());
        // The application name is a heap string, so the old one is freed and the new one comes
        // from _wcsdup, which uses the same allocator. The swap precedes SetRegistryKey so that
        // the settings path is built from the probe name.
        free(const_cast<LPWSTR>(m_app.m_pszAppName));
        m_app.m_pszAppName = _wcsdup(m_strName);
        m_app.SetRegistryKey(kRegistryKey);
        m_strAppKey = CString(L"Software\\") + kRegistryKey + L"\\" + m_strName;
    }
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, m_strAppKey);
        HKEY hKey;
        // The parent key is shared by all runs, so it is deleted only when no subkey is left;
        // another process may still have its own probe key there.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\DolkFwTests", 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
            DWORD nSubKeys = 0;
            RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, &nSubKeys, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr);
            RegCloseKey(hKey);
            if (nSubKeys == 0)
                RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\DolkFwTests");
        }
    }
    // Reads the registry directly, bypassing the application object, so a test can tell where a
    // value was really stored. The status separates a stored zero from a missing value.
    DWORD ReadDword(LPCWSTR lpszSubKey, LPCWSTR lpszValue, LSTATUS* pStatus = nullptr)
    {
        DWORD dw = 0, cb = sizeof(dw);
        LSTATUS st = RegGetValueW(HKEY_CURRENT_USER, lpszSubKey, lpszValue, RRF_RT_REG_DWORD, nullptr, &dw, &cb);
        if (pStatus)
            *pStatus = st;
        return dw;
    }

    CSettingsApp m_app;
    CString m_strName;
    CString m_strAppKey;
};

} // namespace

TEST_F(SettingsTest, IntegersLiveDirectlyUnderTheApplicationKey)
{
    EXPECT_EQ(214, m_app.GetInt(L"ApplicationLook", 214));   // missing: the default
    ASSERT_TRUE(m_app.WriteInt(L"ApplicationLook", 216));
    EXPECT_EQ(216, m_app.GetInt(L"ApplicationLook", 214));
    LSTATUS st;
    EXPECT_EQ(216u, ReadDword(m_strAppKey, L"ApplicationLook", &st));
    EXPECT_EQ(ERROR_SUCCESS, st);

    // A registry DWORD is unsigned, so -5 is kept as 0xFFFFFFFB and must come back as the same
    // signed number.
    ASSERT_TRUE(m_app.WriteInt(L"Negative", -5));
    EXPECT_EQ(-5, m_app.GetInt(L"Negative", 0));
    ASSERT_TRUE(m_app.WriteSectionInt(L"Workspace", L"Panes", 3));
    EXPECT_EQ(3u, ReadDword(m_strAppKey + L"\\Workspace", L"Panes"));
    EXPECT_EQ(3, m_app.GetSectionInt(L"Workspace", L"Panes", 0));
    // A value of another type reads as missing.
    ASSERT_TRUE(m_app.WriteString(L"Text", L"12"));
    EXPECT_EQ(9, m_app.GetInt(L"Text", 9));
}

TEST_F(SettingsTest, StringsAndBinaryRoundTrip)
{
    EXPECT_STREQ(L"dflt", m_app.GetProfileString(L"Sec", L"Missing", L"dflt").GetString());
    ASSERT_TRUE(m_app.WriteProfileString(L"Sec", L"Name", L"value with \u00fcmlaut"));
    EXPECT_STREQ(L"value with \u00fcmlaut", m_app.GetProfileString(L"Sec", L"Name").GetString());
    ASSERT_TRUE(m_app.WriteProfileString(L"Sec", L"Name", nullptr));   // NULL value deletes it
    EXPECT_STREQ(L"gone", m_app.GetProfileString(L"Sec", L"Name", L"gone").GetString());

    BYTE data[5] = { 0, 1, 2, 0xFE, 0xFF };
    ASSERT_TRUE(m_app.WriteProfileBinary(L"Sec", L"Blob", data, sizeof(data)));
    BYTE* p = nullptr;
    UINT n = 0;
    ASSERT_TRUE(m_app.GetProfileBinary(L"Sec", L"Blob", &p, &n));
    ASSERT_EQ(sizeof(data), n);
    EXPECT_EQ(0, memcmp(data, p, n));
    // The buffer belongs to the caller and is released with delete[]. The pointer is stale after
    // this, so the null check below proves that a failed read resets it.
    delete[] p;
    EXPECT_FALSE(m_app.GetProfileBinary(L"Sec", L"NoBlob", &p, &n));
    EXPECT_EQ(nullptr, p);
}

TEST_F(SettingsTest, RecentFileListIsReadAndWrittenBack)
{
    ASSERT_TRUE(m_app.WriteProfileString(L"Recent File List", L"File1", L"C:\\a.log"));
    ASSERT_TRUE(m_app.WriteProfileString(L"Recent File List", L"File2", L"C:\\b.log"));
    // Loads at most four entries; File1 becomes index 0.
    m_app.LoadStdProfileSettings(4);
    ASSERT_EQ(2, m_app.GetRecentFileCount());
    EXPECT_STREQ(L"C:\\a.log", m_app.GetRecentFile(0).GetString());
    // Each path goes to the front, and names are compared without regard to case. Starting from a,
    // b, the list ends as B, e, d, c, with a pushed out, and the new spelling of b is the one
    // kept.
    for (LPCWSTR f : { L"C:\\c.log", L"C:\\d.log", L"C:\\e.log", L"c:\\B.LOG" })
        m_app.AddToRecentFileList(f);
    ASSERT_EQ(4, m_app.GetRecentFileCount());   // capped, and b moved to the front
    EXPECT_STREQ(L"c:\\B.LOG", m_app.GetRecentFile(0).GetString());
    EXPECT_STREQ(L"C:\\c.log", m_app.GetRecentFile(3).GetString());
    m_app.SaveStdProfileSettings();
    // Stored names count from 1, so File2 holds index 1.
    EXPECT_STREQ(L"C:\\e.log", m_app.GetProfileString(L"Recent File List", L"File2").GetString());
}

TEST(CWinAppSettings, WithoutARegistryKeyNothingIsStored)
{
    CWinApp app(L"NoKeyApp");
    EXPECT_EQ(nullptr, app.GetAppRegistryKey());
    EXPECT_FALSE(app.WriteProfileInt(L"S", L"E", 1));
    EXPECT_EQ(4u, app.GetProfileInt(L"S", L"E", 4));
}

namespace {

const UINT WM_PROBE_QUIT = WM_USER + 60;

class CLoopFrame : public CWnd
{
public:
    int m_nEaten = 0;
    // TRUE means the message is finished: it is neither translated nor dispatched, so F5 never
    // reaches the edit. FALSE lets it go on.
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F5) {
            ++m_nEaten;
            return TRUE;
        }
        return FALSE;
    }
    LRESULT OnProbeQuit(WPARAM, LPARAM) { DestroyWindow(); return 0; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLoopFrame, CWnd)
    ON_MESSAGE(WM_PROBE_QUIT, &CLoopFrame::OnProbeQuit)
END_MESSAGE_MAP()

class CKeyEdit : public CEdit
{
public:
    int m_nKeys = 0;
    // Counts characters without passing them on, so the control's own text stays empty.
    void OnChar(UINT nChar, UINT, UINT) { if (nChar) ++m_nKeys; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CKeyEdit, CEdit)
    ON_WM_CHAR()
END_MESSAGE_MAP()

class CLoopApp : public CWinApp
{
public:
    int m_nIdle = 0;
    int m_nExit = 0;
    int m_nQuitAtIdle = -1;
    // Posts the quit message once and then disarms itself with -1, so a later Run is not ended by
    // the same request. Idle processing starts when the queue is empty, which lets the keys posted
    // earlier be handled first.
    BOOL OnIdle(LONG lCount) override
    {
        ++m_nIdle;
        if (m_nQuitAtIdle >= 0) {
            PostQuitMessage(m_nQuitAtIdle);
            m_nQuitAtIdle = -1;
        }
        return CWinApp::OnIdle(lCount);
    }
    int ExitInstance() override { ++m_nExit; return CWinApp::ExitInstance(); }
};

} // namespace

// The edit is declared after the frame, so the edit object is destroyed first.
TEST(MessageLoop, ParentsPreTranslateThenQuitCodeFromExitInstance)
{
    CLoopApp app;
    CLoopFrame frame;
    ASSERT_TRUE(CreateTopLevel(frame));
    frame.ShowWindow(SW_SHOWNA);
    CKeyEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &frame, 5));
    app.m_pMainWnd = &frame;
    EXPECT_EQ(&app, AfxGetThread());
    EXPECT_EQ(&frame, AfxGetMainWnd());

    edit.PostMessage(WM_KEYDOWN, VK_F5, 0);   // eaten by the frame on the way
    edit.PostMessage(WM_KEYDOWN, 'A', 0);     // translated into WM_CHAR for the edit
    // The code travels in WM_QUIT, and Run is expected to hand it back by way of ExitInstance.
    app.m_nQuitAtIdle = 7;   // once the queue is empty
    EXPECT_EQ(7, app.Run());
    EXPECT_EQ(1, frame.m_nEaten);
    EXPECT_EQ(1, edit.m_nKeys);
    EXPECT_EQ(1, app.m_nExit);
    EXPECT_GE(app.m_nIdle, 1);
    app.m_nIdle = 0;

    // Destroying the main window ends the loop on its own.
    frame.PostMessage(WM_PROBE_QUIT);
    // This time m_nQuitAtIdle is still -1, so only the destroyed main window can end the loop,
    // with code 0. Both the window handle and the application's pointer to the window must be
    // cleared on the way.
    EXPECT_EQ(0, app.Run());
    EXPECT_EQ(nullptr, app.m_pMainWnd);
    EXPECT_EQ(nullptr, frame.m_hWnd);
    EXPECT_EQ(2, app.m_nExit);
}

TEST(AfxMessageBox, OwnedByTheMainWindowWithTheAppNameAsCaption)
{
    CWinApp app(L"BoxProbeApp");
    AfxGetModuleState()->m_lpszCurrentAppName = app.m_pszAppName;
    CWnd frame;
    ASSERT_TRUE(CreateTopLevel(frame, L"box owner"));
    frame.ShowWindow(SW_SHOWNA);
    app.m_pMainWnd = &frame;

    HWND hOwnerSeen = nullptr;
    WCHAR szText[128] = {};
    // AfxMessageBox does not return until the box is closed, so a helper thread looks for it by
    // dialog class and caption. It tries 500 times at 10 ms intervals, about five seconds, and
    // then gives up.
    std::thread closer([&] {
        for (int i = 0; i < 500; ++i) {
            HWND hBox = FindWindowW(L"#32770", L"BoxProbeApp");
            if (hBox) {
                hOwnerSeen = GetWindow(hBox, GW_OWNER);
                EnumChildWindows(hBox, [](HWND h, LPARAM l) -> BOOL {
                    WCHAR szClass[16];
                    GetClassNameW(h, szClass, 16);
                    // The icon of a message box is a static control too, but without text; the
                    // length test skips it. Returning FALSE ends the enumeration at the first
                    // match.
                    if (_wcsicmp(szClass, L"Static") == 0 && GetWindowTextLengthW(h) > 0) {
                        // The limit of 128 equals the size of szText, whose address arrives as l.
                        SendMessageW(h, WM_GETTEXT, 128, l);
                        return FALSE;
                    }
                    return TRUE;
                }, reinterpret_cast<LPARAM>(szText));
                PostMessageW(hBox, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(10);
        }
    });
    int nResult = AfxMessageBox(IDS_FW_GREETING);
    // The thread writes hOwnerSeen and szText, so it must have ended before they are read.
    closer.join();
    EXPECT_EQ(IDOK, nResult);
    EXPECT_EQ(frame.m_hWnd, hOwnerSeen);
    EXPECT_STREQ(L"Hello from the string table", szText);
    // The module state holds a borrowed pointer to the application's name, and the application
    // points to a local frame. Both are cleared before these objects go out of scope.
    app.m_pMainWnd = nullptr;
    AfxGetModuleState()->m_lpszCurrentAppName = nullptr;
}
