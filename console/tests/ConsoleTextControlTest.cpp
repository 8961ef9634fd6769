// The console's text window beside a real multi-line EDIT under Wine: both get the same style,
// font, size and messages, and after every message everything a client can read from them must
// agree (the text, its length, the selection, the lines, what each message returned, what went
// to the clipboard and the notifications the parent got). The EDIT is the oracle.
//
// DOLK_CONSOLE_TEXT_SUBJECT=EDIT in the environment puts a second EDIT in place of our window,
// which checks the harness itself: an EDIT against an EDIT must never differ.
// DOLK_CONSOLE_TEXT_SEED=n runs the random sequences from seed n instead of the fixed seeds;
// DOLK_CONSOLE_TEXT_TRACE=1 prints every step with EDIT's answer and state after it.
#include "ConsoleMessages.h"
#include "ConsoleTextControl.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const int EDIT_ID = 1;
const int OURS_ID = 2;
const wchar_t* PARENT_CLASS = L"DolkTextControlTestParent";

// Wide enough that no line of the short texts below wraps in either control: the line messages
// are only compared where no line wraps, since the two may break long lines at other places.
const int CONTROL_WIDTH = 1500;
const int CONTROL_HEIGHT = 400;
const size_t LONGEST_UNWRAPPED_LINE = 100;

std::wstring SubjectClass()
{
    if (const char* env = std::getenv("DOLK_CONSOLE_TEXT_SUBJECT"))
        return std::wstring(env, env + std::strlen(env));
    return CONSOLE_TEXT_CLASS;
}

std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
    {
        if (c == L'\r')
            s += "\\r";
        else if (c == L'\n')
            s += "\\n";
        else if (c == L'\t')
            s += "\\t";
        else if (c >= 0x20 && c < 0x7f)
            s += static_cast<char>(c);
        else
        {
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            s += buf;
        }
    }
    return s;
}

std::string Quote(const std::wstring& w, size_t maxChars = 120)
{
    if (w.size() <= maxChars)
        return "\"" + Narrow(w) + "\"";
    return "\"" + Narrow(w.substr(0, maxChars / 2)) + "..." + Narrow(w.substr(w.size() - maxChars / 2)) +
           "\" (" + std::to_string(w.size()) + " chars)";
}

// The notifications each control sent its parent during the current step.
std::vector<std::wstring> g_notes[3];

