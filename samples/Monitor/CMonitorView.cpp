/*
 * Shows serial traffic and related events as rows of a virtual list, with filter, find, colours,
 * copy and save. A stream notification leads to ReadBatch, where the feed turns entries into rows
 * of a shared store; their numbers then go into m_visible directly, or through a filter job.
 * FlushToList later tells the list the new count, and the list asks for texts and colours through
 * OnNotify. List items are positions in m_visible counted from m_nVisibleStart, while row numbers
 * stay with a row for as long as it is held. Long work runs in job objects that post their number
 * back, and the window's thread takes the results.
 */
#include "CMonitorView.h"
#include "TermSgr.h"
#include "CSerialMonitorSerivce.h"
#include "AfxHandles.h"
#include "FileDialog.h"
#include "MonitorDraw.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

IMPLEMENT_DYNCREATE(CMonitorView, CControlView)

BEGIN_MESSAGE_MAP(CMonitorView, CControlView)
    ON_WM_CREATE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(CMonitorView::WM_MONITOR_STREAM, &CMonitorView::OnStream)
    ON_MESSAGE(CMonitorView::WM_MONITOR_JOB, &CMonitorView::OnJob)
END_MESSAGE_MAP()

namespace {

// Both are dialog units, like the other numbers Layout passes to Dlu, so the arrangement grows
// with the dialog font.
const int MARGIN = 4, ROW_H = 15;
// What one notification may cost the window: about a couple of milliseconds of work.
const UINT BATCH_ENTRIES = 2048;
const DWORD BATCH_BYTES = 128 * 1024;

// The time in 100 ns units since 1601, UTC. It stands in for an entry's nTime in ReadBatch, so it
// must stay on that same scale.
ULONGLONG Now()
{
    FILETIME ft;
    ::GetSystemTimePreciseAsFileTime(&ft);
    // The high half is widened before the shift; shifting a 32-bit value by 32 is undefined.
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

struct COLOUR_CHOICE
{
    LPCWSTR name;
    COLORREF clr;
};
const COLOUR_CHOICE COLOURS[] = {
    { L"Red", RGB(200, 0, 0) }, { L"Green", RGB(0, 130, 0) }, { L"Blue", RGB(0, 0, 220) },
    { L"Orange", RGB(220, 110, 0) }, { L"Purple", RGB(130, 0, 160) }, { L"Grey", RGB(128, 128, 128) },
};
const COLORREF FIND_ROW_BACKGROUND = RGB(255, 248, 200);
const COLORREF FIND_MATCH_BACKGROUND = RGB(255, 215, 0);

} // namespace

// The feed is given the store by reference, so m_pRows has to be declared before m_feed in the
// class: members are made in the order of declaration, not of this list.
CMonitorView::CMonitorView() : CControlView(L"Monitor"), m_pRows(new CMonitorRows()), m_feed(*m_pRows)
{
}

// The jobs read the rows: they end before the store goes.
CMonitorView::~CMonitorView()
{
    ReapJobs(true);
}

int CMonitorView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CControlView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // Its thirty controls (about 110 ms under Wine) are made in steps once the main window is
    // up. The reader opens now: what arrives meanwhile becomes rows at once, and the list shows them
    // when it exists.
    LoadHistory();
    // Notifications go to m_hWnd, so this comes after the base class has made the window. OnStream
    // can therefore run before the list exists, which is why it asks IsFilled first.
    m_reader.Open(m_hWnd, WM_MONITOR_STREAM, DOLK_STREAM_FROM_OLDEST, BATCH_ENTRIES, BATCH_BYTES);
    return 0;
}

// Queues the making of the controls and the steps that use them. The order matters: FillLists and
// MakeTip look controls up by their IDs, Layout places them, and the timers start in the last
// step, when FlushToList and ShowStatus have something to write to.
void CMonitorView::FillView()
{
    const DWORD LABEL = SS_LEFT | SS_CENTERIMAGE;
    const DWORD BUTTON = BS_PUSHBUTTON | WS_TABSTOP;
    const DWORD CHECK = BS_AUTOCHECKBOX | WS_TABSTOP;
    const DWORD EDIT = ES_AUTOHSCROLL | WS_TABSTOP;
    const RECT none = Dlu(0, 0, 10, 10);   // Layout places everything
    QueueControl(L"STATIC", L"&Find:", LABEL, IDC_FIND_LABEL, none);
    QueueControl(L"EDIT", L"", EDIT, IDC_FIND, none, WS_EX_CLIENTEDGE);
    QueueControl(L"BUTTON", L"Case", CHECK, IDC_FIND_CASE, none);
    QueueControl(L"BUTTON", L"Regex", CHECK, IDC_FIND_REGEX, none);
    QueueControl(L"BUTTON", L"Next", BUTTON, IDC_FIND_NEXT, none);
    QueueControl(L"BUTTON", L"Previous", BUTTON, IDC_FIND_PREV, none);
    QueueControl(L"BUTTON", L"He&x", CHECK, IDC_HEX, none);
    QueueControl(L"BUTTON", L"&Date", CHECK, IDC_DATE, none);
    QueueControl(L"BUTTON", L"D&elta", CHECK, IDC_DELTA, none);
    QueueControl(L"BUTTON", L"Ra&w", CHECK, IDC_RAW, none);
    QueueControl(L"BUTTON", L"Clear", BUTTON, IDC_CLEAR, none);
    QueueControl(L"BUTTON", L"&Copy", BUTTON, IDC_COPY, none);
    QueueControl(L"BUTTON", L"&Save...", BUTTON, IDC_SAVE, none);
    QueueControl(L"BUTTON", L"F&ont...", BUTTON, IDC_FONT, none);
    QueueControl(L"STATIC", L"&Include:", LABEL, IDC_INCLUDE_LABEL, none);
    QueueControl(L"EDIT", L"", EDIT, IDC_INCLUDE, none, WS_EX_CLIENTEDGE);
    QueueControl(L"STATIC", L"Excl&ude:", LABEL, IDC_EXCLUDE_LABEL, none);
    QueueControl(L"EDIT", L"", EDIT, IDC_EXCLUDE, none, WS_EX_CLIENTEDGE);
    QueueControl(L"BUTTON", L"Case", CHECK, IDC_FILTER_CASE, none);
    QueueControl(L"BUTTON", L"Regex", CHECK, IDC_FILTER_REGEX, none);
    QueueControl(L"STATIC", L"S&ource:", LABEL, IDC_SOURCE_LABEL, none);
    QueueControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, IDC_SOURCE, none);
    QueueControl(L"STATIC", L"&Type:", LABEL, IDC_TYPE_LABEL, none);
    QueueControl(L"EDIT", L"", EDIT | ES_NUMBER, IDC_TYPE, none, WS_EX_CLIENTEDGE);
    QueueControl(L"STATIC", L"Co&lour:", LABEL, IDC_COLOUR_LABEL, none);
    QueueControl(L"EDIT", L"", EDIT, IDC_COLOUR_TEXT, none, WS_EX_CLIENTEDGE);
    QueueControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, IDC_COLOUR_SOURCE, none);
    QueueControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, IDC_COLOUR, none);
    QueueControl(L"BUTTON", L"Add", BUTTON, IDC_COLOUR_ADD, none);
    QueueControl(L"BUTTON", L"No colours", BUTTON, IDC_COLOUR_CLEAR, none);
    // LVS_OWNERDATA: the list stores no texts, just a count and the selection by index. It asks
    // for what it paints through LVN_GETDISPINFOW, so the window's cost does not grow with the
    // number of rows.
    QueueControl(WC_LISTVIEWW, L"", LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_TABSTOP, IDC_LIST, none,
                 WS_EX_CLIENTEDGE);
    QueueControl(L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS, IDC_STATUS, none);
    QueueControl(L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS, IDC_MESSAGE, none);

    QueueStep([this] { FillLists(); });
    // A popup: an X window of its own under Wine.
    QueueStep([this] { MakeTip(); });
    // Without a stored font the list keeps the one it was made with.
    QueueStep([this] {
        std::wstring strFace;
        int nPoints = 0;
        if (MonitorReadFont(strFace, nPoints))
            SetListFont(strFace, nPoints);
    });
    // Placing the thirty controls costs some 30 ms under Wine: a step of its own.
    QueueStep([this] { Layout(); });
    QueueStep([this] {
        SizeColumns();
        SetTimer(FLUSH_TIMER, FLUSH_MS);
        SetTimer(STATUS_TIMER, STATUS_MS);
        // Set by hand so that this first flush runs to its end and gives the list its count,
        // whether or not rows have come in since the store was filled.
        m_bDirty = true;
        FlushToList();
        ShowStatus();
    });
}

// Fills the pick lists and columns and hooks the keys. The position of a source in either source
// list is itself the MSF_ value that ApplyFilter and AddColourRule read back, so entries cannot be
// reordered here alone.
void CMonitorView::FillLists()
{
    for (LPCWSTR s : { L"All sources", L"Device", L"Sent", L"Clients", L"Serial state", L"DOLK" })
        ::SendMessageW(Item(IDC_SOURCE), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    ::SendMessageW(Item(IDC_SOURCE), CB_SETCURSEL, MSF_ALL, 0);
    for (LPCWSTR s : { L"Any source", L"Device", L"Sent", L"Clients", L"Serial state", L"DOLK" })
        ::SendMessageW(Item(IDC_COLOUR_SOURCE), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    ::SendMessageW(Item(IDC_COLOUR_SOURCE), CB_SETCURSEL, MSF_ALL, 0);
    // AddColourRule uses the chosen position as an index into COLOURS, so the box must keep the
    // table's order.
    for (const COLOUR_CHOICE& c : COLOURS)
        ::SendMessageW(Item(IDC_COLOUR), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name));
    ::SendMessageW(Item(IDC_COLOUR), CB_SETCURSEL, 0, 0);

    HWND hList = Item(IDC_LIST);
    ListView_SetExtendedListViewStyle(hList, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP);
    // The order is that of the COL_ numbers OnNotify switches on. The widths are provisional:
    // SizeColumns sets them from the font, and keeps Delta at 0, which hides it, until its box is
    // checked.
    struct { LPCWSTR title; int width; } columns[] = {
        { L"Time", 140 }, { L"Delta", 0 }, { L"Source", 90 }, { L"Type", 70 }, { L"Text", 600 } };
    for (int i = 0; i < 5; ++i)
    {
        LVCOLUMNW col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.pszText = const_cast<LPWSTR>(columns[i].title);
        col.cx = columns[i].width;
        col.iSubItem = i;
        ::SendMessageW(hList, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&col));
    }
    // KeyProc gets this view as its reference value. OnDestroy removes the hook from the same six
    // controls; a control added here must be added there too.
    for (UINT nID : { IDC_LIST, IDC_FIND, IDC_INCLUDE, IDC_EXCLUDE, IDC_TYPE, IDC_COLOUR_TEXT })
        ::SetWindowSubclass(Item(nID), KeyProc, nID, reinterpret_cast<DWORD_PTR>(this));
}

