// Window messages from another process: the console's pointer-carrying appends posted and
// sent with addresses that mean nothing in DOLK, and text of 4 M characters set or inserted.
#include "StressRows.h"
#include "ConsoleMessages.h"
#include "WindowSearch.h"

#include <algorithm>

namespace
{
// Answers WM_NULL within the time: the window's thread is alive and not held.
bool Answers(HWND hWnd, DWORD dwMs = 5000)
{
    DWORD_PTR r = 0;
    return SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, dwMs, &r) != 0;
}

// 4 M characters of numbered 100-character lines, so that any kept part can be placed.
std::wstring HugeText(size_t n)
{
    std::wstring text;
    text.reserve(n);
    for (unsigned i = 0; text.size() + 100 <= n; ++i)
    {
        wchar_t head[16];
        swprintf(head, 16, L"%08u", i);
        text += head;
        text.append(90, L'a' + i % 26);
        text += L"\r\n";
    }
    return text;
}
}

Row PointerMessageRow()
{
    return RunOnDolk("Hostile: pointer messages posted/sent with bad addresses", [&](CStressDolk& dolk, Row& row) {
        // Addresses that mean nothing in DOLK: unmapped low, kernel-half, and one that a 64-bit
        // process never maps.
        const WPARAM bad[] = { 0x10, 0xFFFF800000001000ull, 0x00007FFFDEAD0000ull };
        unsigned nPosted = 0, nSent = 0, nAliveAfterEach = 0, nTries = 0;
        for (WPARAM w : bad)
        {
            for (UINT msg : { (UINT)WM_CONSOLE_APPENDA, (UINT)WM_CONSOLE_APPENDW })
            {
                ++nTries;
                nPosted += PostMessageW(dolk.Console(), msg, w, 4096) ? 1 : 0;
                DWORD_PTR r = 0;
                nSent += SendMessageTimeoutW(dolk.Console(), msg, w, 4096, SMTO_NORMAL, 5000, &r) ? 1 : 0;
                // A posted message is handled once the queue reaches it: WM_NULL sent after it
                // comes back only once the window's thread is through the posted one too, but
                // sent messages jump the queue, so wait for a posted round trip as well.
                Sleep(0);
                bool bAlive = Answers(dolk.Console()) && WaitForSingleObject(dolk.ProcessHandle(), 300) == WAIT_TIMEOUT;
                nAliveAfterEach += bAlive ? 1 : 0;
                if (!bAlive)
                    break;
            }
        }
        // A view's WM_NOTIFY handler reads the NMHDR at lParam: posted, it must never get there.
        HWND hList = FirstWindowWhere(dolk.MainWindow(), [](HWND hWnd) {
            wchar_t sz[32] = {};
            GetClassNameW(hWnd, sz, 32);
            return wcscmp(sz, L"SysListView32") == 0;
        });
        bool bNotifyPosted = false;
        if (hList != nullptr)
        {
            for (WPARAM w : bad)
                bNotifyPosted = PostMessageW(GetParent(hList), WM_NOTIFY, GetDlgCtrlID(hList), static_cast<LPARAM>(w)) || bNotifyPosted;
            ++nTries;
            nAliveAfterEach += Answers(GetParent(hList)) && WaitForSingleObject(dolk.ProcessHandle(), 300) == WAIT_TIMEOUT ? 1 : 0;
        }
        bool bUp = WaitForSingleObject(dolk.ProcessHandle(), 1000) == WAIT_TIMEOUT && Settle(dolk, "after-bad-addresses");
        std::string text = Narrow(dolk.ConsoleText());
        // Nothing of the foreign messages may show: the console holds only the two records.
        bool bClean = text == "ready\r\nafter-bad-addresses\r\n";
        row.ok = bUp && bClean && nAliveAfterEach == nTries;
        row.ok = row.ok && hList != nullptr;
        row.detail = Format("%u posted and %u sent appends (the system took them), WM_NOTIFY posted to a view: %s; DOLK alive after "
                            "%u of %u kinds, a record after them shown: %s; console unchanged by them: %s",
                            nPosted, nSent, hList == nullptr ? "NO LIST VIEW FOUND" : bNotifyPosted ? "taken" : "refused",
                            nAliveAfterEach, nTries, bUp ? "yes" : "NO", bClean ? "yes" : "NO");
    });
}

