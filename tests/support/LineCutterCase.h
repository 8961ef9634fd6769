// A table case of a line cutter (CLineCutter, the record log's and the Monitor's): the device's
// bytes in timed pieces, then a flush or none, and the lines expected with their times. Times
// are in milliseconds; ExpectCutCase feeds them to the cutter in FILETIME units.
#pragma once

#include "RecordJson.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

struct CUT_PIECE
{
    ULONGLONG ms;
    std::string bytes;
};

// What follows the pieces: nothing, a flush at a time, or a flush that ends the pending line
// whatever the time.
struct CUT_FLUSH
{
    enum KIND { NONE, AT, FORCED } kind;
    ULONGLONG ms;
};
inline CUT_FLUSH NoFlush() { return CUT_FLUSH{ CUT_FLUSH::NONE, 0 }; }
inline CUT_FLUSH FlushAt(ULONGLONG ms) { return CUT_FLUSH{ CUT_FLUSH::AT, ms }; }
inline CUT_FLUSH ForcedFlush() { return CUT_FLUSH{ CUT_FLUSH::FORCED, 0 }; }

using CUT_LINES = std::vector<std::pair<ULONGLONG, std::string>>;   // (ms, the line's bytes)

struct CUT_CASE
{
    const char* pszName;
    std::vector<CUT_PIECE> pieces;
    CUT_FLUSH flush;
    CUT_LINES expected;
};

// Feeds the case to a fresh cutter and checks the lines it gives, in order, with their times.
inline void ExpectCutCase(CLineCutter& cutter, const CUT_CASE& c)
{
    SCOPED_TRACE(c.pszName);
    const ULONGLONG MS = 10000;   // FILETIME units per millisecond
    CUT_LINES got;
    auto emit = [&](ULONGLONG nTime, const std::string& line) {
        EXPECT_EQ(0u, nTime % MS) << "a line timed between milliseconds: " << nTime;
        got.emplace_back(nTime / MS, line);
    };
    for (const CUT_PIECE& p : c.pieces)
        cutter.Feed(p.ms * MS, reinterpret_cast<const BYTE*>(p.bytes.data()), p.bytes.size(), emit);
    if (c.flush.kind != CUT_FLUSH::NONE)
        cutter.Flush(c.flush.ms * MS, c.flush.kind == CUT_FLUSH::FORCED, emit);
    EXPECT_EQ(c.expected, got);
}
