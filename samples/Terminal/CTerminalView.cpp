#include "CTerminalView.h"
#include "CSerialMonitorSerivce.h"
#include "AfxHandles.h"
#include "TermSgr.h"
#include "Utf16.h"

#include <commctrl.h>
#include <commdlg.h>
#include <usp10.h>

#include <algorithm>
#include <cwctype>
#include <unordered_map>
#include <vector>

IMPLEMENT_DYNCREATE(CTerminalView, CView)

BEGIN_MESSAGE_MAP(CTerminalView, CView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_CHAR()
    ON_WM_SETFOCUS()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_CONTEXTMENU()
    ON_MESSAGE(CTerminalView::WM_TERMINAL_STREAM, &CTerminalView::OnStream)
    ON_MESSAGE(WM_ERASEBKGND, &CTerminalView::OnEraseBkgnd)
    ON_MESSAGE(WM_GETTEXT, &CTerminalView::OnGetText)
    ON_MESSAGE(WM_GETTEXTLENGTH, &CTerminalView::OnGetTextLength)
    ON_MESSAGE(WM_SYSCHAR, &CTerminalView::OnSysChar)
    ON_MESSAGE(WM_MOUSEWHEEL, &CTerminalView::OnMouseWheel)
    ON_MESSAGE(WM_VSCROLL, &CTerminalView::OnVScroll)
    ON_MESSAGE(WM_KILLFOCUS, &CTerminalView::OnKillFocus)
    ON_MESSAGE(WM_GETDLGCODE, &CTerminalView::OnGetDlgCode)
END_MESSAGE_MAP()


namespace {

// What one stream notification may cost the window: a few milliseconds of emulation, so a
// message sent to it meanwhile waits no longer than that.
const UINT BATCH_ENTRIES = 1024;
const DWORD BATCH_BYTES = 64 * 1024;
const DWORD MESSAGE_MS = 4000;

COLORREF Blend(COLORREF a, COLORREF b)
{
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
}

// The keys the emulation encodes itself (TermEncodeKey), by virtual key; F1 to F12 and the
// keypad's digits are runs of both, and Enter is the keypad's when the key is extended.
const struct
{
    UINT vk;
    TERM_KEY key;
} VK_TERM_KEYS[] = {
    { VK_UP, TK_UP }, { VK_DOWN, TK_DOWN }, { VK_LEFT, TK_LEFT }, { VK_RIGHT, TK_RIGHT },
    { VK_HOME, TK_HOME }, { VK_END, TK_END }, { VK_PRIOR, TK_PGUP }, { VK_NEXT, TK_PGDN },
    { VK_INSERT, TK_INSERT }, { VK_DELETE, TK_DELETE },
    { VK_BACK, TK_BACKSPACE }, { VK_TAB, TK_TAB }, { VK_ESCAPE, TK_ESCAPE },
    { VK_DECIMAL, TK_KP_DECIMAL }, { VK_ADD, TK_KP_ADD }, { VK_SUBTRACT, TK_KP_SUBTRACT },
    { VK_MULTIPLY, TK_KP_MULTIPLY }, { VK_DIVIDE, TK_KP_DIVIDE },
};

TERM_KEY TermKeyOf(UINT vk, bool bExtended)
{
    if (vk == VK_RETURN)
        return bExtended ? TK_KP_ENTER : TK_ENTER;
    for (const auto& k : VK_TERM_KEYS)
        if (k.vk == vk)
            return k.key;
    if (vk >= VK_F1 && vk <= VK_F12)
        return static_cast<TERM_KEY>(TK_F1 + (vk - VK_F1));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return static_cast<TERM_KEY>(TK_KP_0 + (vk - VK_NUMPAD0));
    return TK_NONE;
}

std::wstring ToUtf16(const std::u32string& s)
{
    std::wstring out;
    out.reserve(s.size());
    for (char32_t c : s)
        AppendUtf16(out, c);
    return out;
}

bool IsWordChar(char32_t c)
{
    if (c == 0 || c == ' ' || c == '\t')
        return false;
    static const char32_t DELIMITERS[] = U"()[]{}<>'\"`,;|";
    for (const char32_t* p = DELIMITERS; *p; ++p)
        if (*p == c)
            return false;
    return true;
}

// A fixed-pitch face this system has, the first of a list people expect.
std::wstring DefaultFace(HDC hdc)
{
    static const wchar_t* const FACES[] = { L"Consolas", L"Cascadia Mono", L"Lucida Console", L"DejaVu Sans Mono",
                                            L"Liberation Mono", L"Courier New", L"Noto Mono", L"Courier" };
    for (const wchar_t* face : FACES)
    {
        LOGFONTW lf = {};
        lf.lfCharSet = DEFAULT_CHARSET;
        wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        bool bFound = false;
        ::EnumFontFamiliesExW(hdc, &lf, [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lp) -> int {
            *reinterpret_cast<bool*>(lp) = true;
            return 0;
        }, reinterpret_cast<LPARAM>(&bFound), 0);
        if (bFound)
            return face;
    }
    return L"Courier New";
}

// Which characters the font lacks, asked once per character.
struct CGlyphCache
{
    HFONT hFont = nullptr;
    std::unordered_map<char32_t, bool> has;

    bool Has(HDC hdc, char32_t c)
    {
        if (c < 0x80)
            return true;
        if (c > 0xFFFF)
            return false;
        auto it = has.find(c);
        if (it != has.end())
            return it->second;
        WCHAR w = static_cast<WCHAR>(c);
        WORD gi = 0;
        bool b = ::GetGlyphIndicesW(hdc, &w, 1, &gi, GGI_MARK_NONEXISTING_GLYPHS) == 1 && gi != 0xFFFF;
        if (has.size() < 65536)
            has.emplace(c, b);
        return b;
    }
};

CGlyphCache g_glyphs;

} // namespace

CTerminalView::CTerminalView()
{
}

CTerminalView::~CTerminalView()
{
    FreeFonts();
}

BOOL CTerminalView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= WS_VSCROLL;
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_IBEAM), nullptr);
    return CView::PreCreateWindow(cs);
}

int CTerminalView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CView::OnCreate(lpCreateStruct) == -1)
        return -1;
    ::SetPropW(m_hWnd, PROP_NAME, reinterpret_cast<HANDLE>(1));
    m_pSender.reset(new CTermSender());
    // The ANSI code page's table, byte by byte; a lead byte of a double-byte page alone is
    // no character and shows U+FFFD.
    for (int i = 0; i < 256; ++i)
    {
        char b = static_cast<char>(i);
        WCHAR w = 0;
        m_ansiTable[i] = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &b, 1, &w, 1) == 1 ? w : 0xFFFD;
    }
    m_term.Decoder().SetTable(m_ansiTable);
    m_settings = LoadTerminalSettings();
    CTermScreen& screen = m_term.Screen();
    // The emulation's callbacks run inside Write, on this thread.
    screen.onReply = [this](const std::string& s) {
        if (m_pSender)
            m_pSender->Send(s);
    };
    screen.onBell = [this] { Bell(); };
    ApplySettings();
    ::SetScrollRange(m_hWnd, SB_VERT, 0, 0, FALSE);
    m_reader.Open(m_hWnd, WM_TERMINAL_STREAM, DOLK_STREAM_FROM_OLDEST, BATCH_ENTRIES, BATCH_BYTES);
    return 0;
}

