#include "FwInternal.h"

#include <atomic>
#include <exception>
#include <new>
#include <string>

namespace {

std::atomic<AFX_EXCEPTION_NOTICE> g_pfnNotice{ nullptr };
// A notice that throws, or that dispatches a message whose handler throws, must not report
// itself for ever.
thread_local bool t_bInNotice = false;

// what() is narrow text of unknown code page: bytes above 0x7F are kept as Latin-1 so that
// nothing of it is dropped.
std::wstring Widen(const char* psz)
{
    std::wstring w;
    for (const char* p = psz; p && *p && w.size() < 400; ++p)
        w += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return w;
}

}   // namespace

void AfxSetExceptionNotice(AFX_EXCEPTION_NOTICE pfnNotice)
{
    g_pfnNotice.store(pfnNotice);
}

void AfxReportCaughtException(LPCWSTR lpszWhere) noexcept
{
    std::wstring strWhat;
    bool bNoMemory = false;
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        bNoMemory = true;
    }
    catch (const std::exception& e)
    {
        strWhat = Widen(e.what());
    }
    catch (...)
    {
        strWhat = L"an exception that is not a std::exception";
    }
    const std::wstring strWhere = lpszWhere ? lpszWhere : L"a callback";
    if (bNoMemory)
    {
        ::OutputDebugStringW((L"Out of memory in " + strWhere + L": the process cannot go on.\n").c_str());
        // Not continuable: the filter writes its dump and the process ends with this code.
        ::RaiseException(static_cast<DWORD>(STATUS_NO_MEMORY), EXCEPTION_NONCONTINUABLE, 0, nullptr);
        return;
    }
    std::wstring strText;
    try
    {
        strText = L"An error was stopped in " + strWhere + L" and the program goes on: " + strWhat + L"\n";
    }
    catch (...)
    {
        return;
    }
    ::OutputDebugStringW(strText.c_str());
    AFX_EXCEPTION_NOTICE pfn = g_pfnNotice.load();
    if (pfn == nullptr || t_bInNotice)
        return;
    t_bInNotice = true;
    try
    {
        pfn(strText.c_str());
    }
    catch (...)
    {
        ::OutputDebugStringW(L"The exception notice itself failed.\n");
    }
    t_bInNotice = false;
}
