// The "Plot" view: the numbers in each line the device prints (and, as an option, in pipe
// records) as up to eight series against sample number or time, drawn double-buffered at
// most about 30 times a second. It follows the stream on the user-interface thread and owns
// its data (CPlotData), its line splitter and its stream reader.
#pragma once

#include "CControlView.h"
#include "DolkStream.h"
#include "MonitorRows.h"
#include "PlotData.h"

#include <string>
#include <vector>

class CPlotView : public CControlView
{
    DECLARE_DYNCREATE(CPlotView)
public:
    enum
    {
        IDC_PAUSE = 1500, IDC_RECORDS, IDC_XAXIS_LABEL, IDC_XAXIS, IDC_AUTO, IDC_MIN_LABEL, IDC_MIN, IDC_MAX_LABEL, IDC_MAX,
        IDC_CLEAR, IDC_EXPORT_CSV, IDC_EXPORT_PNG, IDC_STATUS, IDC_CURSOR,
        IDC_SERIES_FIRST = 1520, IDC_SERIES_LAST = IDC_SERIES_FIRST + PLOT_MAX_SERIES - 1,
    };
    static const UINT WM_PLOT_STREAM = WM_APP + 30;
    static const UINT_PTR FRAME_TIMER = 1;
    static const UINT FRAME_MS = 33;    // at most about 30 pictures a second

    void OnInitialUpdate() override;
    void OnDraw(HDC hdc) override;

    bool ExportCsv(const std::wstring& strPath);
    bool ExportPng(const std::wstring& strPath);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg LRESULT OnStream(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    RECT PlotRect() const;
    void Render(HDC hdc, const RECT& rc);
    void AddLine(ULONGLONG nTime, const std::string& line);
    void ShowStatus();
    void ShowLegend();
    void Export(bool bPng);
    bool WriteBytes(const std::wstring& strPath, const std::string& bytes);

    CPlotData m_data;
    CLineSplitter m_rx;
    CDolkStreamReader m_reader;
    std::vector<bool> m_shown = std::vector<bool>(PLOT_MAX_SERIES, true);
    bool m_bDirty = false;
    bool m_bBehind = false;
    int m_nCursorX = -1;
    size_t m_nLegend = 0;           // series with a legend entry so far
};
