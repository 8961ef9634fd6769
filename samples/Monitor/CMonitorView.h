// The "Monitor" view: every record, device byte and serial state change from the stream,
// one row each, in a virtual list (an owner-data ListView) with find, filters, colours,
// hex, scroll lock, copy and save. It reads the stream only on the user-interface thread,
// one batch per notification, and owns its rows (CMonitorRows), its stream reader and the
// jobs (MonitorSearch.h) that filter, find and save away from that thread.
#pragma once

#include "CControlView.h"
#include "DolkStream.h"
#include "MonitorRows.h"
#include "MonitorSearch.h"
#include "AfxHandles.h"

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

class CMonitorView : public CControlView
{
    DECLARE_DYNCREATE(CMonitorView)
public:
    enum
    {
        IDC_FIND_LABEL = 1300, IDC_FIND, IDC_FIND_CASE, IDC_FIND_REGEX, IDC_FIND_NEXT, IDC_FIND_PREV,
        IDC_HEX, IDC_DATE, IDC_DELTA, IDC_CLEAR, IDC_COPY, IDC_SAVE,
        IDC_INCLUDE_LABEL, IDC_INCLUDE, IDC_EXCLUDE_LABEL, IDC_EXCLUDE, IDC_FILTER_REGEX, IDC_FILTER_CASE,
        IDC_SOURCE_LABEL, IDC_SOURCE, IDC_TYPE_LABEL, IDC_TYPE,
        IDC_COLOUR_LABEL, IDC_COLOUR_TEXT, IDC_COLOUR, IDC_COLOUR_ADD, IDC_COLOUR_CLEAR,
        IDC_LIST, IDC_STATUS, IDC_MESSAGE, IDC_COLOUR_SOURCE, IDC_FONT, IDC_RAW,
    };
    enum { COL_TIME, COL_DELTA, COL_SOURCE, COL_TYPE, COL_TEXT };
    static const UINT WM_MONITOR_STREAM = WM_APP + 20;
    static const UINT WM_MONITOR_JOB = WM_APP + 21;     // wParam: the job's number
    static const UINT_PTR FLUSH_TIMER = 1, FILTER_TIMER = 2, STATUS_TIMER = 3, FIND_TIMER = 4;
    static const UINT FLUSH_MS = 50, FILTER_DELAY_MS = 250, STATUS_MS = 250;
    static const UINT PAINT_REGEX_MS = 20;
    static const size_t PAINT_REGEX_CHARS = 512;
    static const UINT_PTR TIP_ID = 1;

    CMonitorView();
    ~CMonitorView() override;