LRESULT CALLBACK ParentProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && lParam != 0)
    {
        int id = LOWORD(wParam);
        if (id == EDIT_ID || id == OURS_ID)
        {
            // EN_UPDATE and the focus notifications say when the control repaints or is
            // clicked, nothing about its text; a client listens to these three.
            switch (HIWORD(wParam))
            {
            case EN_CHANGE: g_notes[id].push_back(L"EN_CHANGE"); break;
            case EN_MAXTEXT: g_notes[id].push_back(L"EN_MAXTEXT"); break;
            case EN_ERRSPACE: g_notes[id].push_back(L"EN_ERRSPACE"); break;
            }
        }
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

// One message (or one key) sent to both controls.
struct Step
{
    enum Kind { MSG, REPLACESEL, SETTEXT, GETSEL, GETLINE, GETTEXT, KEY, CHAR } kind = MSG;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::wstring text;  // REPLACESEL, SETTEXT
    bool shift = false, ctrl = false;
};

// What the clipboard holds before a step that may use it, so that a paste has something to
// take and a cut or copy that writes nothing shows.
const wchar_t* CLIP_BEFORE = L"clip\r\nboard";

const char* MsgName(UINT msg)
{
    switch (msg)
    {
    case EM_SETSEL: return "EM_SETSEL";
    case EM_GETSEL: return "EM_GETSEL";
    case EM_REPLACESEL: return "EM_REPLACESEL";
    case WM_SETTEXT: return "WM_SETTEXT";
    case WM_GETTEXT: return "WM_GETTEXT";
    case WM_CLEAR: return "WM_CLEAR";
    case WM_CUT: return "WM_CUT";
    case WM_COPY: return "WM_COPY";
    case WM_PASTE: return "WM_PASTE";
    case WM_UNDO: return "WM_UNDO";
    case EM_UNDO: return "EM_UNDO";
    case EM_CANUNDO: return "EM_CANUNDO";
    case EM_EMPTYUNDOBUFFER: return "EM_EMPTYUNDOBUFFER";
    case EM_LIMITTEXT: return "EM_LIMITTEXT";
    case EM_GETLIMITTEXT: return "EM_GETLIMITTEXT";
    case EM_SETREADONLY: return "EM_SETREADONLY";
    case EM_GETLINECOUNT: return "EM_GETLINECOUNT";
    case EM_LINEINDEX: return "EM_LINEINDEX";
    case EM_LINELENGTH: return "EM_LINELENGTH";
    case EM_LINEFROMCHAR: return "EM_LINEFROMCHAR";
    case EM_GETLINE: return "EM_GETLINE";
    case EM_SCROLLCARET: return "EM_SCROLLCARET";
    case WM_GETTEXTLENGTH: return "WM_GETTEXTLENGTH";
    }
    return "message";
}

const char* KeyName(UINT vk)
{
    switch (vk)
    {
    case VK_LEFT: return "Left";
    case VK_RIGHT: return "Right";
    case VK_UP: return "Up";
    case VK_DOWN: return "Down";
    case VK_HOME: return "Home";
    case VK_END: return "End";
    case VK_DELETE: return "Delete";
    case VK_INSERT: return "Insert";
    case VK_BACK: return "Backspace";
    }
    return "key";
}

std::string Describe(const Step& s)
{
    std::ostringstream o;
    switch (s.kind)
    {
    case Step::MSG:
        o << MsgName(s.msg) << "(" << static_cast<long long>(s.wParam) << ", " << static_cast<long long>(s.lParam) << ")";
        break;
    case Step::REPLACESEL: o << "EM_REPLACESEL(" << (s.wParam ? "undoable" : "not undoable") << ", " << Quote(s.text) << ")"; break;
    case Step::SETTEXT: o << "WM_SETTEXT(" << Quote(s.text) << ")"; break;
    case Step::GETSEL: o << "EM_GETSEL(" << (s.wParam ? "&start" : "null") << ", " << (s.lParam ? "&end" : "null") << ")"; break;
    case Step::GETLINE: o << "EM_GETLINE(line " << s.wParam << ", count " << s.lParam << ")"; break;
    case Step::GETTEXT: o << "WM_GETTEXT(buffer " << s.wParam << ")"; break;
    case Step::KEY: o << "key " << (s.ctrl ? "Ctrl+" : "") << (s.shift ? "Shift+" : "") << KeyName(static_cast<UINT>(s.wParam)); break;
    case Step::CHAR: o << "WM_CHAR(" << Quote(std::wstring(1, static_cast<wchar_t>(s.wParam))) << ")"; break;
    }
    return o.str();
}

Step Msg(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    Step s;
    s.msg = msg;
    s.wParam = wParam;
    s.lParam = lParam;
    return s;
}
Step Sel(LONG_PTR start, LONG_PTR end) { return Msg(EM_SETSEL, static_cast<WPARAM>(start), end); }
Step Rep(const std::wstring& text, bool canUndo = true)
{
    Step s = Msg(EM_REPLACESEL, canUndo);
    s.kind = Step::REPLACESEL;
    s.text = text;
    return s;
}
Step SetText(const std::wstring& text)
{
    Step s = Msg(WM_SETTEXT);
    s.kind = Step::SETTEXT;
    s.text = text;
    return s;
}
Step GetSel(bool start = true, bool end = true)
{
    Step s = Msg(EM_GETSEL, start, end);
    s.kind = Step::GETSEL;
    return s;
}
Step GetLine(WPARAM line, LPARAM count)
{
    Step s = Msg(EM_GETLINE, line, count);
    s.kind = Step::GETLINE;
    return s;
}
Step GetText(WPARAM size)
{
    Step s = Msg(WM_GETTEXT, size);
    s.kind = Step::GETTEXT;
    return s;
}
Step Key(UINT vk, bool shift = false, bool ctrl = false)
{
    Step s = Msg(WM_KEYDOWN, vk);
    s.kind = Step::KEY;
    s.shift = shift;
    s.ctrl = ctrl;
    return s;
}
Step Char(wchar_t c)
{
    Step s = Msg(WM_CHAR, c);
    s.kind = Step::CHAR;
    return s;
}

bool UsesClipboard(const Step& s)
{
    if (s.kind == Step::MSG)
        return s.msg == WM_CUT || s.msg == WM_COPY || s.msg == WM_PASTE || s.msg == WM_CLEAR;
    if (s.kind == Step::KEY)
        return s.wParam == VK_DELETE || s.wParam == VK_INSERT;
    if (s.kind == Step::CHAR)
        return s.wParam < 0x20;
    return false;
}

void SetClipboard(HWND owner, const std::wstring& text)
{
    for (int i = 0; i < 50 && !OpenClipboard(owner); ++i)
        Sleep(10);
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(h), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(h);
    SetClipboardData(CF_UNICODETEXT, h);
    CloseClipboard();
}

std::wstring ReadClipboard(HWND owner)
{
    for (int i = 0; i < 50 && !OpenClipboard(owner); ++i)
        Sleep(10);
    std::wstring text = L"(no text)";
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT))
    {
        text = static_cast<const wchar_t*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

// Whether a client can read anything from the step's result. EM_SETSEL, EM_REPLACESEL,
// EM_LIMITTEXT, the clipboard messages and EM_EMPTYUNDOBUFFER return nothing, and a key or
// character message returns zero "if processed" (Wine's EDIT returns 1): no client looks.
bool ResultHasMeaning(const Step& s)
{
    if (s.kind == Step::KEY || s.kind == Step::CHAR || s.kind == Step::REPLACESEL)
        return false;
    if (s.kind != Step::MSG)
        return true;
    switch (s.msg)
    {
    case EM_SETSEL:
    case EM_LIMITTEXT:
    case WM_CLEAR:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case EM_EMPTYUNDOBUFFER:
    case EM_SCROLLCARET:
        return false;
    }
    return true;
}

// What one control answered to a step: the return value and whatever it wrote out.
struct Answer
{
    LRESULT ret = 0;
    std::wstring out;
    std::wstring notes;
};

// Everything a client can read from a control between two messages.
struct State
{
    std::wstring text;
    LRESULT length = 0;
    DWORD selStart = 0, selEnd = 0;
    LRESULT selRet = 0;
    LRESULT canUndo = 0, limit = 0;
    bool readOnly = false;
    // Only where no line wraps:
    bool lines = false;
    std::vector<LRESULT> lineIndex, lineLength;
    LRESULT lineCount = 0, caretLineIndex = 0, selLinesLength = 0, caretLine = 0, lineOfEnd = 0, indexPastLast = 0;
};

// Whether the line messages can be compared on this text: no line wraps, and every CR and LF
// is part of a CR LF (what else counts as a break is checked by a case of its own).
bool LinesComparable(const std::wstring& text, bool loneBreaksAllowed)
{
    size_t start = 0;
    for (;;)
    {
        size_t br = text.find(L"\r\n", start);
        size_t end = br == std::wstring::npos ? text.size() : br;
        if (end - start > LONGEST_UNWRAPPED_LINE)
            return false;
        if (!loneBreaksAllowed && text.substr(start, end - start).find_first_of(L"\r\n") != std::wstring::npos)
            return false;
        if (br == std::wstring::npos)
            return true;
        start = br + 2;
    }
}

std::wstring ReadText(HWND h)
{
    LRESULT n = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    LRESULT got = SendMessageW(h, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(std::max<LRESULT>(got, 0)));
    return text;
}

State Read(HWND h, bool withLines)
{
    State s;
    s.text = ReadText(h);
    s.length = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0);
    s.selRet = SendMessageW(h, EM_GETSEL, reinterpret_cast<WPARAM>(&s.selStart), reinterpret_cast<LPARAM>(&s.selEnd));
    s.canUndo = SendMessageW(h, EM_CANUNDO, 0, 0);
    s.limit = SendMessageW(h, EM_GETLIMITTEXT, 0, 0);
    s.readOnly = (GetWindowLongW(h, GWL_STYLE) & ES_READONLY) != 0;
    s.lines = withLines;
    if (withLines)
    {
        s.lineCount = SendMessageW(h, EM_GETLINECOUNT, 0, 0);
        for (LRESULT i = 0; i < s.lineCount && i < 10000; ++i)
        {
            LRESULT index = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
            s.lineIndex.push_back(index);
            s.lineLength.push_back(SendMessageW(h, EM_LINELENGTH, static_cast<WPARAM>(index), 0));
        }
        s.indexPastLast = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(s.lineCount), 0);
        s.caretLineIndex = SendMessageW(h, EM_LINEINDEX, static_cast<WPARAM>(-1), 0);
        s.selLinesLength = SendMessageW(h, EM_LINELENGTH, static_cast<WPARAM>(-1), 0);
        s.caretLine = SendMessageW(h, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0);
        s.lineOfEnd = SendMessageW(h, EM_LINEFROMCHAR, static_cast<WPARAM>(s.length), 0);
    }
    return s;
}