void CTerminalView::OnInitialUpdate()
{
    GetDocument()->SetTitle(L"Terminal");
    CView::OnInitialUpdate();
}

void CTerminalView::OnDestroy()
{
    m_reader.Close();
    KillTimer(PAINT_TIMER);
    KillTimer(FLASH_TIMER);
    // The worker may be inside SMS_Send; it stops after its current piece. The port's
    // writes come from the worker: it goes first.
    m_pSender.reset();
    m_pPort.reset();
    if (m_hPortBox != nullptr)
        ::RemoveWindowSubclass(m_hPortBox, PortProc, IDC_PORT_EDIT);
    ::RemovePropW(m_hWnd, PROP_NAME);
    if (m_hFind != nullptr)
        ::RemoveWindowSubclass(m_hFind, FindProc, IDC_FIND_EDIT);
    CView::OnDestroy();
}

void CTerminalView::FreeFonts()
{
    for (HFONT& h : m_hFonts)
    {
        if (h != nullptr)
            ::DeleteObject(h);
        h = nullptr;
    }
}

void CTerminalView::MakeFonts()
{
    FreeFonts();
    HDC hdc = ::GetDC(m_hWnd);
    if (m_settings.strFont.empty())
        m_settings.strFont = DefaultFace(hdc);
    int height = -::MulDiv(m_settings.nFontSize, ::GetDeviceCaps(hdc, LOGPIXELSY), 72);
    for (int i = 0; i < 4; ++i)
    {
        m_hFonts[i] = ::CreateFontW(height, 0, 0, 0, (i & 1) ? FW_BOLD : FW_NORMAL, (i & 2) ? TRUE : FALSE, FALSE, FALSE,
                                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                    FIXED_PITCH | FF_MODERN, m_settings.strFont.c_str());
    }
    {
        CScopedSelect sel(hdc, m_hFonts[0]);
        TEXTMETRICW tm = {};
        ::GetTextMetricsW(hdc, &tm);
        SIZE size = {};
        ::GetTextExtentPoint32W(hdc, L"MMMMMMMMMM", 10, &size);
        m_cxCell = std::max(2, static_cast<int>((size.cx + 5) / 10));
        m_cyCell = std::max(4, static_cast<int>(tm.tmHeight));
    }
    ::ReleaseDC(m_hWnd, hdc);
    g_glyphs.has.clear();
    g_glyphs.hFont = m_hFonts[0];
}

void CTerminalView::ApplySettings()
{
    m_term.Decoder().SetEncoding(m_settings.encoding);
    m_term.Screen().SetScrollbackLimit(m_settings.nScrollback);
    MakeFonts();
    Relayout();
    m_nPaintedChanges = ~0ull;
    ScheduleRepaint();
}

void CTerminalView::SaveSettings()
{
    SaveTerminalSettings(m_settings);
}

void CTerminalView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    if (nType != SIZE_MINIMIZED)
        Relayout();
}

void CTerminalView::Relayout()
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    if (rc.right <= 0 || rc.bottom <= 0)
        return;
    int cols = std::max(2, static_cast<int>(rc.right / m_cxCell));
    int rows = std::max(2, static_cast<int>(rc.bottom / m_cyCell));
    m_term.Screen().Resize(cols, rows);
    m_nScroll = std::min<long long>(m_nScroll, static_cast<long long>(m_term.Screen().ScrollbackSize()));
    m_nPushedSeen = m_term.Screen().LinesPushed();
    UpdateScrollBar();
    Invalidate(FALSE);
}

// Stream and repaint

LRESULT CTerminalView::OnStream(WPARAM, LPARAM)
{
    const DOLK_STREAM_ENTRY* pEntries = nullptr;
    UINT n = 0;
    ULONGLONG nLost = 0;
    m_reader.Read(pEntries, n, nLost);
    // Only the bytes of the view's own device: the main one's (port 0) or the port it opened.
    const UINT nPort = Port();
    for (UINT i = 0; i < n; ++i)
        if (pEntries[i].dwKind == DSK_DEVICE_RX && pEntries[i].dwType == nPort && pEntries[i].cbData > 0)
            m_term.Write(pEntries[i].pData, pEntries[i].cbData);
    if (nLost > 0)
        ShowMessage(std::to_wstring(nLost) + L" stream entries went before the terminal read them");
    // Lines that went into the scrollback while the user looks back keep the view on its lines.
    uint64_t pushed = m_term.Screen().LinesPushed();
    if (m_nScroll > 0)
    {
        m_nScroll += static_cast<long long>(pushed) - static_cast<long long>(m_nPushedSeen);
        m_nScroll = std::max(0ll, std::min<long long>(m_nScroll, static_cast<long long>(m_term.Screen().ScrollbackSize())));
    }
    m_nPushedSeen = pushed;
    // A timer's message waits behind the stream's while a flood lasts: paint now and then
    // from here, so the screen keeps moving.
    if (::GetTickCount() - m_tLastPaint >= 4 * PAINT_MS)
    {
        UpdateScrollBar();
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    ScheduleRepaint();
    return 0;
}

void CTerminalView::ScheduleRepaint()
{
    if (m_bRepaintPending)
        return;
    m_bRepaintPending = true;
    SetTimer(PAINT_TIMER, PAINT_MS);
}

void CTerminalView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == PAINT_TIMER)
    {
        KillTimer(PAINT_TIMER);
        m_bRepaintPending = false;
        const CTermScreen& s = m_term.Screen();
        if (s.Changes() != m_nPaintedChanges)
        {
            UpdateScrollBar();
            Invalidate(FALSE);
        }
        std::wstring title = L"Terminal";
        if (!s.Title().empty())
            title += L" - " + ToUtf16(s.Title());
        if (GetDocument() != nullptr && GetDocument()->GetTitle() != title.c_str())
            GetDocument()->SetTitle(title.c_str());
        if (!m_strMessage.empty() && ::GetTickCount() - m_tMessage > MESSAGE_MS)
        {
            m_strMessage.clear();
            Invalidate(FALSE);
        }
        else if (!m_strMessage.empty())
            ScheduleRepaint();
    }
    else if (nIDEvent == FLASH_TIMER)
    {
        KillTimer(FLASH_TIMER);
        m_bFlash = false;
        Invalidate(FALSE);
    }
}

void CTerminalView::Bell()
{
    DWORD now = ::GetTickCount();
    if (now - m_tLastBell < 200)
        return;
    m_tLastBell = now;
    if (m_settings.bell == TB_BEEP)
        ::MessageBeep(MB_OK);
    else if (m_settings.bell == TB_FLASH)
    {
        m_bFlash = true;
        SetTimer(FLASH_TIMER, FLASH_MS);
        Invalidate(FALSE);
    }
}

void CTerminalView::ShowMessage(const std::wstring& s)
{
    m_strMessage = s;
    m_tMessage = ::GetTickCount();
    Invalidate(FALSE);
    ScheduleRepaint();
}

void CTerminalView::UpdateScrollBar()
{
    const CTermScreen& s = m_term.Screen();
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = static_cast<int>(s.TotalLines()) - 1;
    si.nPage = static_cast<UINT>(s.Rows());
    si.nPos = static_cast<int>(static_cast<long long>(s.ScrollbackSize()) - m_nScroll);
    ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
}

void CTerminalView::ScrollBy(long long nLines)
{
    long long before = m_nScroll;
    m_nScroll = std::max(0ll, std::min<long long>(m_nScroll + nLines, static_cast<long long>(m_term.Screen().ScrollbackSize())));
    if (m_nScroll != before)
    {
        UpdateScrollBar();
        Invalidate(FALSE);
    }
}