    void FindNext(bool bForward);
    void Clear();
    void CopySelection();
    void SaveAs();
    // Starts writing the shown rows to strPath as text or CSV (UTF-8); the message line says
    // "Saved N rows to ..." when done, or why not.
    bool SaveRows(const std::wstring& strPath, bool bCsv);

protected:
    bool OnControl(UINT nID, UINT nCode) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void FillView() override;
    void Layout() override;
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnStream(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnJob(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Steps of the fill: the drop-down lists' choices, the list's columns and the keys' hooks;
    // the tip of a clipped row.
    void FillLists();
    void MakeTip();
    void ReadBatch();
    // The rows the feed added from nFirstNew on: shown at once without a filter, else looked
    // at by the filter's job.
    void TakeNewRows(ULONGLONG nFirstNew);
    void LoadHistory();     // CMonitorViewHistory.cpp
    void DropEvicted();
    void FlushToList();
    void ApplyFilter();
    void ApplyFind();
    void ShowFiltered(std::vector<ULONGLONG>&& visible, const std::wstring& strMessage);
    void OnFilterJob();
    void OnFindJob();
    void OnSaveJob();
    void Retire(std::unique_ptr<CMonitorJob> pJob);
    // Starts the job just made; when its thread does not start, shows why and drops it.
    template <class JOB> bool StartJob(std::unique_ptr<JOB>& pJob);
    // Takes the job's notice; while it runs, shows "<what>: N of M rows<tail>" and is true.
    bool ShowJobProgress(CMonitorJob& job, LPCWSTR lpszWhat, LPCWSTR lpszTail);
    void ReapJobs(bool bWait);
    void ShowStatus();
    void ShowMessage(const std::wstring& s);
    void ClearSelection();
    void AddColourRule();
    void ChooseListFont();
    // Gives the list the font (points at the screen's resolution); false when none is made.
    bool SetListFont(const std::wstring& strFace, int nPoints);
    void SizeColumns();

    size_t VisibleCount() const { return m_visible.size() - m_nVisibleStart; }
    ULONGLONG VisibleRow(size_t i) const { return m_visible[m_nVisibleStart + i]; }
    std::wstring MatchText(ULONGLONG nRow) const;
    std::wstring ShownText(ULONGLONG nRow) const;
    // What Copy takes: the hex display, or the text with escapes taken out.
    std::wstring CopiedText(ULONGLONG nRow) const;
    HFONT BoldFont(HFONT hFont);
    std::wstring DeltaText(size_t i) const;
    bool PaintBudgetLeft(const CTextMatcher& m) const;
    bool FindMatches(size_t i) const;
    bool DrawTextCell(NMLVCUSTOMDRAW* pDraw);
    std::wstring TipText();

    static LRESULT CALLBACK KeyProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    bool OnKey(HWND hFrom, WPARAM vk);

    std::unique_ptr<CMonitorRows> m_pRows;
    CMonitorFeed m_feed;
    CDolkStreamReader m_reader;
    std::vector<ULONGLONG> m_visible;     // the rows shown, oldest first, from m_nVisibleStart
    size_t m_nVisibleStart = 0;
    size_t m_nListCount = 0;              // the count the list was last given
    size_t m_nShifted = 0;                // shown rows that went from the front since the last flush
    CRowFilter m_filter;                  // the filter m_visible was made with
    CTextMatcher m_find;
    std::vector<CColourRule> m_colours;
    // The jobs: the filter's (while its first pass runs, the shown rows stay as they were),
    // the find's and the save's; cancelled ones wait in m_retired for their threads to end.
    std::unique_ptr<CMonitorFilterJob> m_pFilterJob;
    std::unique_ptr<CMonitorFindJob> m_pFindJob;
    std::unique_ptr<CMonitorSaveJob> m_pSaveJob;
    std::vector<std::unique_ptr<CMonitorJob>> m_retired;
    UINT_PTR m_nNextJob = 1;
    std::vector<ULONGLONG> m_filtered;    // the filter job's rows during its first pass
    bool m_bFilterPassed = false;
    ULONGLONG m_nFilterStart = 0;         // tick count, for the message
    ULONGLONG m_nFilterFocusRow = ~0ull;  // the row the user stood on when the filter changed
    std::wstring m_strFilterError;        // a matcher's error, shown with the result
    ULONGLONG m_nPaintStart = 0;          // tick count at the list's paint, for the regex budget
    bool m_bHex = false, m_bDate = false, m_bDelta = false;
    bool m_bRaw = false;                  // escape sequences shown as text, not as colours
    CUniqueGdiObject<HFONT> m_boldFont;   // bold SGR text: the list's font made bold
    HFONT m_hBoldOf = nullptr;            // the font m_boldFont was made from
    bool m_bLocked = false;
    size_t m_nArrived = 0;                // rows added while locked
    bool m_bDirty = false;
    bool m_bBehind = false;               // the last read left entries in the stream
    ULONGLONG m_nLastFlush = 0;
    ULONGLONG m_nRx = 0, m_nTx = 0, m_nLost = 0;
    std::wstring m_strDisplay;            // the text handed to the list for one cell
    CUniqueGdiObject<HFONT> m_font;       // the user's choice, once made; else the list's own
    HWND m_hTip = nullptr;                // the tip of clipped rows, owned by the view's window
    int m_nTipItem = -1;                  // the row it was last shown for
    std::wstring m_strTip;
};