std::string LineList(const std::vector<LRESULT>& v)
{
    std::string s;
    for (size_t i = 0; i < v.size() && i < 30; ++i)
        s += (i ? "," : "") + std::to_string(v[i]);
    if (v.size() > 30)
        s += ",... (" + std::to_string(v.size()) + ")";
    return s;
}

// Each difference as "what: EDIT x, ours y"; the first word names the field.
std::vector<std::string> Differences(const State& e, const State& o)
{
    std::vector<std::string> d;
    auto num = [&](const char* what, long long a, long long b) {
        if (a != b)
            d.push_back(std::string(what) + ": EDIT " + std::to_string(a) + ", ours " + std::to_string(b));
    };
    if (e.text != o.text)
    {
        size_t at = 0;
        while (at < e.text.size() && at < o.text.size() && e.text[at] == o.text[at])
            ++at;
        d.push_back("text: EDIT " + Quote(e.text) + ", ours " + Quote(o.text) + " (first difference at " +
                    std::to_string(at) + ")");
    }
    num("WM_GETTEXTLENGTH", e.length, o.length);
    num("selection start", e.selStart, o.selStart);
    num("selection end", e.selEnd, o.selEnd);
    num("EM_GETSEL result", e.selRet, o.selRet);
    num("EM_CANUNDO", e.canUndo, o.canUndo);
    num("EM_GETLIMITTEXT", e.limit, o.limit);
    num("ES_READONLY", e.readOnly, o.readOnly);
    if (e.lines && o.lines)
    {
        num("EM_GETLINECOUNT", e.lineCount, o.lineCount);
        if (e.lineIndex != o.lineIndex)
            d.push_back("EM_LINEINDEX per line: EDIT " + LineList(e.lineIndex) + ", ours " + LineList(o.lineIndex));
        if (e.lineLength != o.lineLength)
            d.push_back("EM_LINELENGTH per line: EDIT " + LineList(e.lineLength) + ", ours " + LineList(o.lineLength));
        num("EM_LINEINDEX(line count)", e.indexPastLast, o.indexPastLast);
        num("EM_LINEINDEX(-1)", e.caretLineIndex, o.caretLineIndex);
        num("EM_LINELENGTH(-1)", e.selLinesLength, o.selLinesLength);
        num("EM_LINEFROMCHAR(-1)", e.caretLine, o.caretLine);
        num("EM_LINEFROMCHAR(length)", e.lineOfEnd, o.lineOfEnd);
    }
    return d;
}

// The two controls, side by side in a parent that is never shown: tests that drag the mouse
// run beside this one, and a window of ours in front of theirs would take their clicks.
class CControlPair
{
public:
    HWND m_hParent = nullptr;
    HWND m_hEdit = nullptr;
    HWND m_hOurs = nullptr;
    HFONT m_hFont = nullptr;

    // As the console creates its window: these styles, Calibri 14 and the console's limit.
    bool Create(bool setLimit = true)
    {
        HINSTANCE hInstance = GetModuleHandleW(nullptr);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = hInstance;
        wc.lpszClassName = PARENT_CLASS;
        RegisterClassW(&wc);
        if (!RegisterConsoleTextClass(hInstance))
            return false;
        m_hParent = CreateWindowExW(0, PARENT_CLASS, L"text control test", WS_OVERLAPPEDWINDOW, 0, 0,
                                    CONTROL_WIDTH + 100, 2 * CONTROL_HEIGHT + 100, nullptr, nullptr, hInstance, nullptr);
        DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_AUTOVSCROLL | ES_MULTILINE;
        m_hEdit = CreateWindowExW(0, L"EDIT", L"", style, 0, 0, CONTROL_WIDTH, CONTROL_HEIGHT, m_hParent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(EDIT_ID)), hInstance, nullptr);
        m_hOurs = CreateWindowExW(0, SubjectClass().c_str(), L"", style, 0, CONTROL_HEIGHT, CONTROL_WIDTH,
                                  CONTROL_HEIGHT, m_hParent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(OURS_ID)),
                                  hInstance, nullptr);
        if (m_hParent == nullptr || m_hEdit == nullptr || m_hOurs == nullptr)
            return false;
        m_hFont = CreateFontW(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Calibri");
        for (HWND h : { m_hEdit, m_hOurs })
        {
            SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), TRUE);
            if (setLimit)
                SendMessageW(h, EM_LIMITTEXT, CONSOLE_TEXT_LIMIT, 0);
        }
        return true;
    }

    ~CControlPair()
    {
        if (m_hParent)
            DestroyWindow(m_hParent);
        if (m_hFont)
            DeleteObject(m_hFont);
    }

    Answer Apply(HWND h, int id, const Step& s)
    {
        Answer a;
        g_notes[id].clear();
        if (UsesClipboard(s))
            SetClipboard(m_hParent, CLIP_BEFORE);
        switch (s.kind)
        {
        case Step::MSG:
            a.ret = SendMessageW(h, s.msg, s.wParam, s.lParam);
            break;
        case Step::REPLACESEL:
        case Step::SETTEXT:
            a.ret = SendMessageW(h, s.msg, s.wParam, reinterpret_cast<LPARAM>(s.text.c_str()));
            break;
        case Step::GETSEL:
        {
            DWORD start = 0xdeadbeef, end = 0xdeadbeef;
            a.ret = SendMessageW(h, EM_GETSEL, s.wParam ? reinterpret_cast<WPARAM>(&start) : 0,
                                 s.lParam ? reinterpret_cast<LPARAM>(&end) : 0);
            a.out = L"start " + std::to_wstring(start) + L" end " + std::to_wstring(end);
            break;
        }
        case Step::GETLINE:
        case Step::GETTEXT:
        {
            // Every character of the buffer is compared, so a terminator written or not shows.
            std::wstring buffer(80, L'#');
            if (s.kind == Step::GETLINE)
            {
                *reinterpret_cast<WORD*>(&buffer[0]) = static_cast<WORD>(s.lParam);
                a.ret = SendMessageW(h, EM_GETLINE, s.wParam, reinterpret_cast<LPARAM>(&buffer[0]));
            }
            else
                a.ret = SendMessageW(h, WM_GETTEXT, s.wParam, reinterpret_cast<LPARAM>(&buffer[0]));
            a.out = buffer;
            break;
        }
        case Step::KEY:
        {
            // The control reads Shift and Ctrl with GetKeyState, which answers from this
            // thread's key state: set it around the message as a real key press would.
            BYTE keys[256] = {};
            GetKeyboardState(keys);
            keys[VK_SHIFT] = keys[VK_LSHIFT] = s.shift ? 0x80 : 0;
            keys[VK_CONTROL] = keys[VK_LCONTROL] = s.ctrl ? 0x80 : 0;
            SetKeyboardState(keys);
            UINT scan = MapVirtualKeyW(static_cast<UINT>(s.wParam), MAPVK_VK_TO_VSC);
            bool extended = s.wParam != VK_BACK;
            LPARAM lParam = 1 | (static_cast<LPARAM>(scan) << 16) | (extended ? (1 << 24) : 0);
            a.ret = SendMessageW(h, WM_KEYDOWN, s.wParam, lParam);
            keys[VK_SHIFT] = keys[VK_LSHIFT] = keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
            SetKeyboardState(keys);
            break;
        }
        case Step::CHAR:
            a.ret = SendMessageW(h, WM_CHAR, s.wParam, 1);
            break;
        }
        if (UsesClipboard(s))
            a.out += L" clipboard " + ReadClipboard(m_hParent);
        // Which notifications came, not how many: EDIT sends EN_CHANGE twice for one undo,
        // and a parent cannot tell one from two changes in the same message.
        std::sort(g_notes[id].begin(), g_notes[id].end());
        g_notes[id].erase(std::unique(g_notes[id].begin(), g_notes[id].end()), g_notes[id].end());
        for (const std::wstring& n : g_notes[id])
            a.notes += (a.notes.empty() ? L"" : L" ") + n;
        return a;
    }
};