void CTerminalView::ScrollToBottom()
{
    ScrollBy(-m_nScroll);
}

LRESULT CTerminalView::OnVScroll(WPARAM wParam, LPARAM)
{
    int rows = m_term.Screen().Rows();
    switch (LOWORD(wParam))
    {
    case SB_LINEUP: ScrollBy(1); break;
    case SB_LINEDOWN: ScrollBy(-1); break;
    case SB_PAGEUP: ScrollBy(rows - 1); break;
    case SB_PAGEDOWN: ScrollBy(-(rows - 1)); break;
    case SB_TOP: ScrollBy(static_cast<long long>(m_term.Screen().ScrollbackSize())); break;
    case SB_BOTTOM: ScrollToBottom(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
    {
        SCROLLINFO si = {};
        si.cbSize = sizeof(si);
        si.fMask = SIF_TRACKPOS;
        ::GetScrollInfo(m_hWnd, SB_VERT, &si);
        long long target = static_cast<long long>(m_term.Screen().ScrollbackSize()) - si.nTrackPos;
        ScrollBy(target - m_nScroll);
        break;
    }
    default:
        break;
    }
    return 0;
}

LRESULT CTerminalView::OnMouseWheel(WPARAM wParam, LPARAM)
{
    int delta = static_cast<short>(HIWORD(wParam));
    if (LOWORD(wParam) & MK_CONTROL)
    {
        int size = m_settings.nFontSize + (delta > 0 ? 1 : -1);
        size = std::max<int>(TERMINAL_SETTINGS::MIN_FONT_SIZE, std::min<int>(TERMINAL_SETTINGS::MAX_FONT_SIZE, size));
        if (size != m_settings.nFontSize)
        {
            m_settings.nFontSize = size;
            ApplySettings();
            SaveSettings();
        }
        return 0;
    }
    m_nWheel += delta;
    int notches = m_nWheel / WHEEL_DELTA;
    m_nWheel -= notches * WHEEL_DELTA;
    ScrollBy(notches * 3);
    return 0;
}

LRESULT CTerminalView::OnEraseBkgnd(WPARAM, LPARAM)
{
    return 1;   // the paint covers every pixel
}

// Drawing

COLORREF CTerminalView::Colour(uint32_t clr, bool bFg, uint16_t attr) const
{
    bool bDark = m_settings.palette == TP_DARK;
    COLORREF defFg = bDark ? RGB(229, 229, 229) : ::GetSysColor(COLOR_WINDOWTEXT);
    COLORREF defBg = bDark ? RGB(0, 0, 0) : ::GetSysColor(COLOR_WINDOW);
    if (m_term.Screen().ReverseVideo())
        std::swap(defFg, defBg);
    switch (clr & TC_KIND)
    {
    case TC_INDEX:
    {
        int n = static_cast<int>(clr & 0xFF);
        // Bold and blink of the first eight colours are drawn bright.
        if (bFg && n < 8 && (attr & (TA_BOLD | TA_BLINK)))
            n += 8;
        return static_cast<COLORREF>(TermIndexedRgb(n));   // 0x00BBGGRR, as COLORREF
    }
    case TC_RGB:
        return RGB((clr >> 16) & 0xFF, (clr >> 8) & 0xFF, clr & 0xFF);
    default:
        return bFg ? defFg : defBg;
    }
}

long long CTerminalView::FirstLineNumber() const
{
    const CTermScreen& s = m_term.Screen();
    return static_cast<long long>(s.LinesPushed()) - static_cast<long long>(s.ScrollbackSize());
}

long long CTerminalView::TopLineNumber() const
{
    return static_cast<long long>(m_term.Screen().LinesPushed()) - m_nScroll;
}

void CTerminalView::NormalisedSelection(POS& a, POS& b) const
{
    a = m_selAnchor;
    b = m_selEnd;
    if (b.line < a.line || (b.line == a.line && b.col < a.col))
        std::swap(a, b);
}

bool CTerminalView::Selected(long long line, int col) const
{
    if (!m_bHasSelection)
        return false;
    POS a, b;
    NormalisedSelection(a, b);
    if (line < a.line || line > b.line)
        return false;
    if (line == a.line && col < a.col)
        return false;
    if (line == b.line && col >= b.col)
        return false;
    return true;
}

void CTerminalView::DrawRun(HDC hdc, int x, int y, const std::wstring& text, const std::vector<int>& dx, int nCells,
                            uint16_t attr, COLORREF fg, COLORREF bg)
{
    RECT rc = { x, y, x + nCells * m_cxCell, y + m_cyCell };
    int font = ((attr & (TA_BOLD | TA_BLINK)) ? 1 : 0) | ((attr & TA_ITALIC) ? 2 : 0);
    CScopedSelect sel(hdc, m_hFonts[font] != nullptr ? m_hFonts[font] : m_hFonts[0]);
    ::SetTextColor(hdc, fg);
    ::SetBkColor(hdc, bg);
    ::ExtTextOutW(hdc, x, y, ETO_OPAQUE | ETO_CLIPPED, &rc, text.c_str(), static_cast<UINT>(text.size()),
                  const_cast<int*>(dx.data()));
    if (attr & (TA_UNDERLINE | TA_STRIKE))
    {
        CUniqueGdiObject<HBRUSH> brush(::CreateSolidBrush(fg));
        if (attr & TA_UNDERLINE)
        {
            RECT u = { rc.left, rc.bottom - 2, rc.right, rc.bottom - 1 };
            ::FillRect(hdc, &u, brush.Get());
        }
        if (attr & TA_STRIKE)
        {
            RECT s = { rc.left, rc.top + m_cyCell / 2, rc.right, rc.top + m_cyCell / 2 + 1 };
            ::FillRect(hdc, &s, brush.Get());
        }
    }
}

void CTerminalView::DrawRow(HDC hdc, int row, const TERM_LINE* pLine, long long lineNumber)
{
    const CTermScreen& s = m_term.Screen();
    int cols = s.Cols();
    int y = row * m_cyCell;
    COLORREF hiFg = ::GetSysColor(COLOR_HIGHLIGHTTEXT), hiBg = ::GetSysColor(COLOR_HIGHLIGHT);
    std::wstring text;
    std::vector<int> dx;
    int runStart = 0, runCells = 0;
    uint16_t runAttr = 0;
    COLORREF runFg = 0, runBg = 0;
    auto flush = [&] {
        if (runCells > 0)
            DrawRun(hdc, runStart * m_cxCell, y, text, dx, runCells, runAttr, runFg, runBg);
        text.clear();
        dx.clear();
        runCells = 0;
    };
    TERM_CELL blank;
    for (int x = 0; x < cols; ++x)
    {
        const TERM_CELL& c = (pLine != nullptr && x < static_cast<int>(pLine->cells.size())) ? pLine->cells[static_cast<size_t>(x)] : blank;
        if (c.attr & TA_WIDE_TAIL)
            continue;
        int w = (c.attr & TA_WIDE) ? 2 : 1;
        uint16_t attr = c.attr & static_cast<uint16_t>(~(TA_WIDE | TA_WIDE_TAIL));
        COLORREF fg = Colour(c.fg, true, attr), bg = Colour(c.bg, false, attr);
        if (attr & TA_INVERSE)
            std::swap(fg, bg);
        if (attr & TA_FAINT)
            fg = Blend(fg, bg);
        if (attr & TA_HIDDEN)
            fg = bg;
        if (Selected(lineNumber, x))
        {
            fg = hiFg;
            bg = hiBg;
        }
        char32_t ch = c.ch == 0 ? U' ' : c.ch;
        bool bFallback = !g_glyphs.Has(hdc, ch);
        if (bFallback)
        {
            // Drawn alone with the shaping library's font fallback, clipped to its cells.
            flush();
            RECT rc = { x * m_cxCell, y, (x + w) * m_cxCell, y + m_cyCell };
            ::SetBkColor(hdc, bg);
            ::ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
            std::wstring one;
            AppendUtf16(one, ch);
            for (char32_t m : s.Marks(c))
                AppendUtf16(one, m);
            CScopedSelect sel(hdc, m_hFonts[0]);
            ::SetTextColor(hdc, fg);
            SCRIPT_STRING_ANALYSIS ssa = nullptr;
            if (SUCCEEDED(::ScriptStringAnalyse(hdc, one.c_str(), static_cast<int>(one.size()),
                                                static_cast<int>(one.size()) * 3 / 2 + 16, -1,
                                                SSA_GLYPHS | SSA_FALLBACK | SSA_LINK, 0, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, &ssa)))
            {
                ::ScriptStringOut(ssa, rc.left, rc.top, ETO_CLIPPED, &rc, 0, 0, FALSE);
                ::ScriptStringFree(&ssa);
            }
            continue;
        }
        if (runCells > 0 && (attr != runAttr || fg != runFg || bg != runBg))
            flush();
        if (runCells == 0)
        {
            runStart = x;
            runAttr = attr;
            runFg = fg;
            runBg = bg;
        }
        AppendUtf16(text, ch);
        dx.push_back(w * m_cxCell);
        if (text.size() > dx.size())
            dx.push_back(0);   // the low half of a surrogate pair
        // Marks advance nothing: drawn where their character ends, their negative bearing
        // puts them over it.
        for (char32_t m : s.Marks(c))
        {
            size_t before = text.size();
            AppendUtf16(text, m);
            dx.insert(dx.end(), text.size() - before, 0);
        }
        runCells += w;
    }
    flush();
}

void CTerminalView::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdcWin = ::BeginPaint(m_hWnd, &ps);
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    HDC hdc = ::CreateCompatibleDC(hdcWin);
    // A DIB section, not a compatible bitmap: under Wine a compatible bitmap's bits come from
    // the host's C heap, which keeps the pages of a view-sized buffer once it is freed; a
    // section's are given back when it is deleted.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = std::max(1l, rc.right);
    bi.bmiHeader.biHeight = -std::max(1l, rc.bottom);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    CUniqueGdiObject<HBITMAP> bmp(::CreateDIBSection(hdcWin, &bi, DIB_RGB_COLORS, &pBits, nullptr, 0));
    if (!bmp)
        bmp.Reset(::CreateCompatibleBitmap(hdcWin, std::max(1l, rc.right), std::max(1l, rc.bottom)));
    {
        CScopedSelect selBmp(hdc, bmp.Get());
        OnDraw(hdc);
        ::BitBlt(hdcWin, 0, 0, rc.right, rc.bottom, hdc, 0, 0, SRCCOPY);
    }
    ::DeleteDC(hdc);
    ::EndPaint(m_hWnd, &ps);
}

