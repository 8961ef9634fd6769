#include "CSingleInstanceChecker.h"
#include "InstanceMarker.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>
#include <functional>
#include <thread>

namespace {

using namespace dolktest;

const DWORD PROBE_TIMEOUT_MS = 15000;

// Every test gets an application name of its own: the probes of parallel tests, and a
// running dolk.exe, never see each other's markers.
class SingleInstanceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        static LONG s_n = 0;
        wchar_t szName[64];
        swprintf(szName, 64, L"DolkInstanceTest-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&s_n));
        m_strAppName = szName;
        UseAppName(m_strAppName.c_str());
    }
    void TearDown() override
    {
        UseAppName(nullptr);
        g_hInstanceMarker.Close();
        g_hInstanceClaim.Close();
    }
    static void UseAppName(LPCWSTR pszName) { AfxGetModuleState()->m_lpszCurrentAppName = pszName; }

    bool MarkerVisible()
    {
        CSingleInstanceChecker checker;
        return checker.FindRunningInstance() != FALSE;
    }

    // The marker's 4 bytes as another program would read them.
    DWORD RawMarkerValue()
    {
        std::wstring name = L"SingleInstanceChecker_MMF_" + m_strAppName;
        HANDLE h = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
        if (!h)
            return 0xFFFFFFFF;
        DWORD value = 0xFFFFFFFF;
        if (void* p = MapViewOfFile(h, FILE_MAP_READ, 0, 0, 4)) {
            value = *static_cast<DWORD*>(p);
            UnmapViewOfFile(p);
        }
        CloseHandle(h);
        return value;
    }

    // Writes hWnd into a marker of this test's name, as a published instance would; the
    // caller closes the handle.
    HANDLE MakeMarker(HWND hWnd)
    {
        std::wstring name = L"SingleInstanceChecker_MMF_" + m_strAppName;
        HANDLE hMarker = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str());
        if (void* p = MapViewOfFile(hMarker, FILE_MAP_WRITE, 0, 0, 4)) {
            *static_cast<DWORD*>(p) = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(hWnd));
            UnmapViewOfFile(p);
        }
        return hMarker;
    }

    // Waits for the process to end while this thread's windows get their messages.
    static DWORD PumpUntilExit(CTestProcess& process, DWORD timeoutMs)
    {
        PumpUntil([&] { return !process.Running(); }, timeoutMs);
        return process.Wait(0);
    }

    HWND WaitForProbeWindow()
    {
        std::wstring title = L"InstanceProbe " + m_strAppName;
        HWND hWnd = nullptr;
        WaitUntil([&] { return (hWnd = FindWindowW(L"DolkInstanceProbe", title.c_str())) != nullptr; }, PROBE_TIMEOUT_MS);
        return hWnd;
    }

    // A probe of another name, running, its window marked as this test's instance would be:
    // a window of an InstanceProbe.exe process carrying this name's property. Minimised before
    // it is marked, so that a start finding it must restore it.
    HWND StartMarkedProbe(CTestProcess& other)
    {
        std::wstring strOther = m_strAppName + L"-other";
        if (!other.Start(L"InstanceProbe.exe", strOther))
            return nullptr;
        HWND hWnd = nullptr;
        WaitUntil([&] { return (hWnd = FindWindowW(L"DolkInstanceProbe", (L"InstanceProbe " + strOther).c_str())) != nullptr; },
                  PROBE_TIMEOUT_MS);
        if (hWnd != nullptr)
            ShowWindow(hWnd, SW_MINIMIZE);
        CSingleInstanceChecker checker;
        if (hWnd != nullptr && !SetPropW(hWnd, checker.GetWindowPropName(), reinterpret_cast<HANDLE>(1)))
            return nullptr;
        return hWnd;
    }

    std::wstring m_strAppName;
};

TEST_F(SingleInstanceTest, MarkerNameIsPrefixAndApplicationName)
{
    struct { LPCWSTR pszApp; LPCWSTR pszMarker; } cases[] = {
        { L"DOLK", L"SingleInstanceChecker_MMF_DOLK" },
        { L"dolk", L"SingleInstanceChecker_MMF_dolk" },
        { nullptr, L"SingleInstanceChecker_MMF_" },
    };
    CSingleInstanceChecker checker;
    for (const auto& c : cases) {
        UseAppName(c.pszApp);
        EXPECT_STREQ(c.pszMarker, checker.GetMarkerName().GetString());
    }
}