// Runs steps on a pair and collects each difference with the step that made it. A difference
// in the text, selection, limit, undo or read-only state would make every later step differ
// too, so after one the subject is brought back to the oracle's state and the run goes on;
// each field is reported once, at its first difference.
class CDifferential
{
public:
    explicit CDifferential(CControlPair& pair, std::string name) : m_pair(pair), m_name(std::move(name)) {}

    std::vector<std::string> m_failures;
    size_t m_nSteps = 0;
    // Wraps are allowed: compare the text, the length and the selection only.
    bool m_bLongLines = false;
    // Compare the line messages also where a CR or LF stands alone.
    bool m_bLoneBreaks = false;
    // Our window's text after the last step, read before any bringing back to EDIT's state.
    std::wstring m_strOursText;

    // Returns false once a difference was found at this step.
    bool Run(const Step& s)
    {
        State before = Read(m_pair.m_hEdit, false);
        Answer e = m_pair.Apply(m_pair.m_hEdit, EDIT_ID, s);
        Answer o = m_pair.Apply(m_pair.m_hOurs, OURS_ID, s);
        m_recent.push_back(Describe(s));
        if (m_recent.size() > 8)
            m_recent.erase(m_recent.begin());
        ++m_nSteps;

        std::wstring text = ReadText(m_pair.m_hEdit);
        bool lines = !m_bLongLines && LinesComparable(text, m_bLoneBreaks) &&
                     LinesComparable(ReadText(m_pair.m_hOurs), m_bLoneBreaks);
        State se = Read(m_pair.m_hEdit, lines);
        State so = Read(m_pair.m_hOurs, lines);
        m_strOursText = so.text;
        if (std::getenv("DOLK_CONSOLE_TEXT_TRACE"))
            std::printf("%s %zu: %s -> %lld %s | %s %lu..%lu%s\n", m_name.c_str(), m_nSteps, Describe(s).c_str(),
                        static_cast<long long>(e.ret), Quote(e.out).c_str(), Quote(se.text, 60).c_str(),
                        se.selStart, se.selEnd, lines ? "" : " (lines not compared)");
        std::vector<std::string> diffs = Differences(se, so);
        if (e.ret != o.ret && ResultHasMeaning(s))
            diffs.insert(diffs.begin(), "result: EDIT " + std::to_string(e.ret) + ", ours " + std::to_string(o.ret));
        if (e.out != o.out)
            diffs.insert(diffs.begin(), "output: EDIT " + Quote(e.out) + ", ours " + Quote(o.out));
        // The parent's notifications are one field of their own: a step that differs only
        // in them is reported once for each pair of lists.
        if (e.notes != o.notes)
        {
            std::string description = Describe(s);
            std::string key = description.substr(0, description.find('(')) + " notifications " + Narrow(e.notes) +
                              " / " + Narrow(o.notes);
            if (std::find(m_reported.begin(), m_reported.end(), key) == m_reported.end())
            {
                m_reported.push_back(key);
                m_failures.push_back(m_name + ", step " + std::to_string(m_nSteps) + ": " + description +
                                     "\n    notifications: EDIT " + Quote(e.notes) + ", ours " + Quote(o.notes));
            }
        }
        if (diffs.empty())
            return e.notes == o.notes;

        bool stateDiffers = se.text != so.text || se.selStart != so.selStart || se.selEnd != so.selEnd ||
                            se.canUndo != so.canUndo || se.limit != so.limit || se.readOnly != so.readOnly;
        // One report per kind of step and set of differing fields: the same fault met again
        // later in a random run says nothing new.
        std::string description = Describe(s);
        std::string key = description.substr(0, description.find('('));
        std::string fields;
        for (const std::string& d : diffs)
        {
            key += " / " + d.substr(0, d.find(':'));
            fields += "\n    " + d;
        }
        if (std::find(m_reported.begin(), m_reported.end(), key) == m_reported.end() && m_failures.size() < 30)
        {
            m_reported.push_back(key);
            std::string recent;
            for (size_t i = 0; i + 1 < m_recent.size(); ++i)
                recent += "\n      " + m_recent[i];
            m_failures.push_back(m_name + ", step " + std::to_string(m_nSteps) + ": " + description + fields +
                                 "\n    before it: text " + Quote(before.text) + ", selection " +
                                 std::to_string(before.selStart) + ".." + std::to_string(before.selEnd) +
                                 ", limit " + std::to_string(before.limit) + (before.readOnly ? ", read-only" : "") +
                                 "\n    steps before it:" + (recent.empty() ? std::string(" none") : recent));
        }
        if (stateDiffers)
            Resync(se);
        return false;
    }

    void RunAll(const std::vector<Step>& steps)
    {
        for (const Step& s : steps)
            Run(s);
    }

private:
    CControlPair& m_pair;
    std::string m_name;
    std::vector<std::string> m_recent;
    std::vector<std::string> m_reported;

