/*
 * Copies the Terminal's choices between a TERMINAL_SETTINGS and the values of one registry key.
 * Loading starts from the struct's defaults and replaces a field only when its stored value has
 * the right type and range, so one bad value leaves the others in effect. Saving creates the key
 * if needed and writes each field under the name that loading reads.
 */
#include "TerminalSettings.h"

#include <algorithm>

// A const array has internal linkage by default; the extern declaration in the header makes this
// one visible to other sources, so the include must stay.
const wchar_t TERMINAL_SETTINGS_KEY[] = L"Software\\YX\\Terminal";

namespace {

bool ReadDword(HKEY hKey, const wchar_t* name, DWORD& v)
{
    DWORD type = 0, value = 0, cb = sizeof(value);
    // The type and size checks refuse a string or a short binary value; v is written only on
    // success, so the caller's value survives a refusal.
    if (::RegQueryValueExW(hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb) != ERROR_SUCCESS ||
        type != REG_DWORD || cb != sizeof(value))
        return false;
    v = value;
    return true;
}

void WriteDword(HKEY hKey, const wchar_t* name, DWORD v)
{
    ::RegSetValueExW(hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
}

} // namespace

TERMINAL_SETTINGS LoadTerminalSettings(HKEY hRoot, const wchar_t* pszKey)
{
    TERMINAL_SETTINGS s;
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(hRoot, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return s;
    DWORD v = 0;
    if (ReadDword(hKey, L"LocalEcho", v))
        s.bLocalEcho = v != 0;
    if (ReadDword(hKey, L"Enter", v) && v <= TEN_CRLF)
        s.enter = static_cast<TERM_ENTER>(v);
    if (ReadDword(hKey, L"BackspaceBs", v))
        s.bBackspaceBs = v != 0;
    if (ReadDword(hKey, L"Encoding", v) && v <= TE_TABLE)
        s.encoding = static_cast<TERM_ENCODING>(v);
    if (ReadDword(hKey, L"Scrollback", v) && v <= 100000)
        s.nScrollback = v;
    // Unsigned, so the upper bound is enough: a stored 3 keeps TB_FLASH. An enumerator added after
    // TB_OFF needs this bound moved.
    if (ReadDword(hKey, L"Bell", v) && v <= TB_OFF)
        s.bell = static_cast<TERMINAL_BELL>(v);
    if (ReadDword(hKey, L"Palette", v) && v <= TP_DARK)
        s.palette = static_cast<TERMINAL_PALETTE>(v);
    if (ReadDword(hKey, L"FontSize", v) && v >= TERMINAL_SETTINGS::MIN_FONT_SIZE && v <= TERMINAL_SETTINGS::MAX_FONT_SIZE)
        s.nFontSize = static_cast<int>(v);
    // A face name fits LOGFONT's 32 characters; anything else is not a font name.
    wchar_t face[LF_FACESIZE + 1] = {};
    DWORD type = 0, cb = sizeof(face) - sizeof(wchar_t);
    if (::RegQueryValueExW(hKey, L"Font", nullptr, &type, reinterpret_cast<BYTE*>(face), &cb) == ERROR_SUCCESS &&
        type == REG_SZ && cb < LF_FACESIZE * sizeof(wchar_t))
    {
        // Registry strings may be stored without a terminator: "Consolas" as 16 bytes gets its
        // zero at index 8.
        face[cb / sizeof(wchar_t)] = 0;
        s.strFont = face;
    }
    ::RegCloseKey(hKey);
    return s;
}

bool SaveTerminalSettings(const TERMINAL_SETTINGS& s, HKEY hRoot, const wchar_t* pszKey)
{
    HKEY hKey = nullptr;
    if (::RegCreateKeyExW(hRoot, pszKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return false;
    WriteDword(hKey, L"LocalEcho", s.bLocalEcho ? 1 : 0);
    // Enumerators are stored as plain numbers, so renumbering them would change the meaning of
    // settings already saved.
    WriteDword(hKey, L"Enter", s.enter);
    WriteDword(hKey, L"BackspaceBs", s.bBackspaceBs ? 1 : 0);
    WriteDword(hKey, L"Encoding", s.encoding);
    // Capped because loading refuses anything larger: 250000 written as it is would come back as
    // the default 10000, not 100000.
    WriteDword(hKey, L"Scrollback", std::min<DWORD>(s.nScrollback, 100000));
    WriteDword(hKey, L"Bell", s.bell);
    WriteDword(hKey, L"Palette", s.palette);
    WriteDword(hKey, L"FontSize", static_cast<DWORD>(s.nFontSize));
    std::wstring face = s.strFont.substr(0, LF_FACESIZE - 1);
    ::RegSetValueExW(hKey, L"Font", 0, REG_SZ, reinterpret_cast<const BYTE*>(face.c_str()),
                     static_cast<DWORD>((face.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(hKey);
    return true;
}
