// The "Monitor" view: every record, device byte and serial state change from the stream,
// one row each, in a virtual list (an owner-data ListView) with find, filters, colours,
// hex, scroll lock, copy and save. It reads the stream only on the user-interface thread,
// one batch per notification, and owns its rows (CMonitorRows) and its stream reader.
#pragma once

#include "CControlView.h"
#include "DolkStream.h"
#include "MonitorRows.h"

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
        IDC_LIST, IDC_STATUS, IDC_MESSAGE,
    };
    enum { COL_TIME, COL_DELTA, COL_SOURCE, COL_TYPE, COL_TEXT };
    static const UINT WM_MONITOR_STREAM = WM_APP + 20;
    static const UINT_PTR FLUSH_TIMER = 1, FILTER_TIMER = 2, STATUS_TIMER = 3;
    static const UINT FLUSH_MS = 50, FILTER_DELAY_MS = 250, STATUS_MS = 250;

    CMonitorView();
    ~CMonitorView() override;

    void OnInitialUpdate() override;

    void FindNext(bool bForward);
    void Clear();
    void CopySelection();
    void SaveAs();
    // Writes the shown rows to strPath as text or CSV (UTF-8); false with the reason shown.
    bool SaveRows(const std::wstring& strPath, bool bCsv);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void FillView() override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnStream(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    struct COLOUR_RULE
    {
        CTextMatcher matcher;
        COLORREF clr;
    };

    void Layout();
    void ReadBatch();
    void LoadHistory();     // CMonitorViewHistory.cpp
    void AddEntry(const DOLK_STREAM_ENTRY& e);
    void AddRow(ULONGLONG nTime, BYTE nSource, DWORD dwType, DWORD dwPid, BYTE nFlags, const void* p, size_t cb);
    void AddLines(ULONGLONG nTime, BYTE nSource, DWORD dwType, DWORD dwPid, bool bWide, const BYTE* p, size_t cb);
    void DropEvicted();
    void FlushToList();
    void ApplyFilter();
    void ShowStatus();
    void ShowMessage(const std::wstring& s);
    void ClearSelection();
    void AddColourRule();

    size_t VisibleCount() const { return m_visible.size() - m_nVisibleStart; }
    ULONGLONG VisibleRow(size_t i) const { return m_visible[m_nVisibleStart + i]; }
    std::wstring MatchText(ULONGLONG nRow) const;
    std::wstring ShownText(ULONGLONG nRow) const;
    std::wstring DeltaText(size_t i) const;
    bool FindMatches(size_t i) const;
    bool DrawMatches(NMLVCUSTOMDRAW* pDraw);

    static LRESULT CALLBACK KeyProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    bool OnKey(HWND hFrom, WPARAM vk);

    std::unique_ptr<CMonitorRows> m_pRows;
    CLineSplitter m_rx, m_tx;
    CDolkStreamReader m_reader;
    std::vector<ULONGLONG> m_visible;     // the rows shown, oldest first, from m_nVisibleStart
    size_t m_nVisibleStart = 0;
    size_t m_nListCount = 0;              // the count the list was last given
    size_t m_nShifted = 0;                // shown rows that went from the front since the last flush
    CRowFilter m_filter;
    CTextMatcher m_find;
    std::vector<COLOUR_RULE> m_colours;
    bool m_bHex = false, m_bDate = false, m_bDelta = false;
    bool m_bLocked = false;
    size_t m_nArrived = 0;                // rows added while locked
    bool m_bDirty = false;
    bool m_bBehind = false;               // the last read left entries in the stream
    ULONGLONG m_nLastFlush = 0;
    ULONGLONG m_nRx = 0, m_nTx = 0, m_nLost = 0;
    std::wstring m_strDisplay;            // the text handed to the list for one cell
};