void CTerminalView::OnDraw(HDC hdc)
{
    const CTermScreen& s = m_term.Screen();
    m_nPaintedChanges = s.Changes();
    m_tLastPaint = ::GetTickCount();
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    ::SetBkColor(hdc, Colour(TC_DEFAULT, false, 0));
    ::ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    ::SetBkMode(hdc, OPAQUE);
    long long first = FirstLineNumber(), top = TopLineNumber();
    size_t total = s.TotalLines();
    for (int r = 0; r < s.Rows(); ++r)
    {
        long long n = top + r;
        long long idx = n - first;
        if (idx >= 0 && static_cast<size_t>(idx) < total)
        {
            TERM_LINE line = s.LineAt(static_cast<size_t>(idx));
            DrawRow(hdc, r, &line, n);
        }
        else
            DrawRow(hdc, r, nullptr, n);
    }
    // The cursor: a block where the window has the focus, a frame where it has not.
    long long cursorRow = static_cast<long long>(s.LinesPushed()) + s.CursorY() - top;
    if (s.CursorVisible() && cursorRow >= 0 && cursorRow < s.Rows())
    {
        RECT c = { s.CursorX() * m_cxCell, static_cast<int>(cursorRow) * m_cyCell, (s.CursorX() + 1) * m_cxCell,
                   static_cast<int>(cursorRow + 1) * m_cyCell };
        if (::GetFocus() == m_hWnd)
            ::InvertRect(hdc, &c);
        else
        {
            CUniqueGdiObject<HBRUSH> brush(::CreateSolidBrush(Colour(TC_DEFAULT, true, 0)));
            ::FrameRect(hdc, &c, brush.Get());
        }
    }
    if (!m_strMessage.empty())
    {
        CScopedSelect sel(hdc, m_hFonts[0]);
        RECT m = { 0, rc.bottom - m_cyCell - 4, rc.right, rc.bottom };
        ::SetTextColor(hdc, RGB(0, 0, 0));
        ::SetBkColor(hdc, RGB(255, 240, 170));
        ::ExtTextOutW(hdc, 4, m.top + 2, ETO_OPAQUE | ETO_CLIPPED, &m, m_strMessage.c_str(),
                      static_cast<UINT>(m_strMessage.size()), nullptr);
    }
    if (m_bFlash)
        ::InvertRect(hdc, &rc);
}

// Text for tools

std::wstring CTerminalView::ScreenTextUtf16() const
{
    return ToUtf16(m_term.Screen().ScreenText());
}

LRESULT CTerminalView::OnGetText(WPARAM wParam, LPARAM lParam)
{
    // The buffer and its size come with the message (marshalled by the system when another
    // process asks); never more than it holds, always terminated.
    wchar_t* p = reinterpret_cast<wchar_t*>(lParam);
    if (p == nullptr || wParam == 0)
        return 0;
    std::wstring s = ScreenTextUtf16();
    size_t n = std::min<size_t>(s.size(), static_cast<size_t>(wParam) - 1);
    std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n), p);
    p[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT CTerminalView::OnGetDlgCode(WPARAM, LPARAM)
{
    // Every key is the device's: F10 and Tab too (the menu bar's keyboard mode asks).
    return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
}

LRESULT CTerminalView::OnGetTextLength(WPARAM, LPARAM)
{
    return static_cast<LRESULT>(ScreenTextUtf16().size());
}

// Keys

BOOL CTerminalView::PreTranslateMessage(MSG* pMsg)
{
    // Keys are ours before the frame's accelerators, so Ctrl+letter and F-keys reach the device.
    if (pMsg->hwnd == m_hWnd && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN))
        return OnKey(static_cast<UINT>(pMsg->wParam), pMsg->lParam) ? TRUE : FALSE;
    return CView::PreTranslateMessage(pMsg);
}