void CMonitorView::MakeTip()
{
    HWND hList = Item(IDC_LIST);
    // A tip with the whole text of a row the list shows clipped (the list's own tips are not
    // drawn by every comctl32). Owned by the view, so it goes with it.
    m_hTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    if (m_hTip != nullptr)
    {
        TOOLINFOW ti = {};
        ti.cbSize = sizeof(ti);
        // TTF_SUBCLASS lets the tip watch the list's mouse messages by itself. The tool covers the
        // list's whole client area, so Layout has to renew the rectangle when the list is resized.
        ti.uFlags = TTF_SUBCLASS;
        ti.hwnd = hList;
        ti.uId = TIP_ID;
        // No text is stored with the tool: the tip asks when it is about to show, and OnNotify
        // answers with TipText's result.
        ti.lpszText = LPSTR_TEXTCALLBACKW;
        ::GetClientRect(hList, &ti.rect);
        ::SendMessageW(m_hTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        ::SendMessageW(m_hTip, TTM_SETMAXTIPWIDTH, 0, 640);
        ::SendMessageW(m_hTip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
    }
}

void CMonitorView::OnDestroy()
{
    // The reader closes first so that no more batches come, then the jobs are waited for while the
    // window and the rows they use still exist. Timers and hooks go before the base class ends its
    // part.
    m_reader.Close();
    ReapJobs(true);
    m_hTip = nullptr;   // an owned window: it goes with this one
    KillTimer(FLUSH_TIMER);
    KillTimer(FILTER_TIMER);
    KillTimer(FIND_TIMER);
    KillTimer(STATUS_TIMER);
    for (UINT nID : { IDC_LIST, IDC_FIND, IDC_INCLUDE, IDC_EXCLUDE, IDC_TYPE, IDC_COLOUR_TEXT })
        ::RemoveWindowSubclass(Item(nID), KeyProc, nID);
    CControlView::OnDestroy();
}

// Places three rows of controls, the list in the space left, and two text lines below it. It runs
// again on a resize, so it depends on nothing but the client size and the controls' existence.
void CMonitorView::Layout()
{
    CSize dlu = ClientDlu();
    int w = dlu.cx - 2 * MARGIN;
    // A floor for narrow windows, in dialog units: the list and the text lines then run past the
    // edge instead of getting a width of zero or less.
    if (w < 300)
        w = 300;
    int y = MARGIN, x = MARGIN;
    PlaceControl(IDC_FIND_LABEL, Dlu(x, y, 30, 12));
    PlaceControl(IDC_FIND, Dlu(x + 32, y, 110, 12));
    PlaceControl(IDC_FIND_CASE, Dlu(x + 146, y, 30, 12));
    PlaceControl(IDC_FIND_REGEX, Dlu(x + 178, y, 34, 12));
    PlaceControl(IDC_FIND_NEXT, Dlu(x + 214, y - 1, 32, 14));
    PlaceControl(IDC_FIND_PREV, Dlu(x + 248, y - 1, 38, 14));
    PlaceControl(IDC_HEX, Dlu(x + 294, y, 26, 12));
    PlaceControl(IDC_DATE, Dlu(x + 322, y, 28, 12));
    PlaceControl(IDC_DELTA, Dlu(x + 352, y, 30, 12));
    PlaceControl(IDC_RAW, Dlu(x + 384, y, 30, 12));
    PlaceControl(IDC_CLEAR, Dlu(x + 418, y - 1, 32, 14));
    PlaceControl(IDC_COPY, Dlu(x + 452, y - 1, 32, 14));
    PlaceControl(IDC_SAVE, Dlu(x + 486, y - 1, 36, 14));
    PlaceControl(IDC_FONT, Dlu(x + 524, y - 1, 36, 14));
    y += ROW_H;
    PlaceControl(IDC_INCLUDE_LABEL, Dlu(x, y, 30, 12));
    PlaceControl(IDC_INCLUDE, Dlu(x + 32, y, 90, 12));
    PlaceControl(IDC_EXCLUDE_LABEL, Dlu(x + 126, y, 32, 12));
    PlaceControl(IDC_EXCLUDE, Dlu(x + 160, y, 90, 12));
    PlaceControl(IDC_FILTER_CASE, Dlu(x + 254, y, 30, 12));
    PlaceControl(IDC_FILTER_REGEX, Dlu(x + 286, y, 34, 12));
    PlaceControl(IDC_SOURCE_LABEL, Dlu(x + 324, y, 28, 12));
    // The height of a combo box includes its dropped list, hence 100 here beside the 12 of the
    // edits on the same row.
    PlaceControl(IDC_SOURCE, Dlu(x + 354, y, 64, 100));
    PlaceControl(IDC_TYPE_LABEL, Dlu(x + 422, y, 22, 12));
    PlaceControl(IDC_TYPE, Dlu(x + 446, y, 24, 12));
    y += ROW_H;
    PlaceControl(IDC_COLOUR_LABEL, Dlu(x, y, 30, 12));
    PlaceControl(IDC_COLOUR_TEXT, Dlu(x + 32, y, 90, 12));
    PlaceControl(IDC_COLOUR_SOURCE, Dlu(x + 126, y, 64, 100));
    PlaceControl(IDC_COLOUR, Dlu(x + 194, y, 50, 100));
    PlaceControl(IDC_COLOUR_ADD, Dlu(x + 248, y - 1, 28, 14));
    PlaceControl(IDC_COLOUR_CLEAR, Dlu(x + 280, y - 1, 44, 14));
    y += ROW_H;
    // What is left below the three rows, less two text lines and the margin. With a client height
    // of 300, y is 4 + 3 * 15 = 49 and the list gets 300 - 49 - 22 - 4 = 225; the status line then
    // starts at 276 and the message at 286, ending at 296.
    int hList = dlu.cy - y - 2 * 11 - MARGIN;
    if (hList < 40)
        hList = 40;
    PlaceControl(IDC_LIST, Dlu(x, y, w, hList));
    // Layout also runs when the tip could not be made, so the handle is checked. The tool is found
    // again by the same window and TIP_ID that MakeTip registered.
    if (m_hTip != nullptr)
    {
        TOOLINFOW ti = {};
        ti.cbSize = sizeof(ti);
        ti.hwnd = Item(IDC_LIST);
        ti.uId = TIP_ID;
        ::GetClientRect(ti.hwnd, &ti.rect);
        ::SendMessageW(m_hTip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    ::SendMessageW(Item(IDC_LIST), LVM_SETCOLUMNWIDTH, COL_TEXT, LVSCW_AUTOSIZE_USEHEADER);
    PlaceControl(IDC_STATUS, Dlu(x, y + hList + 2, w, 10));
    PlaceControl(IDC_MESSAGE, Dlu(x, y + hList + 12, w, 10));
}

// --- the stream ----------------------------------------------------------------------------

LRESULT CMonitorView::OnStream(WPARAM, LPARAM)
{
    ReadBatch();
    // During a flood the queue always holds the next notification, and WM_TIMER only comes
    // when the queue is empty: the list is brought up to date from here too. Before the list
    // exists the rows wait for FillView.
    if (IsFilled() && ::GetTickCount64() - m_nLastFlush >= FLUSH_MS)
        FlushToList();
    return 0;
}

// Takes one batch from the stream and turns it into rows. m_bBehind remembers whether more is
// waiting, which FlushToList needs to know before it ends an unfinished line.
void CMonitorView::ReadBatch()
{
    const DOLK_STREAM_ENTRY* pEntries = nullptr;
    UINT n = 0;
    ULONGLONG nLost = 0;
    m_bBehind = m_reader.Read(pEntries, n, nLost);
    // Taken before anything is added, so that the note about lost entries reaches TakeNewRows
    // along with the batch's own rows.
    const ULONGLONG nFirstNew = m_pRows->End();
    if (nLost != 0)
    {
        m_nLost += nLost;
        std::string note = std::to_string(nLost) + " entries were dropped by the stream before the Monitor read them";
        // The note goes in front of the batch, where the gap is, and carries the first entry's
        // time so that the times do not jump back; the clock serves when the batch is empty.
        m_feed.Row(n != 0 ? pEntries[0].nTime : Now(), MS_MONITOR, 0, 0, 0, note.data(), note.size());
    }
    for (UINT i = 0; i < n; ++i)
    {
        const DOLK_STREAM_ENTRY& e = pEntries[i];
        // The byte totals count device traffic as it is read, before any filter, so the status
        // line does not change with what the list shows.
        if (e.dwKind == DSK_DEVICE_RX)
            m_nRx += e.cbData;
        else if (e.dwKind == DSK_DEVICE_TX)
            m_nTx += e.cbData;
        m_feed.Entry(e.nTime, e.dwKind, e.dwType, e.dwProcessId, e.pData, e.cbData);
    }
    TakeNewRows(nFirstNew);
}

// Brings rows numbered nFirstNew and up into view. With a filter job the job is woken to look at
// them; with no filter they are appended here, starting at First() if a large batch has already
// pushed some of its own rows out of the store.
void CMonitorView::TakeNewRows(ULONGLONG nFirstNew)
{
    // A batch may end inside a line and finish no row; there is nothing to show then.
    if (m_pRows->End() == nFirstNew)
        return;
    if (m_pFilterJob)
    {
        m_pFilterJob->Wake();
    }
    else if (m_filter.IsEmpty())
    {
        // (With a filter and no job, a key has just cancelled it: the next one looks at these.)
        for (ULONGLONG n = nFirstNew < m_pRows->First() ? m_pRows->First() : nFirstNew; n < m_pRows->End(); ++n)
            m_visible.push_back(n);
    }
    // Adding rows can push the oldest ones out of the store, so this is needed on each of the
    // paths above, including the one where a job will add the new rows later.
    DropEvicted();
    m_bDirty = true;
}

// Skips shown rows that the store no longer holds. m_visible is in ascending order, so they are
// all at its front and the loop stops at the first one still held.
void CMonitorView::DropEvicted()
{
    size_t nBefore = m_nVisibleStart;
    while (m_nVisibleStart < m_visible.size() && m_visible[m_nVisibleStart] < m_pRows->First())
        ++m_nVisibleStart;
    // Adds up how many items have gone from the top since the last flush: a start moving from 100
    // to 130 adds 30. FlushToList uses the sum to correct the list's indexes.
    m_nShifted += m_nVisibleStart - nBefore;
    // Compacted now and then, so the index costs 8 bytes per shown row and no more.
    if (m_nVisibleStart > 65536 && m_nVisibleStart * 2 > m_visible.size())
    {
        // Fewer numbers stay than are removed, given the test above, so the moving is cheap over
        // time. Vector and start change together, so an item's index still means the same row.
        m_visible.erase(m_visible.begin(), m_visible.begin() + static_cast<ptrdiff_t>(m_nVisibleStart));
        m_nVisibleStart = 0;
    }
}

// Brings the list in step with m_visible: ends a line that has paused, clears away finished jobs,
// then sets the new count and keeps either the end or the rows being read in view. It runs from
// the timer and, in a flood, from OnStream.
void CMonitorView::FlushToList()
{
    // Noted even when nothing turns out to have changed, since it is what spaces out the calls
    // from OnStream.
    m_nLastFlush = ::GetTickCount64();
    // While entries wait in the stream the rest of a line may be among them: only a reader
    // that is up to date can tell a pause from its own delay.
    if (!m_bBehind)
    {
        const ULONGLONG nFirstNew = m_pRows->End();
        m_feed.Flush(Now(), false);
        TakeNewRows(nFirstNew);
    }
    // Comes before the test of m_bDirty, so that cancelled jobs are also deleted while no rows
    // arrive.
    ReapJobs(false);
    if (!m_bDirty)
        return;
    m_bDirty = false;

    HWND hList = Item(IDC_LIST);
    size_t nCount = VisibleCount();
    // Rows that came and went between two flushes were never in the list, so no more than its old
    // count can have left it: with 1000 items and 1500 gone, the shift is 1000.
    size_t nShifted = m_nShifted < m_nListCount ? m_nShifted : m_nListCount;
    m_nShifted = 0;
    if (m_nListCount > 0)
    {
        // Scrolled away from the last row: the user is reading, so the list stays put.
        int nTop = static_cast<int>(::SendMessageW(hList, LVM_GETTOPINDEX, 0, 0));
        int nPage = static_cast<int>(::SendMessageW(hList, LVM_GETCOUNTPERPAGE, 0, 0));
        // Judged with the old count, before the new one is set: top 960 and a page of 40 reach
        // 1000 items, so the list follows; top 900 does not, and locks.
        bool bAtEnd = static_cast<size_t>(nTop) + static_cast<size_t>(nPage) >= m_nListCount;
        // The user has scrolled back to the end since the last flush, so the count of rows missed
        // starts afresh.
        if (bAtEnd && m_bLocked)
            m_nArrived = 0;
        m_bLocked = !bAtEnd;
        size_t nOld = m_nListCount - nShifted;   // of the rows the list had, those still shown
        // With 1000 items before, 200 of them gone and 1100 shown now, nOld is 800 and 300 rows
        // have arrived.
        if (m_bLocked && nCount > nOld)
            m_nArrived += nCount - nOld;
    }
    // The list's selection is kept by index; when the oldest rows went, every index moved.
    // All rows selected stay all selected.
    if (nShifted != 0 && static_cast<size_t>(::SendMessageW(hList, LVM_GETSELECTEDCOUNT, 0, 0)) != m_nListCount)
        ClearSelection();
    ::SendMessageW(hList, LVM_SETITEMCOUNT, nCount, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    // Remembered because m_visible runs ahead of the list between flushes; the next flush needs
    // the count the list was last given.
    m_nListCount = nCount;
    if (!m_bLocked && nCount > 0)
    {
        ::SendMessageW(hList, LVM_ENSUREVISIBLE, nCount - 1, FALSE);
    }
    else if (m_bLocked && nShifted != 0)
    {
        // Under scroll lock the rows in view stay in view: up by as many rows as went.
        RECT rc = {};
        // LVM_GETITEMRECT reads the wanted part from rc.left. The scroll is in pixels: 5 rows gone
        // at a height of 16 give -80, which moves the view up to where the same rows now are.
        rc.left = LVIR_BOUNDS;
        if (::SendMessageW(hList, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc)))
            ::SendMessageW(hList, LVM_SCROLL, 0, -static_cast<LPARAM>(nShifted) * (rc.bottom - rc.top));
    }
    ::InvalidateRect(hList, nullptr, FALSE);
}

// Item -1 would visit every row of an owner-data list under Wine (a million rows, a million
// notifications): only the rows that are selected or focused are cleared.
void CMonitorView::ClearSelection()
{
    HWND hList = Item(IDC_LIST);
    // The search goes on from the item just cleared. Those before it are clear already, so one
    // pass is enough, and -1 starts it at the top.
    for (int i = -1;;)
    {
        i = static_cast<int>(::SendMessageW(hList, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED));
        if (i < 0)
            break;
        ListView_SetItemState(hList, i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // The focus can sit on a row that is not selected, which the loop above does not visit.
    int nFocus = static_cast<int>(::SendMessageW(hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (nFocus >= 0)
        ListView_SetItemState(hList, nFocus, 0, LVIS_FOCUSED);
}

// --- what the list shows ---------------------------------------------------------------------

// Filters and colours look at the text as it reads, without its line end.
std::wstring CMonitorView::MatchText(ULONGLONG nRow) const
{
    return MonitorDisplayText(m_pRows->Text(nRow));
}

std::wstring CMonitorView::ShownText(ULONGLONG nRow) const
{
    if (m_bHex)
        return MonitorHexText(m_pRows->Bytes(nRow));
    return MonitorDisplayText(m_pRows->Text(nRow), m_bRaw);
}

// Unlike ShownText it leaves out the raw choice: what is copied is the hex or the plain display
// text, even while escapes are shown raw.
std::wstring CMonitorView::CopiedText(ULONGLONG nRow) const
{
    if (m_bHex)
        return MonitorHexText(m_pRows->Bytes(nRow));
    return MonitorDisplayText(m_pRows->Text(nRow));
}

// Gives the bold form of hFont, made once and kept until another font is asked for. If it cannot
// be made the result is hFont itself, so drawing goes on in the normal weight; null gives null.
HFONT CMonitorView::BoldFont(HFONT hFont)
{
    if (hFont == nullptr)
        return nullptr;
    if (hFont != m_hBoldOf || m_boldFont.Get() == nullptr)
    {
        LOGFONTW lf = {};
        if (::GetObjectW(hFont, sizeof lf, &lf) == 0)
            return hFont;
        lf.lfWeight = FW_BOLD;
        m_boldFont.Reset(::CreateFontIndirectW(&lf));
        m_hBoldOf = hFont;
    }
    return m_boldFont.Get() != nullptr ? m_boldFont.Get() : hFont;
}

// The difference is to the row shown above, not to the row before it in the store, so a filter
// changes it. The first item has no row above and says so through bPrev.
std::wstring CMonitorView::DeltaText(size_t i) const
{
    ULONGLONG nRow = VisibleRow(i);
    bool bPrev = i > 0;
    return MonitorDeltaText(m_pRows->Row(nRow).nTime, bPrev ? m_pRows->Row(VisibleRow(i - 1)).nTime : 0, bPrev);
}

// While the list paints, a regular expression looks at no more than a row shows, and once
// the paint has spent PAINT_REGEX_MS the remaining rows are drawn without highlights: a
// costly pattern slows the highlighting, never the window.
bool CMonitorView::PaintBudgetLeft(const CTextMatcher& m) const
{
    // Plain text searches pass at once. For regular expressions the clock runs from the start of
    // the paint, and the find and the colour rules share that one budget.
    return !m.IsRegex() || ::GetTickCount64() - m_nPaintStart < PAINT_REGEX_MS;
}

// The cheap tests stand first, so the row's text is not built when there is nothing to find or no
// time left.
bool CMonitorView::FindMatches(size_t i) const
{
    return !m_find.IsEmpty() && PaintBudgetLeft(m_find) && m_find.Matches(ShownText(VisibleRow(i)), PAINT_REGEX_CHARS);
}

// Answers the tip's question for its text and, for the list, its questions for cell texts, info
// tips and drawing. What is not handled here goes to the base class.
BOOL CMonitorView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    NMHDR* pHdr = reinterpret_cast<NMHDR*>(lParam);
    if (m_hTip != nullptr && pHdr->hwndFrom == m_hTip && pHdr->code == TTN_GETDISPINFOW)
    {
        NMTTDISPINFOW* pInfo = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        // Kept in a member because the tip uses the pointer after this call returns; a local
        // string would be gone by then. With no text the tip's own empty buffer is handed back,
        // and no tip appears.
        m_strTip = TipText();
        pInfo->szText[0] = 0;
        pInfo->lpszText = m_strTip.empty() ? pInfo->szText : &m_strTip[0];
        return TRUE;
    }
    if (pHdr->idFrom != IDC_LIST)
        return CControlView::OnNotify(wParam, lParam, pResult);

    if (pHdr->code == LVN_GETDISPINFOW)
    {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
        if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0)
            return TRUE;
        item.pszText[0] = 0;
        // The list may ask for an item that has gone: DropEvicted shortens m_visible at once,
        // while the list learns its new count at the next flush. Such a cell stays empty, thanks
        // to the terminator written just before.
        if (item.iItem < 0 || static_cast<size_t>(item.iItem) >= VisibleCount())
            return TRUE;
        size_t i = static_cast<size_t>(item.iItem);
        const MONITOR_ROW& row = m_pRows->Row(VisibleRow(i));
        switch (item.iSubItem)
        {
        case COL_TIME: m_strDisplay = MonitorTimeText(row.nTime, m_bDate); break;
        case COL_DELTA: m_strDisplay = m_bDelta ? DeltaText(i) : std::wstring(); break;
        case COL_SOURCE: m_strDisplay = MonitorSourceText(row); break;
        case COL_TYPE: m_strDisplay = MonitorTypeText(row); break;
        default: m_strDisplay = ShownText(VisibleRow(i)); break;
        }
        // Cuts the text to the list's buffer, terminator included. The text column is drawn in
        // full width by DrawTextCell, which does not go through this copy.
        lstrcpynW(item.pszText, m_strDisplay.c_str(), item.cchTextMax);
        return TRUE;
    }
    if (pHdr->code == LVN_GETINFOTIPW)
    {
        // A row drawn clipped reads whole here (as much of it as a tip holds) and in the copy.
        NMLVGETINFOTIPW* pTip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
        if (pTip->pszText != nullptr && pTip->cchTextMax > 0 && pTip->iItem >= 0
            && static_cast<size_t>(pTip->iItem) < VisibleCount())
        {
            std::wstring text = ShownText(VisibleRow(static_cast<size_t>(pTip->iItem)));
            lstrcpynW(pTip->pszText, text.c_str(), pTip->cchTextMax);
        }
        return TRUE;
    }
    // Drawing comes in stages, and each answer asks for the next: the whole paint, then the row,
    // where colours are chosen, then its cells, where the text cell is drawn by DrawTextCell.
    if (pHdr->code == NM_CUSTOMDRAW)
    {
        NMLVCUSTOMDRAW* pDraw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        if (pDraw->nmcd.dwDrawStage == CDDS_PREPAINT)
        {
            // Starts the time budget that PaintBudgetLeft measures for this paint.
            m_nPaintStart = ::GetTickCount64();
            *pResult = CDRF_NOTIFYITEMDRAW;
            return TRUE;
        }
        if (pDraw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
        {
            size_t i = static_cast<size_t>(pDraw->nmcd.dwItemSpec);
            *pResult = CDRF_DODEFAULT;
            if (i >= VisibleCount())
                return TRUE;
            // The text cell is drawn here (the font's missing characters, long rows, matches).
            *pResult = CDRF_NOTIFYSUBITEMDRAW;
            if (FindMatches(i))
            {
                // The row colours set here and below also reach DrawTextCell, which takes
                // clrTextBk and clrText from the same structure for an unselected row.
                pDraw->clrTextBk = FIND_ROW_BACKGROUND;
                *pResult |= CDRF_NEWFONT;
            }
            if (!m_colours.empty())
            {
                std::wstring text = MatchText(VisibleRow(i));
                const MONITOR_ROW& row = m_pRows->Row(VisibleRow(i));
                // The first rule that applies wins, so rules added earlier go before later ones.
                for (const CColourRule& rule : m_colours)
                {
                    if (PaintBudgetLeft(rule.matcher) && rule.Applies(row, text, PAINT_REGEX_CHARS))
                    {
                        pDraw->clrText = rule.clr;
                        *pResult |= CDRF_NEWFONT;
                        break;
                    }
                }
            }
            return TRUE;
        }
        if (pDraw->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM))
        {
            *pResult = CDRF_DODEFAULT;
            // When DrawTextCell declines, the default answer stays and the list draws the cell
            // itself from LVN_GETDISPINFOW.
            if (pDraw->iSubItem == COL_TEXT && DrawTextCell(pDraw))
                *pResult = CDRF_SKIPDEFAULT;
            return TRUE;
        }
        *pResult = CDRF_DODEFAULT;
        return TRUE;
    }
    return CControlView::OnNotify(wParam, lParam, pResult);
}

// The whole text of the row under the mouse when its cell shows it clipped; else nothing.
std::wstring CMonitorView::TipText()
{
    HWND hList = Item(IDC_LIST);
    LVHITTESTINFO hit = {};
    ::GetCursorPos(&hit.pt);
    ::ScreenToClient(hList, &hit.pt);
    int i = static_cast<int>(::SendMessageW(hList, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (i < 0 || static_cast<size_t>(i) >= VisibleCount())
        return std::wstring();
    std::wstring text = ShownText(VisibleRow(static_cast<size_t>(i)));
    // A tip holds about 1,024 characters (comctl32 cuts the rest).
    const size_t MAX_TIP = 960;
    // The 12 pixels are the cell's padding on both sides, matching the 6 at which DrawTextCell
    // starts its text.
    int nCell = static_cast<int>(::SendMessageW(hList, LVM_GETCOLUMNWIDTH, COL_TEXT, 0)) - 12;
    HDC hdc = ::GetDC(hList);
    int nSaved = ::SaveDC(hdc);
    HFONT hFont = reinterpret_cast<HFONT>(::SendMessageW(hList, WM_GETFONT, 0, 0));
    if (hFont != nullptr)
        ::SelectObject(hdc, hFont);
    // Measures in the list's font, and no more than MAX_TIP characters, so a very long row does
    // not hold up the mouse.
    int nWidth = MonitorTextWidth(hdc, text.c_str(), static_cast<int>(std::min(text.size(), MAX_TIP)));
    ::RestoreDC(hdc, nSaved);
    ::ReleaseDC(hList, hdc);
    if (nWidth <= nCell)
        return std::wstring();
    // The note names the full length although text is being shortened: the right side is built
    // before the assignment. A row of 5000 characters gives its first 960 and the count of 5000.
    if (text.size() > MAX_TIP)
        text = text.substr(0, MAX_TIP) + L"\u2026 (" + MonitorThousands(text.size()) +
            L" characters; Copy takes them all)";
    return text;
}

// Draws the text cell: clipped to the cell however long the row, each match of the find on
// its own background, and what the font lacks from a fallback font (MonitorDraw.h).
bool CMonitorView::DrawTextCell(NMLVCUSTOMDRAW* pDraw)
{
    size_t i = static_cast<size_t>(pDraw->nmcd.dwItemSpec);
    if (i >= VisibleCount())
        return false;
    // The text's SGR runs give colours and bold, unless escapes are shown raw or in hex.
    std::vector<TERM_SGR_RUN> runs;
    // In hex or raw display runs stays empty, so the loop below draws the row in its plain
    // colours, with just the find's matches marked.
    std::wstring text = m_bHex || m_bRaw ? ShownText(VisibleRow(i)) : MonitorDisplayRuns(m_pRows->Text(VisibleRow(i)), runs);
    HWND hList = Item(IDC_LIST);
    RECT rc = {};
    // LVM_GETSUBITEMRECT takes its input in the rectangle: the column in top and the wanted part
    // in left. Both are overwritten with the result.
    rc.top = COL_TEXT;
    rc.left = LVIR_LABEL;
    if (!::SendMessageW(hList, LVM_GETSUBITEMRECT, i, reinterpret_cast<LPARAM>(&rc)))
        return false;
    // No more of a row than the cell can show is shaped and drawn: at least one pixel a
    // character.
    const size_t nMaxChars = static_cast<size_t>(rc.right > rc.left ? rc.right - rc.left : 0) + 16;
    // A cell 600 pixels wide keeps 616 characters. Runs may then reach past the shortened text;
    // the loop below starts each segment's end from text.size(), which holds them back.
    if (text.size() > nMaxChars)
        text.resize(nMaxChars);
    std::vector<std::pair<size_t, size_t>> matches;
    if (!m_find.IsEmpty() && PaintBudgetLeft(m_find))
        matches = m_find.FindAll(text, PAINT_REGEX_CHARS);
    HDC hdc = pDraw->nmcd.hdc;
    const bool bSelected = (ListView_GetItemState(hList, static_cast<int>(i), LVIS_SELECTED) & LVIS_SELECTED) != 0;
    const bool bFocus = ::GetFocus() == hList;
    // A selected row is highlighted while the list has the focus and grey when it has not. Default
    // and absent colours must be turned into real ones here, because this cell is painted by hand.
    COLORREF clrBack = bSelected ? ::GetSysColor(bFocus ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : pDraw->clrTextBk;
    if (clrBack == CLR_DEFAULT || clrBack == CLR_NONE)
        clrBack = ::GetSysColor(COLOR_WINDOW);
    COLORREF clrText = bSelected && bFocus ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : pDraw->clrText;
    if (clrText == CLR_DEFAULT)
        clrText = ::GetSysColor(COLOR_WINDOWTEXT);
    CUniqueGdiObject<HBRUSH> back(::CreateSolidBrush(clrBack));
    ::FillRect(hdc, &rc, back.Get());
    // Font, clip region, background mode and text colour are changed from here on; the list goes
    // on painting with this same device context, so they are restored at the end.
    int nSaved = ::SaveDC(hdc);
    HFONT hFont = reinterpret_cast<HFONT>(::SendMessageW(hList, WM_GETFONT, 0, 0));
    if (hFont != nullptr)
        ::SelectObject(hdc, hFont);
    ::IntersectClipRect(hdc, rc.left, rc.top, rc.right, rc.bottom);
    ::SetBkMode(hdc, TRANSPARENT);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(hdc, &tm);
    int x = rc.left + 6;   // the list's own padding of a sub-item's text
    int y = rc.top + (rc.bottom - rc.top - tm.tmHeight) / 2;
    HFONT hBold = runs.empty() ? nullptr : BoldFont(hFont);
    // Draws the characters from one position up to another at x and moves x on by their width, so
    // segments must come from left to right. Past the cell's right edge it does nothing.
    auto put = [&](size_t from, size_t to, COLORREF bk, COLORREF fg, bool bFill, bool bBold) {
        if (to <= from || x >= rc.right)
            return;
        if (hFont != nullptr)
            ::SelectObject(hdc, bBold && hBold != nullptr ? hBold : hFont);
        const int n = static_cast<int>(to - from);
        int cx = MonitorTextWidth(hdc, text.c_str() + from, n);
        if (bFill)
        {
            RECT rcRun = { x, rc.top, x + cx, rc.bottom };
            CUniqueGdiObject<HBRUSH> brush(::CreateSolidBrush(bk));
            ::FillRect(hdc, &rcRun, brush.Get());
        }
        ::SetTextColor(hdc, fg);
        MonitorDrawText(hdc, text.c_str() + from, n, x, y, rc);
        x += cx;
    };
    // Segments end where a find match or an SGR run starts or ends; a match is drawn as one
    // whatever the runs under it, and a selected row in focus keeps the selection's colours.
    const bool bRunColours = !(bSelected && bFocus);
    // Say the text has 20 characters, a match covers 5 to 7 and a run 6 to 15. The segments then
    // start at 0 (plain), 5 and 6 (match), 8 (run) and 16 (plain), ending at 20. Matches and runs
    // are both taken in ascending order, so one index into each suffices.
    size_t at = 0, iMatch = 0, iRun = 0;
    while (at < text.size() && x < rc.right)
    {
        // Passes over matches that end at or before the current position; the runs below are
        // treated alike.
        while (iMatch < matches.size() && matches[iMatch].first + matches[iMatch].second <= at)
            ++iMatch;
        while (iRun < runs.size() && runs[iRun].nStart + runs[iRun].nLength <= at)
            ++iRun;
        size_t end = text.size();
        const bool bInMatch = iMatch < matches.size() && matches[iMatch].first <= at;
        if (iMatch < matches.size())
            end = std::min(end, bInMatch ? matches[iMatch].first + matches[iMatch].second : matches[iMatch].first);
        const TERM_SGR_RUN* pRun = nullptr;
        if (iRun < runs.size())
        {
            if (runs[iRun].nStart <= at)
            {
                pRun = &runs[iRun];
                end = std::min(end, pRun->nStart + pRun->nLength);
            }
            else
                end = std::min(end, runs[iRun].nStart);
        }
        // Each turn has to move forward by at least one character, or the loop would not end.
        if (end <= at)
            end = at + 1;
        const bool bBold = pRun != nullptr && (pRun->attr & TA_BOLD) != 0;
        if (bInMatch)
            put(at, end, FIND_MATCH_BACKGROUND, RGB(0, 0, 0), true, bBold);
        else if (pRun == nullptr || !bRunColours)
            put(at, end, clrBack, clrText, false, bBold);
        else
        {
            COLORREF fg = clrText, bk = clrBack;
            bool bFill = false;
            if ((pRun->fg & TC_KIND) != TC_DEFAULT)
            {
                uint32_t n = pRun->fg & 0xFF;
                // Bold of the first eight colours is drawn bright too, as terminals do.
                if ((pRun->fg & TC_KIND) == TC_INDEX && n < 8 && bBold)
                    n += 8;
                // An indexed colour is looked up; a direct one holds red in its high byte, while
                // RGB puts red in the low one, so the parts are taken out singly. A bold index of
                // 1 was raised to 9 just above.
                fg = (pRun->fg & TC_KIND) == TC_INDEX ? TermIndexedRgb(static_cast<int>(n))
                                                      : RGB((pRun->fg >> 16) & 0xFF, (pRun->fg >> 8) & 0xFF, pRun->fg & 0xFF);
            }
            if ((pRun->bg & TC_KIND) != TC_DEFAULT)
            {
                bk = (pRun->bg & TC_KIND) == TC_INDEX ? TermIndexedRgb(static_cast<int>(pRun->bg & 0xFF))
                                                      : RGB((pRun->bg >> 16) & 0xFF, (pRun->bg >> 8) & 0xFF, pRun->bg & 0xFF);
                // The background is filled just for runs that name one; elsewhere the row's own
                // background, already painted, shows through.
                bFill = true;
            }
            if (pRun->attr & TA_INVERSE)
            {
                // Swapped once both colours are settled, so a run without colours of its own shows
                // the row's background colour on its text colour. Hidden text comes after this, to
                // vanish into the final background.
                std::swap(fg, bk);
                bFill = true;
            }
            if (pRun->attr & TA_HIDDEN)
                fg = bk;
            put(at, end, bk, fg, bFill, bBold);
        }
        at = end;
    }
    ::RestoreDC(hdc, nSaved);
    return true;
}

// --- commands --------------------------------------------------------------------------------

bool CMonitorView::OnControl(UINT nID, UINT nCode)
{
    if (nCode == BN_CLICKED)
    {
        switch (nID)
        {
        case IDC_FIND_NEXT: FindNext(true); return true;
        case IDC_FIND_PREV: FindNext(false); return true;
        case IDC_CLEAR: Clear(); return true;
        case IDC_COPY: CopySelection(); return true;
        case IDC_SAVE: SaveAs(); return true;
        case IDC_COLOUR_ADD: AddColourRule(); return true;
        case IDC_FONT: ChooseListFont(); return true;
        case IDC_COLOUR_CLEAR:
            m_colours.clear();
            ::InvalidateRect(Item(IDC_LIST), nullptr, FALSE);
            return true;
        case IDC_HEX:
        case IDC_DATE:
        case IDC_DELTA:
        case IDC_RAW:
        {
            // Whichever of the four boxes was clicked, all are read again, so the members cannot
            // drift from what the boxes show.
            m_bRaw = ::SendMessageW(Item(IDC_RAW), BM_GETCHECK, 0, 0) == BST_CHECKED;
            m_bHex = ::SendMessageW(Item(IDC_HEX), BM_GETCHECK, 0, 0) == BST_CHECKED;
            m_bDate = ::SendMessageW(Item(IDC_DATE), BM_GETCHECK, 0, 0) == BST_CHECKED;
            m_bDelta = ::SendMessageW(Item(IDC_DELTA), BM_GETCHECK, 0, 0) == BST_CHECKED;
            SizeColumns();
            // The find matches what is shown, which the hex display changes.
            std::wstring strError;
            m_find.Set(GetItemText(IDC_FIND).str(), ::SendMessageW(Item(IDC_FIND_REGEX), BM_GETCHECK, 0, 0) == BST_CHECKED,
                       ::SendMessageW(Item(IDC_FIND_CASE), BM_GETCHECK, 0, 0) == BST_CHECKED, strError);
            ::InvalidateRect(Item(IDC_LIST), nullptr, FALSE);
            return true;
        }
        case IDC_FIND_CASE:
        case IDC_FIND_REGEX:
            // Setting a timer that already runs starts its wait again, so several quick changes
            // end in a single search.
            SetTimer(FIND_TIMER, FILTER_DELAY_MS);
            return true;
        case IDC_FILTER_CASE:
        case IDC_FILTER_REGEX:
            SetTimer(FILTER_TIMER, FILTER_DELAY_MS);
            return true;
        }
    }
    if ((nCode == EN_CHANGE && (nID == IDC_FIND || nID == IDC_INCLUDE || nID == IDC_EXCLUDE || nID == IDC_TYPE))
        || (nCode == CBN_SELCHANGE && nID == IDC_SOURCE))
    {
        // A key cancels the search under way; the new one starts once typing pauses.
        if (nID == IDC_FIND && m_pFindJob)
        {
            // Moving the pointer into Retire leaves m_pFindJob empty, so a message the old job has
            // already posted finds no match in OnJob.
            Retire(std::move(m_pFindJob));
            ShowMessage(L"Find cancelled");
        }
        else if (nID != IDC_FIND && m_pFilterJob && !m_bFilterPassed)
        {
            Retire(std::move(m_pFilterJob));
            ShowMessage(L"Filter cancelled");
        }
        SetTimer(nID == IDC_FIND ? FIND_TIMER : FILTER_TIMER, FILTER_DELAY_MS);
        return true;
    }
    return false;
}

void CMonitorView::OnTimer(UINT_PTR nIDEvent)
{
    // The find and filter timers are stopped as they fire, which makes them one-shot; the flush
    // and status timers keep repeating.
    switch (nIDEvent)
    {
    case FLUSH_TIMER:
        FlushToList();
        break;
    case FIND_TIMER:
        KillTimer(FIND_TIMER);
        ApplyFind();
        break;
    case FILTER_TIMER:
        KillTimer(FILTER_TIMER);
        ApplyFilter();
        break;
    case STATUS_TIMER:
        ShowStatus();
        break;
    default:
        CControlView::OnTimer(nIDEvent);
        break;
    }
}

// The find's text or choices changed: the rows it marks are drawn again; the filter stays.
void CMonitorView::ApplyFind()
{
    auto checked = [this](UINT nID) { return ::SendMessageW(Item(nID), BM_GETCHECK, 0, 0) == BST_CHECKED; };
    std::wstring strError;
    bool bOk = m_find.Set(GetItemText(IDC_FIND).str(), checked(IDC_FIND_REGEX), checked(IDC_FIND_CASE), strError);
    ::InvalidateRect(Item(IDC_LIST), nullptr, FALSE);
    if (!bOk)
        ShowMessage(L"Find: " + strError);
    else if (m_find.IsEmpty())
        ShowMessage(L"Find: nothing to find");
    else
        ShowMessage(L"Find: F3 or Enter goes to the next row with \"" + m_find.Pattern() + L"\", Shift+F3 to the one before");
}

// Reads the filter controls into a new filter and starts its work. An empty filter is answered at
// once with the held rows; otherwise a job gathers matches into m_filtered while the old rows stay
// on show, and OnFilterJob swaps them in.
void CMonitorView::ApplyFilter()
{
    auto checked = [this](UINT nID) { return ::SendMessageW(Item(nID), BM_GETCHECK, 0, 0) == BST_CHECKED; };
    std::wstring strError, strMessage;
    CRowFilter filter;
    bool bRegex = checked(IDC_FILTER_REGEX), bCase = checked(IDC_FILTER_CASE);
    // A pattern that is refused does not end the method. Its message is kept and shown with the
    // result in place of the row count; if both patterns fail, the exclude message is the one
    // kept.
    if (!filter.include.Set(GetItemText(IDC_INCLUDE).str(), bRegex, bCase, strError))
        strMessage = L"Include: " + strError;
    if (!filter.exclude.Set(GetItemText(IDC_EXCLUDE).str(), bRegex, bCase, strError))
        strMessage = L"Exclude: " + strError;
    LRESULT nSource = ::SendMessageW(Item(IDC_SOURCE), CB_GETCURSEL, 0, 0);
    // The box gives -1 when nothing is chosen; that and anything past the last source count as
    // every source.
    filter.nSource = nSource >= MSF_ALL && nSource <= MSF_DOLK ? static_cast<int>(nSource) : MSF_ALL;
    CString strType = GetItemText(IDC_TYPE);
    // An empty type box also converts to 0, so bAnyType is what tells "any type" from type 0.
    filter.bAnyType = strType.IsEmpty();
    filter.dwType = static_cast<DWORD>(wcstoul(strType, nullptr, 10));

    // Keep the row the user stands on in view if it is still shown.
    HWND hList = Item(IDC_LIST);
    int nFocus = static_cast<int>(::SendMessageW(hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    // The row's number is kept, not its index, because the index will mean another row once the
    // list is filtered; ~0ull stands for no row.
    m_nFilterFocusRow = nFocus >= 0 && static_cast<size_t>(nFocus) < VisibleCount() ? VisibleRow(nFocus) : ~0ull;
    m_nFilterStart = ::GetTickCount64();
    m_strFilterError = strMessage;
    if (m_pFilterJob)
        Retire(std::move(m_pFilterJob));
    // Matches gathered by the job just retired must not mix with those of the new one.
    m_filtered.clear();
    m_bFilterPassed = false;
    m_filter = filter;

    if (filter.IsEmpty())
    {
        // Every row: no text to look at, quick on this thread.
        std::vector<ULONGLONG> all;
        all.reserve(m_pRows->Count());
        for (ULONGLONG n = m_pRows->First(); n < m_pRows->End(); ++n)
            all.push_back(n);
        ShowFiltered(std::move(all), strMessage);
        return;
    }
    // The rows shown stay as they are until the job has looked at every row held; then it
    // goes on with the rows that follow.
    m_pFilterJob.reset(new CMonitorFilterJob(*m_pRows, m_hWnd, WM_MONITOR_JOB, m_nNextJob++, filter, m_pRows->First(),
                                             m_pRows->End()));
    if (!StartJob(m_pFilterJob))
        return;
    ShowMessage(L"Filtering " + MonitorThousands(m_pRows->Count()) + L" rows...");
}

// Replaces the list's rows outright and puts the focus back on the row noted by ApplyFilter if it
// is still shown, or else goes to the end. The message is strMessage or, when that is empty, the
// counts and the time taken.
void CMonitorView::ShowFiltered(std::vector<ULONGLONG>&& visible, const std::wstring& strMessage)
{
    HWND hList = Item(IDC_LIST);
    m_visible = std::move(visible);
    m_nVisibleStart = 0;
    m_nShifted = 0;
    DropEvicted();
    // DropEvicted has just counted rows that left the new set, but the list never showed them;
    // left in place, the count would make the next flush scroll and clear the selection for
    // nothing.
    m_nShifted = 0;
    ULONGLONG nMs = ::GetTickCount64() - m_nFilterStart;

    // The selection is held by index and would fall on unrelated rows after the swap.
    ClearSelection();
    ::SendMessageW(hList, LVM_SETITEMCOUNT, VisibleCount(), 0);
    m_nListCount = VisibleCount();
    m_bDirty = false;
    int nNewFocus = -1;
    if (m_nFilterFocusRow != ~0ull)
    {
        auto first = m_visible.begin() + static_cast<ptrdiff_t>(m_nVisibleStart);
        // A binary search serves because row numbers ascend in m_visible; the check after it tells
        // a hit from the next higher row.
        auto it = std::lower_bound(first, m_visible.end(), m_nFilterFocusRow);
        if (it != m_visible.end() && *it == m_nFilterFocusRow)
            nNewFocus = static_cast<int>(it - first);
    }
    if (nNewFocus >= 0)
    {
        ListView_SetItemState(hList, nNewFocus, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ::SendMessageW(hList, LVM_ENSUREVISIBLE, nNewFocus, FALSE);
    }
    else if (VisibleCount() > 0)
    {
        ::SendMessageW(hList, LVM_ENSUREVISIBLE, VisibleCount() - 1, FALSE);
    }
    // A focused row other than the last means the user is reading: item 10 of 100 locks the
    // scroll, item 99 does not.
    m_bLocked = nNewFocus >= 0 && static_cast<size_t>(nNewFocus) + 1 < VisibleCount();
    m_nArrived = 0;
    ::InvalidateRect(hList, nullptr, FALSE);
    std::wstring s = strMessage;
    if (s.empty())
        s = L"Showing " + MonitorThousands(VisibleCount()) + L" of " + MonitorThousands(m_pRows->Count()) + L" rows ("
            + std::to_wstring(nMs) + L" ms)";
    ShowMessage(s);
    ShowStatus();
}

// Messages of retired jobs can still be in the queue. Jobs are numbered from m_nNextJob as they
// are made, so an old number matches none of the three held here and the message is dropped.
LRESULT CMonitorView::OnJob(WPARAM wParam, LPARAM)
{
    // Only the number is taken from the message; the results come from the job we hold.
    if (m_pFilterJob && m_pFilterJob->Id() == wParam)
        OnFilterJob();
    else if (m_pFindJob && m_pFindJob->Id() == wParam)
        OnFindJob();
    else if (m_pSaveJob && m_pSaveJob->Id() == wParam)
        OnSaveJob();
    return 0;
}

// Takes what the filter job has found so far. Until the job has passed the rows held at its start,
// finds gather in m_filtered; when it has, they replace the list in one go, and later finds are
// appended straight to m_visible.
void CMonitorView::OnFilterJob()
{
    std::vector<ULONGLONG> found;
    bool bPassed = false;
    m_pFilterJob->Take(found, bPassed);
    if (m_pFilterJob->IsDone())
    {
        // It stops on its own only at a bound: the text filter is off, the other choices hold.
        std::wstring strError = m_pFilterJob->Error();
        // The error is read first, because this hands the job over and leaves m_pFilterJob empty.
        Retire(std::move(m_pFilterJob));
        CRowFilter rest;
        rest.nSource = m_filter.nSource;
        rest.bAnyType = m_filter.bAnyType;
        rest.dwType = m_filter.dwType;
        m_filter = rest;
        std::vector<ULONGLONG> shown;
        for (ULONGLONG n = m_pRows->First(); n < m_pRows->End(); ++n)
            if (m_filter.ShowsSourceAndType(m_pRows->Row(n)))
                shown.push_back(n);
        ShowFiltered(std::move(shown), L"Filter: " + strError + L". The text filter is off");
        if (!m_filter.IsEmpty())
        {
            m_pFilterJob.reset(new CMonitorFilterJob(*m_pRows, m_hWnd, WM_MONITOR_JOB, m_nNextJob++, m_filter,
                                                     m_pRows->End(), m_pRows->End()));
            if (!m_pFilterJob->Start())
                m_pFilterJob.reset();
        }
        return;
    }
    if (m_bFilterPassed)
    {
        // These rows are newer than those already shown, so appending keeps m_visible in the
        // ascending order that the binary searches and DropEvicted rely on.
        m_visible.insert(m_visible.end(), found.begin(), found.end());
        DropEvicted();
        m_bDirty = true;
        return;
    }
    m_filtered.insert(m_filtered.end(), found.begin(), found.end());
    if (bPassed)
    {
        m_bFilterPassed = true;
        // The error of a refused pattern, noted by ApplyFilter, is shown now; without one
        // ShowFiltered reports the counts.
        ShowFiltered(std::move(m_filtered), m_strFilterError);
        m_filtered.clear();
        return;
    }
    ULONGLONG nTotal = m_pFilterJob->Total();
    ShowMessage(L"Filtering: " + MonitorThousands(m_pFilterJob->Done()) + L" of " + MonitorThousands(nTotal) +
                L" rows looked at, " + MonitorThousands(m_filtered.size()) + L" shown (a key cancels)");
}

// Starts a job just made. On failure it shows the job's error and empties the pointer, so that
// later tests of the pointer do not find a job that is not running.
template <class JOB> bool CMonitorView::StartJob(std::unique_ptr<JOB>& pJob)
{
    if (pJob->Start())
        return true;
    ShowMessage(pJob->Error());
    pJob.reset();
    return false;
}

// Shows how far a job has come. True means it is still at work and the caller should return; false
// means it is done and its result can be taken.
bool CMonitorView::ShowJobProgress(CMonitorJob& job, LPCWSTR lpszWhat, LPCWSTR lpszTail)
{
    job.Told();
    if (job.IsDone())
        return false;
    ShowMessage(std::wstring(lpszWhat) + L": " + MonitorThousands(job.Done()) + L" of " + MonitorThousands(job.Total())
                + L" rows" + lpszTail);
    return true;
}

// Sets a job aside, whether it is being cancelled or has finished. It keeps living in m_retired
// until ReapJobs finds it done, since its thread may still be using it.
void CMonitorView::Retire(std::unique_ptr<CMonitorJob> pJob)
{
    if (!pJob)
        return;
    pJob->Cancel();
    m_retired.push_back(std::move(pJob));
}

// Cancelled jobs end at their next row; they are deleted once their threads are done, so
// that the window never waits for one (bWait: at the end, when it must).
void CMonitorView::ReapJobs(bool bWait)
{
    if (bWait)
    {
        // The three are told to stop before the first is deleted, so they wind down side by side
        // and the wait is about that of the slowest, not the sum. Those in m_retired were
        // cancelled when they went there.
        for (auto* p : { static_cast<CMonitorJob*>(m_pFilterJob.get()), static_cast<CMonitorJob*>(m_pFindJob.get()),
                         static_cast<CMonitorJob*>(m_pSaveJob.get()) })
            if (p != nullptr)
                p->Cancel();
        m_pFilterJob.reset();
        m_pFindJob.reset();
        m_pSaveJob.reset();
        m_retired.clear();
        return;
    }
    m_retired.erase(std::remove_if(m_retired.begin(), m_retired.end(),
                                   [](const std::unique_ptr<CMonitorJob>& p) { return p->IsDone(); }),
                    m_retired.end());
}

// Starts a search from the focused row in a job; OnFindJob selects what it finds. It is reached by
// the buttons, F3, and Enter in the find box, with Shift turning it backward.
void CMonitorView::FindNext(bool bForward)
{
    // A find typed and sent at once takes the box's text now; the pause timer that the typing
    // set would otherwise show its hint over this find's answer a moment later.
    if (KillTimer(FIND_TIMER))
        ::InvalidateRect(Item(IDC_LIST), nullptr, FALSE);
    {
        auto checked = [this](UINT nID) { return ::SendMessageW(Item(nID), BM_GETCHECK, 0, 0) == BST_CHECKED; };
        std::wstring strError;
        // The pattern is set again from the controls, so a refused one ends here with its message
        // and no job is started.
        if (!m_find.Set(GetItemText(IDC_FIND).str(), checked(IDC_FIND_REGEX), checked(IDC_FIND_CASE), strError))
        {
            ShowMessage(L"Find: " + strError);
            return;
        }
    }
    if (m_find.IsEmpty())
    {
        ShowMessage(L"Type a text to find");
        return;
    }
    HWND hList = Item(IDC_LIST);
    size_t nCount = VisibleCount();
    if (nCount == 0)
    {
        ShowMessage(L"Not found");
        return;
    }
    int nFocus = static_cast<int>(::SendMessageW(hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    // With no focused row the start is the last item going forward and the first going backward.
    // Of 100 items, stepping forward from 99 round the end reaches item 0 first.
    size_t nFrom = nFocus >= 0 && static_cast<size_t>(nFocus) < nCount ? static_cast<size_t>(nFocus)
                   : bForward ? nCount - 1 : 0;
    if (m_pFindJob)
        Retire(std::move(m_pFindJob));
    // The job gets its own copy of the shown row numbers, because this thread goes on changing
    // m_visible while the job reads.
    std::vector<ULONGLONG> list(m_visible.begin() + static_cast<ptrdiff_t>(m_nVisibleStart), m_visible.end());
    m_pFindJob.reset(new CMonitorFindJob(*m_pRows, m_hWnd, WM_MONITOR_JOB, m_nNextJob++, m_find, std::move(list), nFrom,
                                         bForward, m_bHex));
    if (!StartJob(m_pFindJob))
        return;
    ShowMessage(L"Finding...");
}

void CMonitorView::OnFindJob()
{
    if (ShowJobProgress(*m_pFindJob, L"Finding", L" looked at (a key cancels)"))
        return;
    // Result and error are both copied before the job is handed to Retire, which empties
    // m_pFindJob.
    ULONGLONG nRow = m_pFindJob->Found();
    std::wstring strError = m_pFindJob->Error();
    Retire(std::move(m_pFindJob));
    if (!strError.empty())
    {
        ShowMessage(L"Find: " + strError);
        return;
    }
    auto first = m_visible.begin() + static_cast<ptrdiff_t>(m_nVisibleStart);
    // The job answers with a row number, and the list may have shifted or been filtered since it
    // started, so the item index is worked out afresh here.
    auto it = nRow == ~0ull ? m_visible.end() : std::lower_bound(first, m_visible.end(), nRow);
    if (it == m_visible.end() || *it != nRow)
    {
        // Not found, or the row found is no longer shown (the oldest rows went meanwhile).
        ShowMessage(L"Not found");
        return;
    }
    HWND hList = Item(IDC_LIST);
    size_t i = static_cast<size_t>(it - first);
    // Makes the found row the one selected row, and the focus set with it is where the next
    // FindNext starts.
    ClearSelection();
    ListView_SetItemState(hList, static_cast<int>(i), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ::SendMessageW(hList, LVM_ENSUREVISIBLE, i, FALSE);
    ::InvalidateRect(hList, nullptr, FALSE);
    ShowMessage(L"Found in row " + MonitorThousands(i + 1) + (i + 1 == VisibleCount() ? L" (the last)" : L""));
}

// Empties the store and what refers to its rows or counts them: the feed's state, the shown and
// gathered numbers, the byte totals and the scroll lock. The filter, the find and the colour rules
// stay in force for rows to come.
void CMonitorView::Clear()
{
    m_pRows->Clear();
    m_feed.Reset();
    m_filtered.clear();
    m_visible.clear();
    m_nVisibleStart = 0;
    m_nShifted = 0;
    m_nRx = m_nTx = m_nLost = 0;
    m_nArrived = 0;
    m_bLocked = false;
    HWND hList = Item(IDC_LIST);
    // Done while the list still has its old count, so that the selected items can be found and
    // cleared. Texts it asks for meanwhile come out empty, as m_visible already is.
    ClearSelection();
    ::SendMessageW(hList, LVM_SETITEMCOUNT, 0, 0);
    m_nListCount = 0;
    ::InvalidateRect(hList, nullptr, TRUE);
    ShowMessage(L"Cleared");
    ShowStatus();
}

void CMonitorView::CopySelection()
{
    HWND hList = Item(IDC_LIST);
    // The copy is made on this thread: bounded, so that Ctrl+A and Ctrl+C over a million
    // rows cannot hold the window; Save writes any number away from it.
    const size_t MAX_COPY_ROWS = 100000;
    size_t nSelected = static_cast<size_t>(::SendMessageW(hList, LVM_GETSELECTEDCOUNT, 0, 0));
    if (nSelected > MAX_COPY_ROWS)
    {
        ShowMessage(L"Copy takes at most " + MonitorThousands(MAX_COPY_ROWS) + L" rows (" + MonitorThousands(nSelected)
                    + L" are selected): Save writes them all");
        return;
    }
    std::wstring text;
    size_t nRows = 0;
    for (int i = -1;;)
    {
        i = static_cast<int>(::SendMessageW(hList, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED));
        // The list can still hold selected items beyond VisibleCount when rows have gone since the
        // last flush; they have no row to copy.
        if (i < 0 || static_cast<size_t>(i) >= VisibleCount())
            break;
        text += MonitorTextLine(m_pRows->Row(VisibleRow(i)), CopiedText(VisibleRow(i)), DeltaText(i));
        ++nRows;
    }
    if (nRows == 0)
    {
        ShowMessage(L"Select the rows to copy first");
        return;
    }
    // Opened after the text is complete, so that other programs are kept from the clipboard for a
    // short time only.
    if (!::OpenClipboard(m_hWnd))
    {
        ShowMessage(L"The clipboard is in use; nothing copied");
        return;
    }
    ::EmptyClipboard();
    // SetClipboardData asks for moveable memory, and CF_UNICODETEXT for a closing null, hence the
    // one character more.
    HGLOBAL hMem = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    bool bDone = false;
    if (hMem != nullptr)
    {
        memcpy(::GlobalLock(hMem), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        ::GlobalUnlock(hMem);
        bDone = ::SetClipboardData(CF_UNICODETEXT, hMem) != nullptr;
        // Once the clipboard has accepted the memory it belongs to the system and must not be
        // freed here; after a refusal it is still ours.
        if (!bDone)
            ::GlobalFree(hMem);
    }
    ::CloseClipboard();
    ShowMessage(bDone ? L"Copied " + MonitorThousands(nRows) + L" rows" : std::wstring(L"Copy failed"));
}

void CMonitorView::SaveAs()
{
    std::wstring strPath = L"monitor.txt";
    DWORD nFilter = 1;
    if (!AskSavePath(m_hWnd, L"Text, tab-separated (*.txt)\0*.txt\0CSV (*.csv)\0*.csv\0", L"Save the shown rows",
                     L"txt", strPath, nFilter))
        return;
    // The second file type or a name ending in .csv, in any case, gives CSV: "Log.CSV" does so
    // even under the text type. The length is tested first, so that stepping back four characters
    // stays inside the string.
    bool bCsv = nFilter == 2
                || (strPath.size() >= 4 && _wcsicmp(strPath.c_str() + strPath.size() - 4, L".csv") == 0);
    SaveRows(strPath, bCsv);
}

// Writes the rows now shown, in a job with its own copy of their numbers. The result says whether
// the job was started; whether the file was written is reported by OnSaveJob. A save still running
// is cancelled in favour of the new one.
bool CMonitorView::SaveRows(const std::wstring& strPath, bool bCsv)
{
    if (m_pSaveJob)
        Retire(std::move(m_pSaveJob));
    std::vector<ULONGLONG> list(m_visible.begin() + static_cast<ptrdiff_t>(m_nVisibleStart), m_visible.end());
    m_pSaveJob.reset(new CMonitorSaveJob(*m_pRows, m_hWnd, WM_MONITOR_JOB, m_nNextJob++, strPath, bCsv, m_bHex,
                                         std::move(list)));
    if (!StartJob(m_pSaveJob))
        return false;
    ShowMessage(L"Saving to " + strPath + L"...");
    return true;
}

void CMonitorView::OnSaveJob()
{
    if (ShowJobProgress(*m_pSaveJob, L"Saving", L""))
        return;
    ULONGLONG nWritten = 0, nGone = 0;
    // Rows can leave the store while the file is being written, so two counts come back: those
    // written and those that had gone by their turn.
    m_pSaveJob->Counts(nWritten, nGone);
    std::wstring strError = m_pSaveJob->Error(), strPath = m_pSaveJob->Path();
    Retire(std::move(m_pSaveJob));
    if (!strError.empty())
    {
        ShowMessage(strError);
        return;
    }
    std::wstring s = L"Saved " + MonitorThousands(nWritten) + L" rows to " + strPath;
    if (nGone != 0)
        s += L" (" + MonitorThousands(nGone) + L" rows went from the Monitor before they were written)";
    ShowMessage(s);
}

// Adds a rule that colours rows by text, source or both. It goes to the end of m_colours, so it
// takes effect on rows that no earlier rule applies to.
void CMonitorView::AddColourRule()
{
    std::wstring pattern = GetItemText(IDC_COLOUR_TEXT).str();
    LRESULT nSource = ::SendMessageW(Item(IDC_COLOUR_SOURCE), CB_GETCURSEL, 0, 0);
    CColourRule rule;
    rule.nSource = nSource > MSF_ALL && nSource <= MSF_DOLK ? static_cast<int>(nSource) : MSF_ALL;
    // With neither text nor source the rule would have nothing to choose rows by.
    if (pattern.empty() && rule.nSource == MSF_ALL)
    {
        ShowMessage(L"Type the text to colour or choose a source first");
        return;
    }
    std::wstring strError;
    // There are no boxes of their own for colour rules: the Case and Regex boxes of the filter row
    // are used, as they stand at this moment.
    bool bRegex = ::SendMessageW(Item(IDC_FILTER_REGEX), BM_GETCHECK, 0, 0) == BST_CHECKED;
    bool bCase = ::SendMessageW(Item(IDC_FILTER_CASE), BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (!rule.matcher.Set(pattern, bRegex, bCase, strError))
    {
        ShowMessage(L"Colour: " + strError);
        return;
    }
    LRESULT n = ::SendMessageW(Item(IDC_COLOUR), CB_GETCURSEL, 0, 0);
    size_t nColour = n >= 0 && n < static_cast<LRESULT>(sizeof(COLOURS) / sizeof(COLOURS[0])) ? static_cast<size_t>(n) : 0;
    rule.clr = COLOURS[nColour].clr;
    m_colours.push_back(std::move(rule));
    ::InvalidateRect(Item(IDC_LIST), nullptr, FALSE);
    static const wchar_t* const SOURCES[] = { L"", L"Device", L"Sent", L"Client", L"Serial state", L"DOLK" };
    // Read from m_colours.back(), because rule has been moved from. SOURCES is indexed by the MSF_
    // value, with an empty entry for MSF_ALL.
    std::wstring what = m_colours.back().nSource == MSF_ALL ? L"Rows" : std::wstring(SOURCES[m_colours.back().nSource]) + L" rows";
    if (!pattern.empty())
        what += L" with \"" + pattern + L"\"";
    ShowMessage(what + L" are coloured " + COLOURS[nColour].name);
}

void CMonitorView::ChooseListFont()
{
    LOGFONTW lf = {};
    HFONT hCurrent = reinterpret_cast<HFONT>(::SendMessageW(Item(IDC_LIST), WM_GETFONT, 0, 0));
    // Without a font of its own the list draws with the icon titles' font.
    if (hCurrent == nullptr || ::GetObjectW(hCurrent, sizeof(lf), &lf) == 0)
        ::SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0);
    CHOOSEFONTW cf = {};
    cf.lStructSize = sizeof(cf);
    cf.hwndOwner = m_hWnd;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_NOVERTFONTS | CF_LIMITSIZE;
    cf.nSizeMin = MONITOR_FONT_MIN_POINTS;
    cf.nSizeMax = MONITOR_FONT_MAX_POINTS;
    if (!ShowFontDialog(cf))
        return;
    // The dialog gives tenths of a point, rounded here to whole points: 105 becomes 11 and 100
    // becomes 10.
    int nPoints = (cf.iPointSize + 5) / 10;
    std::wstring strFace(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE));
    if (!SetListFont(strFace, nPoints))
    {
        ShowMessage(L"The font " + strFace + L" could not be made");
        return;
    }
    // Stored after the list has taken the font, so one that could not be made is not read back by
    // FillView at the next start.
    bool bStored = MonitorWriteFont(strFace, nPoints);
    ShowMessage(L"The Monitor's font: " + strFace + L", " + std::to_wstring(nPoints) + L" pt"
                + (bStored ? L"" : L" (not stored: the settings could not be written)"));
}

// Makes the font, gives it to the list and measures the columns again. False leaves the old font
// in use, as nothing has been changed by then.
bool CMonitorView::SetListFont(const std::wstring& strFace, int nPoints)
{
    LOGFONTW lf = {};
    HDC hdc = ::GetDC(m_hWnd);
    // A negative height asks for the size of the characters without the extra leading. 10 points
    // at 96 dpi give 10 * 96 / 72, rounded to 13, so -13.
    lf.lfHeight = -::MulDiv(nPoints, ::GetDeviceCaps(hdc, LOGPIXELSY), 72);
    ::ReleaseDC(m_hWnd, hdc);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    // lf starts zeroed and one character less than the array is copied, so a name that is too long
    // is cut but still ends in a null.
    wcsncpy(lf.lfFaceName, strFace.c_str(), LF_FACESIZE - 1);
    HFONT hFont = ::CreateFontIndirectW(&lf);
    if (hFont == nullptr)
        return false;
    // The list measures its rows again at WM_SETFONT; the old font goes only after it.
    ::SendMessageW(Item(IDC_LIST), WM_SETFONT, reinterpret_cast<WPARAM>(hFont), TRUE);
    m_font.Reset(hFont);
    SizeColumns();
    return true;
}

// The columns as wide as their longest text in the list's font (the date and the delta as
// chosen); the text takes the rest.
void CMonitorView::SizeColumns()
{
    HWND hList = Item(IDC_LIST);
    auto width = [hList](LPCWSTR s) {
        // LVM_GETSTRINGWIDTH measures the bare text; the 16 pixels are room for the cell's
        // padding.
        return static_cast<int>(::SendMessageW(hList, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(s))) + 16;
    };
    ::SendMessageW(hList, LVM_SETCOLUMNWIDTH, COL_TIME, width(m_bDate ? L"2027-12-31 23:59:59.999" : L"23:59:59.999"));
    ::SendMessageW(hList, LVM_SETCOLUMNWIDTH, COL_DELTA, m_bDelta ? width(L"+99999.999") : 0);
    ::SendMessageW(hList, LVM_SETCOLUMNWIDTH, COL_SOURCE, width(L"Client 9999999"));
    ::SendMessageW(hList, LVM_SETCOLUMNWIDTH, COL_TYPE, width(L"disconnected"));
    ::SendMessageW(hList, LVM_SETCOLUMNWIDTH, COL_TEXT, LVSCW_AUTOSIZE_USEHEADER);
}

// --- status ----------------------------------------------------------------------------------

void CMonitorView::ShowStatus()
{
    std::wstring s;
    CSerialMonitorSerivce* pService = CSerialMonitorSerivce::GetActive();
    if (pService == nullptr)
    {
        s = L"Serial service not running";
    }
    else
    {
        SMS_CONFIG config = {};
        WCHAR reason[128] = L"";
        pService->SMS_GetConfig(&config);
        SMS_STATE state = pService->SMS_GetState(reason, 128);
        static const wchar_t PARITY[] = L"NOEMS";
        static const wchar_t* const STOP[] = { L"1", L"1.5", L"2" };
        // Indexed by the state's number, so the order has to follow SMS_STATE. The checks below
        // turn a value outside one of these tables into "?".
        static const wchar_t* const STATES[] = { L"stopped", L"no port", L"waiting for the device", L"connected",
                                                 L"disconnected", L"error", L"starting" };
        wchar_t buf[256];
        swprintf(buf, 256, L"%ls %lu %lu%lc%ls, %ls", config.szPortName[0] ? config.szPortName : L"(no port)",
                 config.dwBaudRate, config.dwDataBits, config.dwParity < 5 ? PARITY[config.dwParity] : L'?',
                 config.dwStopBits < 3 ? STOP[config.dwStopBits] : L"?",
                 static_cast<unsigned>(state) < 7 ? STATES[state] : L"?");
        s = buf;
        if (state == SMS_STATE_ERROR && reason[0])
            s += std::wstring(L" (") + reason + L")";
    }
    // These bytes are what this view has read from the stream since it opened or was last cleared,
    // not the service's own counters.
    s += L" | RX " + MonitorThousands(m_nRx) + L" B, TX " + MonitorThousands(m_nTx) + L" B | " +
        MonitorThousands(m_pRows->Count()) + L" rows held, " + MonitorThousands(m_pRows->Dropped()) + L" dropped";
    if (m_nLost != 0)
        s += L", " + MonitorThousands(m_nLost) + L" stream entries lost";
    if (m_bLocked)
        s += L" | Scroll lock: " + MonitorThousands(m_nArrived) + L" new rows (End resumes)";
    UpdateItemText(IDC_STATUS, s.c_str());
}

void CMonitorView::ShowMessage(const std::wstring& s)
{
    SetItemText(IDC_MESSAGE, s.c_str());
}

// --- keys --------------------------------------------------------------------------------------

LRESULT CALLBACK CMonitorView::KeyProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR dwRef)
{
    CMonitorView* pView = reinterpret_cast<CMonitorView*>(dwRef);
    if (uMsg == WM_KEYDOWN && pView->OnKey(hWnd, wParam))
        return 0;
    if (uMsg == WM_MOUSEMOVE && hWnd == pView->Item(IDC_LIST) && pView->m_hTip != nullptr)
    {
        LVHITTESTINFO hit = {};
        hit.pt = { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
        int i = static_cast<int>(::SendMessageW(hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        // To the tip the whole list is one tool, so it does not notice the mouse passing to
        // another row. Hiding it at each change of row makes it ask for its text anew.
        if (i != pView->m_nTipItem)
        {
            pView->m_nTipItem = i;
            ::SendMessageW(pView->m_hTip, TTM_POP, 0, 0);
        }
    }
    // The single-line edits beep at Enter and Ctrl+F otherwise; both are taken as keys above.
    if (uMsg == WM_CHAR && (wParam == L'\r' || wParam == 6) && hWnd != pView->Item(IDC_LIST))
        return 0;
    return ::DefSubclassProc(hWnd, uMsg, wParam, lParam);
}

// Handles the shortcuts; false lets the control have the key. F3 and Ctrl+F work from any of the
// hooked controls, while copying, selecting and End belong to the list, so that the edits keep
// their usual meaning for those keys.
bool CMonitorView::OnKey(HWND hFrom, WPARAM vk)
{
    // GetKeyState sets the high bit of its 16-bit result while a key is down, which makes the
    // value negative.
    const bool bCtrl = ::GetKeyState(VK_CONTROL) < 0, bShift = ::GetKeyState(VK_SHIFT) < 0;
    HWND hList = Item(IDC_LIST);
    if (vk == VK_F3)
    {
        FindNext(!bShift);
        return true;
    }
    if (bCtrl && vk == 'F')
    {
        ::SetFocus(Item(IDC_FIND));
        ::SendMessageW(Item(IDC_FIND), EM_SETSEL, 0, -1);
        return true;
    }
    if (hFrom == Item(IDC_FIND) && vk == VK_RETURN)
    {
        FindNext(!bShift);
        return true;
    }
    if (hFrom == hList && bCtrl && vk == 'C')
    {
        CopySelection();
        return true;
    }
    if (hFrom == hList && bCtrl && vk == 'A')
    {
        // Item -1 addresses the whole list in one call. FlushToList compares the selected count
        // with the list's count to recognise this state and keep it.
        ListView_SetItemState(hList, -1, LVIS_SELECTED, LVIS_SELECTED);
        return true;
    }
    if (hFrom == hList && vk == VK_END && VisibleCount() > 0)
    {
        // End resumes following at once, without waiting for the next rows.
        ClearSelection();
        int nLast = static_cast<int>(VisibleCount() - 1);
        // The focus goes to the last row too, so a following Shift+F3 searches back from the end.
        ListView_SetItemState(hList, nLast, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ::SendMessageW(hList, LVM_ENSUREVISIBLE, nLast, FALSE);
        m_bLocked = false;
        m_nArrived = 0;
        ShowStatus();
        return true;
    }
    return false;
}
