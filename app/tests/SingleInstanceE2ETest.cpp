// The single-instance guard in the real dolk.exe: starts that race, and a foreign object
// under the marker's name.
#include "DolkProcess.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// dolk.exe processes started from one folder, killed if still running when this goes.
class CStarts
{
public:
    explicit CStarts(const std::wstring& folder) : m_folder(folder) {}

    bool Start()
    {
        m_procs.emplace_back(new dolktest::CTestProcess);
        return m_procs.back()->Start(m_folder + L"\\dolk.exe", L"", m_folder.c_str());
    }

    std::vector<DWORD> Running() const
    {
        std::vector<DWORD> pids;
        for (const auto& p : m_procs)
            if (p->Running())
                pids.push_back(p->Id());
        return pids;
    }

private:
    std::wstring m_folder;
    std::vector<std::unique_ptr<dolktest::CTestProcess>> m_procs;
};

// Four starts at most 0.2 s apart: one runs with its window, the others end by themselves.
TEST(SingleInstanceE2E, StartsCloseTogetherGiveOneInstance)
{
    DolkProcess folder;   // a run folder of its own, with the binaries
    ASSERT_TRUE(folder.Start());
    ASSERT_TRUE(folder.Close());

    for (DWORD dwGapMs : { 0u, 100u, 200u }) {
        CStarts starts(folder.Folder());
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(starts.Start());
            Sleep(dwGapMs);
        }
        EXPECT_TRUE(dolktest::WaitUntil([&] { return starts.Running().size() <= 1; }, 20000))
            << starts.Running().size() << " instances run, " << dwGapMs << " ms apart";
        std::vector<DWORD> running = starts.Running();
        ASSERT_EQ(1u, running.size()) << dwGapMs << " ms apart";
        HWND hMain = nullptr;
        EXPECT_TRUE(dolktest::WaitUntil([&] { return (hMain = FindProcessWindow(running[0], nullptr, L"Dolk")) != nullptr; }, 10000));
        // A later start must not come up beside it, for half a second at least.
        EXPECT_FALSE(dolktest::WaitUntil([&] { return starts.Running().size() > 1; }, 500))
            << "a later start must not run beside it";
        PostMessageW(hMain, WM_CLOSE, 0, 0);
        EXPECT_TRUE(dolktest::WaitUntil([&] { return starts.Running().empty(); }, 10000));
    }
}

// Another program's mapping under the marker's name, naming no window, does not keep DOLK from
// starting; a second start still ends rather than run beside the first.
TEST(SingleInstanceE2E, ForeignMarkerDoesNotKeepDolkFromStarting)
{
    HANDLE hForeign = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4,
                                         L"SingleInstanceChecker_MMF_DOLK");
    ASSERT_NE(nullptr, hForeign);
    ASSERT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError()) << "a DOLK is running";
    DolkProcess dolk;
    EXPECT_TRUE(dolk.Start());
    EXPECT_NE(static_cast<DWORD>(STILL_ACTIVE), dolk.RunAnotherInstance());
    EXPECT_TRUE(dolk.Close());
    CloseHandle(hForeign);
}

} // namespace