TEST_F(SingleInstanceTest, NothingPublishedMeansFirstInstance)
{
    CSingleInstanceChecker checker;
    EXPECT_FALSE(checker.FindRunningInstance());
    EXPECT_EQ(nullptr, checker.m_hMarker);
    EXPECT_EQ(nullptr, checker.ActivateRunningInstance());
}

// Without an application object there is no main window: the marker holds 0, and a later
// start finds it but brings nothing forward.
TEST_F(SingleInstanceTest, PublishOwnsMarkerUntilHolderCloses)
{
    CSingleInstanceChecker first;
    ASSERT_FALSE(first.FindRunningInstance());
    EXPECT_TRUE(first.PublishMainWindow());
    EXPECT_NE(nullptr, g_hInstanceMarker.Get());
    EXPECT_EQ(nullptr, first.m_hMarker);
    EXPECT_EQ(0u, RawMarkerValue());

    {
        CSingleInstanceChecker second;
        EXPECT_FALSE(second.PublishMainWindow());   // the marker is taken; nothing is written
        CSingleInstanceChecker third;
        ASSERT_TRUE(third.FindRunningInstance());
        EXPECT_EQ(nullptr, third.ActivateRunningInstance());
        EXPECT_EQ(nullptr, third.m_hMarker);
    }

    // Once the checkers are gone, only the holder keeps the marker.
    g_hInstanceMarker.Close();
    EXPECT_FALSE(MarkerVisible());
}

TEST_F(SingleInstanceTest, MarkerNamingNoWindowBringsNothingForward)
{
    HWND hGone = CreateWindowExW(0, L"STATIC", L"gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hGone);
    DestroyWindow(hGone);   // as during the first instance's shutdown

    std::wstring name = L"SingleInstanceChecker_MMF_" + m_strAppName;
    for (HWND hMarked : { static_cast<HWND>(nullptr), hGone }) {
        HANDLE hMarker = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str());
        ASSERT_NE(nullptr, hMarker);
        void* p = MapViewOfFile(hMarker, FILE_MAP_WRITE, 0, 0, 4);
        *static_cast<DWORD*>(p) = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(hMarked));
        UnmapViewOfFile(p);

        CSingleInstanceChecker checker;
        ASSERT_TRUE(checker.FindRunningInstance());
        EXPECT_EQ(hMarked, checker.ActivateRunningInstance());
        CloseHandle(hMarker);
    }
}

TEST_F(SingleInstanceTest, SecondStartRestoresAndRaisesFirstInstanceWindow)
{
    CTempDir dir(L"dolk-instance");
    std::wstring report = dir.File(L"report.txt");
    CTestProcess first;
    ASSERT_TRUE(first.Start(L"InstanceProbe.exe", m_strAppName + L" \"" + report + L"\""));
    ASSERT_TRUE(WaitUntil([&] { return MarkerVisible(); }, PROBE_TIMEOUT_MS));
    HWND hFirst = WaitForProbeWindow();
    ASSERT_NE(nullptr, hFirst);
    EXPECT_EQ(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(hFirst)), RawMarkerValue());

    std::wstring strOtherApp = m_strAppName + L"X";
    UseAppName(strOtherApp.c_str());
    EXPECT_FALSE(MarkerVisible()) << "another application name must not see the marker";
    UseAppName(m_strAppName.c_str());

    ShowWindow(hFirst, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(hFirst));
    {
        CSingleInstanceChecker checker;
        ASSERT_TRUE(checker.FindRunningInstance());
        EXPECT_EQ(hFirst, checker.ActivateRunningInstance());
        EXPECT_EQ(nullptr, checker.m_hMarker);
    }
    EXPECT_FALSE(IsIconic(hFirst));
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == hFirst; }, 2000));

    // A whole second start of the same application ends at once, without a window.
    ShowWindow(hFirst, SW_MINIMIZE);
    CTestProcess second;
    ASSERT_TRUE(second.Start(L"InstanceProbe.exe", m_strAppName));
    EXPECT_EQ(2u, second.Wait(PROBE_TIMEOUT_MS));
    EXPECT_FALSE(IsIconic(hFirst));
    EXPECT_EQ(hFirst, WaitForProbeWindow());

    PostMessageW(hFirst, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, first.Wait(PROBE_TIMEOUT_MS));
    // The application object went first; the marker was still there while it did.
    EXPECT_EQ("held visible", ReadWholeFile(report));
    EXPECT_FALSE(MarkerVisible()) << "after the first instance's exit a start is first again";
}

