// Prints what dolk-log costs against the real dolk.exe: records per second for N lines
// through dolk-log's standard input (UTF-16 and --ansi), next to the floor measured in the
// same run, the same number of records sent in-process with dolk_log_record in a loop.
// Run, from the clone's folder after make test:
//   xvfb-run -a sh -c 'scripts/wineprefix "$PWD/build/wine" && WINEPREFIX="$PWD/build/wine" scripts/wine-run build/tests/DolkLogBench.exe 2000'
#include "DolkProcess.h"
#include "dolklog.h"

#include <cstdio>
#include <string>

namespace
{
// An EDIT slows as it fills: every row starts from an empty console (WM_CONSOLE_CLEAR).
void ClearConsole(const DolkProcess& dolk)
{
    DWORD_PTR r = 0;
    SendMessageTimeoutW(dolk.Console(), WM_USER + 3, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
}

// Milliseconds for n records sent in-process, one connection each; 0 on a failure.
DWORD FloorMs(const DolkProcess& dolk, DWORD n)
{
    ClearConsole(dolk);
    DWORD start = GetTickCount();
    for (DWORD i = 0; i < n; ++i)
    {
        char line[80];
        int cb = wsprintfA(line, "floor %05lu of the benchmark's build output\n", static_cast<unsigned long>(i));
        if (dolk_log_record(nullptr, DOLK_LOG_TEXTA, line, cb, 5000) != ERROR_SUCCESS)
        {
            fprintf(stderr, "the floor's record %lu failed\n", static_cast<unsigned long>(i));
            return 0;
        }
    }
    DWORD ms = GetTickCount() - start;
    return ms ? ms : 1;
}

double Rate(DWORD n, DWORD ms)
{
    return ms ? n * 1000.0 / ms : 0.0;
}

std::string Lines(DWORD n, const char* tag)
{
    std::string s;
    for (DWORD i = 0; i < n; ++i)
    {
        char line[80];
        wsprintfA(line, "%s %05lu of the benchmark's build output\n", tag, static_cast<unsigned long>(i));
        s += line;
    }
    return s;
}
}

int wmain(int argc, wchar_t** argv)
{
    DWORD n = argc > 1 ? wcstoul(argv[1], nullptr, 10) : 2000;
    DolkProcess dolk;
    if (!dolk.Start())
    {
        fprintf(stderr, "cannot start dolk.exe\n");
        return 1;
    }
    std::wstring tool = dolk.Folder() + L"\\dolk-log.exe";
    // One record first, so that no row pays for DOLK's first record.
    RunTool(tool, L"warm-up");

    DWORD msFloor = FloorMs(dolk, n);
    if (msFloor == 0)
        return 1;

    ClearConsole(dolk);
    ToolResult wide = RunTool(tool, L"", Lines(n, "utf16"));
    ClearConsole(dolk);
    ToolResult ansi = RunTool(tool, L"--ansi", Lines(n, "ansi "));
    // The floor again, last: the better of its two runs counts, so the order favours no row.
    DWORD msFloor2 = FloorMs(dolk, n);
    if (msFloor2 == 0)
        return 1;
    msFloor = msFloor2 < msFloor ? msFloor2 : msFloor;
    if (wide.dwExit != 0 || ansi.dwExit != 0)
    {
        fprintf(stderr, "dolk-log failed: %s%s\n", wide.strErr.c_str(), ansi.strErr.c_str());
        return 1;
    }
    double floor = Rate(n, msFloor);
    printf("%lu records each, one connection per record, against dolk.exe\n", static_cast<unsigned long>(n));
    printf("  floor: dolk_log_record in a loop   %7.0f records/s (%lu ms, the better of a run before\n"
           "                                     and a run after the others)\n", floor, static_cast<unsigned long>(msFloor));
    printf("  dolk-log, standard input, UTF-16   %7.0f records/s (%lu ms), %.2f of the floor\n", Rate(n, wide.dwMs),
           static_cast<unsigned long>(wide.dwMs), Rate(n, wide.dwMs) / floor);
    printf("  dolk-log --ansi, standard input    %7.0f records/s (%lu ms), %.2f of the floor\n", Rate(n, ansi.dwMs),
           static_cast<unsigned long>(ansi.dwMs), Rate(n, ansi.dwMs) / floor);
    return 0;
}
