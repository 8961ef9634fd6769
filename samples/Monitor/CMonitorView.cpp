#include "CMonitorView.h"
#include "CSerialMonitorSerivce.h"
#include "AfxHandles.h"
#include "FileDialog.h"

#include <commctrl.h>

IMPLEMENT_DYNCREATE(CMonitorView, CControlView)

BEGIN_MESSAGE_MAP(CMonitorView, CControlView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(CMonitorView::WM_MONITOR_STREAM, &CMonitorView::OnStream)
END_MESSAGE_MAP()

namespace {

const int MARGIN = 4, ROW_H = 15;
// What one notification may cost the window: about a couple of milliseconds of work.
const UINT BATCH_ENTRIES = 2048;
const DWORD BATCH_BYTES = 128 * 1024;

RECT Dlu(int x, int y, int w, int h)
{
    return RECT{ x, y, x + w, y + h };
}

ULONGLONG Now()
{
    FILETIME ft;
    ::GetSystemTimePreciseAsFileTime(&ft);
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

std::wstring Thousands(ULONGLONG n)
{
    std::wstring s = std::to_wstring(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<size_t>(i), L",");
    return s;
}

} // namespace

CMonitorView::CMonitorView() : m_pRows(new CMonitorRows())
{
}

CMonitorView::~CMonitorView() = default;

int CMonitorView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CControlView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // Its thirty controls (about 50 ms under Wine) are made once the main window is up. The
    // reader opens now: what arrives meanwhile becomes rows at once, and the list shows them
    // when it exists.
    LoadHistory();
    m_reader.Open(m_hWnd, WM_MONITOR_STREAM, DOLK_STREAM_FROM_OLDEST, BATCH_ENTRIES, BATCH_BYTES);
    FillLater();
    return 0;
}

void CMonitorView::FillView()
{
    const DWORD LABEL = SS_LEFT | SS_CENTERIMAGE;
    const DWORD BUTTON = BS_PUSHBUTTON | WS_TABSTOP;
    const DWORD CHECK = BS_AUTOCHECKBOX | WS_TABSTOP;
    const DWORD EDIT = ES_AUTOHSCROLL | WS_TABSTOP;
    const RECT none = Dlu(0, 0, 10, 10);   // Layout places everything
    AddControl(L"STATIC", L"&Find:", LABEL, IDC_FIND_LABEL, none);
    AddControl(L"EDIT", L"", EDIT, IDC_FIND, none, WS_EX_CLIENTEDGE);
    AddControl(L"BUTTON", L"Case", CHECK, IDC_FIND_CASE, none);
    AddControl(L"BUTTON", L"Regex", CHECK, IDC_FIND_REGEX, none);
    AddControl(L"BUTTON", L"Next", BUTTON, IDC_FIND_NEXT, none);
    AddControl(L"BUTTON", L"Previous", BUTTON, IDC_FIND_PREV, none);
    AddControl(L"BUTTON", L"He&x", CHECK, IDC_HEX, none);
    AddControl(L"BUTTON", L"&Date", CHECK, IDC_DATE, none);
    AddControl(L"BUTTON", L"D&elta", CHECK, IDC_DELTA, none);
    AddControl(L"BUTTON", L"Clear", BUTTON, IDC_CLEAR, none);
    AddControl(L"BUTTON", L"&Copy", BUTTON, IDC_COPY, none);
    AddControl(L"BUTTON", L"&Save...", BUTTON, IDC_SAVE, none);
    AddControl(L"STATIC", L"&Include:", LABEL, IDC_INCLUDE_LABEL, none);
    AddControl(L"EDIT", L"", EDIT, IDC_INCLUDE, none, WS_EX_CLIENTEDGE);
    AddControl(L"STATIC", L"Excl&ude:", LABEL, IDC_EXCLUDE_LABEL, none);
    AddControl(L"EDIT", L"", EDIT, IDC_EXCLUDE, none, WS_EX_CLIENTEDGE);
    AddControl(L"BUTTON", L"Case", CHECK, IDC_FILTER_CASE, none);
    AddControl(L"BUTTON", L"Regex", CHECK, IDC_FILTER_REGEX, none);
    AddControl(L"STATIC", L"S&ource:", LABEL, IDC_SOURCE_LABEL, none);
    AddControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, IDC_SOURCE, none);
    AddControl(L"STATIC", L"&Type:", LABEL, IDC_TYPE_LABEL, none);
    AddControl(L"EDIT", L"", EDIT | ES_NUMBER, IDC_TYPE, none, WS_EX_CLIENTEDGE);
    AddControl(L"STATIC", L"Co&lour:", LABEL, IDC_COLOUR_LABEL, none);
    AddControl(L"EDIT", L"", EDIT, IDC_COLOUR_TEXT, none, WS_EX_CLIENTEDGE);
    AddControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, IDC_COLOUR, none);
    AddControl(L"BUTTON", L"Add", BUTTON, IDC_COLOUR_ADD, none);
    AddControl(L"BUTTON", L"No colours", BUTTON, IDC_COLOUR_CLEAR, none);
    AddControl(WC_LISTVIEWW, L"", LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_TABSTOP, IDC_LIST, none,
               WS_EX_CLIENTEDGE);
    AddControl(L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS, IDC_STATUS, none);
    AddControl(L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS, IDC_MESSAGE, none);

    for (LPCWSTR s : { L"All sources", L"Device", L"Sent", L"Clients", L"Serial state", L"DOLK" })
        ::SendMessageW(Item(IDC_SOURCE), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    ::SendMessageW(Item(IDC_SOURCE), CB_SETCURSEL, MSF_ALL, 0);
    for (const COLOUR_CHOICE& c : COLOURS)
        ::SendMessageW(Item(IDC_COLOUR), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name));
    ::SendMessageW(Item(IDC_COLOUR), CB_SETCURSEL, 0, 0);

    HWND hList = Item(IDC_LIST);
    ListView_SetExtendedListViewStyle(hList, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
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
    for (UINT nID : { IDC_LIST, IDC_FIND, IDC_INCLUDE, IDC_EXCLUDE, IDC_TYPE, IDC_COLOUR_TEXT })
        ::SetWindowSubclass(Item(nID), KeyProc, nID, reinterpret_cast<DWORD_PTR>(this));

    Layout();
    SetTimer(FLUSH_TIMER, FLUSH_MS);
    SetTimer(STATUS_TIMER, STATUS_MS);
    m_bDirty = true;
    FlushToList();
    ShowStatus();
}

