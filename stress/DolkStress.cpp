// The reliability suite: load, faults, bad input and the pipe's security, each against a
// fresh copy of the real dolk.exe over the real pipe. Prints one table; the exit code is
// non-zero when anything was lost, hung or wrong.
//   DolkStress [--short] [--only ROW]
// Child modes, started by the suite itself:
//   --client ID COUNT [STATS]  sends COUNT records "L<ID>-<seq> <payload>\n" (type 2 from odd
//                       clients), retrying while busy; writes each record's wait to STATS
//   --attack N EVENT    N threads connect and never write, reconnecting when dropped
//   --flood ID          sends records until the pipe has been gone for 3 s
//   --hold EVENT        connects, sets the named event and waits forever without writing
//   --bigwrite EVENT    connects and writes 64 KB messages, over and over, setting the
//                       named event once it has been inside a write
// The serial row needs with-device.sh around the suite (DOLK_STRESS_CTL, COM5/COM6).
#include "StressRows.h"

#include <cstdio>
#include <functional>

int wmain(int argc, wchar_t** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"--client" && argc > 3)
        return ClientMain(wcstoul(argv[2], nullptr, 10), wcstoul(argv[3], nullptr, 10), argc > 4 ? argv[4] : nullptr);
    if (mode == L"--attack" && argc > 3)
        return AttackMain(wcstoul(argv[2], nullptr, 10), argv[3]);
    if (mode == L"--flood" && argc > 2)
        return FloodMain(wcstoul(argv[2], nullptr, 10));
    if (mode == L"--hold" && argc > 2)
        return HoldMain(argv[2]);
    if (mode == L"--bigwrite" && argc > 2)
        return BigWriteMain(argv[2]);

    bool bShort = false;
    std::string only;
    for (int i = 1; i < argc; ++i)
    {
        std::wstring a = argv[i];
        if (a == L"--short")
            bShort = true;
        else if (a == L"--only" && i + 1 < argc)
            only = Narrow(argv[++i]);
        else
        {
            fwprintf(stderr, L"DolkStress: unknown argument %ls\n", a.c_str());
            return 2;
        }
    }

    // Only the serial row gives DOLK a port; the others must not see the device.
    wchar_t szPort[64] = {};
    GetEnvironmentVariableW(L"DOLK_SERIAL_PORT", szPort, 64);
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", nullptr);

    struct Entry { const char* key; std::function<Row()> run; bool bFullOnly = false; };
    std::vector<Entry> entries = {
        { "load", [&] { return bShort ? LoadRow(4, 100) : LoadRow(16, 1000); } },
        { "silent", SilentClientRow },
        { "attack", [&] { return bShort ? SilentAttackRow(16, 4, 50) : SilentAttackRow(64, 4, 500); } },
        { "spread", [&] { return SpreadAttackRow(8, 32, bShort ? 40 : 200); } },
        { "killed", KilledClientRow },
        { "viewer", [&] { return LogViewerRow(bShort ? 200 : 2000); } },
        { "locked", LogLockedRow },
        { "disk", DiskFullRow },
        { "deep", LongPathRow },
        { "close", CloseDuringFloodRow },
        { "serial", [&] { return SerialReplugRow(szPort); } },
        { "devflood", [&] { return DeviceFloodRow(szPort, bShort ? 2 : 10); } },
        { "plugin", FaultPluginRow },
        { "hangplugin", HangPluginRow },
        { "bad", [&] { return BadInputRow(bShort ? 2000 : 100000, bShort ? 53 : 1); } },
        { "security", SecurityRow },
        { "name", PipeNameRow },
        { "twice", [&] { return TwoStartsRow(4); }, true },
        { "squat", SquatterRow },
        { "pointers", PointerMessageRow },
        { "hugetext", HugeForeignTextRow },
        { "clear", [&] { return ClearRaceRow(bShort ? 100 : 1000); } },
    };
    std::vector<Row> rows;
    for (const Entry& e : entries)
    {
        if (!only.empty() ? only != e.key : bShort && e.bFullOnly)
            continue;
        ULONGLONG t0 = Now();
        rows.push_back(e.run());
        printf("  [%s] %s (%.1f s)\n", rows.back().ok ? "ok" : "FAIL", rows.back().name.c_str(), (Now() - t0) / 1000.0);
    }

    bool bAllOk = true;
    printf("\n%-44s %-6s %s\n", "Row", "Result", "Figures");
    printf("%s\n", std::string(120, '-').c_str());
    for (const Row& r : rows)
    {
        printf("%-44s %-6s %s\n", r.name.c_str(), r.ok ? "PASS" : "FAIL", r.detail.c_str());
        bAllOk = bAllOk && r.ok;
    }
    printf("%s\n", bAllOk ? "All rows passed." : "Some rows FAILED.");
    return bAllOk ? 0 : 1;
}
