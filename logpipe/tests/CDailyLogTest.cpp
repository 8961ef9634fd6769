// The day's log on real files in a folder of the test's own: sharing, the queue, a write
// that fails halfway, a folder deeper than MAX_PATH and the day's change.
#include "CDailyLog.h"
#include "DolkTestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
SYSTEMTIME Day(WORD wYear, WORD wMonth, WORD wDay)
{
    SYSTEMTIME st = {};
    st.wYear = wYear;
    st.wMonth = wMonth;
    st.wDay = wDay;
    return st;
}

const SYSTEMTIME DAY1 = Day(2026, 3, 9);

// The returned path ends in a backslash because callers append a file name to it directly; process
// id and tick count keep runs apart.
std::wstring TempFolder()
{
    wchar_t szTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, szTemp);
    std::wstring strFolder = std::wstring(szTemp) + L"dailylog-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(GetTickCount64()) + L"\\";
    CreateDirectoryW(strFolder.c_str(), nullptr);
    return strFolder;
}

// The long form, so that a file deeper than MAX_PATH is read too.
std::string ReadFileBytes(const std::wstring& strPath)
{
    const std::wstring strLong = CDailyLog::LongPathForm(strPath);
    if (GetFileAttributesW(strLong.c_str()) == INVALID_FILE_ATTRIBUTES)
        return "<missing>";
    return dolktest::ReadWholeFile(strLong);
}

// Writes the first half of what it is given, then reports a full disk, while armed.
int g_nFailingWrites = 0;
BOOL HalfThenDiskFull(HANDLE hFile, const void* pData, DWORD cb, DWORD* pcbWritten)
{
    if (g_nFailingWrites == 0)
        return WriteFile(hFile, pData, cb, pcbWritten, nullptr);
    --g_nFailingWrites;
    WriteFile(hFile, pData, cb / 2, pcbWritten, nullptr);
    // Set after WriteFile, which may change the last error itself. For a 12-byte record the caller
    // sees FALSE, 6 bytes written and ERROR_DISK_FULL.
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

class DailyLogTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // RemoveDirectoryW only removes an empty folder, so a test that creates anything besides
        // these two days' files has to delete it itself.
        for (const wchar_t* szName : { L"RuRIdo_20260309.txt", L"RuRIdo_20260310.txt" })
            DeleteFileW((m_strFolder + szName).c_str());
        RemoveDirectoryW(m_strFolder.c_str());
    }
    std::wstring Path(const SYSTEMTIME& st = DAY1) const { return m_strFolder + CDailyLog::FileNameFor(st); }

    std::wstring m_strFolder = TempFolder();
};
}

TEST_F(DailyLogTest, AViewerWithFullSharingNeverCostsARecord)
{
    CDailyLog log(m_strFolder);
    ASSERT_TRUE(log.Append("one\r\n", DAY1));
    HANDLE hViewer = CreateFileW(Path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hViewer);
    log.Close();   // the next record must open the file again past the viewer
    EXPECT_TRUE(log.Append("two\r\n", DAY1));
    EXPECT_TRUE(log.Append("three", DAY1));
    char buf[64] = {};
    DWORD cb = 0;
    // This handle has not read yet, so it starts at offset 0 and sees the record from before the
    // reopening as well as the two after it.
    ReadFile(hViewer, buf, sizeof(buf), &cb, nullptr);
    CloseHandle(hViewer);
    EXPECT_EQ("one\r\ntwo\r\nthree", std::string(buf, cb));
    EXPECT_EQ(0u, log.QueuedRecords());
}