bool CTerminalView::OnKey(UINT vk, LPARAM lParam)
{
    bool shift = ::GetKeyState(VK_SHIFT) < 0, ctrl = ::GetKeyState(VK_CONTROL) < 0, alt = ::GetKeyState(VK_MENU) < 0;
    bool extended = (lParam & (1 << 24)) != 0;
    if (ctrl && shift && !alt)
    {
        if (vk == 'C') { Copy(); return true; }
        if (vk == 'V') { Paste(); return true; }
        if (vk == 'F') { ShowFind(); return true; }
    }
    // The frame's own chords: switching and closing windows.
    if ((ctrl && (vk == VK_F4 || vk == VK_F6 || vk == VK_TAB)) || (alt && vk == VK_F4))
        return false;
    if (shift && !ctrl && !alt)
    {
        int rows = m_term.Screen().Rows();
        if (vk == VK_PRIOR) { ScrollBy(rows - 1); return true; }
        if (vk == VK_NEXT) { ScrollBy(-(rows - 1)); return true; }
        if (vk == VK_INSERT) { Paste(); return true; }
    }
    if (ctrl && !shift && !alt && vk == VK_INSERT)
    {
        Copy();
        return true;
    }
    const TERM_KEY key = TermKeyOf(vk, extended);
    const CTermScreen& s = m_term.Screen();
    // The keypad's digits are reported as such only with Num Lock on; in numeric mode they
    // send their digit whatever the layout would make of the key.
    if (key != TK_NONE)
    {
        TERM_KEY_MODES modes;
        modes.bAppCursor = s.AppCursorKeys();
        modes.bAppKeypad = s.AppKeypad();
        modes.enter = m_settings.enter;
        modes.bBackspaceBs = m_settings.bBackspaceBs;
        unsigned mods = (shift ? TM_SHIFT : 0) | (ctrl ? TM_CTRL : 0) | (alt ? TM_ALT : 0);
        SendTyped(TermEncodeKey(key, mods, modes));
        return true;
    }
    if (ctrl && !alt)
    {
        // Chords that give no WM_CHAR of their own.
        char c = -1;
        if (vk == VK_SPACE || vk == '2')
            c = 0;
        else if (vk == '6')
            c = 0x1E;
        else if (vk == VK_OEM_MINUS || vk == VK_OEM_2)
            c = 0x1F;
        if (c >= 0)
        {
            SendTyped(std::string(1, c));
            return true;
        }
    }
    return false;
}

void CTerminalView::OnChar(UINT nChar, UINT, UINT)
{
    wchar_t w = static_cast<wchar_t>(nChar);
    char32_t ch = w;
    if (w >= 0xD800 && w <= 0xDBFF)
    {
        m_chHighSurrogate = w;
        return;
    }
    if (w >= 0xDC00 && w <= 0xDFFF)
    {
        if (m_chHighSurrogate == 0)
            return;
        ch = 0x10000 + ((static_cast<char32_t>(m_chHighSurrogate) - 0xD800) << 10) + (w - 0xDC00);
    }
    m_chHighSurrogate = 0;
    TERM_KEY_MODES modes;
    modes.enter = m_settings.enter;
    modes.bBackspaceBs = m_settings.bBackspaceBs;
    // Enter and Backspace arrive here only when posted as characters; they keep their choices.
    if (ch == '\r')
        SendTyped(TermEncodeKey(TK_ENTER, 0, modes));
    else if (ch == 0x08)
        SendTyped(TermEncodeKey(TK_BACKSPACE, 0, modes));
    else if (ch < 0x20 || ch == 0x7F)
        SendTyped(std::string(1, static_cast<char>(ch)));
    else
        SendTyped(TermEncodeChar(ch, 0, m_settings.encoding, m_term.Decoder().Table()));
}

LRESULT CTerminalView::OnSysChar(WPARAM wParam, LPARAM)
{
    // Alt+Space keeps the system menu; every other Alt chord is the device's, as Meta.
    if (wParam == ' ')
        return Default();
    SendTyped(TermEncodeChar(static_cast<char32_t>(wParam), TM_ALT, m_settings.encoding, m_term.Decoder().Table()));
    return 0;
}

void CTerminalView::SendTyped(const std::string& bytes)
{
    if (bytes.empty())
        return;
    ScrollToBottom();
    SendBytes(bytes, true);
}

void CTerminalView::SendBytes(const std::string& bytes, bool bEcho)
{
    if (!m_pSender->Send(bytes))
    {
        ShowMessage(L"Not sent: more than 4 MB is still waiting for the device");
        return;
    }
    if (!bEcho || !m_settings.bLocalEcho)
        return;
    // Local echo shows what was typed, not the key sequences: CR as a new line, Backspace
    // as a rub-out.
    std::string echo;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B)
            break;
        if (b == '\r')
            echo += (i + 1 < bytes.size() && bytes[i + 1] == '\n') ? "\r" : "\r\n";
        else if (b == '\n' || b == '\t')
            echo += static_cast<char>(b);
        else if (b == 0x7F || b == 0x08)
            echo += "\b \b";
        else if (b >= 0x20)
            echo += static_cast<char>(b);
    }
    m_term.Write(echo.data(), echo.size());
    m_nPushedSeen = m_term.Screen().LinesPushed();
    ScheduleRepaint();
}

// Clipboard, selection, find

void CTerminalView::Copy()
{
    if (!m_bHasSelection)
        return;
    POS a, b;
    NormalisedSelection(a, b);
    long long first = FirstLineNumber();
    if (b.line < first)
        return;
    size_t l0 = static_cast<size_t>(std::max(0ll, a.line - first));
    int c0 = a.line < first ? 0 : a.col;
    std::wstring text = ToUtf16(m_term.Screen().CopyText(l0, c0, static_cast<size_t>(b.line - first), b.col));
    if (!::OpenClipboard(m_hWnd))
        return;
    ::EmptyClipboard();
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (h != nullptr)
    {
        wchar_t* p = static_cast<wchar_t*>(::GlobalLock(h));
        std::copy(text.begin(), text.end(), p);
        p[text.size()] = 0;
        ::GlobalUnlock(h);
        if (::SetClipboardData(CF_UNICODETEXT, h) == nullptr)
            ::GlobalFree(h);
    }
    ::CloseClipboard();
}