    // Both controls get the oracle's state afresh (which empties both undo buffers alike).
    void Resync(const State& s)
    {
        for (HWND h : { m_pair.m_hEdit, m_pair.m_hOurs })
        {
            SendMessageW(h, EM_SETREADONLY, FALSE, 0);
            SendMessageW(h, EM_LIMITTEXT, static_cast<WPARAM>(std::max<LRESULT>(s.limit, s.length)), 0);
            SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
            SendMessageW(h, EM_LIMITTEXT, static_cast<WPARAM>(s.limit), 0);
            SendMessageW(h, EM_SETSEL, s.selStart, s.selEnd);
            SendMessageW(h, EM_SETREADONLY, s.readOnly, 0);
        }
        m_recent.push_back("(both set to EDIT's text, selection, limit and read-only state)");
    }
};

void ReportFailures(const CDifferential& run)
{
    for (const std::string& f : run.m_failures)
        ADD_FAILURE() << f;
}

struct Case
{
    const char* name;
    std::vector<Step> steps;
    // Whether the pair starts with the console's limit or with a control's own default.
    bool consoleLimit = true;
    // Whether the line messages are compared also where a CR or LF stands alone.
    bool loneBreaks = false;
};

const std::wstring THREE_LINES = L"first line\r\nsecond\r\n\r\nfourth line, longer\r\nend";

