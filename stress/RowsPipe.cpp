// The pipe under attack: a process holding silent connections from many threads, and
// another program taking the pipe's name, before DOLK starts and while it runs.
#include "StressRows.h"

#include <atomic>
#include <vector>
#include <thread>

namespace
{
std::wstring UniqueEventName(const wchar_t* szWhat)
{
    return std::wstring(L"DolkStress") + szWhat + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(Now());
}

}

// One process connects from many threads and never writes, again and again. The other
// clients must keep at least half their rate and no record of theirs may wait over 1 s.
Row SilentAttackRow(unsigned nThreads, unsigned nClients, unsigned nPerClient)
{
    return RunOnDolk(Format("Faults: %u threads connect, never write", nThreads), [&](CStressDolk& dolk, Row& row) {
        LoadFigures calm, attacked;
        if (!RunLoadClients(nClients, nPerClient, calm))
        {
            row.detail = "cannot run the clients: " + calm.strWhy;
            return;
        }
        std::wstring eventName = UniqueEventName(L"Attack");
        HANDLE hEvent = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
        Child attacker;
        attacker.Start(L"--attack " + std::to_wstring(nThreads) + L" " + eventName);
        bool bAttacking = WaitForSingleObject(hEvent, 15000) == WAIT_OBJECT_0;
        CloseHandle(hEvent);
        Sleep(500);
        // The second run's records are told apart from the first's by the client ids.
        bool bRan = RunLoadClients(nClients, nPerClient, attacked);
        bool bAttackerUp = attacker.Wait(0) == STILL_ACTIVE;
        attacker.Kill();
        bool bSettled = Settle(dolk, "attack-end");
        std::string log = bSettled ? ReadLogWhenFree(dolk) : std::string();
        // Each run's clients send the same lines: every line must be in the log exactly twice.
        unsigned nTwice = 0;
        for (unsigned id = 0; id < nClients; ++id)
            for (unsigned seq = 0; seq < nPerClient; ++seq)
            {
                std::string line = LoadLine(id, seq);
                line.insert(line.size() - 1, "\r");
                size_t a = log.find(line);
                size_t b = a == std::string::npos ? a : log.find(line, a + 1);
                if (b != std::string::npos && log.find(line, b + 1) == std::string::npos)
                    ++nTwice;
            }
        const double dShare = calm.dRate > 0 ? attacked.dRate / calm.dRate : 0;
        row.ok = bAttacking && bRan && bAttackerUp && bSettled && attacked.nGaveUp == 0 && dShare >= 0.5 &&
                 attacked.dMaxWaitMs <= 1000 && nTwice == nClients * nPerClient;
        row.detail = Format("%u clients x %u: %.0f records/s alone, %.0f under attack (%.2f of it); wait per record under attack "
                            "max %.0f ms, p99 %.0f ms (alone max %.0f ms); %u of %u records logged once per run",
                            nClients, nPerClient, calm.dRate, attacked.dRate, dShare, attacked.dMaxWaitMs, attacked.dP99WaitMs,
                            calm.dMaxWaitMs, nTwice, nClients * nPerClient);
        if (!bAttacking)
            row.detail += "; the attacker NEVER connected";
    });
}

// Silent connections spread over several processes, each under the per-process cap, so
// that no rule by process id can tell them apart: together they outnumber the instances.
// An honest client that writes at once must still get an instance within the bound the
// short first-byte deadline gives (1 s here) and keep a useful rate.
Row SpreadAttackRow(unsigned nProcesses, unsigned nThreads, unsigned nRecords)
{
    return RunOnDolk(Format("Faults: %u processes x %u silent connections", nProcesses, nThreads), [&](CStressDolk& dolk, Row& row) {
        std::vector<Child> attackers(nProcesses);
        std::vector<HANDLE> events;
        for (unsigned i = 0; i < nProcesses; ++i)
        {
            std::wstring eventName = UniqueEventName((L"Spread" + std::to_wstring(i)).c_str());
            events.push_back(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
            attackers[i].Start(L"--attack " + std::to_wstring(nThreads) + L" " + eventName);
        }
        bool bAttacking = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), TRUE, 30000) == WAIT_OBJECT_0;
        for (HANDLE h : events)
            CloseHandle(h);
        // Let the attack fill every instance before the honest client comes.
        Sleep(1000);
        LoadFigures honest;
        bool bRan = RunLoadClients(1, nRecords, honest);
        unsigned nAttackersUp = 0;
        for (Child& c : attackers)
            nAttackersUp += c.Wait(0) == STILL_ACTIVE ? 1 : 0;
        for (Child& c : attackers)
            c.Kill();
        bool bSettled = Settle(dolk, "spread-end");
        std::string log = bSettled ? ReadLogWhenFree(dolk) : std::string();
        unsigned nOnce = 0;
        for (unsigned seq = 0; seq < nRecords; ++seq)
        {
            std::string line = LoadLine(0, seq);
            line.insert(line.size() - 1, "\r");
            size_t a = log.find(line);
            if (a != std::string::npos && log.find(line, a + 1) == std::string::npos)
                ++nOnce;
        }
        row.ok = bAttacking && bRan && nAttackersUp == nProcesses && bSettled && honest.nGaveUp == 0 && nOnce == nRecords &&
                 honest.dMaxWaitMs <= 1000;
        row.detail = Format("honest sender under attack: %.1f records/s, wait per record max %.0f ms, p99 %.0f ms; %u of %u "
                            "records logged once; %u of %u attacking processes up to the end",
                            honest.dRate, honest.dMaxWaitMs, honest.dP99WaitMs, nOnce, nRecords, nAttackersUp, nProcesses);
        if (!bAttacking)
            row.detail += "; the attack NEVER connected";
    });
}