void CTerminalView::Paste()
{
    std::wstring text;
    if (!::OpenClipboard(m_hWnd))
        return;
    if (HANDLE h = ::GetClipboardData(CF_UNICODETEXT))
    {
        if (const wchar_t* p = static_cast<const wchar_t*>(::GlobalLock(h)))
        {
            size_t cap = ::GlobalSize(h) / sizeof(wchar_t);
            size_t n = 0;
            while (n < cap && p[n] != 0)
                ++n;
            text.assign(p, n);
            ::GlobalUnlock(h);
        }
    }
    ::CloseClipboard();
    if (text.empty())
        return;
    // Line breaks of any kind go as Enter does.
    TERM_KEY_MODES modes;
    modes.enter = m_settings.enter;
    std::string enter = TermEncodeKey(TK_ENTER, 0, modes);
    std::string bytes;
    int lines = 1;
    const char32_t* table = m_term.Decoder().Table();
    for (size_t i = 0; i < text.size(); ++i)
    {
        char32_t c = text[i];
        if (c == '\r' || c == '\n')
        {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            bytes += enter;
            if (i + 1 < text.size())
                ++lines;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        TermEncodeChar(c, m_settings.encoding, table, bytes);
    }
    const CTermScreen& s = m_term.Screen();
    if (s.BracketedPaste())
    {
        // The pasted text cannot end the bracket early and run as typed commands.
        const std::string END = "\x1b[201~";
        for (size_t at; (at = bytes.find(END)) != std::string::npos;)
            bytes.erase(at, END.size());
        bytes = "\x1b[200~" + bytes + END;
    }
    else if (lines > 1)
    {
        std::wstring question = L"Paste " + std::to_wstring(lines) + L" lines into the terminal? Each line break "
                                L"goes to the device as Enter.";
        if (::MessageBoxW(m_hWnd, question.c_str(), L"Terminal", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    ScrollToBottom();
    SendBytes(bytes, true);
}

void CTerminalView::SelectAll()
{
    const CTermScreen& s = m_term.Screen();
    m_selAnchor.line = FirstLineNumber();
    m_selAnchor.col = 0;
    m_selEnd.line = static_cast<long long>(s.LinesPushed()) + s.Rows() - 1;
    m_selEnd.col = s.Cols();
    m_bHasSelection = true;
    Invalidate(FALSE);
}

void CTerminalView::ClearAll()
{
    m_term.Screen().Clear();
    m_bHasSelection = false;
    m_nScroll = 0;
    m_nPushedSeen = m_term.Screen().LinesPushed();
    UpdateScrollBar();
    Invalidate(FALSE);
}

CTerminalView::POS CTerminalView::CellAt(CPoint pt) const
{
    const CTermScreen& s = m_term.Screen();
    POS p;
    int row = pt.y < 0 ? -1 : pt.y / m_cyCell;
    row = std::min(row, s.Rows());
    p.line = TopLineNumber() + row;
    int col = (pt.x + (m_nClickMode == 1 ? m_cxCell / 2 : 0)) / m_cxCell;
    p.col = std::max(0, std::min(col, s.Cols()));
    return p;
}

void CTerminalView::OnLButtonDown(UINT, CPoint pt)
{
    SetFocus();
    DWORD now = ::GetTickCount();
    bool bAgain = now - m_tLastClick <= ::GetDoubleClickTime() && std::abs(pt.x - m_ptLastClick.x) <= 4 &&
                  std::abs(pt.y - m_ptLastClick.y) <= 4;
    m_nClicks = bAgain ? (m_nClicks % 3) + 1 : 1;
    m_tLastClick = now;
    m_ptLastClick = pt;
    m_nClickMode = m_nClicks;
    POS p = CellAt(pt);
    m_selAnchor = m_selEnd = p;
    m_bHasSelection = false;
    long long idx = p.line - FirstLineNumber();
    const CTermScreen& s = m_term.Screen();
    if (m_nClickMode > 1 && idx >= 0 && static_cast<size_t>(idx) < s.TotalLines())
    {
        TERM_LINE line = s.LineAt(static_cast<size_t>(idx));
        if (m_nClickMode == 2)
        {
            auto at = [&](int x) -> char32_t {
                return x >= 0 && x < static_cast<int>(line.cells.size()) ? line.cells[static_cast<size_t>(x)].ch : 0;
            };
            int a = p.col, b = p.col;
            if (IsWordChar(at(p.col)))
            {
                while (a > 0 && (IsWordChar(at(a - 1)) || (line.cells[static_cast<size_t>(a - 1)].attr & TA_WIDE_TAIL)))
                    --a;
                while (b + 1 < s.Cols() && (IsWordChar(at(b + 1)) || (b + 1 < static_cast<int>(line.cells.size()) &&
                                                                     (line.cells[static_cast<size_t>(b + 1)].attr & TA_WIDE_TAIL))))
                    ++b;
            }
            m_selAnchor.col = a;
            m_selEnd.col = b + 1;
        }
        else
        {
            m_selAnchor.col = 0;
            m_selEnd.col = s.Cols();
        }
        m_bHasSelection = true;
    }
    ::SetCapture(m_hWnd);
    m_bSelecting = true;
    Invalidate(FALSE);
}

void CTerminalView::OnLButtonDblClk(UINT nFlags, CPoint pt)
{
    OnLButtonDown(nFlags, pt);
}

void CTerminalView::OnMouseMove(UINT, CPoint pt)
{
    if (!m_bSelecting)
        return;
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    if (pt.y < 0)
        ScrollBy(1);
    else if (pt.y >= rc.bottom)
        ScrollBy(-1);
    POS p = CellAt(pt);
    if (m_nClickMode == 1)
    {
        m_selEnd = p;
        m_bHasSelection = p.line != m_selAnchor.line || p.col != m_selAnchor.col;
    }
    else if (m_nClickMode == 3)
    {
        if (p.line >= m_selAnchor.line)
            m_selEnd = POS{ p.line, m_term.Screen().Cols() };
        else
            m_selEnd = POS{ p.line, 0 };
    }
    else
    {
        if (p.line > m_selAnchor.line || (p.line == m_selAnchor.line && p.col >= m_selAnchor.col))
            m_selEnd = POS{ p.line, std::max(p.col + 1, m_selEnd.col) };
        else
            m_selEnd = p;
    }
    Invalidate(FALSE);
}

void CTerminalView::OnLButtonUp(UINT, CPoint)
{
    if (m_bSelecting)
    {
        m_bSelecting = false;
        ::ReleaseCapture();
    }
}

void CTerminalView::OnSetFocus(CWnd*)
{
    Invalidate(FALSE);
}

LRESULT CTerminalView::OnKillFocus(WPARAM, LPARAM)
{
    Invalidate(FALSE);
    return 0;
}

// --- the boxes over the top edge: the device's port and the find ---------------------------

namespace {

std::wstring BoxText(HWND hBox)
{
    int len = ::GetWindowTextLengthW(hBox);
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(hBox, &text[0], len + 1)));
    return text;
}

} // namespace

bool CTerminalView::MakeTopBox(HWND& hBox, UINT nID, SUBCLASSPROC pfnProc)
{
    if (hBox == nullptr)
    {
        hBox = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 10, 10, m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(nID)), nullptr, nullptr);
        if (hBox == nullptr)
            return false;
        ::SendMessageW(hBox, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFonts[0]), FALSE);
        ::SetWindowSubclass(hBox, pfnProc, nID, reinterpret_cast<DWORD_PTR>(this));
    }
    return true;
}

void CTerminalView::PlaceTopBox(HWND hBox, int nCells, bool bRight)
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    int w = std::min<int>(rc.right, nCells * m_cxCell);
    ::SetWindowPos(hBox, HWND_TOP, bRight ? rc.right - w : 0, 0, w, m_cyCell + 6, SWP_SHOWWINDOW);
    ::SendMessageW(hBox, EM_SETSEL, 0, -1);
    ::SetFocus(hBox);
}

// Escape hides a box and gives the view the focus back. The characters of Enter and Escape
// are swallowed: the edit control would beep at them.
LRESULT CTerminalView::TopBoxDefault(HWND hBox, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_KEYDOWN && wParam == VK_ESCAPE)
    {
        ::ShowWindow(hBox, SW_HIDE);
        ::SetFocus(m_hWnd);
        return 0;
    }
    if (msg == WM_CHAR && (wParam == '\r' || wParam == 0x1B))
        return 0;
    return ::DefSubclassProc(hBox, msg, wParam, lParam);
}