std::vector<Case> HandWrittenCases()
{
    const LONG_PTR M1 = -1;
    return {
        { "selection rules",
          { SetText(L"abc\r\ndef\r\nghi"), GetSel(), Sel(0, M1), GetSel(), Sel(2, 5), GetSel(), Sel(M1, 0), GetSel(),
            Sel(7, 3), GetSel(), Sel(4, 4), Sel(M1, M1), GetSel(), Sel(100, 200), GetSel(), Sel(3, 100), GetSel(),
            Sel(-2, 3), GetSel(), Sel(3, -2), GetSel(), Sel(5, M1), GetSel(), Sel(M1, 5), GetSel(), Sel(0x10000, 1),
            GetSel(false, false), GetSel(true, false), GetSel(false, true) } },
        // The anchor stays where EM_SETSEL's first argument put it and Shift moves the caret.
        { "selection anchor and caret",
          { SetText(THREE_LINES), Sel(8, 3), Key(VK_RIGHT, true), Key(VK_RIGHT, true), Sel(3, 8), Key(VK_LEFT, true),
            Sel(M1, 0), Key(VK_RIGHT, true), Sel(0, M1), Key(VK_LEFT, true), Sel(20, 10), Key(VK_LEFT), Sel(10, 20),
            Key(VK_LEFT), Sel(20, 10), Key(VK_RIGHT), Sel(14, 14), Key(VK_END, true), Key(VK_HOME, true),
            Key(VK_HOME, true, true), Key(VK_END, true, true), Key(VK_DOWN, true), Key(VK_UP, true) } },
        { "replace the selection",
          { SetText(L"hello world"), Sel(6, 11), Rep(L"there"), Sel(5, 0), Rep(L"HELLO"), Sel(3, 3), Rep(L""),
            Sel(2, 4), Rep(L""), Msg(EM_CANUNDO), Msg(WM_UNDO), Msg(WM_UNDO), Sel(0, 0), Rep(L"x\r\ny\r\n", false),
            Msg(EM_CANUNDO), Msg(EM_UNDO), Sel(M1, 0), Rep(L"tail") } },
        // The limit lets in only the characters that fit, also when they replace a selection.
        { "replace the selection at the limit",
          { SetText(L"12345678"), Msg(EM_LIMITTEXT, 10), Msg(EM_GETLIMITTEXT), Sel(8, 8), Rep(L"abcdef"),
            Rep(L"zz"), Sel(0, 3), Rep(L"ABCDE"), Sel(0, 2), Rep(L"\r\n\r\n"), Msg(WM_UNDO), Msg(EM_LIMITTEXT, 4),
            Sel(0, 0), Rep(L"q"), Sel(0, M1), Rep(L"qwertyuiop"), Msg(EM_LIMITTEXT, 0), Msg(EM_GETLIMITTEXT),
            Rep(L"more than ten characters") } },
        { "text limit messages",
          { Msg(EM_GETLIMITTEXT), Msg(EM_LIMITTEXT, 5), Msg(EM_GETLIMITTEXT), SetText(L"longer than five"),
            Char(L'x'), Sel(0, 3), Char(L'y'), Msg(EM_LIMITTEXT, 0), Msg(EM_GETLIMITTEXT), Rep(L"after zero"),
            Msg(EM_LIMITTEXT, 0x7fffffff),
            Msg(EM_GETLIMITTEXT), Msg(EM_LIMITTEXT, static_cast<WPARAM>(-1)), Msg(EM_GETLIMITTEXT),
            Msg(EM_LIMITTEXT, 300000), Msg(EM_GETLIMITTEXT) },
          false },
        { "clear, cut, copy, paste and undo",
          { SetText(THREE_LINES), Sel(2, 8), Msg(WM_COPY), Msg(WM_CUT), Msg(EM_CANUNDO), Msg(WM_UNDO), Msg(WM_UNDO),
            Msg(WM_UNDO), Sel(0, 0), Msg(WM_PASTE), Msg(WM_UNDO), Sel(5, 15), Msg(WM_PASTE), Msg(EM_UNDO),
            Sel(4, 4), Msg(WM_CUT), Msg(WM_COPY), Msg(WM_CLEAR), Sel(4, 12), Msg(WM_CLEAR), Msg(WM_UNDO),
            Msg(EM_EMPTYUNDOBUFFER), Msg(EM_CANUNDO), Msg(WM_UNDO), Sel(0, M1), Msg(WM_CUT), Msg(WM_UNDO),
            SetText(L"reset"), Msg(EM_CANUNDO), Msg(WM_UNDO) } },
        // Typing joins into one undo, and an undo of the undo brings back what it took.
        { "typing and undo",
          { SetText(L"ab"), Sel(1, 1), Char(L'x'), Char(L'y'), Char(L'z'), Msg(EM_CANUNDO), Msg(WM_UNDO),
            Msg(WM_UNDO), Sel(M1, 0), Char(L'\r'), Char(L'\t'), Char(L'\b'), Char(L'\b'), Char(L'\b'), Msg(WM_UNDO),
            Sel(0, 0), Char(L'\b'), Key(VK_DELETE), Key(VK_DELETE), Msg(WM_UNDO), Sel(1, 2), Char(L'Q'),
            Msg(WM_UNDO) } },
        { "WM_SETTEXT",
          { Rep(L"before"), SetText(THREE_LINES), Msg(EM_CANUNDO), Sel(3, 5), SetText(L""), GetSel(),
            Msg(EM_LIMITTEXT, 5), SetText(L"longer than the limit\r\nof five"), GetSel(), Msg(EM_GETLIMITTEXT),
            Msg(WM_UNDO) } },
        // Read-only refuses what the user does (cut, paste, clear, typing, keys that change the
        // text) but not what the program does (EM_REPLACESEL, WM_SETTEXT).
        { "read-only",
          { SetText(THREE_LINES), Msg(EM_SETREADONLY, TRUE), Sel(2, 8), Msg(WM_CUT), Msg(WM_CLEAR), Msg(WM_PASTE),
            Msg(WM_COPY), Char(L'x'), Char(L'\b'), Char(L'\r'), Key(VK_DELETE), Key(VK_DELETE, true),
            Key(VK_INSERT, true), Key(VK_INSERT, false, true), Key(VK_RIGHT, true), Rep(L"program"),
            Msg(EM_CANUNDO), Msg(WM_UNDO), SetText(L"set\r\ntext"), Msg(EM_SETREADONLY, FALSE), Sel(0, 3),
            Msg(WM_CUT), Char(L'x') } },
        { "line messages",
          { SetText(L"\r\nsecond\r\n\r\nfourth, longer\r\n"), Msg(EM_GETLINECOUNT), Msg(EM_LINEINDEX, 0),
            Msg(EM_LINEINDEX, 4), Msg(EM_LINEINDEX, 5), Msg(EM_LINEINDEX, 100), Msg(EM_LINEINDEX, static_cast<WPARAM>(-2)),
            Msg(EM_LINELENGTH, 3), Msg(EM_LINELENGTH, 9), Msg(EM_LINELENGTH, 12), Msg(EM_LINELENGTH, 200),
            Msg(EM_LINEFROMCHAR, 0), Msg(EM_LINEFROMCHAR, 2), Msg(EM_LINEFROMCHAR, 9), Msg(EM_LINEFROMCHAR, 1000),
            Sel(3, 14), Msg(EM_LINEINDEX, static_cast<WPARAM>(-1)), Msg(EM_LINELENGTH, static_cast<WPARAM>(-1)),
            Msg(EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), Sel(14, 3), Msg(EM_LINEFROMCHAR, static_cast<WPARAM>(-1)),
            Msg(EM_LINELENGTH, static_cast<WPARAM>(-1)), Sel(5, 5), Msg(EM_LINELENGTH, static_cast<WPARAM>(-1)),
            SetText(L""), Msg(EM_GETLINECOUNT), Msg(EM_LINELENGTH, 0), Msg(EM_LINEINDEX, 1) } },
        { "EM_GETLINE and WM_GETTEXT buffers",
          { SetText(L"first\r\nthe second line\r\n\r\nend"), GetLine(0, 70), GetLine(1, 70), GetLine(1, 5),
            GetLine(1, 1), GetLine(1, 0), GetLine(2, 70), GetLine(3, 3), GetLine(4, 70), GetLine(100, 70),
            GetText(70), GetText(5), GetText(1), GetText(0) } },
        { "caret keys",
          { SetText(L"one\r\ntwo words\r\n\r\nthe fourth line\r\nx"), Sel(0, 0), Key(VK_LEFT), Key(VK_RIGHT),
            Key(VK_RIGHT), Key(VK_RIGHT), Key(VK_RIGHT), Key(VK_LEFT), Key(VK_END), Key(VK_RIGHT), Key(VK_HOME),
            Key(VK_LEFT), Key(VK_END, false, true), Key(VK_RIGHT), Key(VK_HOME, false, true), Key(VK_DOWN),
            Key(VK_DOWN), Key(VK_DOWN), Key(VK_DOWN), Key(VK_DOWN), Key(VK_UP), Key(VK_END), Key(VK_UP), Key(VK_UP),
            Key(VK_UP), Key(VK_UP), Sel(4, 6), Key(VK_LEFT), Sel(4, 6), Key(VK_RIGHT), Sel(6, 4), Key(VK_RIGHT),
            Sel(12, 12), Key(VK_DOWN, true), Key(VK_DOWN, true), Key(VK_LEFT, true), Key(VK_UP), Key(VK_RIGHT, false, true),
            Key(VK_RIGHT, false, true), Key(VK_LEFT, false, true), Key(VK_RIGHT, true, true) } },
        { "Delete and the clipboard keys",
          { SetText(L"ab\r\ncd\r\nef"), Sel(2, 2), Key(VK_DELETE), Key(VK_DELETE), Sel(0, 1), Key(VK_DELETE),
            Sel(M1, 0), Key(VK_END, false, true), Key(VK_DELETE), Sel(1, 4), Key(VK_INSERT, false, true),
            Key(VK_DELETE, true), Key(VK_INSERT, true), Sel(0, 0), Key(VK_INSERT, true), Sel(2, 2),
            Key(VK_DELETE, true), Key(VK_INSERT, false, true), Msg(WM_UNDO) } },
        // Insertions that follow each other at the caret are undone as one.
        { "consecutive insertions undo together",
          { SetText(L"abc"), Sel(3, 3), Rep(L"d"), Rep(L"e"), Msg(WM_UNDO), Msg(WM_UNDO), Sel(1, 2), Rep(L"X"),
            Rep(L"Y"), Char(L'Z'), Msg(EM_UNDO) } },
        // What the limit refuses changes nothing, the undo included.
        { "undo around a refused insertion",
          { SetText(L"12345"), Msg(EM_LIMITTEXT, 5), Sel(5, 5), Char(L'x'), Msg(EM_CANUNDO), Msg(WM_PASTE),
            Msg(EM_CANUNDO), Rep(L"y"), Msg(EM_CANUNDO), Msg(EM_LIMITTEXT, 8), Rep(L"ab"), Char(L'c'), Char(L'd'),
            Msg(EM_CANUNDO), Msg(WM_UNDO) } },
        { "undo around an empty replacement",
          { Rep(L"ab"), Rep(L"", false), Msg(EM_CANUNDO), Msg(WM_UNDO), Rep(L"cd"), Sel(0, 1), Rep(L"", false),
            Msg(EM_CANUNDO) } },
        { "undo with nothing to undo",
          { SetText(L"abc\r\ndef"), Sel(1, 6), Msg(EM_CANUNDO), Msg(WM_UNDO), GetSel(), Sel(6, 2), Msg(EM_UNDO),
            GetSel() } },
        // In a read-only control the keys that would change the text only move or copy.
        { "read-only cut and Enter",
          { SetText(L"one\r\ntwo\r\nthree"), Msg(EM_SETREADONLY, TRUE), Sel(1, 6), Msg(WM_CUT), Char(L'\r'),
            Char(L'\r'), Char(L'\r'), Key(VK_DELETE, true) } },
        { "line length past the end and inside a CR LF",
          { SetText(L"ab\r\ncdef"), Msg(EM_LINELENGTH, 8), Msg(EM_LINELENGTH, 9), Msg(EM_LINELENGTH, 100),
            Msg(EM_LINELENGTH, 3), Sel(3, 3), Msg(EM_LINELENGTH, static_cast<WPARAM>(-1)), Sel(1, 3),
            Msg(EM_LINELENGTH, static_cast<WPARAM>(-1)), Sel(3, 7), Msg(EM_LINELENGTH, static_cast<WPARAM>(-1)),
            Sel(3, 3), Rep(L"x"), Msg(EM_GETLINECOUNT) } },
        // Up and Down go to the character nearest the caret's x on the other line.
        { "Up and Down in a proportional font",
          { SetText(L"xyaxy\r\nclip\r\na"), Sel(14, 14), Key(VK_UP), Key(VK_UP), Key(VK_DOWN), Key(VK_DOWN),
            SetText(L"iiiiiiii\r\nWWWW\r\nmmmmmm\r\n.,;:il|"), Sel(5, 5), Key(VK_DOWN), Key(VK_DOWN), Key(VK_DOWN),
            Key(VK_UP), Key(VK_UP), Key(VK_UP), Sel(22, 22), Key(VK_UP), Key(VK_UP), Key(VK_DOWN, true),
            Key(VK_DOWN, true) } },
        // Breaks are CR LF, CR CR LF and a lone LF; a lone CR is a character of its line.
        { "lone CR and LF",
          { SetText(L"a\nb\rc\r\nd\n\re\r\r\nf"), Sel(1, 1), Key(VK_RIGHT), Key(VK_RIGHT), Key(VK_DELETE), Sel(5, 5),
            Char(L'\b'), Rep(L"\n\n"), SetText(L"ab\r\r\ncd"), Sel(2, 2), Key(VK_RIGHT), Sel(5, 5), Key(VK_LEFT),
            Sel(2, 2), Key(VK_DELETE) },
          true, true },
    };
}

