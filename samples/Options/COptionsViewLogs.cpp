// The Options view's "Logs" and "Forwarding to syslog" groups: the record log, retention and
// forwarding settings under HKCU\Software\YX\DOLK, written when "Apply" is clicked, and the
// forwarder's state as it reports it under Forwarding\State. DOLK reads the forwarding
// settings as soon as they change; RecordLog at its next start, KeepDays and KeepMB at its
// next start or day's change.
#include "COptionsView.h"

#include <string>

namespace {

// LoadLogSettings fills the controls from the first two keys and ApplyLogSettings writes them
// back; the state key is only read here, for the line under the forwarding fields.
const wchar_t LOGS_KEY[] = L"Software\\YX\\DOLK\\Logs";
const wchar_t FORWARDING_KEY[] = L"Software\\YX\\DOLK\\Forwarding";
const wchar_t STATE_KEY[] = L"Software\\YX\\DOLK\\Forwarding\\State";

// A missing value, or one of another type, makes the call fail and gives the default. A stored 0
// succeeds and stays 0, so RecordLog = 0 is not turned back into its default of 1.
DWORD ReadDword(const wchar_t* pszKey, const wchar_t* pszName, DWORD dwDefault)
{
    DWORD dw = 0, cb = sizeof(dw);
    if (RegGetValueW(HKEY_CURRENT_USER, pszKey, pszName, RRF_RT_REG_DWORD, nullptr, &dw, &cb) != ERROR_SUCCESS)
        return dwDefault;
    return dw;
}

std::wstring ReadString(const wchar_t* pszKey, const wchar_t* pszName)
{
    // Room for 1,023 characters and the terminator; a longer value fails the read and comes back
    // empty, just as a missing one does.
    wchar_t sz[1024] = {};
    DWORD cb = sizeof(sz);
    if (RegGetValueW(HKEY_CURRENT_USER, pszKey, pszName, RRF_RT_REG_SZ, nullptr, sz, &cb) != ERROR_SUCCESS)
        return std::wstring();
    return sz;
}

// Strips spaces and tabs at both ends, nothing else: in " 500 " the first other character is at 1
// and the last at 3, so 3 - 1 + 1 = 3 characters are kept.
std::wstring Trimmed(const CString& text)
{
    std::wstring s = static_cast<LPCWSTR>(text);
    const size_t nFirst = s.find_first_not_of(L" \t");
    // Text that is blank throughout must leave here, as substr throws when it starts at npos.
    if (nFirst == std::wstring::npos)
        return std::wstring();
    return s.substr(nFirst, s.find_last_not_of(L" \t") - nFirst + 1);
}

// A whole number of at most nine digits; blank is 0.
bool ParseCount(const CString& text, DWORD& n)
{
    const std::wstring s = Trimmed(text);
    n = 0;
    // Nine digits reach 999,999,999 at most, which fits a DWORD, so the sum below cannot overflow.
    // Leading zeros count towards the nine.
    if (s.size() > 9)
        return false;
    for (size_t i = 0; i < s.size(); ++i)
    {
        // ES_NUMBER on the edits filters typing only; text set by a message can still hold letters
        // or a sign. After a refusal n may hold the digits read so far ("12a" leaves 12), so use
        // it only when the result is true.
        if (s[i] < L'0' || s[i] > L'9')
            return false;
        n = n * 10 + static_cast<DWORD>(s[i] - L'0');
    }
    return true;
}

} // namespace

