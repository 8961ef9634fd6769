// Load: many clients at once; nothing lost, garbled or out of order.
#include "StressRows.h"

#include <cstdio>

Row LoadRow(unsigned nClients, unsigned nPerClient)
{
    return RunOnDolk(Format("Load: %u clients x %u records", nClients, nPerClient), [&](CStressDolk& dolk, Row& row) {
        LoadFigures fig;
        if (!RunLoadClients(nClients, nPerClient, fig))
        {
            row.detail = "cannot run or measure the clients";
            return;
        }
        const unsigned nGaveUp = fig.nGaveUp;
        const ULONGLONG ms = fig.ms;
        if (!Settle(dolk, "load-end"))
        {
            row.detail = "the end marker never showed";
            return;
        }
        std::string log = ReadLogWhenFree(dolk);
        std::string console = Narrow(dolk.ConsoleText());

        // Every line is one whole record; each client's records come in its own order, once.
        std::vector<unsigned> next(nClients, 0);
        unsigned nBad = 0, nOutOfOrder = 0;
        size_t pos = 0;
        const std::string first = "ready\r\n", last = "load-end\r\n";
        if (log.compare(0, first.size(), first) == 0)
            pos = first.size();
        while (pos < log.size())
        {
            size_t cbStamp = TimeStampAt(log, pos);
            if (cbStamp)
            {
                pos += cbStamp;
                continue;
            }
            size_t end = log.find("\r\n", pos);
            if (end == std::string::npos)
            {
                ++nBad;
                break;
            }
            std::string line = log.substr(pos, end - pos);
            pos = end + 2;
            if (line + "\r\n" == last && pos == log.size())
                break;
            unsigned id = 0, seq = 0;
            if (sscanf(line.c_str(), "L%u-%u ", &id, &seq) != 2 || id >= nClients ||
                LoadLine(id, seq) != line + "\n")
            {
                ++nBad;
                continue;
            }
            if (seq != next[id])
                ++nOutOfOrder;
            next[id] = seq + 1;
        }
        unsigned nMissing = 0;
        for (unsigned i = 0; i < nClients; ++i)
            nMissing += next[i] < nPerClient ? nPerClient - next[i] : 0;

        // The console only ever appends at its end and trims its start, so what it holds is a
        // tail of what was logged; past the trim it holds at least 180000 characters.
        bool bConsoleTail = !console.empty() && console.size() <= log.size() &&
                            log.compare(log.size() - console.size(), console.size(), console) == 0 &&
                            (log.size() < 240000 ? console.size() == log.size() : console.size() >= 180000);

        double rate = ms ? 1000.0 * nClients * nPerClient / ms : 0;
        row.ok = nGaveUp == 0 && nBad == 0 && nOutOfOrder == 0 && nMissing == 0 && bConsoleTail;
        row.detail = Format("%.0f records/s (%llu ms, types 2 and 3); wait per record max %.0f ms, p99 %.0f ms; slowest client at "
                            "%.2f of the fastest's rate; gave up %u, missing %u, garbled %u, out of order %u; console %s",
                            rate, ms, fig.dMaxWaitMs, fig.dP99WaitMs, fig.dFairness, nGaveUp, nMissing, nBad, nOutOfOrder,
                            bConsoleTail ? "is the log's tail" : "DIFFERS from the log's tail");
    });
}