TEST_F(DailyLogTest, RecordsWaitInOrderWhileTheFileIsLockedAndOverflowIsCountedInOneLine)
{
    CDailyLog log(m_strFolder);
    log.SetQueueLimits(3, 1 << 20);
    ASSERT_TRUE(log.Append("a\r\n", DAY1));
    log.Close();
    // Share mode 0 makes other opens of the file fail until hLock is closed. The log had to be
    // closed first, or this open would itself be refused.
    HANDLE hLock = CreateFileW(Path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hLock);
    for (const char* psz : { "b\r\n", "c\r\n", "d\r\n", "e\r\n", "f\r\n" })
        EXPECT_FALSE(log.Append(psz, DAY1)) << psz;
    // With room for three records, b, c and d wait while e and f are dropped: the oldest are kept.
    EXPECT_EQ(3u, log.QueuedRecords());
    EXPECT_EQ(2u, log.DroppedRecords());
    log.Tick();
    char buf[64] = {};
    DWORD cb = 0;
    ReadFile(hLock, buf, sizeof(buf), &cb, nullptr);
    EXPECT_EQ("a\r\n", std::string(buf, cb));
    CloseHandle(hLock);

    // The lock is gone, so one Tick writes the three waiting records and then the line for the two
    // lost ones, which stands where they would have been.
    log.Tick();
    EXPECT_EQ("a\r\nb\r\nc\r\nd\r\n[DOLK: 2 records were not logged: the log file could not be written]\r\n",
              ReadFileBytes(Path()));
    EXPECT_TRUE(log.Append("g\r\n", DAY1));
    EXPECT_EQ(0u, log.DroppedRecords());
    EXPECT_EQ(0u, log.QueuedRecords());
}

TEST_F(DailyLogTest, AWriteThatFailsHalfwayLeavesNoHalfRecordAndTheRecordGoesOutWholeLater)
{
    CDailyLog log(m_strFolder, &HalfThenDiskFull);
    ASSERT_TRUE(log.Append("before\r\n", DAY1));
    // One failure is for the Append and one for the Tick below, so the next write after them
    // succeeds.
    g_nFailingWrites = 2;
    EXPECT_FALSE(log.Append("0123456789\r\n", DAY1));
    // Six of the record's twelve bytes did reach the file, so this holds only if the log cut them
    // off again.
    EXPECT_EQ("before\r\n", ReadFileBytes(Path()));
    log.Tick();
    EXPECT_EQ("before\r\n", ReadFileBytes(Path()));
    EXPECT_EQ(1u, log.QueuedRecords());
    // Room again: the waiting record first, whole, then the new one.
    EXPECT_TRUE(log.Append("after\r\n", DAY1));
    EXPECT_EQ("before\r\n0123456789\r\nafter\r\n", ReadFileBytes(Path()));
}

TEST_F(DailyLogTest, AFolderDeeperThanMaxPathIsLoggedTo)
{
    std::wstring strDeep = m_strFolder;
    std::vector<std::wstring> created;
    // Each round adds 41 characters, and LongPathForm is needed once the path passes MAX_PATH. The
    // created list has parents before children.
    while (strDeep.size() < 300)
    {
        strDeep += std::wstring(40, L'd') + L"\\";
        ASSERT_TRUE(CreateDirectoryW(CDailyLog::LongPathForm(strDeep).c_str(), nullptr)) << GetLastError();
        created.push_back(strDeep);
    }
    {
        // The inner block destroys the log before the file and folders are deleted.
        CDailyLog log(strDeep);
        EXPECT_TRUE(log.Append("deep\r\n", DAY1));
    }
    std::wstring strFile = strDeep + CDailyLog::FileNameFor(DAY1);
    EXPECT_GT(strFile.size(), 300u);
    EXPECT_EQ("deep\r\n", ReadFileBytes(strFile));
    DeleteFileW(CDailyLog::LongPathForm(strFile).c_str());
    // Deepest first, since a folder that still holds another cannot be removed.
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        RemoveDirectoryW(CDailyLog::LongPathForm(*it).c_str());
}

TEST_F(DailyLogTest, TheDayOfEachRecordNamesItsFileAndAnEmptyRecordOnlyCreatesIt)
{
    CDailyLog log(m_strFolder);
    EXPECT_TRUE(log.Append("", DAY1));
    // An empty result, not "<missing>", shows that the file was created.
    EXPECT_EQ("", ReadFileBytes(Path()));
    EXPECT_TRUE(log.Append("late\r\n", DAY1));
    EXPECT_TRUE(log.Append("early\r\n", Day(2026, 3, 10)));
    log.Close();
    EXPECT_EQ("late\r\n", ReadFileBytes(Path()));
    EXPECT_EQ("early\r\n", ReadFileBytes(Path(Day(2026, 3, 10))));
    EXPECT_EQ(L"RuRIdo_20260309.txt", CDailyLog::FileNameFor(DAY1));
}