void COptionsView::FillLogsGroup()
{
    // Right of the look group, which spans 7 to 167.
    const int x = 175;
    QueueControl(L"BUTTON", L"Logs", BS_GROUPBOX, IDC_LOGS_GROUP, Dlu(x, 7, 232, 75));
    QueueControl(L"STATIC", L"Keep days:", SS_LEFT, IDC_KEEP_DAYS_LABEL, Dlu(x + 8, 21, 40, 10));
    // WS_GROUP here ends the group that the first look button began in FillView, keeping the arrow
    // keys among the nine looks.
    QueueControl(L"EDIT", L"", ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, IDC_KEEP_DAYS,
                 Dlu(x + 50, 19, 36, 12), WS_EX_CLIENTEDGE);
    QueueControl(L"STATIC", L"Keep MB:", SS_LEFT, IDC_KEEP_MB_LABEL, Dlu(x + 100, 21, 36, 10));
    QueueControl(L"EDIT", L"", ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, IDC_KEEP_MB, Dlu(x + 138, 19, 44, 12),
                 WS_EX_CLIENTEDGE);
    QueueControl(L"BUTTON", L"Write the record log (RuRIdo_YYYYMMDD.jsonl)", BS_AUTOCHECKBOX | WS_TABSTOP,
                 IDC_RECORD_LOG, Dlu(x + 8, 36, 210, 11));
    QueueControl(L"BUTTON", L"Fill the Monitor from today's record log at the start", BS_AUTOCHECKBOX | WS_TABSTOP,
                 IDC_MONITOR_HISTORY, Dlu(x + 8, 50, 210, 11));
    QueueControl(L"STATIC", L"0: no limit. Only DOLK's own log files are ever deleted.", SS_LEFT, IDC_LOGS_NOTE,
                 Dlu(x + 8, 65, 218, 10));

    QueueControl(L"BUTTON", L"Forwarding to syslog", BS_GROUPBOX, IDC_FWD_GROUP, Dlu(x, 87, 232, 118));
    const struct
    {
        LPCWSTR pszLabel;
        UINT nLabel, nEdit;
        int cx;
        DWORD dwStyle;
    } fields[] = {
        { L"Target:", IDC_FWD_TARGET_LABEL, IDC_FWD_TARGET, 172, ES_AUTOHSCROLL },
        { L"Sources:", IDC_FWD_SOURCES_LABEL, IDC_FWD_SOURCES, 172, ES_AUTOHSCROLL },
        { L"Spool MB:", IDC_FWD_SPOOL_LABEL, IDC_FWD_SPOOL, 44, ES_AUTOHSCROLL | ES_NUMBER },
        { L"CA file:", IDC_FWD_CAFILE_LABEL, IDC_FWD_CAFILE, 172, ES_AUTOHSCROLL },
    };
    // The four rows stand at 99, 114, 129 and 144, leaving y at 159 for the note, button and state
    // line below. Another field moves those down, but not the console font group, which FillView
    // places at a fixed 212.
    int y = 99;
    for (const auto& f : fields)
    {
        QueueControl(L"STATIC", f.pszLabel, SS_LEFT, f.nLabel, Dlu(x + 8, y + 2, 42, 10));
        QueueControl(L"EDIT", L"", f.dwStyle | WS_TABSTOP, f.nEdit, Dlu(x + 52, y, f.cx, 12), WS_EX_CLIENTEDGE);
        y += 15;
    }
    QueueControl(L"STATIC",
                 L"udp://, tcp:// or tls://host:port; sources: pipe, device, sent, serial, dolk (empty: all)", SS_LEFT,
                 IDC_FWD_NOTE, Dlu(x + 8, y, 218, 18));
    QueueControl(L"BUTTON", L"Apply", BS_PUSHBUTTON | WS_TABSTOP, IDC_LOGS_APPLY, Dlu(x + 174, y + 20, 50, 14));
    // SS_NOPREFIX shows an ampersand in the forwarder's text as it is, instead of underlining the
    // next letter.
    QueueControl(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, IDC_FWD_STATE, Dlu(x + 8, y + 38, 218, 20));
    // Queued last because both calls address the controls above by their IDs.
    QueueStep([this] {
        LoadLogSettings();
        RefreshForwardState();
    });
}

