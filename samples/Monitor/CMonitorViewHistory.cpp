// The Monitor's rows from before this start: today's record log, read once when the view
// is made and before its stream reader opens, so the history comes first and in order.
#include "CMonitorView.h"
#include "MonitorHistory.h"

#include <string>

namespace {

// At most this much of the file's end is read: the view is made while DOLK starts.
const size_t HISTORY_TAIL_BYTES = 4 * 1024 * 1024;

std::wstring HostFolder()
{
    wchar_t szPath[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(nullptr, szPath, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2)
        return std::wstring();
    std::wstring strPath(szPath, n);
    const size_t nSlash = strPath.rfind(L'\\');
    return nSlash == std::wstring::npos ? std::wstring() : strPath.substr(0, nSlash + 1);
}

} // namespace

void CMonitorView::LoadHistory()
{
    if (!MonitorHistoryEnabled())
        return;
    const std::wstring strFolder = HostFolder();
    FILETIME ftCreated, ftExit, ftKernel, ftUser;
    if (strFolder.empty() || !GetProcessTimes(GetCurrentProcess(), &ftCreated, &ftExit, &ftKernel, &ftUser))
        return;
    // This run's own entries come through the stream; only earlier runs' are history.
    const ULONGLONG nStarted = (static_cast<ULONGLONG>(ftCreated.dwHighDateTime) << 32) | ftCreated.dwLowDateTime;
    SYSTEMTIME stToday;
    GetLocalTime(&stToday);
    const std::vector<MONITOR_HISTORY_ENTRY> entries = ReadMonitorHistory(strFolder, stToday, nStarted, HISTORY_TAIL_BYTES);
    if (entries.empty())
        return;
    const ULONGLONG nFirstNew = m_pRows->End();
    for (const MONITOR_HISTORY_ENTRY& e : entries)
    {
        const BYTE* p = reinterpret_cast<const BYTE*>(e.bytes.data());
        switch (e.nSource)
        {
        case MS_CLIENT:
        case MS_DOLK:
            // Records are split into lines as they were when they arrived.
            m_feed.Entry(e.nTime, e.nSource == MS_CLIENT ? DSK_RECORD : DSK_SELF, e.dwType, e.dwProcessId, p,
                         e.bytes.size());
            break;
        default:
            // Device lines were cut when they were logged; a serial reason is one row.
            m_feed.Row(e.nTime, e.nSource, e.dwType, e.dwProcessId, e.bWide ? MRF_WIDE : 0, p, e.bytes.size());
            break;
        }
    }
    const std::string note = "The rows above are from today's record log, before this start";
    m_feed.Row(nStarted, MS_MONITOR, 0, 0, 0, note.data(), note.size());
    TakeNewRows(nFirstNew);
}