void CTerminalView::ShowPortBox()
{
    if (!MakeTopBox(m_hPortBox, IDC_PORT_EDIT, PortProc))
        return;
    ::SendMessageW(m_hPortBox, EM_SETLIMITTEXT, 200, 0);
    const std::wstring text = m_pPort ? TermPortSettingText(m_pPort->Setting()) : L"main";
    ::SetWindowTextW(m_hPortBox, text.c_str());
    PlaceTopBox(m_hPortBox, 44, false);
    ShowMessage(L"Device: \"main\", or a port and its setting (COM5 115200 8N1 none dtr rts); Enter opens it");
}

void CTerminalView::ApplyPort(const std::wstring& text)
{
    std::wstring trimmed = text;
    while (!trimmed.empty() && iswspace(trimmed.back()))
        trimmed.pop_back();
    while (!trimmed.empty() && iswspace(trimmed.front()))
        trimmed.erase(0, 1);
    TERM_PORT_SETTING setting;
    std::wstring strError;
    const bool bMain = trimmed.empty() || _wcsicmp(trimmed.c_str(), L"main") == 0;
    if (!bMain && !TermParsePortSetting(trimmed, setting, strError))
    {
        ShowMessage(L"Device not changed: " + strError);
        return;
    }
    // The main device's port read twice would split its bytes between two readers (Wine
    // does not lock a port; Windows refuses the second open): it is "main".
    SMS_CONFIG config = {};
    CSerialMonitorSerivce* pService = CSerialMonitorSerivce::GetActive();
    if (!bMain && pService != nullptr && pService->SMS_GetConfig(&config) &&
        _wcsicmp(config.szPortName, (L"COM" + std::to_wstring(setting.nPort)).c_str()) == 0)
    {
        ShowMessage(L"Device not changed: COM" + std::to_wstring(setting.nPort) + L" is the main device; choose \"main\"");
        return;
    }
    // The sender's worker writes to the port: it stops before the port closes.
    m_pSender.reset();
    m_pPort.reset();
    std::wstring strDone = L"Device: the main device";
    if (!bMain)
    {
        std::unique_ptr<CTermPort> pPort(new CTermPort());
        if (pPort->Open(setting, strError))
        {
            m_pPort = std::move(pPort);
            strDone = L"Device: " + TermPortSettingText(setting);
        }
        else
            strDone = L"Device: the main device (" + strError + L")";
    }
    if (m_pPort)
    {
        CTermPort* pPort = m_pPort.get();
        m_pSender.reset(new CTermSender([pPort](const BYTE* p, DWORD n, DWORD dwTimeout) { return pPort->Write(p, n, dwTimeout); },
                                        setting.dwBaud));
    }
    else
        m_pSender.reset(new CTermSender());
    m_term.Reset();
    m_nPushedSeen = m_term.Screen().LinesPushed();
    ScheduleRepaint();
    ::ShowWindow(m_hPortBox, SW_HIDE);
    ::SetFocus(m_hWnd);
    ShowMessage(strDone);
}

LRESULT CALLBACK CTerminalView::PortProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ref)
{
    CTerminalView* pView = reinterpret_cast<CTerminalView*>(ref);
    if (msg == WM_KEYDOWN && wParam == VK_RETURN)
    {
        pView->ApplyPort(BoxText(hWnd));
        return 0;
    }
    return pView->TopBoxDefault(hWnd, msg, wParam, lParam);
}
void CTerminalView::ShowFind()
{
    if (MakeTopBox(m_hFind, IDC_FIND_EDIT, FindProc))
        PlaceTopBox(m_hFind, 32, true);
}

LRESULT CALLBACK CTerminalView::FindProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ref)
{
    CTerminalView* pView = reinterpret_cast<CTerminalView*>(ref);
    if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_F3))
    {
        pView->FindNext(::GetKeyState(VK_SHIFT) >= 0);
        return 0;
    }
    return pView->TopBoxDefault(hWnd, msg, wParam, lParam);
}
void CTerminalView::FindNext(bool bOlder)
{
    if (m_hFind == nullptr)
        return;
    std::wstring needle = BoxText(m_hFind);
    if (needle.empty())
        return;
    for (wchar_t& c : needle)
        c = static_cast<wchar_t>(std::towlower(c));
    const CTermScreen& s = m_term.Screen();
    long long first = FirstLineNumber();
    long long total = static_cast<long long>(s.TotalLines());
    // From the current match, or from the end (older) or the start (newer) of everything.
    POS from;
    if (m_bHasSelection)
    {
        POS end;
        NormalisedSelection(from, end);
    }
    else
        from = bOlder ? POS{ first + total, 0 } : POS{ first - 1, 0 };
    for (long long step = 0; step <= total; ++step)
    {
        long long n = bOlder ? from.line - (step == 0 ? 0 : step) : from.line + (step == 0 ? 0 : step);
        long long idx = n - first;
        if (idx < 0 || idx >= total)
            continue;
        TERM_LINE line = s.LineAt(static_cast<size_t>(idx));
        std::wstring text;
        std::vector<int> colOf;
        for (int x = 0; x < static_cast<int>(line.cells.size()); ++x)
        {
            const TERM_CELL& c = line.cells[static_cast<size_t>(x)];
            if (c.attr & TA_WIDE_TAIL)
                continue;
            size_t before = text.size();
            AppendUtf16(text, c.ch == 0 ? U' ' : c.ch);
            for (char32_t m : s.Marks(c))
                AppendUtf16(text, m);
            colOf.insert(colOf.end(), text.size() - before, x);
        }
        for (wchar_t& c : text)
            c = static_cast<wchar_t>(std::towlower(c));
        size_t at = std::wstring::npos;
        if (bOlder)
        {
            // On the match's own line, only matches that start before it.
            size_t limit = text.size();
            if (step == 0 && m_bHasSelection)
            {
                limit = 0;
                while (limit < colOf.size() && colOf[limit] < from.col)
                    ++limit;
                if (limit == 0)
                    continue;
                limit -= 1;
            }
            at = text.rfind(needle, limit);
        }
        else
        {
            size_t start = 0;
            if (step == 0 && m_bHasSelection)
            {
                while (start < colOf.size() && colOf[start] <= from.col)
                    ++start;
            }
            at = text.find(needle, start);
        }
        if (at == std::wstring::npos)
            continue;
        size_t last = at + needle.size() - 1;
        m_selAnchor = POS{ n, colOf[at] };
        const TERM_CELL& lc = line.cells[static_cast<size_t>(colOf[last])];
        m_selEnd = POS{ n, colOf[last] + ((lc.attr & TA_WIDE) ? 2 : 1) };
        m_bHasSelection = true;
        // Brought into view, in the middle where it was off the screen.
        long long top = TopLineNumber();
        if (n < top || n >= top + s.Rows())
        {
            long long bottomTop = static_cast<long long>(s.LinesPushed());
            m_nScroll = std::max(0ll, std::min<long long>(bottomTop - (n - s.Rows() / 2),
                                                          static_cast<long long>(s.ScrollbackSize())));
            UpdateScrollBar();
        }
        Invalidate(FALSE);
        return;
    }
    ShowMessage(L"\"" + needle + L"\" was not found");
}

// Menu