TEST_F(SingleInstanceTest, SecondStartRaisesOpenAboutBox)
{
    CTestProcess first;
    ASSERT_TRUE(first.Start(L"InstanceProbe.exe", m_strAppName + L" about"));
    HWND hFirst = WaitForProbeWindow();
    ASSERT_NE(nullptr, hFirst);
    HWND hAbout = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        hAbout = FindWindowW(L"#32770", L"About DOLK");
        // Visible only once WM_INITDIALOG has set the version line.
        return hAbout && GetWindow(hAbout, GW_OWNER) == hFirst && IsWindowVisible(hAbout);
    }, PROBE_TIMEOUT_MS));
    wchar_t szLine[64] = {};
    SendMessageW(GetDlgItem(hAbout, 1000), WM_GETTEXT, 64, reinterpret_cast<LPARAM>(szLine));
    EXPECT_STREQ(L"Dolk V2.14", szLine);

    HWND hOther = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  400, 400, 200, 100, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(hOther);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == hOther; }, 2000));
    {
        CSingleInstanceChecker checker;
        ASSERT_TRUE(checker.FindRunningInstance());
        EXPECT_EQ(hFirst, checker.ActivateRunningInstance());
    }
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == hAbout; }, 2000));
    DestroyWindow(hOther);

    // Ended without any clean-up of its own: the marker goes with the process.
    first.Kill();
    EXPECT_FALSE(MarkerVisible());
}

// A mapping under the marker's name that no running instance published (another program's,
// naming no window) keeps no start out: the start wins the claim, runs, and leaves that
// mapping as it is.
TEST_F(SingleInstanceTest, ForeignMarkerDoesNotKeepAStartOut)
{
    HANDLE hForeign = MakeMarker(nullptr);
    ASSERT_NE(nullptr, hForeign);
    CTestProcess probe;
    ASSERT_TRUE(probe.Start(L"InstanceProbe.exe", m_strAppName));
    HWND hProbe = WaitForProbeWindow();
    ASSERT_NE(nullptr, hProbe) << "the start ended on a marker it did not publish";
    EXPECT_EQ(0u, RawMarkerValue());

    // A later start meets the probe's claim and the marker, so it ends rather than run beside it.
    CTestProcess second;
    ASSERT_TRUE(second.Start(L"InstanceProbe.exe", m_strAppName));
    EXPECT_EQ(2u, second.Wait(PROBE_TIMEOUT_MS));

    PostMessageW(hProbe, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, probe.Wait(PROBE_TIMEOUT_MS));
    CloseHandle(hForeign);
}

// A start that loses the claim to one still starting neither runs nor ends at once: it waits for
// the winner's window and brings that forward.
TEST_F(SingleInstanceTest, StartThatLosesTheClaimWaitsForTheWinnersWindow)
{
    CSingleInstanceChecker winner;
    ASSERT_FALSE(winner.DeferToRunningInstance());
    ASSERT_NE(nullptr, g_hInstanceClaim.Get());

    CTestProcess loser;
    ASSERT_TRUE(loser.Start(L"InstanceProbe.exe", m_strAppName));
    EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), PumpUntilExit(loser, 1000)) << "it must wait for the winner";
    HWND hProbe = FindWindowW(L"DolkInstanceProbe", (L"InstanceProbe " + m_strAppName).c_str());
    EXPECT_EQ(nullptr, hProbe) << "it must not run beside the winner";

    CTestProcess other;
    HWND hWinner = StartMarkedProbe(other);
    ASSERT_NE(nullptr, hWinner);
    HANDLE hMarker = MakeMarker(hWinner);
    EXPECT_EQ(2u, PumpUntilExit(loser, PROBE_TIMEOUT_MS));
    EXPECT_FALSE(IsIconic(hWinner)) << "the winner's window is restored";
    CloseHandle(hMarker);
    PostMessageW(hWinner, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, other.Wait(PROBE_TIMEOUT_MS));
}

// The claim's holder publishing nothing holds a start up only for the bound; a holder that dies
// hands the claim to the start that waits.
TEST_F(SingleInstanceTest, ClaimHeldWithoutAMarkerDelaysAStartOnlyBoundedly)
{
    std::wstring name = L"SingleInstanceChecker_Claim_" + m_strAppName;
    HANDLE hHeld = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A mutex is recursive for its owner, so the foreign holder is a thread of its own. It ends
    // without releasing, as a start that crashed would.
    std::thread holder([&] {
        HANDLE hClaim = CreateMutexW(nullptr, TRUE, name.c_str());
        SetEvent(hHeld);
        WaitForSingleObject(hEnd, INFINITE);
        CloseHandle(hClaim);
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hHeld, 5000));
    {
        CSingleInstanceChecker checker;
        EXPECT_FALSE(checker.DeferToRunningInstance(300)) << "after the bound the start runs";
        EXPECT_EQ(nullptr, g_hInstanceClaim.Get()) << "without the claim, which is still held";
    }
    std::thread ender([&] {
        Sleep(300);
        SetEvent(hEnd);
    });
    {
        CSingleInstanceChecker checker;
        EXPECT_FALSE(checker.DeferToRunningInstance(60000));
        EXPECT_NE(nullptr, g_hInstanceClaim.Get()) << "the abandoned claim is taken over";
    }
    ender.join();
    holder.join();
    CloseHandle(hHeld);
    CloseHandle(hEnd);
}