Row HugeForeignTextRow()
{
    return RunOnDolk("Hostile: 1 M and 4 M characters by WM_SETTEXT, EM_REPLACESEL", [&](CStressDolk& dolk, Row& row) {
        HWND hConsole = dolk.Console();
        DWORD_PTR r = 0;

        // 1 M characters: Wine 8 carries that much across processes (from 2^20 on nothing arrives;
        // the sender's call times out and the window is not held at all).
        const std::wstring big = HugeText(1000000);
        ULONGLONG t0 = Now();
        bool bSet = SendMessageTimeoutW(hConsole, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(big.c_str()), SMTO_NORMAL, 60000, &r) != 0;
        ULONGLONG msSet = Now() - t0;
        std::wstring afterSet = dolk.ConsoleText();
        // What the console keeps of a text set from outside is what its trim would leave: an
        // end of the text, under four fifths of its limit.
        bool bSetCut = !afterSet.empty() && afterSet.size() < CONSOLE_TEXT_LIMIT * 4 / 5 &&
                       big.compare(big.size() - afterSet.size(), afterSet.size(), afterSet) == 0;

        SendMessageTimeoutW(hConsole, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""), SMTO_NORMAL, 10000, &r);
        t0 = Now();
        bool bReplace = SendMessageTimeoutW(hConsole, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(big.c_str()), SMTO_NORMAL, 60000, &r) != 0;
        ULONGLONG msReplace = Now() - t0;
        std::wstring afterReplace = dolk.ConsoleText();
        // An edit control inserts only the start that fits under its limit.
        bool bReplaceCut = afterReplace.size() == CONSOLE_TEXT_LIMIT && big.compare(0, afterReplace.size(), afterReplace) == 0;
        SendMessageTimeoutW(hConsole, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""), SMTO_NORMAL, 10000, &r);

        // 4 M characters from a thread of ours while this one asks the window for WM_NULL.
        struct HUGE_SEND { HWND hWnd; std::wstring text; } job = { hConsole, HugeText(4u << 20) };
        HANDLE hThread = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
            HUGE_SEND* pJob = static_cast<HUGE_SEND*>(p);
            DWORD_PTR res = 0;
            SendMessageTimeoutW(pJob->hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pJob->text.c_str()), SMTO_NORMAL, 10000, &res);
            SendMessageTimeoutW(pJob->hWnd, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(pJob->text.c_str()), SMTO_NORMAL, 10000, &res);
            return 0;
        }, &job, 0, nullptr);
        ULONGLONG msLongest = 0;
        unsigned nPings = 0, nAnswered = 0;
        while (hThread != nullptr && WaitForSingleObject(hThread, 20) == WAIT_TIMEOUT)
        {
            ULONGLONG t = Now();
            ++nPings;
            nAnswered += Answers(hConsole) ? 1 : 0;
            msLongest = std::max(msLongest, Now() - t);
        }
        if (hThread != nullptr)
            CloseHandle(hThread);

        bool bUp = Answers(hConsole) && Settle(dolk, "after-huge");
        row.ok = bSet && bReplace && bSetCut && bReplaceCut && hThread != nullptr && nAnswered == nPings && bUp;
        row.detail = Format("1 M: WM_SETTEXT answered in %llu ms, kept %zu characters (an end of the text under the trim: %s); "
                            "EM_REPLACESEL in %llu ms, kept %zu (the start under the limit: %s); "
                            "4 M: WM_NULL answered %u of %u, the longest in %llu ms; records after: %s",
                            msSet, afterSet.size(), bSetCut ? "yes" : "NO", msReplace, afterReplace.size(),
                            bReplaceCut ? "yes" : "NO", nAnswered, nPings, msLongest, bUp ? "shown" : "NOT shown");
    });
}

namespace
{
std::string WideRecord(const std::string& ascii)
{
    std::string bytes;
    for (char c : ascii)
    {
        bytes += c;
        bytes += '\0';
    }
    bytes.append(2, '\0');
    return MakeRecord(2, static_cast<DWORD>(bytes.size()), bytes);
}
}

Row ClearRaceRow(unsigned nRounds)
{
    return RunOnDolk("Console cleared between type-2 records, beside a flood", [&](CStressDolk& dolk, Row& row) {
        // Another client's records keep arriving, so hand-overs land while the clear runs; they
        // may show after it, but nothing shown before it may.
        Child flood;
        if (!flood.Start(L"--flood 0"))
        {
            row.detail = "cannot start the flood client";
            return;
        }
        HWND hConsole = dolk.Console();
        unsigned nShown = 0, nCleared = 0;
        std::string firstFault;
        for (unsigned i = 0; i < nRounds; ++i)
        {
            std::string text = "w" + std::to_string(i) + "\n", shown = "w" + std::to_string(i) + "\r\n";
            if (SendMessageBytes(WideRecord(text), 10000) != 0)
                break;
            if (!WaitUntil([&] { return Narrow(dolk.ConsoleText()).find(shown) != std::string::npos; }, 10000))
                break;
            ++nShown;
            DWORD_PTR r = 0;
            SendMessageTimeoutW(hConsole, WM_CONSOLE_CLEAR, 0, 0, SMTO_NORMAL, 10000, &r);
            std::string after = Narrow(dolk.ConsoleText());
            if (after.find(shown) == std::string::npos)
                ++nCleared;
            else if (firstFault.empty())
                firstFault = Format("round %u: \"%s\" still there after the clear (%zu characters left)", i,
                                    shown.substr(0, shown.size() - 2).c_str(), after.size());
        }
        flood.Kill();
        bool bSettled = Settle(dolk, "clear-end");
        row.ok = nShown == nRounds && nCleared == nRounds && bSettled;
        row.detail = Format("%u rounds: shown %u, gone after the clear %u; records after: %s", nRounds, nShown, nCleared,
                            bSettled ? "shown" : "NOT shown");
        if (!firstFault.empty())
            row.detail += "; first fault: " + firstFault;
    });
}