class ConsoleTextControlTest : public ::testing::Test
{
protected:
    CControlPair m_pair;

    void SetUp() override
    {
        ASSERT_TRUE(m_pair.Create());
        std::string subject;
        for (wchar_t c : SubjectClass())
            subject += static_cast<char>(c);
        RecordProperty("subject", subject);
    }
};

// Each rule as a hand-written sequence, on a fresh pair.
TEST(ConsoleTextControlCases, EveryStepAnswersAsTheEdit)
{
    for (const Case& c : HandWrittenCases())
    {
        CControlPair pair;
        ASSERT_TRUE(pair.Create(c.consoleLimit));
        CDifferential run(pair, c.name);
        run.m_bLoneBreaks = c.loneBreaks;
        run.RunAll(c.steps);
        ReportFailures(run);
    }
}

// A random mix of all of the above: selections, replacements, clipboard, undo, limits, read-only,
// keys and typing, over short lines so that the line messages are compared at every step.
std::vector<Step> RandomSteps(unsigned seed, size_t count)
{
    std::mt19937 rng(seed);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    static const wchar_t* pieces[] = { L"a", L"bc", L"def ", L"\r\n", L"ghij\r\n", L"", L" ", L"k\r\n\r\n", L"xy" };
    auto text = [&](unsigned maxPieces) {
        std::wstring t;
        for (unsigned n = pick(maxPieces + 1); n > 0; --n)
            t += pieces[pick(sizeof pieces / sizeof pieces[0])];
        return t;
    };
    // Mostly inside the text (at most a few hundred characters), sometimes past it or -1.
    auto pos = [&]() -> LONG_PTR {
        unsigned k = pick(20);
        if (k == 0)
            return -1;
        if (k == 1)
            return 1000 + pick(100);
        return pick(k < 12 ? 40 : 300);
    };
    static const UINT keys[] = { VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END, VK_DELETE, VK_INSERT };
    static const wchar_t chars[] = { L'a', L'Z', L' ', L'\r', L'\b', L'\t', L'.' };
    std::vector<Step> steps;
    for (size_t i = 0; i < count; ++i)
    {
        unsigned k = pick(100);
        if (k < 15)
            steps.push_back(Sel(pos(), pos()));
        else if (k < 33)
            steps.push_back(Rep(text(4), pick(4) != 0));
        else if (k < 35)
            steps.push_back(SetText(text(12)));
        else if (k < 55)
        {
            // Shift with any of them; Ctrl only where it has a meaning given here (Ctrl+Home,
            // Ctrl+End, Ctrl+Insert); Insert alone toggles overwrite in some controls.
            Step s = Key(keys[pick(sizeof keys / sizeof keys[0])], pick(3) == 0);
            if (s.wParam == VK_HOME || s.wParam == VK_END)
                s.ctrl = pick(3) == 0;
            if (s.wParam == VK_INSERT)
            {
                s.ctrl = pick(2) == 0;
                s.shift = !s.ctrl;
            }
            steps.push_back(s);
        }
        else if (k < 67)
            steps.push_back(Char(chars[pick(sizeof chars / sizeof chars[0])]));
        else if (k < 70)
            steps.push_back(Msg(WM_CLEAR));
        else if (k < 73)
            steps.push_back(Msg(WM_CUT));
        else if (k < 75)
            steps.push_back(Msg(WM_COPY));
        else if (k < 79)
            steps.push_back(Msg(WM_PASTE));
        else if (k < 84)
            steps.push_back(Msg(pick(2) ? WM_UNDO : EM_UNDO));
        else if (k < 86)
            steps.push_back(Msg(EM_LIMITTEXT, pick(3) == 0 ? 300000 : pick(3) == 0 ? 0 : pick(120)));
        else if (k < 88)
            steps.push_back(Msg(EM_SETREADONLY, pick(3) == 0));
        else if (k < 92)
            steps.push_back(GetLine(pick(12), pick(3) == 0 ? pick(5) : 70));
        else if (k < 94)
            steps.push_back(Msg(EM_LINEINDEX, static_cast<WPARAM>(pick(10) - 1)));
        else if (k < 96)
            steps.push_back(Msg(EM_LINELENGTH, static_cast<WPARAM>(pos())));
        else if (k < 98)
            steps.push_back(Msg(EM_LINEFROMCHAR, static_cast<WPARAM>(pos())));
        else
        {
            // Keeps the text short enough that its lines never wrap.
            steps.push_back(Sel(0, -1));
            steps.push_back(Msg(WM_CLEAR));
        }
    }
    return steps;
}

