/*
 * Builds the pipe's security descriptor from SDDL text: network logons are denied, SYSTEM and the
 * process's own user get full access, and authenticated users get read and write without the right
 * to create instances.
 */
#include "PipeSecurity.h"

#include <sddl.h>

namespace
{
// FILE_GENERIC_READ | FILE_GENERIC_WRITE without FILE_APPEND_DATA (create instance).
const DWORD PIPE_CLIENT_ACCESS = (FILE_GENERIC_READ | FILE_GENERIC_WRITE) & ~FILE_APPEND_DATA;

std::wstring CurrentUserSid()
{
    std::wstring strSid;
    HANDLE hToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken))
        return strSid;
    BYTE abInfo[256];
    DWORD cb = 0;
    if (GetTokenInformation(hToken, TokenUser, abInfo, sizeof(abInfo), &cb))
    {
        LPWSTR pszSid = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(abInfo)->User.Sid, &pszSid))
        {
            strSid = pszSid;
            LocalFree(pszSid);
        }
    }
    CloseHandle(hToken);
    return strSid;
}
}

std::wstring LogPipeSddl()
{
    wchar_t szAccess[16];
    // The mask comes out as 0x0012019B.
    wsprintfW(szAccess, L"0x%08X", PIPE_CLIENT_ACCESS);
    std::wstring strSddl = L"D:P(D;;GA;;;NU)(A;;GA;;;SY)";
    std::wstring strUser = CurrentUserSid();
    // Without a SID the entry is left out, and the user has only what the authenticated users
    // entry grants.
    if (!strUser.empty())
        strSddl += L"(A;;GA;;;" + strUser + L")";
    strSddl += L"(A;;" + std::wstring(szAccess) + L";;;AU)";
    return strSddl;
}

PSECURITY_DESCRIPTOR CreateLogPipeSecurityDescriptor()
{
    PSECURITY_DESCRIPTOR pSd = nullptr;
    // The descriptor is allocated by the system; the caller releases it with LocalFree. On null,
    // OpenPipeObjects creates no pipe.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(LogPipeSddl().c_str(), SDDL_REVISION_1, &pSd, nullptr))
        return nullptr;
    return pSd;
}