void CMonitorView::OnInitialUpdate()
{
    GetDocument()->SetTitle(L"Monitor");
    CControlView::OnInitialUpdate();
}

void CMonitorView::OnDestroy()
{
    m_reader.Close();
    KillTimer(FLUSH_TIMER);
    KillTimer(FILTER_TIMER);
    KillTimer(STATUS_TIMER);
    for (UINT nID : { IDC_LIST, IDC_FIND, IDC_INCLUDE, IDC_EXCLUDE, IDC_TYPE, IDC_COLOUR_TEXT })
        ::RemoveWindowSubclass(Item(nID), KeyProc, nID);
    CControlView::OnDestroy();
}

void CMonitorView::OnSize(UINT nType, int cx, int cy)
{
    CControlView::OnSize(nType, cx, cy);
    if (IsFilled())
        Layout();
}

void CMonitorView::Layout()
{
    CSize dlu = ClientDlu();
    int w = dlu.cx - 2 * MARGIN;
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
    PlaceControl(IDC_CLEAR, Dlu(x + 388, y - 1, 32, 14));
    PlaceControl(IDC_COPY, Dlu(x + 422, y - 1, 32, 14));
    PlaceControl(IDC_SAVE, Dlu(x + 456, y - 1, 36, 14));
    y += ROW_H;
    PlaceControl(IDC_INCLUDE_LABEL, Dlu(x, y, 30, 12));
    PlaceControl(IDC_INCLUDE, Dlu(x + 32, y, 90, 12));
    PlaceControl(IDC_EXCLUDE_LABEL, Dlu(x + 126, y, 32, 12));
    PlaceControl(IDC_EXCLUDE, Dlu(x + 160, y, 90, 12));
    PlaceControl(IDC_FILTER_CASE, Dlu(x + 254, y, 30, 12));
    PlaceControl(IDC_FILTER_REGEX, Dlu(x + 286, y, 34, 12));
    PlaceControl(IDC_SOURCE_LABEL, Dlu(x + 324, y, 28, 12));
    PlaceControl(IDC_SOURCE, Dlu(x + 354, y, 64, 100));
    PlaceControl(IDC_TYPE_LABEL, Dlu(x + 422, y, 22, 12));
    PlaceControl(IDC_TYPE, Dlu(x + 446, y, 24, 12));
    y += ROW_H;
    PlaceControl(IDC_COLOUR_LABEL, Dlu(x, y, 30, 12));
    PlaceControl(IDC_COLOUR_TEXT, Dlu(x + 32, y, 90, 12));
    PlaceControl(IDC_COLOUR, Dlu(x + 126, y, 50, 100));
    PlaceControl(IDC_COLOUR_ADD, Dlu(x + 180, y - 1, 28, 14));
    PlaceControl(IDC_COLOUR_CLEAR, Dlu(x + 212, y - 1, 44, 14));
    y += ROW_H;
    int hList = dlu.cy - y - 2 * 11 - MARGIN;
    if (hList < 40)
        hList = 40;
    PlaceControl(IDC_LIST, Dlu(x, y, w, hList));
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

void CMonitorView::ReadBatch()
{
    const DOLK_STREAM_ENTRY* pEntries = nullptr;
    UINT n = 0;
    ULONGLONG nLost = 0;
    m_bBehind = m_reader.Read(pEntries, n, nLost);
    if (nLost != 0)
    {
        m_nLost += nLost;
        std::string note = std::to_string(nLost) + " entries were dropped by the stream before the Monitor read them";
        AddRow(n != 0 ? pEntries[0].nTime : Now(), MS_MONITOR, 0, 0, 0, note.data(), note.size());
    }
    for (UINT i = 0; i < n; ++i)
        AddEntry(pEntries[i]);
}

void CMonitorView::AddEntry(const DOLK_STREAM_ENTRY& e)
{
    auto rx = [this](ULONGLONG t, const std::string& s) { AddRow(t, MS_DEVICE, 0, 0, 0, s.data(), s.size()); };
    auto tx = [this](ULONGLONG t, const std::string& s) { AddRow(t, MS_SENT, 0, 0, 0, s.data(), s.size()); };
    switch (e.dwKind)
    {
    case DSK_RECORD:
        AddLines(e.nTime, MS_CLIENT, e.dwType, e.dwProcessId, e.dwType == 2, e.pData, e.cbData);
        break;
    case DSK_SELF:
        AddLines(e.nTime, MS_DOLK, e.dwType, e.dwProcessId, false, e.pData, e.cbData);
        break;
    case DSK_DEVICE_RX:
        m_nRx += e.cbData;
        m_rx.Feed(e.nTime, e.pData, e.cbData, rx);
        break;
    case DSK_DEVICE_TX:
        m_nTx += e.cbData;
        m_tx.Feed(e.nTime, e.pData, e.cbData, tx);
        break;
    case DSK_SERIAL_STATE:
        AddRow(e.nTime, MS_SERIAL, e.dwType, 0, MRF_WIDE, e.pData, e.cbData & ~1u);
        break;
    default:
        break;
    }
}

// A record becomes one row per line; its last line may lack the line end.
void CMonitorView::AddLines(ULONGLONG nTime, BYTE nSource, DWORD dwType, DWORD dwPid, bool bWide, const BYTE* p,
                            size_t cb)
{
    const size_t unit = bWide ? 2 : 1;
    cb -= cb % unit;
    size_t start = 0;
    for (size_t i = 0; i < cb; i += unit)
    {
        bool bLf = p[i] == '\n' && (!bWide || p[i + 1] == 0);
        if (bLf)
        {
            AddRow(nTime, nSource, dwType, dwPid, bWide ? MRF_WIDE : 0, p + start, i + unit - start);
            start = i + unit;
        }
    }
    if (start < cb || start == 0)
        AddRow(nTime, nSource, dwType, dwPid, bWide ? MRF_WIDE : 0, p + start, cb - start);
}

void CMonitorView::AddRow(ULONGLONG nTime, BYTE nSource, DWORD dwType, DWORD dwPid, BYTE nFlags, const void* p,
                          size_t cb)
{
    ULONGLONG nFirstNew = m_pRows->End();
    m_pRows->Add(nTime, nSource, dwType, dwPid, nFlags, p, cb);
    for (ULONGLONG n = nFirstNew; n < m_pRows->End(); ++n)
    {
        if (m_filter.IsEmpty() || m_filter.Shows(m_pRows->Row(n), MatchText(n)))
        {
            m_visible.push_back(n);
        }
    }
    DropEvicted();
    m_bDirty = true;
}

void CMonitorView::DropEvicted()
{
    size_t nBefore = m_nVisibleStart;
    while (m_nVisibleStart < m_visible.size() && m_visible[m_nVisibleStart] < m_pRows->First())
        ++m_nVisibleStart;
    m_nShifted += m_nVisibleStart - nBefore;
    // Compacted now and then, so the index costs 8 bytes per shown row and no more.
    if (m_nVisibleStart > 65536 && m_nVisibleStart * 2 > m_visible.size())
    {
        m_visible.erase(m_visible.begin(), m_visible.begin() + static_cast<ptrdiff_t>(m_nVisibleStart));
        m_nVisibleStart = 0;
    }
}

void CMonitorView::FlushToList()
{
    m_nLastFlush = ::GetTickCount64();
    ULONGLONG nNow = Now();
    auto rx = [this](ULONGLONG t, const std::string& s) { AddRow(t, MS_DEVICE, 0, 0, 0, s.data(), s.size()); };
    auto tx = [this](ULONGLONG t, const std::string& s) { AddRow(t, MS_SENT, 0, 0, 0, s.data(), s.size()); };
    // While entries wait in the stream the rest of a line may be among them: only a reader
    // that is up to date can tell a pause from its own delay.
    if (!m_bBehind)
    {
        m_rx.Flush(nNow, false, rx);
        m_tx.Flush(nNow, false, tx);
    }
    if (!m_bDirty)
        return;
    m_bDirty = false;

    HWND hList = Item(IDC_LIST);
    size_t nCount = VisibleCount();
    size_t nShifted = m_nShifted < m_nListCount ? m_nShifted : m_nListCount;
    m_nShifted = 0;
    if (m_nListCount > 0)
    {
        // Scrolled away from the last row: the user is reading, so the list stays put.
        int nTop = static_cast<int>(::SendMessageW(hList, LVM_GETTOPINDEX, 0, 0));
        int nPage = static_cast<int>(::SendMessageW(hList, LVM_GETCOUNTPERPAGE, 0, 0));
        bool bAtEnd = static_cast<size_t>(nTop) + static_cast<size_t>(nPage) >= m_nListCount;
        if (bAtEnd && m_bLocked)
            m_nArrived = 0;
        m_bLocked = !bAtEnd;
        size_t nOld = m_nListCount - nShifted;   // of the rows the list had, those still shown
        if (m_bLocked && nCount > nOld)
            m_nArrived += nCount - nOld;
    }
    // The list's selection is kept by index; when the oldest rows went, every index moved.
    // All rows selected stay all selected.
    if (nShifted != 0 && static_cast<size_t>(::SendMessageW(hList, LVM_GETSELECTEDCOUNT, 0, 0)) != m_nListCount)
        ClearSelection();
    ::SendMessageW(hList, LVM_SETITEMCOUNT, nCount, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    m_nListCount = nCount;
    if (!m_bLocked && nCount > 0)
    {
        ::SendMessageW(hList, LVM_ENSUREVISIBLE, nCount - 1, FALSE);
    }
    else if (m_bLocked && nShifted != 0)
    {
        // Under scroll lock the rows in view stay in view: up by as many rows as went.
        RECT rc = {};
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
    for (int i = -1;;)
    {
        i = static_cast<int>(::SendMessageW(hList, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED));
        if (i < 0)
            break;
        ListView_SetItemState(hList, i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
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
    return MonitorDisplayText(m_pRows->Text(nRow));
}

std::wstring CMonitorView::DeltaText(size_t i) const
{
    ULONGLONG nRow = VisibleRow(i);
    bool bPrev = i > 0;
    return MonitorDeltaText(m_pRows->Row(nRow).nTime, bPrev ? m_pRows->Row(VisibleRow(i - 1)).nTime : 0, bPrev);
}

bool CMonitorView::FindMatches(size_t i) const
{
    return !m_find.IsEmpty() && m_find.Matches(ShownText(VisibleRow(i)));
}

BOOL CMonitorView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    NMHDR* pHdr = reinterpret_cast<NMHDR*>(lParam);
    if (pHdr->idFrom != IDC_LIST)
        return CControlView::OnNotify(wParam, lParam, pResult);

    if (pHdr->code == LVN_GETDISPINFOW)
    {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
        if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0)
            return TRUE;
        item.pszText[0] = 0;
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
        lstrcpynW(item.pszText, m_strDisplay.c_str(), item.cchTextMax);
        return TRUE;
    }
    if (pHdr->code == NM_CUSTOMDRAW)
    {
        NMLVCUSTOMDRAW* pDraw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        if (pDraw->nmcd.dwDrawStage == CDDS_PREPAINT)
        {
            *pResult = CDRF_NOTIFYITEMDRAW;
            return TRUE;
        }
        if (pDraw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
        {
            size_t i = static_cast<size_t>(pDraw->nmcd.dwItemSpec);
            *pResult = CDRF_DODEFAULT;
            if (i >= VisibleCount())
                return TRUE;
            if (FindMatches(i))
            {
                pDraw->clrTextBk = FIND_ROW_BACKGROUND;
                *pResult = CDRF_NEWFONT | CDRF_NOTIFYSUBITEMDRAW;
            }
            if (!m_colours.empty())
            {
                std::wstring text = MatchText(VisibleRow(i));
                for (const COLOUR_RULE& rule : m_colours)
                {
                    if (rule.matcher.Matches(text))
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
            if (pDraw->iSubItem == COL_TEXT && DrawMatches(pDraw))
                *pResult = CDRF_SKIPDEFAULT;
            return TRUE;
        }
        *pResult = CDRF_DODEFAULT;
        return TRUE;
    }
    return CControlView::OnNotify(wParam, lParam, pResult);
}

// Draws the text cell of a row that holds matches, each match on its own background.
bool CMonitorView::DrawMatches(NMLVCUSTOMDRAW* pDraw)
{
    size_t i = static_cast<size_t>(pDraw->nmcd.dwItemSpec);
    if (i >= VisibleCount() || m_find.IsEmpty())
        return false;
    std::wstring text = ShownText(VisibleRow(i));
    std::vector<std::pair<size_t, size_t>> matches = m_find.FindAll(text);
    if (matches.empty())
        return false;
    HWND hList = Item(IDC_LIST);
    RECT rc = {};
    rc.top = COL_TEXT;
    rc.left = LVIR_LABEL;
    if (!::SendMessageW(hList, LVM_GETSUBITEMRECT, i, reinterpret_cast<LPARAM>(&rc)))
        return false;
    HDC hdc = pDraw->nmcd.hdc;
    const bool bSelected = (ListView_GetItemState(hList, static_cast<int>(i), LVIS_SELECTED) & LVIS_SELECTED) != 0;
    const bool bFocus = ::GetFocus() == hList;
    COLORREF clrBack = bSelected ? ::GetSysColor(bFocus ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : pDraw->clrTextBk;
    COLORREF clrText = bSelected && bFocus ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : pDraw->clrText;
    if (clrText == CLR_DEFAULT)
        clrText = ::GetSysColor(COLOR_WINDOWTEXT);
    CUniqueGdiObject<HBRUSH> back(::CreateSolidBrush(clrBack));
    ::FillRect(hdc, &rc, back.Get());
    int nSaved = ::SaveDC(hdc);
    ::IntersectClipRect(hdc, rc.left, rc.top, rc.right, rc.bottom);
    ::SetBkMode(hdc, OPAQUE);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(hdc, &tm);
    int x = rc.left + 6;   // the list's own padding of a sub-item's text
    int y = rc.top + (rc.bottom - rc.top - tm.tmHeight) / 2;
    size_t at = 0;
    auto put = [&](size_t from, size_t to, COLORREF bk, COLORREF fg) {
        if (to <= from)
            return;
        SIZE size = {};
        ::GetTextExtentPoint32W(hdc, text.c_str() + from, static_cast<int>(to - from), &size);
        ::SetBkColor(hdc, bk);
        ::SetTextColor(hdc, fg);
        ::ExtTextOutW(hdc, x, y, 0, nullptr, text.c_str() + from, static_cast<UINT>(to - from), nullptr);
        x += size.cx;
    };
    for (const auto& m : matches)
    {
        put(at, m.first, clrBack, clrText);
        put(m.first, m.first + m.second, FIND_MATCH_BACKGROUND, RGB(0, 0, 0));
        at = m.first + m.second;
        if (x >= rc.right)
            break;
    }
    put(at, text.size(), clrBack, clrText);
    ::RestoreDC(hdc, nSaved);
    return true;
}

// --- commands --------------------------------------------------------------------------------

BOOL CMonitorView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (lParam == 0)
        return CControlView::OnCommand(wParam, lParam);
    const UINT nID = LOWORD(wParam), nCode = HIWORD(wParam);
    if (nCode == BN_CLICKED)
    {
        switch (nID)
        {
        case IDC_FIND_NEXT: FindNext(true); return TRUE;
        case IDC_FIND_PREV: FindNext(false); return TRUE;
        case IDC_CLEAR: Clear(); return TRUE;
        case IDC_COPY: CopySelection(); return TRUE;
        case IDC_SAVE: SaveAs(); return TRUE;
        case IDC_COLOUR_ADD: AddColourRule(); return TRUE;
        case IDC_COLOUR_CLEAR:
            m_colours.clear();
            ::InvalidateRect(Item(IDC_LIST), nullptr, FALSE);
            return TRUE;
        case IDC_HEX:
        case IDC_DATE:
        case IDC_DELTA:
        {
            m_bHex = ::SendMessageW(Item(IDC_HEX), BM_GETCHECK, 0, 0) == BST_CHECKED;
            m_bDate = ::SendMessageW(Item(IDC_DATE), BM_GETCHECK, 0, 0) == BST_CHECKED;
            m_bDelta = ::SendMessageW(Item(IDC_DELTA), BM_GETCHECK, 0, 0) == BST_CHECKED;
            ::SendMessageW(Item(IDC_LIST), LVM_SETCOLUMNWIDTH, COL_DELTA, m_bDelta ? 70 : 0);
            ::SendMessageW(Item(IDC_LIST), LVM_SETCOLUMNWIDTH, COL_TIME, m_bDate ? 150 : 90);
            // The find matches what is shown, which the hex display changes.
            std::wstring strError;
            m_find.Set(GetItemText(IDC_FIND).str(), ::SendMessageW(Item(IDC_FIND_REGEX), BM_GETCHECK, 0, 0) == BST_CHECKED,
                       ::SendMessageW(Item(IDC_FIND_CASE), BM_GETCHECK, 0, 0) == BST_CHECKED, strError);
            ::InvalidateRect(Item(IDC_LIST), nullptr, FALSE);
            return TRUE;
        }
        case IDC_FIND_CASE:
        case IDC_FIND_REGEX:
            SetTimer(FILTER_TIMER, FILTER_DELAY_MS);
            return TRUE;
        case IDC_FILTER_CASE:
        case IDC_FILTER_REGEX:
            SetTimer(FILTER_TIMER, FILTER_DELAY_MS);
            return TRUE;
        }
    }
    if ((nCode == EN_CHANGE && (nID == IDC_FIND || nID == IDC_INCLUDE || nID == IDC_EXCLUDE || nID == IDC_TYPE))
        || (nCode == CBN_SELCHANGE && nID == IDC_SOURCE))
    {
        // Applied once typing pauses, not at every key.
        SetTimer(FILTER_TIMER, FILTER_DELAY_MS);
        return TRUE;
    }
    return CControlView::OnCommand(wParam, lParam);
}

void CMonitorView::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent)
    {
    case FLUSH_TIMER:
        FlushToList();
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

void CMonitorView::ApplyFilter()
{
    auto checked = [this](UINT nID) { return ::SendMessageW(Item(nID), BM_GETCHECK, 0, 0) == BST_CHECKED; };
    std::wstring strError, strMessage;
    if (!m_find.Set(GetItemText(IDC_FIND).str(), checked(IDC_FIND_REGEX), checked(IDC_FIND_CASE), strError))
        strMessage = L"Find: " + strError;

    CRowFilter filter;
    bool bRegex = checked(IDC_FILTER_REGEX), bCase = checked(IDC_FILTER_CASE);
    if (!filter.include.Set(GetItemText(IDC_INCLUDE).str(), bRegex, bCase, strError))
        strMessage = L"Include: " + strError;
    if (!filter.exclude.Set(GetItemText(IDC_EXCLUDE).str(), bRegex, bCase, strError))
        strMessage = L"Exclude: " + strError;
    LRESULT nSource = ::SendMessageW(Item(IDC_SOURCE), CB_GETCURSEL, 0, 0);
    filter.nSource = nSource >= MSF_ALL && nSource <= MSF_DOLK ? static_cast<int>(nSource) : MSF_ALL;
    CString strType = GetItemText(IDC_TYPE);
    filter.bAnyType = strType.IsEmpty();
    filter.dwType = static_cast<DWORD>(wcstoul(strType, nullptr, 10));

    // Keep the row the user stands on in view if it is still shown.
    HWND hList = Item(IDC_LIST);
    int nFocus = static_cast<int>(::SendMessageW(hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    ULONGLONG nFocusRow = nFocus >= 0 && static_cast<size_t>(nFocus) < VisibleCount() ? VisibleRow(nFocus) : ~0ull;

    ULONGLONG nStart = ::GetTickCount64();
    m_filter = std::move(filter);
    m_visible.clear();
    m_nVisibleStart = 0;
    m_nShifted = 0;
    m_visible.reserve(m_pRows->Count());
    bool bAll = m_filter.IsEmpty();
    for (ULONGLONG n = m_pRows->First(); n < m_pRows->End(); ++n)
        if (bAll || m_filter.Shows(m_pRows->Row(n), MatchText(n)))
            m_visible.push_back(n);
    ULONGLONG nMs = ::GetTickCount64() - nStart;

    ClearSelection();
    ::SendMessageW(hList, LVM_SETITEMCOUNT, VisibleCount(), 0);
    m_nListCount = VisibleCount();
    m_bDirty = false;
    int nNewFocus = -1;
    if (nFocusRow != ~0ull)
    {
        auto it = std::lower_bound(m_visible.begin(), m_visible.end(), nFocusRow);
        if (it != m_visible.end() && *it == nFocusRow)
            nNewFocus = static_cast<int>(it - m_visible.begin());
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
    m_bLocked = nNewFocus >= 0 && static_cast<size_t>(nNewFocus) + 1 < VisibleCount();
    m_nArrived = 0;
    ::InvalidateRect(hList, nullptr, FALSE);
    if (strMessage.empty())
        strMessage = L"Showing " + Thousands(VisibleCount()) + L" of " + Thousands(m_pRows->Count()) + L" rows ("
                     + std::to_wstring(nMs) + L" ms)";
    ShowMessage(strMessage);
    ShowStatus();
}

void CMonitorView::FindNext(bool bForward)
{
    {
        auto checked = [this](UINT nID) { return ::SendMessageW(Item(nID), BM_GETCHECK, 0, 0) == BST_CHECKED; };
        std::wstring strError;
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
    size_t nFrom = nFocus >= 0 && static_cast<size_t>(nFocus) < nCount ? static_cast<size_t>(nFocus)
                   : bForward ? nCount - 1 : 0;
    for (size_t k = 1; k <= nCount; ++k)
    {
        size_t i = bForward ? (nFrom + k) % nCount : (nFrom + nCount - k % nCount) % nCount;
        if (FindMatches(i))
        {
            ClearSelection();
            ListView_SetItemState(hList, static_cast<int>(i), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ::SendMessageW(hList, LVM_ENSUREVISIBLE, i, FALSE);
            ::InvalidateRect(hList, nullptr, FALSE);
            ShowMessage(L"Found in row " + Thousands(i + 1) + (i + 1 == nCount ? L" (the last)" : L""));
            return;
        }
    }
    ShowMessage(L"Not found");
}

void CMonitorView::Clear()
{
    m_pRows->Clear();
    m_rx.Reset();
    m_tx.Reset();
    m_visible.clear();
    m_nVisibleStart = 0;
    m_nShifted = 0;
    m_nRx = m_nTx = m_nLost = 0;
    m_nArrived = 0;
    m_bLocked = false;
    HWND hList = Item(IDC_LIST);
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
    std::wstring text;
    size_t nRows = 0;
    for (int i = -1;;)
    {
        i = static_cast<int>(::SendMessageW(hList, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED));
        if (i < 0 || static_cast<size_t>(i) >= VisibleCount())
            break;
        text += MonitorTextLine(m_pRows->Row(VisibleRow(i)), ShownText(VisibleRow(i)), DeltaText(i));
        ++nRows;
    }
    if (nRows == 0)
    {
        ShowMessage(L"Select the rows to copy first");
        return;
    }
    if (!::OpenClipboard(m_hWnd))
    {
        ShowMessage(L"The clipboard is in use; nothing copied");
        return;
    }
    ::EmptyClipboard();
    HGLOBAL hMem = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    bool bDone = false;
    if (hMem != nullptr)
    {
        memcpy(::GlobalLock(hMem), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        ::GlobalUnlock(hMem);
        bDone = ::SetClipboardData(CF_UNICODETEXT, hMem) != nullptr;
        if (!bDone)
            ::GlobalFree(hMem);
    }
    ::CloseClipboard();
    ShowMessage(bDone ? L"Copied " + Thousands(nRows) + L" rows" : std::wstring(L"Copy failed"));
}

void CMonitorView::SaveAs()
{
    WCHAR path[MAX_PATH] = L"monitor.txt";
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = L"Text, tab-separated (*.txt)\0*.txt\0CSV (*.csv)\0*.csv\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = L"Save the shown rows";
    ofn.lpstrDefExt = L"txt";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!ShowSaveFileDialog(ofn))
        return;
    std::wstring strPath = path;
    bool bCsv = ofn.nFilterIndex == 2
                || (strPath.size() >= 4 && _wcsicmp(strPath.c_str() + strPath.size() - 4, L".csv") == 0);
    SaveRows(strPath, bCsv);
}

bool CMonitorView::SaveRows(const std::wstring& strPath, bool bCsv)
{
    HANDLE hFile = ::CreateFileW(strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        ShowMessage(L"Could not save " + strPath + L" (error " + std::to_wstring(::GetLastError()) + L")");
        return false;
    }
    bool bOk = true;
    std::string chunk = bCsv ? MonitorUtf8(MONITOR_CSV_HEADER) : std::string();
    size_t nCount = VisibleCount();
    for (size_t i = 0; i <= nCount && bOk; ++i)
    {
        if (i < nCount)
        {
            const MONITOR_ROW& row = m_pRows->Row(VisibleRow(i));
            std::wstring text = ShownText(VisibleRow(i));
            std::wstring delta = DeltaText(i);
            chunk += MonitorUtf8(bCsv ? MonitorCsvLine(row, text, delta) : MonitorTextLine(row, text, delta));
        }
        if (chunk.size() >= 256 * 1024 || i == nCount)
        {
            DWORD written = 0;
            bOk = chunk.empty() || (::WriteFile(hFile, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr)
                                    && written == chunk.size());
            chunk.clear();
        }
    }
    DWORD dwError = ::GetLastError();
    ::CloseHandle(hFile);
    if (!bOk)
    {
        ShowMessage(L"Could not write " + strPath + L" (error " + std::to_wstring(dwError) + L")");
        return false;
    }
    ShowMessage(L"Saved " + Thousands(nCount) + L" rows to " + strPath);
    return true;
}

void CMonitorView::AddColourRule()
{
    std::wstring pattern = GetItemText(IDC_COLOUR_TEXT).str();
    if (pattern.empty())
    {
        ShowMessage(L"Type the text to colour first");
        return;
    }
    COLOUR_RULE rule;
    std::wstring strError;
    bool bRegex = ::SendMessageW(Item(IDC_FILTER_REGEX), BM_GETCHECK, 0, 0) == BST_CHECKED;
    bool bCase = ::SendMessageW(Item(IDC_FILTER_CASE), BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (!rule.matcher.Set(pattern, bRegex, bCase, strError))
    {
        ShowMessage(L"Colour: " + strError);
        return;
    }
    LRESULT n = ::SendMessageW(Item(IDC_COLOUR), CB_GETCURSEL, 0, 0);
    rule.clr = COLOURS[n >= 0 && n < static_cast<LRESULT>(sizeof(COLOURS) / sizeof(COLOURS[0])) ? n : 0].clr;
    m_colours.push_back(std::move(rule));
    ::InvalidateRect(Item(IDC_LIST), nullptr, FALSE);
    ShowMessage(L"Rows with \"" + pattern + L"\" are coloured");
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
    s += L" | RX " + Thousands(m_nRx) + L" B, TX " + Thousands(m_nTx) + L" B | " + Thousands(m_pRows->Count())
         + L" rows held, " + Thousands(m_pRows->Dropped()) + L" dropped";
    if (m_nLost != 0)
        s += L", " + Thousands(m_nLost) + L" stream entries lost";
    if (m_bLocked)
        s += L" | Scroll lock: " + Thousands(m_nArrived) + L" new rows (End resumes)";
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
    // The single-line edits beep at Enter and Ctrl+F otherwise; both are taken as keys above.
    if (uMsg == WM_CHAR && (wParam == L'\r' || wParam == 6) && hWnd != pView->Item(IDC_LIST))
        return 0;
    return ::DefSubclassProc(hWnd, uMsg, wParam, lParam);
}

bool CMonitorView::OnKey(HWND hFrom, WPARAM vk)
{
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
        ListView_SetItemState(hList, -1, LVIS_SELECTED, LVIS_SELECTED);
        return true;
    }
    if (hFrom == hList && vk == VK_END && VisibleCount() > 0)
    {
        // End resumes following at once, without waiting for the next rows.
        ClearSelection();
        int nLast = static_cast<int>(VisibleCount() - 1);
        ListView_SetItemState(hList, nLast, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ::SendMessageW(hList, LVM_ENSUREVISIBLE, nLast, FALSE);
        m_bLocked = false;
        m_nArrived = 0;
        ShowStatus();
        return true;
    }
    return false;
}