std::vector<unsigned> Seeds()
{
    if (const char* env = std::getenv("DOLK_CONSOLE_TEXT_SEED"))
        return { static_cast<unsigned>(std::strtoul(env, nullptr, 10)) };
    return { 1, 2, 3 };
}

TEST_F(ConsoleTextControlTest, RandomSequencesAnswerAsTheEdit)
{
    for (unsigned seed : Seeds())
    {
        std::printf("random sequence, seed %u\n", seed);
        std::vector<Step> steps = RandomSteps(seed, 1500);
        // Each seed starts from the same empty, writable state.
        for (HWND h : { m_pair.m_hEdit, m_pair.m_hOurs })
        {
            SendMessageW(h, EM_SETREADONLY, FALSE, 0);
            SendMessageW(h, EM_LIMITTEXT, CONSOLE_TEXT_LIMIT, 0);
            SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        }
        CDifferential run(m_pair, "seed " + std::to_string(seed));
        size_t nLineSteps = 0;
        for (const Step& s : steps)
        {
            run.Run(s);
            if (LinesComparable(ReadText(m_pair.m_hEdit), false) && SendMessageW(m_pair.m_hEdit, EM_GETLINECOUNT, 0, 0) > 2)
                ++nLineSteps;
        }
        ReportFailures(run);
        // Most steps must have had several lines to compare, or the line rules went unchecked.
        EXPECT_GT(nLineSteps, steps.size() / 2) << "seed " << seed;
    }
}

// Appends past the console's limit of 300,000 characters: only what fits goes in.
TEST_F(ConsoleTextControlTest, ReplaceSelPastTheConsoleLimitInsertsWhatFits)
{
    std::wstring line = L"a line of the log, forty characters\r\n";
    line.resize(40, L'.');
    line.replace(38, 2, L"\r\n");
    std::wstring text;
    while (text.size() + line.size() <= CONSOLE_TEXT_LIMIT - 10)
        text += line;
    CDifferential run(m_pair, "limit 300000");
    run.RunAll({ SetText(text), Sel(1000000, 1000000), Rep(L"0123456789abcdefghij"), Rep(L"more"), Sel(0, 40),
                 Rep(L"short"), Rep(std::wstring(100, L'x')) });
    // The figure the console's trim relies on, written here rather than read from either control.
    EXPECT_EQ(static_cast<size_t>(CONSOLE_TEXT_LIMIT), run.m_strOursText.size());
    run.RunAll({ Char(L'y'), Msg(WM_PASTE), Msg(WM_UNDO), Sel(-1, 0), Char(L'y'), Msg(WM_PASTE) });
    ReportFailures(run);
}

// One line of 2,000 characters without a break wraps, at places that may differ: only the text,
// the length and the selection are compared.
TEST_F(ConsoleTextControlTest, LongLineWithoutBreakKeepsTextAndSelection)
{
    std::wstring longLine;
    for (int i = 0; longLine.size() < 2000; ++i)
        longLine += std::to_wstring(i % 10);
    longLine.resize(2000);
    CDifferential run(m_pair, "2000-character line");
    run.m_bLongLines = true;
    run.RunAll({ Rep(longLine), Sel(10, 1990), Key(VK_RIGHT, true), Key(VK_HOME, true, true), Key(VK_END, false, true),
                 Key(VK_LEFT), Key(VK_LEFT, true), Rep(L"\r\nnext\r\n"), Sel(0, 0), Key(VK_DELETE), Char(L'\b'),
                 Sel(500, 1500), Msg(WM_CUT), Msg(WM_UNDO), Sel(1999, 1999), Msg(WM_PASTE), Char(L'x') });
    ReportFailures(run);
}

// Characters outside the basic plane are two UTF-16 units; what is written reads back intact.
// The caret keys are where our window answers otherwise on purpose: they pass over a pair
// whole, where the edit control stops between its two halves.
TEST_F(ConsoleTextControlTest, SurrogatePairsStayIntact)
{
    const std::wstring face = L"\xd83d\xde00";  // U+1F600
    const std::wstring clef = L"\xd834\xdd1e";  // U+1D11E
    const std::wstring text = L"a" + face + L"b\r\n" + clef + clef + L"\r\n";
    CDifferential run(m_pair, "surrogate pairs");
    run.Run(Rep(text));
    EXPECT_EQ(text, run.m_strOursText);
    run.RunAll({ GetLine(1, 70), Sel(1, 3), Msg(WM_COPY), Msg(WM_CUT), Msg(WM_UNDO) });
    EXPECT_EQ(text, run.m_strOursText) << "after a cut of the first pair and its undo";
    ReportFailures(run);

    HWND hOurs = m_pair.m_hOurs;
    auto caretAfter = [hOurs](UINT vk, bool bShift) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = bShift ? 0x80 : 0;
        SetKeyboardState(keys);
        SendMessageW(hOurs, WM_KEYDOWN, vk, 0);
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
        DWORD s = 0, e = 0;
        SendMessageW(hOurs, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        return std::make_pair(s, e);
    };
    using Sel2 = std::pair<DWORD, DWORD>;
    SendMessageW(hOurs, EM_SETSEL, 0, 0);
    EXPECT_EQ(Sel2(1, 1), caretAfter(VK_RIGHT, false));
    EXPECT_EQ(Sel2(3, 3), caretAfter(VK_RIGHT, false)) << "over the pair whole";
    EXPECT_EQ(Sel2(3, 4), caretAfter(VK_RIGHT, true));
    SendMessageW(hOurs, EM_SETSEL, 8, 8);
    EXPECT_EQ(Sel2(6, 6), caretAfter(VK_LEFT, false));
    EXPECT_EQ(Sel2(4, 4), caretAfter(VK_LEFT, false));
    SendMessageW(hOurs, EM_SETSEL, 6, 6);
    caretAfter(VK_DELETE, false);
    EXPECT_EQ(L"a" + face + L"b\r\n" + clef + L"\r\n", ReadText(hOurs)) << "Delete takes the whole pair";
}
}
