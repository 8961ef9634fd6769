// The rows of the reliability suite; each starts its own DOLK and returns one line.
#pragma once

#include "StressHarness.h"

Row LoadRow(unsigned nClients, unsigned nPerClient);
Row SilentClientRow();
Row KilledClientRow();
Row LogViewerRow(unsigned nRecords);
Row LogLockedRow();
Row DiskFullRow();
Row LongPathRow();
Row CloseDuringFloodRow();
Row SerialReplugRow(const std::wstring& serialPort);
Row DeviceFloodRow(const std::wstring& serialPort, unsigned nMegabytes);
Row FaultPluginRow();
Row HangPluginRow();
// Every text size (in steps of nSizeStep), then nMessages random messages.
Row BadInputRow(unsigned nMessages, unsigned nSizeStep);
Row SecurityRow();
Row SilentAttackRow(unsigned nThreads, unsigned nClients, unsigned nPerClient);
// nProcesses attacking processes of nThreads silent connections each; one honest sender.
Row SpreadAttackRow(unsigned nProcesses, unsigned nThreads, unsigned nRecords);
Row PipeNameRow();
// Only in the full run: the atomic single-instance claim it checks is built elsewhere.
Row TwoStartsRow(unsigned nRounds);
// A squatter holding the single-instance names, both ways.
Row SquatterRow();
// Window messages from another process.
Row PointerMessageRow();
Row HugeForeignTextRow();
// Type-2 records each shown and cleared at once, nRounds times.
Row ClearRaceRow(unsigned nRounds);
