// The "Send" view: sends a typed text (or hex bytes) or a file to the serial device through
// the serial service, pacing it with a delay per character and per line, once or every N ms
// until stopped. The sending runs on a worker thread; the view shows its progress and can
// stop it. Sent texts are kept in a history (Up/Down in the text box, kept across runs).
#pragma once

#include "CControlView.h"
#include "SendHistory.h"
#include "SendJob.h"

#include <atomic>
#include <thread>

class CSendView : public CControlView
{
    DECLARE_DYNCREATE(CSendView)
public:
    enum
    {
        IDC_TEXT_LABEL = 1100, IDC_TEXT,
        IDC_LINEEND_LABEL, IDC_LINEEND,
        IDC_FILE_LABEL, IDC_FILE, IDC_BROWSE,
        IDC_CHARDELAY_LABEL, IDC_CHARDELAY,
        IDC_LINEDELAY_LABEL, IDC_LINEDELAY,
        IDC_SEND_TEXT, IDC_SEND_FILE, IDC_CANCEL,
        IDC_PROGRESS, IDC_STATUS,
        IDC_HEX, IDC_REPEAT, IDC_REPEAT_MS, IDC_REPEAT_UNIT,
    };
    // The history's place in the registry.
    static constexpr LPCWSTR HISTORY_KEY = L"Software\\YX\\Send";
    static constexpr LPCWSTR HISTORY_VALUE = L"History";
    static const UINT WM_SEND_DONE = WM_APP + 1;    // the worker has finished
    static const UINT_PTR PROGRESS_TIMER = 1;
    static const UINT PROGRESS_POLL_MS = 100;
    static const int PROGRESS_RANGE = 1000;

    CSendView();
    ~CSendView() override;


    void SendText();
    void SendFile();
    void Cancel();
    BOOL IsSending() const { return m_worker.joinable(); }
    // Puts the older / newer history entry into the text box; FALSE when there is none.
    BOOL HistoryPrevious();
    BOOL HistoryNext();
    const CSendHistory& History() const { return m_history; }

protected:
    bool OnClick(UINT nID) override;
    void FillView() override;
    void Layout() override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnSendDone(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void Browse();
    void Start(std::string bytes, DWORD dwRepeatMs);
    void ShowHistoryText(const std::wstring& text);
    static LRESULT CALLBACK TextBoxProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR uIdSubclass, DWORD_PTR dwRefData);
    void StopWorker();
    void ShowProgress();
    // An error in the status line, with the progress bar back at its start.
    void ShowError(LPCWSTR lpszText);
    void EnableControls();
    DWORD ReadDelay(UINT nID) const;

    std::thread m_worker;
    HANDLE m_hCancel = nullptr;                 // manual-reset; set to stop the worker
    std::atomic<size_t> m_nSent{0};
    std::atomic<size_t> m_nTotal{0};
    std::atomic<size_t> m_nRound{0};            // the round being sent, from 1
    DWORD m_dwRepeatMs = 0;                     // of the running send; 0 = once
    CSendHistory m_history;
    SEND_RESULT m_result;                       // written by the worker before WM_SEND_DONE
};
