/*
 * Tests how a command line becomes a CCommandLineInfo and what ProcessShellCommand returns for
 * each shell command. The parse test feeds strings to CWinApp::ParseCommandLine and compares the
 * command, file and printer fields; the other sets the command directly and bypasses the parser.
 * CParseApp replaces document opening, so no real document is needed.
 */
#include "FwCoreHeaders.h"
#include <gtest/gtest.h>

namespace {

class CParseApp : public CWinApp
{
public:
    CString m_strOpened;
    int m_nNew = 0;
    // Records the name and reports failure, which is why the FileOpen case below expects FALSE.
    CDocument* OpenDocumentFile(LPCWSTR lpszFileName) override
    {
        m_strOpened = lpszFileName;
        return nullptr;
    }
};

} // namespace

TEST(CommandLine, ParseTable)
{
    using C = CCommandLineInfo;
    struct Case
    {
        const wchar_t* cmdline;
        // Starts from FileNothing in place of the default FileNew. This shows whether a switch
        // sets the command itself, and that a bare file name turns only FileNew into FileOpen:
        // with the preset, log.txt is stored but the command stays FileNothing.
        bool bPresetNothing;
        int nShell;
        const wchar_t* file;
        const wchar_t* printer;
    };
    const Case cases[] = {
        { L"dolk.exe", false, C::FileNew, L"", L"" },
        { L"dolk.exe", true, C::FileNothing, L"", L"" },
        { L"dolk.exe log.txt", false, C::FileOpen, L"log.txt", L"" },
        { L"dolk.exe log.txt", true, C::FileNothing, L"log.txt", L"" },   // the bare name is ignored
        { L"dolk.exe \"C:\\my logs\\a b.txt\"", false, C::FileOpen, L"C:\\my logs\\a b.txt", L"" },
        { L"dolk.exe /p a.txt", true, C::FilePrint, L"a.txt", L"" },
        { L"dolk.exe -pt a.txt Printer Drv Port", true, C::FilePrintTo, L"a.txt", L"Printer" },
        { L"dolk.exe /dde", true, C::FileDDE, L"", L"" },
        { L"dolk.exe /Register", true, C::AppRegister, L"", L"" },
        { L"dolk.exe -regserver", true, C::AppRegister, L"", L"" },
        { L"dolk.exe /Unregister", true, C::AppUnregister, L"", L"" },
        { L"dolk.exe /UNREGSERVER", true, C::AppUnregister, L"", L"" },
        { L"dolk.exe /unknown", true, C::FileNothing, L"", L"" },
        { L"dolk.exe /Embedding", false, C::FileNew, L"", L"" },
    };
    CParseApp app;
    for (const Case& c : cases) {
        // A fresh object for each row, since parsing adds to whatever the object already holds.
        CCommandLineInfo info;
        if (c.bPresetNothing)
            info.m_nShellCommand = CCommandLineInfo::FileNothing;
        app.ParseCommandLine(info, c.cmdline);
        EXPECT_EQ(c.nShell, static_cast<int>(info.m_nShellCommand)) << c.cmdline;
        EXPECT_STREQ(c.file, info.m_strFileName.GetString()) << c.cmdline;
        EXPECT_STREQ(c.printer, info.m_strPrinterName.GetString()) << c.cmdline;
    }

    // The table has no columns for driver and port, the third and fourth names after /pt, so they
    // are checked here.
    CCommandLineInfo pt;
    app.ParseCommandLine(pt, L"dolk.exe /pt a.txt Printer Drv Port");
    EXPECT_STREQ(L"Drv", pt.m_strDriverName.GetString());
    EXPECT_STREQ(L"Port", pt.m_strPortName.GetString());
    CCommandLineInfo emb;
    // Both switch prefixes, - and /, are accepted in one command line, and these switches also
    // turn the splash screen off.
    app.ParseCommandLine(emb, L"dolk.exe -Embedding /Automation");
    EXPECT_TRUE(emb.m_bRunEmbedded);
    EXPECT_TRUE(emb.m_bRunAutomated);
    EXPECT_FALSE(emb.m_bShowSplash);
}

TEST(CommandLine, ProcessShellCommandResults)
{
    using C = CCommandLineInfo;
    struct Case { int nShell; BOOL bResult; };
    const Case cases[] = {
        { C::FileNothing, TRUE }, { C::FileNew, TRUE }, { C::FilePrint, TRUE }, { C::FileDDE, TRUE },
        { C::AppRegister, FALSE }, { C::AppUnregister, FALSE },
        { C::FileOpen, FALSE },   // OpenDocumentFile returned NULL
    };
    CParseApp app;
    for (const Case& c : cases) {
        CCommandLineInfo info;
        info.m_nShellCommand = static_cast<decltype(info.m_nShellCommand)>(c.nShell);
        // Set for each command, though FileOpen is the case that needs it.
        info.m_strFileName = L"x.log";
        EXPECT_EQ(c.bResult, app.ProcessShellCommand(info)) << c.nShell;
    }
    // The override must have received the file name unchanged.
    EXPECT_STREQ(L"x.log", app.m_strOpened.GetString());
}
