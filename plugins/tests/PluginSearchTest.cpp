// The plug-in search on real folders of real DLLs: copies of the test plug-ins built beside
// this executable (plugin-pool\), loaded through the real loader.
#include "PluginSearch.h"
#include "CPluginRecord.h"
#include "PluginTestFolder.h"

#include <gtest/gtest.h>
#include <io.h>

namespace {

class PluginSearchTest : public ::testing::Test
{
protected:
    CPluginTestFolder m_folder;
    CPluginRecord* m_pRecords = nullptr;
    int m_nCount = 0;

    void TearDown() override { delete[] m_pRecords; }

    int Search() { return LoadPluginsFrom(m_folder.Path(), m_pRecords, m_nCount); }
};

TEST_F(PluginSearchTest, EmptyFolderGivesNoRecords)
{
    EXPECT_EQ(0, Search());
    EXPECT_EQ(0, m_nCount);
    EXPECT_EQ(nullptr, m_pRecords);
}

// Files that are not plug-ins are skipped; the DLLs among them are loaded once and released
// once, so nothing of them stays in the process.
TEST_F(PluginSearchTest, NonPluginsAreLoadedOnceAndReleased)
{
    m_folder.AddPlugin(L"TPNoEntry.dll", L"NoEntry.dll");
    m_folder.AddPlugin(L"TPNothing.dll", L"Nothing.dll");
    m_folder.AddFolder(L"Folder.dll");
    m_folder.AddFile(L"Junk.dll", "this is not a PE image");

    EXPECT_EQ(0, Search());
    EXPECT_EQ(nullptr, m_pRecords);

    struct { LPCWSTR name; int entryCalls; } cases[] = {
        { L"NoEntry.dll", 0 },
        { L"Nothing.dll", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << CW2Utf8(c.name));
        EXPECT_EQ(1, PluginCounter(c.name, L"ATTACH"));
        EXPECT_EQ(1, PluginCounter(c.name, L"DETACH"));
        EXPECT_EQ(c.entryCalls, PluginCounter(c.name, L"ENTRY"));
        EXPECT_EQ(nullptr, ::GetModuleHandleW(m_folder.Path() + c.name));
    }
}

// Plug-ins come in search order and stay loaded through their records from the one load
// that found them: each DLL is attached once and its entry point answers once.
TEST_F(PluginSearchTest, PluginsStayLoadedInSearchOrder)
{
    m_folder.AddPlugin(L"TPClass.dll", L"A.dll");
    m_folder.AddPlugin(L"TPNoEntry.dll", L"Skip.dll");
    m_folder.AddPlugin(L"TPClass.dll", L"B.dll");

    ASSERT_EQ(2, Search());
    ASSERT_NE(nullptr, m_pRecords);

    CStringList lstExpected;
    for (const CString& name : m_folder.SearchOrder())
        if (name != L"Skip.dll")
            lstExpected.AddTail(m_folder.Path() + name);
    ASSERT_EQ(2, lstExpected.GetCount());

    POSITION pos = lstExpected.GetHeadPosition();
    for (int i = 0; i < 2; ++i)
    {
        CString strPath = lstExpected.GetNext(pos);
        CString strName = strPath.Mid(m_folder.Path().GetLength());
        SCOPED_TRACE(::testing::Message() << CW2Utf8(strName));
        const CPluginRecord& rec = m_pRecords[i];
        EXPECT_EQ(strPath, rec.m_strPath);
        ASSERT_NE(nullptr, rec.m_hModule);
        EXPECT_EQ(rec.m_hModule, ::GetModuleHandleW(strPath));
        ASSERT_NE(nullptr, rec.m_pViewClass);
        EXPECT_STREQ("CTestPluginObject", rec.m_pViewClass->m_lpszClassName);
        EXPECT_EQ(1, PluginCounter(strName, L"ENTRY"));
        EXPECT_EQ(1, PluginCounter(strName, L"ATTACH"));
        EXPECT_EQ(0, PluginCounter(strName, L"DETACH"));
    }

    // The records own the modules: destroying them unloads both DLLs.
    delete[] m_pRecords;
    m_pRecords = nullptr;
    for (LPCWSTR name : { L"A.dll", L"B.dll" })
    {
        EXPECT_EQ(1, PluginCounter(name, L"DETACH"));
        EXPECT_EQ(nullptr, ::GetModuleHandleW(m_folder.Path() + name));
    }
}

// A library the process already holds is probed like any other and stays loaded, because
// the search gives back exactly the reference it took.
TEST_F(PluginSearchTest, LibraryAlreadyInUseKeepsItsReference)
{
    CString strPath = m_folder.AddPlugin(L"TPNoEntry.dll", L"InUse.dll");
    HMODULE hHeld = ::LoadLibraryW(strPath);
    ASSERT_NE(nullptr, hHeld);

    EXPECT_EQ(0, Search());
    EXPECT_EQ(hHeld, ::GetModuleHandleW(strPath));

    ::FreeLibrary(hHeld);
    EXPECT_EQ(nullptr, ::GetModuleHandleW(strPath));
}

// A DLL planted in the current directory must not satisfy a plug-in's import.
TEST_F(PluginSearchTest, CurrentDirectoryDoesNotServeDependencies)
{
    CPluginTestFolder cwd;
    cwd.AddPlugin(L"TPDep.dll", L"TPDep.dll");
    CString strPlugin = m_folder.AddPlugin(L"TPNeedsDep.dll", L"NeedsDep.dll");

    WCHAR oldDir[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, oldDir);
    ASSERT_TRUE(::SetCurrentDirectoryW(cwd.Path()));

    // The default search does use the current directory, so the setup can show the fault.
    ::SetDllDirectoryW(nullptr);
    HMODULE hControl = ::LoadLibraryW(strPlugin);
    EXPECT_NE(nullptr, hControl) << "the default search should find TPDep.dll in the current directory";
    if (hControl)
        ::FreeLibrary(hControl);
    for (LPCWSTR name : { L"TPDep.dll" })
        if (HMODULE h = ::GetModuleHandleW(cwd.Path() + name))
            ::FreeLibrary(h);

    EXPECT_EQ(0, Search());
    ::SetCurrentDirectoryW(oldDir);
    EXPECT_EQ(nullptr, m_pRecords);
}

TEST(PluginPatternTest, PatternMustFitItsBuffer)
{
    struct { int folderLength; BOOL fits; } cases[] = {
        { 8, TRUE },
        { MAX_PATH - 6, TRUE },     // folder + "*.dll" + terminator is exactly MAX_PATH
        { MAX_PATH - 5, FALSE },
        { 300, FALSE },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folderLength);
        CString strFolder = CString(L"C:\\") + CString(L'x', c.folderLength - 4) + L"\\";
        ASSERT_EQ(c.folderLength, strFolder.GetLength());
        WCHAR pattern[MAX_PATH];
        EXPECT_EQ(c.fits, MakePluginPattern(strFolder, pattern));
        EXPECT_STREQ(c.fits ? (strFolder + L"*.dll").GetString() : L"", pattern);
    }
}

TEST(PluginPatternTest, FolderTooLongOrEmptyFindsNothing)
{
    for (CString strFolder : { CString(L"C:\\") + CString(L'y', 300) + L"\\", CString() })
    {
        CPluginRecord* pRecords = nullptr;
        int nCount = 0;
        EXPECT_EQ(0, LoadPluginsFrom(strFolder, pRecords, nCount));
        EXPECT_EQ(nullptr, pRecords);
    }
}

// The search folder is the executable's, wherever the process was started from.
TEST(PluginPatternTest, ExecutableFolderIgnoresCurrentDirectory)
{
    WCHAR exe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    CPluginTestFolder elsewhere;
    WCHAR oldDir[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, oldDir);
    ASSERT_TRUE(::SetCurrentDirectoryW(elsewhere.Path()));
    CString strFolder = GetExecutableFolder();
    ::SetCurrentDirectoryW(oldDir);
    EXPECT_STREQ(FolderOfPath(exe).GetString(), strFolder.GetString());
    EXPECT_EQ(L'\\', strFolder[strFolder.GetLength() - 1]);
}

} // namespace
