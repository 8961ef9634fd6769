// A plug-in for tests, built in several forms from this one source:
//   TEST_PLUGIN_NO_ENTRY        exports no "MultiViewDll"
//   TEST_PLUGIN_STORES_NOTHING  exports it, but leaves the class NULL
//   TEST_PLUGIN_VIEW            hands back a real view (needs the document classes)
//   (none of these)             hands back a plain dynamically creatable class
//   TEST_PLUGIN_NEEDS_DEP       also imports TestPluginDepValue from TPDep.dll
// The view names its document after the DLL's file name, up to the first '#' or '.', so one
// binary copied as "A.dll" and "Com_Connection#2.dll" gives the titles "A" and "Com_Connection";
// the environment variable TP_TITLE_<file name>, when set, gives the title instead.
// Every load, unload and entry call is counted in an environment variable of the process
// (TP_<file name>_ATTACH / _DETACH / _ENTRY), which outlives the DLL itself.
#if defined(TEST_PLUGIN_VIEW)
#include "Framework.h"
#else
#include "CObject.h"
#endif

#include <string>

static HMODULE g_hSelf = nullptr;

static std::wstring SelfFileName()
{
    WCHAR path[MAX_PATH] = L"";
    ::GetModuleFileNameW(g_hSelf, path, MAX_PATH);
    std::wstring s(path);
    size_t slash = s.find_last_of(L"\\/");
    return slash == std::wstring::npos ? s : s.substr(slash + 1);
}

static void Bump(const wchar_t* what)
{
    std::wstring name = L"TP_" + SelfFileName() + L"_" + what;
    WCHAR value[32] = L"0";
    ::GetEnvironmentVariableW(name.c_str(), value, 32);
    ::SetEnvironmentVariableW(name.c_str(), std::to_wstring(_wtoi(value) + 1).c_str());
}

BOOL WINAPI DllMain(HINSTANCE hInst, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH)
    {
        g_hSelf = hInst;
        Bump(L"ATTACH");
    }
    else if (dwReason == DLL_PROCESS_DETACH)
        Bump(L"DETACH");
    return TRUE;
}

#if defined(TEST_PLUGIN_VIEW)

class CTestPluginView : public CView
{
    DECLARE_DYNCREATE(CTestPluginView)
public:
    void OnDraw(HDC) override {}
    void OnInitialUpdate() override
    {
        std::wstring file = SelfFileName();
        WCHAR given[256];
        std::wstring title;
        if (::GetEnvironmentVariableW((L"TP_TITLE_" + file).c_str(), given, 256) > 0)
            title = given;
        else
            title = file.substr(0, file.find_first_of(L"#."));
        GetDocument()->SetTitle(title.c_str());
        CView::OnInitialUpdate();
    }
};
IMPLEMENT_DYNCREATE(CTestPluginView, CView)
#define TEST_PLUGIN_CLASS CTestPluginView

#else

class CTestPluginObject : public CObject
{
    DECLARE_DYNCREATE(CTestPluginObject)
};
IMPLEMENT_DYNCREATE(CTestPluginObject, CObject)
#define TEST_PLUGIN_CLASS CTestPluginObject

#endif

#if defined(TEST_PLUGIN_NEEDS_DEP)
extern "C" __declspec(dllimport) int TestPluginDepValue();
#endif

#if !defined(TEST_PLUGIN_NO_ENTRY)
extern "C" __declspec(dllexport) void MultiViewDll(CRuntimeClass** ppClass)
{
    Bump(L"ENTRY");
#if defined(TEST_PLUGIN_NEEDS_DEP)
    if (TestPluginDepValue() != 42)
        return;
#endif
#if !defined(TEST_PLUGIN_STORES_NOTHING)
    *ppClass = RUNTIME_CLASS(TEST_PLUGIN_CLASS);
#else
    (void)ppClass;
#endif
}
#endif