void CTerminalView::OnContextMenu(CWnd*, CPoint pos)
{
    if (pos.x == -1 && pos.y == -1)
    {
        POINT p = { 0, 0 };
        ::ClientToScreen(m_hWnd, &p);
        pos = CPoint(p.x, p.y);
    }
    HMENU hMenu = ::CreatePopupMenu();
    auto item = [](HMENU h, UINT id, LPCWSTR text, bool bChecked = false, bool bEnabled = true) {
        ::AppendMenuW(h, MF_STRING | (bChecked ? MF_CHECKED : 0) | (bEnabled ? 0 : MF_GRAYED), id, text);
    };
    const TERMINAL_SETTINGS& s = m_settings;
    item(hMenu, ID_COPY, L"&Copy\tCtrl+Shift+C", false, m_bHasSelection);
    item(hMenu, ID_PASTE, L"&Paste\tCtrl+Shift+V", false, ::IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE);
    item(hMenu, ID_SELECT_ALL, L"Select &all");
    item(hMenu, ID_FIND, L"&Find...\tCtrl+Shift+F");
    ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
    item(hMenu, ID_CLEAR, L"C&lear screen and scrollback");
    item(hMenu, ID_RESET, L"&Reset terminal");
    ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
    item(hMenu, ID_LOCAL_ECHO, L"Local &echo", s.bLocalEcho);
    struct CHOICE
    {
        UINT id;
        LPCWSTR text;
        bool bChecked;
    };
    // A submenu of one setting's choices, the current one checked.
    auto choices = [&](LPCWSTR title, std::initializer_list<CHOICE> list) {
        HMENU hSub = ::CreatePopupMenu();
        for (const CHOICE& c : list)
            item(hSub, c.id, c.text, c.bChecked);
        ::AppendMenuW(hMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(hSub), title);
    };
    choices(L"E&nter sends", { { ID_ENTER_CR, L"CR", s.enter == TEN_CR },
                               { ID_ENTER_LF, L"LF", s.enter == TEN_LF },
                               { ID_ENTER_CRLF, L"CR LF", s.enter == TEN_CRLF } });
    choices(L"&Backspace sends", { { ID_BACKSPACE_DEL, L"DEL (0x7F)", !s.bBackspaceBs },
                                   { ID_BACKSPACE_BS, L"BS (0x08)", s.bBackspaceBs } });
    choices(L"C&haracters", { { ID_ENCODING_UTF8, L"UTF-8", s.encoding == TE_UTF8 },
                              { ID_ENCODING_ANSI, L"ANSI code page", s.encoding == TE_TABLE },
                              { ID_ENCODING_LATIN1, L"Latin-1", s.encoding == TE_LATIN1 },
                              { ID_ENCODING_437, L"Code page 437", s.encoding == TE_CP437 } });
    choices(L"&Scrollback", { { ID_SCROLLBACK_1000, L"1,000 lines", s.nScrollback == 1000 },
                              { ID_SCROLLBACK_10000, L"10,000 lines", s.nScrollback == 10000 },
                              { ID_SCROLLBACK_100000, L"100,000 lines", s.nScrollback == 100000 } });
    choices(L"Be&ll", { { ID_BELL_FLASH, L"Flash", s.bell == TB_FLASH },
                        { ID_BELL_BEEP, L"Beep", s.bell == TB_BEEP },
                        { ID_BELL_OFF, L"Off", s.bell == TB_OFF } });
    choices(L"Col&ours", { { ID_PALETTE_SYSTEM, L"As Windows", s.palette == TP_SYSTEM },
                           { ID_PALETTE_DARK, L"Dark", s.palette == TP_DARK } });
    item(hMenu, ID_FONT, L"F&ont...");
    ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
    item(hMenu, ID_DEVICE, Port() == 0 ? L"&Device: the main device..." : L"&Device: a port of its own...");
    UINT id = static_cast<UINT>(::TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON, pos.x, pos.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(hMenu);   // and its submenus
    if (id != 0)
        OnCommand(id, 0);
}

BOOL CTerminalView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    TERMINAL_SETTINGS& s = m_settings;
    bool bSave = true;
    switch (LOWORD(wParam))
    {
    case ID_COPY: Copy(); bSave = false; break;
    case ID_PASTE: Paste(); bSave = false; break;
    case ID_SELECT_ALL: SelectAll(); bSave = false; break;
    case ID_FIND: ShowFind(); bSave = false; break;
    case ID_DEVICE: ShowPortBox(); return TRUE;
    case ID_CLEAR: ClearAll(); bSave = false; break;
    case ID_RESET:
        m_term.Reset();
        m_nPushedSeen = m_term.Screen().LinesPushed();
        ScheduleRepaint();
        bSave = false;
        break;
    case ID_LOCAL_ECHO: s.bLocalEcho = !s.bLocalEcho; break;
    case ID_ENTER_CR: s.enter = TEN_CR; break;
    case ID_ENTER_LF: s.enter = TEN_LF; break;
    case ID_ENTER_CRLF: s.enter = TEN_CRLF; break;
    case ID_BACKSPACE_DEL: s.bBackspaceBs = false; break;
    case ID_BACKSPACE_BS: s.bBackspaceBs = true; break;
    case ID_ENCODING_UTF8: s.encoding = TE_UTF8; break;
    case ID_ENCODING_ANSI: s.encoding = TE_TABLE; break;
    case ID_ENCODING_LATIN1: s.encoding = TE_LATIN1; break;
    case ID_ENCODING_437: s.encoding = TE_CP437; break;
    case ID_SCROLLBACK_1000: s.nScrollback = 1000; break;
    case ID_SCROLLBACK_10000: s.nScrollback = 10000; break;
    case ID_SCROLLBACK_100000: s.nScrollback = 100000; break;
    case ID_BELL_FLASH: s.bell = TB_FLASH; break;
    case ID_BELL_BEEP: s.bell = TB_BEEP; break;
    case ID_BELL_OFF: s.bell = TB_OFF; break;
    case ID_PALETTE_SYSTEM: s.palette = TP_SYSTEM; break;
    case ID_PALETTE_DARK: s.palette = TP_DARK; break;
    case ID_FONT:
    {
        LOGFONTW lf = {};
        ::GetObjectW(m_hFonts[0], sizeof(lf), &lf);
        CHOOSEFONTW cf = {};
        cf.lStructSize = sizeof(cf);
        cf.hwndOwner = m_hWnd;
        cf.lpLogFont = &lf;
        cf.Flags = CF_SCREENFONTS | CF_FIXEDPITCHONLY | CF_INITTOLOGFONTSTRUCT | CF_NOVERTFONTS;
        // comdlg32 only for this dialog, loaded when it is asked for: under Wine it brings the
        // printing layer with it (winspool and the host's CUPS libraries), about 2 MB of private
        // memory that every start would pay for otherwise.
        HMODULE hComDlg = ::LoadLibraryW(L"comdlg32.dll");
        typedef BOOL (WINAPI *PFN_CHOOSEFONT)(LPCHOOSEFONTW);
        PFN_CHOOSEFONT pfnChooseFont = hComDlg ? reinterpret_cast<PFN_CHOOSEFONT>(reinterpret_cast<void*>(
                                                     ::GetProcAddress(hComDlg, "ChooseFontW")))
                                               : nullptr;
        if (pfnChooseFont == nullptr || !pfnChooseFont(&cf))
            return TRUE;
        s.strFont = lf.lfFaceName;
        s.nFontSize = std::max<int>(TERMINAL_SETTINGS::MIN_FONT_SIZE,
                                    std::min<int>(TERMINAL_SETTINGS::MAX_FONT_SIZE, (cf.iPointSize + 5) / 10));
        break;
    }
    default:
        return CView::OnCommand(wParam, lParam);
    }
    if (bSave)
    {
        ApplySettings();
        SaveSettings();
    }
    return TRUE;
}