// Another kind of object under the claim's name leaves no claim to take: the marker alone
// decides, and only a marker that names a window keeps the start out.
// Squatters: another program holding the claim's name (an event) or the claim itself, with
// 0 or one of its own windows in the marker. The start goes on, says so, and leaves the foreign
// window alone; only a window of an instance (the property, in a process of this image) counts.
TEST_F(SingleInstanceTest, SquattersDoNotKeepAStartOut)
{
    std::wstring name = L"SingleInstanceChecker_Claim_" + m_strAppName;
    HWND hForeign = CreateWindowExW(0, L"STATIC", L"foreign", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hForeign);
    ShowWindow(hForeign, SW_MINIMIZE);
    // The foreign window even carries the property: its process is not an instance's.
    CSingleInstanceChecker naming;
    SetPropW(hForeign, naming.GetWindowPropName(), reinterpret_cast<HANDLE>(1));

    struct { const char* name; bool bEvent; bool bMarker; HWND hMarked; } cases[] = {
        { "event under the claim's name, no marker", true, false, nullptr },
        { "event under the claim's name, marker 0", true, true, nullptr },
        { "event under the claim's name, marker a foreign window", true, true, hForeign },
        { "claim held, marker 0", false, true, nullptr },
        { "claim held, marker a foreign window", false, true, hForeign },
    };
    for (const auto& c : cases) {
        HANDLE hSquat = nullptr;
        HANDLE hHeld = CreateEventW(nullptr, TRUE, FALSE, nullptr), hEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread holder;
        if (c.bEvent)
            hSquat = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
        else
            holder = std::thread([&] {
                HANDLE hClaim = CreateMutexW(nullptr, TRUE, name.c_str());
                SetEvent(hHeld);
                WaitForSingleObject(hEnd, INFINITE);
                ReleaseMutex(hClaim);
                CloseHandle(hClaim);
            });
        if (!c.bEvent)
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hHeld, 5000));
        HANDLE hMarker = c.bMarker ? MakeMarker(c.hMarked) : nullptr;
        {
            CSingleInstanceChecker checker;
            // A bound far above the grace a foreign marker gets: the case must not need it.
            EXPECT_FALSE(checker.DeferToRunningInstance(c.bMarker ? 60000 : 300)) << c.name;
            EXPECT_TRUE(checker.NamesTakenByAnother()) << c.name;
            EXPECT_EQ(nullptr, g_hInstanceClaim.Get()) << c.name;
        }
        EXPECT_TRUE(IsIconic(hForeign)) << c.name << ": the foreign window was brought forward";
        SetEvent(hEnd);
        if (holder.joinable())
            holder.join();
        for (HANDLE h : { hMarker, hSquat, hHeld, hEnd })
            if (h)
                CloseHandle(h);
    }
    DestroyWindow(hForeign);
}

// Under a foreign claim's name a start still finds a running instance, by the marker or, when
// the marker is another program's too, by its window's property.
TEST_F(SingleInstanceTest, ForeignObjectUnderTheClaimsNameStillFindsTheInstance)
{
    std::wstring name = L"SingleInstanceChecker_Claim_" + m_strAppName;
    HANDLE hForeign = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(nullptr, hForeign);
    CTestProcess other;
    HWND hInstance = StartMarkedProbe(other);
    ASSERT_NE(nullptr, hInstance);
    for (HWND hMarked : { hInstance, static_cast<HWND>(nullptr) }) {
        HANDLE hMarker = MakeMarker(hMarked);
        CTestProcess probe;
        ASSERT_TRUE(probe.Start(L"InstanceProbe.exe", m_strAppName));
        EXPECT_EQ(2u, PumpUntilExit(probe, PROBE_TIMEOUT_MS)) << "marker " << hMarked;
        CloseHandle(hMarker);
    }
    PostMessageW(hInstance, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, other.Wait(PROBE_TIMEOUT_MS));
    CloseHandle(hForeign);
}

} // namespace
