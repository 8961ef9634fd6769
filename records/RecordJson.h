// The record log's entries and how they read as JSON Lines and as syslog messages, as plain
// functions of values (no files, no clock, no windows):
//   RECORD_SOURCE        where an entry came from, and its name in both formats
//   CRecordEntry         one entry as the record log keeps it
//   AppendJsonText       text bytes (or UTF-16) as a JSON string's contents, losing nothing
//   ReadJsonString       a JSON string read back into those bytes
//   FormatIsoTime        local time in ISO 8601 with milliseconds and the UTC offset
//   FormatRecordJson     one entry as one JSON object and its line end
//   CLineCutter          bytes cut into lines at line ends, a byte limit and a pause
//   CDeviceLineCutter    the record log's cutter of device bytes
#pragma once

#include <windows.h>

#include <functional>
#include <string>

enum RECORD_SOURCE
{
    RS_PIPE = 0,     // a pipe record from another process
    RS_DEVICE,       // bytes the device sent
    RS_SENT,         // bytes written to the device
    RS_SERIAL,       // the serial service's state changed
    RS_DOLK,         // a record DOLK printed itself, or the record log's own notice
    RS_COUNT
};

// "pipe", "device", "sent", "serial", "dolk"; null past the end.
const char* RecordSourceName(int nSource);
// The source named by s (as in a comma-separated list), or -1.
int RecordSourceFromName(const std::string& s);

struct CRecordEntry
{
    ULONGLONG nTime = 0;         // arrival: a FILETIME in UTC
    int nSource = RS_PIPE;
    DWORD dwProcessId = 0;       // pipe records
    DWORD dwType = 0;            // pipe records: the record's type; serial: the state
    bool bWide = false;          // text holds UTF-16 code units (type-2 records, serial reasons)
    std::string text;            // the bytes as received (UTF-16LE when bWide)
    std::wstring strProcess;     // the client's image name ("client.exe"), empty when unknown
    std::wstring strPort;        // device entries: the port ("COM5"), empty when unknown
    DWORD nPort = 0;             // device entries: n of COMn opened by a view (the stream's
                                 // dwType), which names the port; 0: the main device's, strPort
    ULONGLONG nDropped = 0;      // the record log's notice: how many entries were not logged
};

// Appends the text as the inside of a JSON string. Valid UTF-8 is kept as it is; each byte
// that is not part of valid UTF-8 becomes "\udcXX" (XX its value: the lone low surrogates
// U+DC80..U+DCFF, which no valid text can hold, so the bytes can be had back exactly);
// controls, quote and backslash are escaped. With bWide, the UTF-16 code units become UTF-8,
// an unpaired surrogate "\uXXXX".
void AppendJsonText(std::string& out, const std::string& text, bool bWide);

// Reads the JSON string at s[i] (its opening quote) into out, the way back from
// AppendJsonText: code points as UTF-8, "\udcXX" as the byte XX, a surrogate pair as its
// character. i ends past the closing quote; false for anything that is not a JSON string.
bool ReadJsonString(const std::string& s, size_t& i, std::string& out);

// "2027-01-02T03:04:05.678+01:00" from the local time and its offset east of UTC in minutes.
std::string FormatIsoTime(const SYSTEMTIME& stLocal, int nOffsetMinutes);

// The local time of a UTC FILETIME and its offset, by the system's time-zone rules for that date.
void LocalTimeOf(ULONGLONG nTimeUtc, SYSTEMTIME& stLocal, int& nOffsetMinutes);

// One JSON object and "\n". Fields, in this order: time, source, then port (device and
// sent), pid, process (when known) and type (pipe), state (serial), dropped (notices), text.
std::string FormatRecordJson(const CRecordEntry& entry, const SYSTEMTIME& stLocal, int nOffsetMinutes);

// The text as valid UTF-8 for a reader that takes nothing else (syslog): bytes that are not
// valid UTF-8 become U+FFFD.
std::string TextAsUtf8(const std::string& text, bool bWide);

// Bytes in, lines out: a line ends at its line end (LE_LF: after LF, or at a CR not
// followed by LF; LE_CR_LF_RUN: at the first byte after a run of CR and LF bytes, so that
// CR LF, LF CR and blank lines stay with the line before them), after nMaxBytes bytes, or
// when dwPauseMs pass without a byte. A line's time is its first byte's.
class CLineCutter
{
public:
    enum LINE_END { LE_LF, LE_CR_LF_RUN };
    using Emit = std::function<void(ULONGLONG nTime, const std::string& line)>;

    CLineCutter(LINE_END end, size_t nMaxBytes, DWORD dwPauseMs)
        : m_end(end), m_nMaxBytes(nMaxBytes), m_nPause(static_cast<ULONGLONG>(dwPauseMs) * 10000)
    {
    }

    void Feed(ULONGLONG nTime, const BYTE* p, size_t cb, const Emit& emit);
    // Ends the pending line when nNow is more than the pause from its last byte (either way:
    // the clock may have been set back), or at once with bForce.
    void Flush(ULONGLONG nNow, bool bForce, const Emit& emit);
    bool HasPending() const { return !m_strPending.empty(); }
    void Reset() { m_strPending.clear(); }

private:
    LINE_END m_end;
    size_t m_nMaxBytes;
    ULONGLONG m_nPause;      // FILETIME units
    std::string m_strPending;
    ULONGLONG m_nStart = 0;  // time of the pending line's first byte
    ULONGLONG m_nLast = 0;   // time of its last byte
};

// The record log's device lines: LF or a lone CR ends one, 2048 bytes at most, 100 ms pause.
class CDeviceLineCutter : public CLineCutter
{
public:
    static const size_t MAX_LINE_BYTES = 2048;
    static const DWORD PAUSE_MS = 100;

    CDeviceLineCutter() : CLineCutter(LE_LF, MAX_LINE_BYTES, PAUSE_MS) {}
};
