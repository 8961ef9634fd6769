// The "Terminal" view: the device's shell as a VT/xterm terminal. It follows the stream's
// device entries into its emulation (CTerminal, window-free), draws the screen and its
// scrollback, turns keys, pastes and the emulation's replies into bytes for the device
// (CTermSender), and answers WM_GETTEXT with the current screen. It owns the emulation,
// the sender, its stream reader, its fonts and its find box.
#pragma once

#include "Framework.h"
#include "DolkStream.h"
#include "Terminal.h"
#include "TermSender.h"
#include "TermPort.h"
#include "TerminalSettings.h"

#include <memory>
#include <string>

class CTerminalView : public CView
{
    DECLARE_DYNCREATE(CTerminalView)
public:
    enum
    {
        ID_COPY = 1500, ID_PASTE, ID_SELECT_ALL, ID_FIND, ID_CLEAR, ID_RESET, ID_LOCAL_ECHO,
        ID_ENTER_CR, ID_ENTER_LF, ID_ENTER_CRLF, ID_BACKSPACE_DEL, ID_BACKSPACE_BS,
        ID_ENCODING_UTF8, ID_ENCODING_ANSI, ID_ENCODING_LATIN1, ID_ENCODING_437,
        ID_SCROLLBACK_1000, ID_SCROLLBACK_10000, ID_SCROLLBACK_100000,
        ID_BELL_FLASH, ID_BELL_BEEP, ID_BELL_OFF, ID_PALETTE_SYSTEM, ID_PALETTE_DARK, ID_FONT, ID_DEVICE,
        IDC_FIND_EDIT = 1590, IDC_PORT_EDIT,
    };
    static const UINT WM_TERMINAL_STREAM = WM_APP + 30;
    static const UINT_PTR PAINT_TIMER = 1, FLASH_TIMER = 2;
    static const UINT PAINT_MS = 30, FLASH_MS = 120;
    // A property on the view's window, so tools can tell it from other views.
    static constexpr const wchar_t* PROP_NAME = L"DolkTerminalView";

    CTerminalView();
    ~CTerminalView() override;

    void OnInitialUpdate() override;
    void OnDraw(HDC hdc) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CTerminal& Terminal() { return m_term; }
    // The port whose entries the view follows and writes to: 0 the main device, n COMn it opened.
    UINT Port() const { return m_pPort ? m_pPort->Port() : 0; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnPaint();
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSetFocus(CWnd* pOld);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint pt);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint pt);
    afx_msg void OnMouseMove(UINT nFlags, CPoint pt);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg LRESULT OnStream(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetTextLength(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSysChar(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnVScroll(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKillFocus(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    struct POS
    {
        long long line = 0;   // a line's number since the start (stays with the line as the scrollback moves)
        int col = 0;
    };

    bool OnKey(UINT vk, LPARAM lParam);
    void SendBytes(const std::string& bytes, bool bEcho);
    void SendTyped(const std::string& bytes);
    void Paste();
    void Copy();
    void SelectAll();
    void ClearAll();
    void ShowFind();
    void FindNext(bool bOlder);
    void ApplySettings();
    void SaveSettings();
    void MakeFonts();
    void FreeFonts();
    void Relayout();
    void ScheduleRepaint();
    void UpdateScrollBar();
    void ScrollBy(long long nLines);
    void ScrollToBottom();
    void ShowMessage(const std::wstring& s);
    void Bell();

    long long FirstLineNumber() const;
    long long TopLineNumber() const;   // the line shown in the top row
    POS CellAt(CPoint pt) const;
    bool Selected(long long line, int col) const;
    void NormalisedSelection(POS& a, POS& b) const;
    std::wstring ScreenTextUtf16() const;
    COLORREF Colour(uint32_t clr, bool bFg, uint16_t attr) const;
    void DrawRow(HDC hdc, int row, const TERM_LINE* pLine, long long lineNumber);
    void DrawRun(HDC hdc, int x, int y, const std::wstring& text, const std::vector<int>& dx, int nCells,
                 uint16_t attr, COLORREF fg, COLORREF bg);

    static LRESULT CALLBACK FindProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    static LRESULT CALLBACK PortProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    // The device box: one line naming the port and its setting ("COM5 115200 8N1 none"),
    // or "main" for the main device; Enter applies it, Escape closes it.
    void ShowPortBox();
    // The port box and the find box: one-line boxes over the view's top edge, nCells wide
    // (at its right with bRight), made the first time they show.
    bool MakeTopBox(HWND& hBox, UINT nID, SUBCLASSPROC pfnProc);
    void PlaceTopBox(HWND hBox, int nCells, bool bRight);
    LRESULT TopBoxDefault(HWND hBox, UINT msg, WPARAM wParam, LPARAM lParam);
    void ApplyPort(const std::wstring& text);

    CTerminal m_term;
    std::unique_ptr<CTermSender> m_pSender;
    std::unique_ptr<CTermPort> m_pPort;   // a second device the view opened, else null
    HWND m_hPortBox = nullptr;
    CDolkStreamReader m_reader;
    TERMINAL_SETTINGS m_settings;
    char32_t m_ansiTable[256] = {};
    HFONT m_hFonts[4] = {};       // normal, bold, italic, bold italic
    int m_cxCell = 8, m_cyCell = 16;
    uint64_t m_nPaintedChanges = ~0ull;
    bool m_bRepaintPending = false;
    DWORD m_tLastPaint = 0;
    long long m_nScroll = 0;      // lines back from the bottom
    uint64_t m_nPushedSeen = 0;
    int m_nWheel = 0;
    // Selection
    bool m_bSelecting = false, m_bHasSelection = false;
    int m_nClickMode = 1;         // 1 characters, 2 words, 3 lines
    POS m_selAnchor, m_selEnd;
    DWORD m_tLastClick = 0;
    CPoint m_ptLastClick;
    int m_nClicks = 0;
    // Bell
    bool m_bFlash = false;
    DWORD m_tLastBell = 0;
    wchar_t m_chHighSurrogate = 0;
    HWND m_hFind = nullptr;
    std::wstring m_strMessage;
    DWORD m_tMessage = 0;
};