// Runs when the view is filled and not from the timer, so the refresh never overwrites what the
// user is typing. With nothing stored, both check boxes show checked.
void COptionsView::LoadLogSettings()
{
    const DWORD nDays = ReadDword(LOGS_KEY, L"KeepDays", 0), nMB = ReadDword(LOGS_KEY, L"KeepMB", 0);
    SetItemText(IDC_KEEP_DAYS, std::to_wstring(nDays).c_str());
    SetItemText(IDC_KEEP_MB, std::to_wstring(nMB).c_str());
    ::SendMessageW(Item(IDC_RECORD_LOG), BM_SETCHECK, ReadDword(LOGS_KEY, L"RecordLog", 1) != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    ::SendMessageW(Item(IDC_MONITOR_HISTORY), BM_SETCHECK,
                   ReadDword(LOGS_KEY, L"MonitorHistory", 1) != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    SetItemText(IDC_FWD_TARGET, ReadString(FORWARDING_KEY, L"Target").c_str());
    SetItemText(IDC_FWD_SOURCES, ReadString(FORWARDING_KEY, L"Sources").c_str());
    const DWORD nSpool = ReadDword(FORWARDING_KEY, L"SpoolMB", 0);
    // No spool size shows as a blank field, which ParseCount reads back as 0.
    SetItemText(IDC_FWD_SPOOL, nSpool != 0 ? std::to_wstring(nSpool).c_str() : L"");
    SetItemText(IDC_FWD_CAFILE, ReadString(FORWARDING_KEY, L"CAFile").c_str());
}

bool COptionsView::ApplyLogSettings()
{
    // All three numbers are parsed before a key is opened, so one bad entry, such as "ten", leaves
    // every stored setting as it was.
    DWORD nDays = 0, nMB = 0, nSpool = 0;
    if (!ParseCount(GetItemText(IDC_KEEP_DAYS), nDays) || !ParseCount(GetItemText(IDC_KEEP_MB), nMB)
        || !ParseCount(GetItemText(IDC_FWD_SPOOL), nSpool))
    {
        UpdateItemText(IDC_FWD_STATE, L"Not applied: keep days, keep MB and spool MB are whole numbers.");
        return false;
    }
    const DWORD nRecordLog = ::SendMessageW(Item(IDC_RECORD_LOG), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    const DWORD nHistory = ::SendMessageW(Item(IDC_MONITOR_HISTORY), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    HKEY hKey = nullptr;
    // Creates the key if it is not there yet, so the first Apply needs no preparation.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, LOGS_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
    {
        UpdateItemText(IDC_FWD_STATE, L"Not applied: the settings cannot be stored.");
        return false;
    }
    RegSetValueExW(hKey, L"KeepDays", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nDays), sizeof(nDays));
    RegSetValueExW(hKey, L"KeepMB", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nMB), sizeof(nMB));
    RegSetValueExW(hKey, L"RecordLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nRecordLog), sizeof(nRecordLog));
    RegSetValueExW(hKey, L"MonitorHistory", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nHistory), sizeof(nHistory));
    RegCloseKey(hKey);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, FORWARDING_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr)
        != ERROR_SUCCESS)
    {
        UpdateItemText(IDC_FWD_STATE, L"Not applied: the settings cannot be stored.");
        return false;
    }
    // Uses hKey by reference, so it may be called only while the forwarding key is open. A blank
    // field is stored as an empty string, which ReadString returns just like a missing value.
    auto str = [&](LPCWSTR pszName, UINT nID) {
        const std::wstring s = Trimmed(GetItemText(nID));
        // The size is in bytes and includes the terminator: "pipe" takes (4 + 1) * 2 = 10.
        RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                       static_cast<DWORD>((s.size() + 1) * sizeof(wchar_t)));
    };
    // The forwarder watches this key: the values go in before the target that switches it on.
    str(L"Sources", IDC_FWD_SOURCES);
    str(L"CAFile", IDC_FWD_CAFILE);
    RegSetValueExW(hKey, L"SpoolMB", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nSpool), sizeof(nSpool));
    str(L"Target", IDC_FWD_TARGET);
    RegCloseKey(hKey);
    return true;
}

// Called from OnTimer every 500 ms as well as after filling. The messages of Apply use the same
// line, so they last only until the next tick.
void COptionsView::RefreshForwardState()
{
    const std::wstring strState = ReadString(STATE_KEY, L"Text");
    UpdateItemText(IDC_FWD_STATE, (L"State: " + (strState.empty() ? std::wstring(L"Forwarding is off") : strState)).c_str());
}

// True means the click was handled, even if the settings were refused. Edits and check boxes get
// false here: their changes wait for Apply.
bool COptionsView::OnLogsCommand(UINT nID, UINT nCode)
{
    if (nID == IDC_LOGS_APPLY && nCode == BN_CLICKED)
    {
        // On a refusal ApplyLogSettings has already put the reason on this line.
        if (ApplyLogSettings())
            UpdateItemText(IDC_FWD_STATE, L"Applied.");
        return true;
    }
    return false;
}
