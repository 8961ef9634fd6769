// The About box: the application's icon, "Dolk V" with the running executable's major and
// minor version, a notice line and OK. A modal dialog on template 100.
#pragma once

#include "CDialog.h"
#include "CString.h"

class CAboutDlg : public CDialog
{
public:
    CAboutDlg();
    ~CAboutDlg() override;

    BOOL OnInitDialog() override;

protected:
    DECLARE_MESSAGE_MAP()
};

// "major.minor" from the high and low words of dwFileVersionMS, unsigned, no leading zeros.
CString FormatAppVersion(DWORD dwFileVersionMS);
// The running executable's version as FormatAppVersion gives it; empty if it has no
// readable version resource. Read afresh on every call.
CString GetAppVersionString();
// Shows the About box modally and returns when it is closed; the body of every
// OnAppAbout handler.
void ShowAboutBox();
