#include "CAboutDlg.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg()
    : CDialog(IDD_ABOUTBOX, nullptr)
{
}

CAboutDlg::~CAboutDlg() = default;

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString strLine(L"Dolk V");
    strLine += GetAppVersionString();
    if (CWnd* pLine = GetDlgItem(IDC_VERSION_LINE))
        pLine->SetWindowText(strLine);
    return TRUE;   // the framework puts the focus on the default button, OK
}

CString FormatAppVersion(DWORD dwFileVersionMS)
{
    // "%d" of 16-bit halves: both are below 65536, so signed and unsigned print the same.
    CString strVersion;
    strVersion.Format(L"%d.%d", static_cast<int>(HIWORD(dwFileVersionMS)),
                      static_cast<int>(LOWORD(dwFileVersionMS)));
    return strVersion;
}

CString GetAppVersionString()
{
    WCHAR szPath[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, szPath, MAX_PATH);

    DWORD cbInfo = GetFileVersionInfoSizeW(szPath, nullptr);
    // A file without a version resource gives 0; new[0] is valid and the read below fails.
    BYTE* pInfo = new BYTE[cbInfo];

    CString strVersion;
    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT cbFixed = 0;
    if (cbInfo != 0 && GetFileVersionInfoW(szPath, 0, cbInfo, pInfo)
        && VerQueryValueW(pInfo, L"\\", reinterpret_cast<void**>(&pFixed), &cbFixed)
        && pFixed != nullptr && cbFixed >= sizeof(VS_FIXEDFILEINFO)) {
        strVersion = FormatAppVersion(pFixed->dwFileVersionMS);
    }
    delete[] pInfo;
    return strVersion;
}

void ShowAboutBox()
{
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}