// Another program's pipe of the same name: before DOLK starts, DOLK says so once and serves
// as soon as it is gone; while DOLK runs, nobody can add an instance and take records.
Row PipeNameRow()
{
    Row row = { "Security: another program takes the pipe's name", false, "" };
    // A squatter with one instance, listening, present before DOLK starts.
    HANDLE hSquatter = CreateNamedPipeW(PIPE_PATH, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, PIPE_UNLIMITED_INSTANCES, 2048, 0, 5000, nullptr);
    if (hSquatter == INVALID_HANDLE_VALUE)
    {
        row.detail = "cannot create the squatter's pipe";
        return row;
    }
    CStressDolk dolk;
    if (!dolk.Start())
    {
        CloseHandle(hSquatter);
        row.detail = "dolk.exe did not come up";
        return row;
    }
    DeleteFileW(dolk.LogPath().c_str());
    const std::string notice = "held by another program";
    bool bTold = WaitUntil([&] { return Narrow(dolk.ConsoleText()).find(notice) != std::string::npos; }, 10000);
    Sleep(2500);
    std::string console = Narrow(dolk.ConsoleText());
    size_t first = console.find(notice);
    bool bOnce = first != std::string::npos && console.find(notice, first + 1) == std::string::npos;
    CloseHandle(hSquatter);
    ULONGLONG t0 = Now();
    bool bServed = Settle(dolk, "name-free", 15000);
    ULONGLONG msServed = Now() - t0;

    // While DOLK runs: every further instance of the name, whatever its count, is refused.
    unsigned nCreated = 0;
    std::vector<HANDLE> extra;
    for (DWORD nMax : { 1ul, 8ul, 255ul })
        for (DWORD dwFirst : { 0ul, static_cast<DWORD>(FILE_FLAG_FIRST_PIPE_INSTANCE) })
        {
            HANDLE h = CreateNamedPipeW(PIPE_PATH, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | dwFirst,
                                        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, nMax, 2048, 0, 5000, nullptr);
            if (h != INVALID_HANDLE_VALUE)
            {
                ++nCreated;
                extra.push_back(h);
            }
        }
    // Whatever was created listens; records sent now must all reach DOLK.
    std::vector<OVERLAPPED> ovs(extra.size());
    for (size_t i = 0; i < extra.size(); ++i)
    {
        ovs[i] = OVERLAPPED();
        ovs[i].hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ConnectNamedPipe(extra[i], &ovs[i]);
    }
    std::vector<std::string> expected = { "name-free\r\n" };
    for (int i = 0; i < 40; ++i)
    {
        SendMessageBytes(TextRecord("owned-" + std::to_string(i) + "\n"), 10000);
        expected.push_back("owned-" + std::to_string(i) + "\r\n");
    }
    expected.push_back("name-end\r\n");
    bool bSettled = Settle(dolk, "name-end");
    unsigned nStolen = 0;
    for (size_t i = 0; i < extra.size(); ++i)
    {
        if (WaitForSingleObject(ovs[i].hEvent, 0) == WAIT_OBJECT_0 || GetLastError() == ERROR_PIPE_CONNECTED)
            ++nStolen;
        CancelIoEx(extra[i], &ovs[i]);
        CloseHandle(ovs[i].hEvent);
        CloseHandle(extra[i]);
    }
    std::string diff = bSettled ? CompareLog(ReadLogWhenFree(dolk), expected) : "not settled";
    row.ok = bTold && bOnce && bServed && msServed <= 5000 && nCreated == 0 && diff.empty();
    row.detail = Format("name held before the start: told %s; served %llu ms after it was freed; while running: %u of 6 "
                        "foreign instances created, %u connections taken; 40 of 40 records to DOLK: %s",
                        bTold ? (bOnce ? "once" : "MORE THAN ONCE") : "NEVER", msServed, nCreated, nStolen,
                        diff.empty() ? "yes" : diff.c_str());
    return row;
}
