// The "Plot" view: the numbers in each line the device prints (and, when chosen, in pipe
// records) as up to eight series against sample number or time, drawn double-buffered at
// most about 30 times a second, with pause, a legend that shows and hides series, a cursor
// that reads out values and export as CSV and PNG. It reads the stream on the user-interface
// thread, one batch per notification, and owns its samples (CPlotStore), its stream reader,
// its canvas window and the canvas's back buffer.
#pragma once

#include "CControlView.h"
#include "DolkStream.h"
#include "PlotData.h"

#include <map>
#include <string>
#include <vector>

class CPlotView : public CControlView
{
    DECLARE_DYNCREATE(CPlotView)
public:
    // Ids of their own: tests find each sample's view by the ids of its controls.
    enum
    {
        IDC_PAUSE = 1600, IDC_CLEAR, IDC_X_LABEL, IDC_X, IDC_SPAN_LABEL, IDC_SPAN, IDC_SPAN_UNIT,
        IDC_AUTO, IDC_YMIN_LABEL, IDC_YMIN, IDC_YMAX_LABEL, IDC_YMAX, IDC_RECORDS, IDC_SAVE_CSV, IDC_SAVE_PNG,
        IDC_SERIES_FIRST, IDC_SERIES_LAST = IDC_SERIES_FIRST + PLOT_MAX_SERIES - 1,
        IDC_CANVAS, IDC_READOUT, IDC_STATUS, IDC_MESSAGE,
    };
    enum { X_SAMPLE, X_TIME };
    static const UINT WM_PLOT_STREAM = WM_APP + 30;
    static const UINT_PTR FRAME_TIMER = 1, STATUS_TIMER = 2, SETTINGS_TIMER = 3;
    // About 30 frames a second, whatever the input rate.
    static const UINT FRAME_MS = 33, STATUS_MS = 250, SETTINGS_DELAY_MS = 250;
    // The back buffer is let go after this long without a paint.
    static const UINT BACK_BUFFER_KEEP_MS = 500;
    static constexpr COLORREF SERIES_COLOURS[PLOT_MAX_SERIES] = {
        RGB(0, 90, 200), RGB(220, 40, 30), RGB(0, 150, 60), RGB(230, 130, 0),
        RGB(140, 50, 180), RGB(0, 160, 170), RGB(190, 0, 120), RGB(110, 110, 110),
    };

    CPlotView();
    ~CPlotView() override;


    void Clear();
    void SetPaused(bool bPaused);
    // Write the samples held as CSV, or the plot as shown as a PNG; false with the reason shown.
    bool SaveCsv(const std::wstring& strPath);
    bool SavePng(const std::wstring& strPath);

protected:
    bool OnControl(UINT nID, UINT nCode) override;
    // The legend's boxes in their series' colours.
    COLORREF StaticTextColour(UINT nID) const override;

    void FillView() override;
    void Layout() override;
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnStream(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // The fill's last step: the canvas, the layout, the stream and the timers.
    void MakeCanvas();
    // What one frame shows: the samples [nFrom, nTo) of the store and the axes' ranges.
    struct FRAME
    {
        size_t nFrom = 0, nTo = 0;
        double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
        RECT rcPlot = {};
        bool bData = false;
    };

    static LRESULT CALLBACK CanvasProc(HWND, UINT, WPARAM, LPARAM);
    static bool RegisterCanvasClass();

    void ReadBatch();
    void AddEntry(const DOLK_STREAM_ENTRY& e);
    void AddLine(ULONGLONG nTime, const std::string& line);
    void Redraw();
    void PaintCanvas();
    FRAME MakeFrame(int cx, int cy) const;
    double XOf(const PLOT_SAMPLE& s) const;
    void Render(HDC hdc, int cx, int cy);
    void DrawSeries(HDC hdc, const FRAME& f, size_t nSeries) const;
    size_t CursorSample(const FRAME& f) const;
    std::wstring ReadoutText(size_t nIndex) const;
    void ApplySettings();
    void UpdateLegend();
    void LayoutLegend();
    void ShowStatus();
    void ReleaseBackBuffer();
    void ShowMessage(const std::wstring& s);
    void ExportDialog(bool bPng);

    HWND m_hCanvas = nullptr;
    HDC m_hBackDC = nullptr;          // the canvas's back buffer, remade when its size changes
                                      // and let go while the canvas is out of sight
    HBITMAP m_hBackBitmap = nullptr;
    HGDIOBJ m_hBackOld = nullptr;
    SIZE m_backSize = {};
    ULONGLONG m_tLastPaint = 0;

    CDolkStreamReader m_reader;
    CPlotStore m_store;
    // The device's lines, cut apart for each port (dwType: 0 the main device, n COMn a view
    // opened; larger values share one), so two devices' bytes never make one line.
    std::map<DWORD, CPlotLines> m_rx;
    bool m_bShown[PLOT_MAX_SERIES];
    size_t m_nLegend = 0;             // legend boxes shown
    int m_nXMode = X_SAMPLE;
    double m_span = 500;              // samples, or seconds
    bool m_bAuto = true;
    double m_yMin = 0, m_yMax = 1;
    bool m_bRecords = false;
    bool m_bPaused = false;
    ULONGLONG m_nFrozenNumber = 0, m_nFrozenTime = 0;   // the newest sample shown while paused
    ULONGLONG m_nTimeOrigin = 0;      // the first sample's time: 0 s on the time axis
    int m_nCursorX = -1;              // canvas pixel of the cursor, -1 for none
    bool m_bDirty = true;
    ULONGLONG m_nLastFrame = 0;
    ULONGLONG m_nFrames = 0, m_nFramesAtTick = 0, m_nLastTick = 0;
    double m_fps = 0;
    ULONGLONG m_nLost = 0;
    std::wstring m_strReadout;
};
