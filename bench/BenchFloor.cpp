// The bench's floors: bare programs that do the unavoidable part of DOLK's work and nothing
// else, so that DOLK's figures can be given as ratios measured in the same run.
//   BenchFloor server PIPE LOGFILE|-   the pipe protocol (one instance, one record per
//                                      connection, the empty reply), with or without the
//                                      per-record log work (open, append, close)
//   BenchFloor cpserver PIPE LOG N     the same protocol on 128 overlapped instances and one
//                                      completion port served by N threads, each record's
//                                      log bytes appended to LOG, held open, as DOLK's log is
//   BenchFloor comread COM N           reads a COM port as fast as it can until N bytes came
//   BenchFloor mdi                     a bare Win32 MDI program with one child window
//   BenchFloor comreader COM PIPE CB   reads a COM port and forwards what arrives as type-3
//                                      records of up to CB text bytes, one per connection
// Each runs until it is ended. Once its pipe listens or its port is open it sets the event
// DolkBenchFloor<its process id>, which it holds open while it runs.
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Text starts at offset 36. SendRecord puts the type at offset 4 and the text length at 32, where
// LogRecord reads it.
const DWORD RECORD_HEADER = 36;
const DWORD READ_SIZE = 2048;

// Tells the bench that this floor is ready to be measured.
void SignalReady()
{
    HANDLE hReady = CreateEventW(nullptr, TRUE, FALSE, (L"DolkBenchFloor" + std::to_wstring(GetCurrentProcessId())).c_str());
    if (hReady != nullptr)
        SetEvent(hReady);
}

// Finishes an overlapped call that was started on h. On a time-out it cancels the call and still
// waits for it to end, because the system may write to the OVERLAPPED and the buffer until then
// and the caller reuses both. After false, GetLastError gives the reason.
bool WaitIo(HANDLE h, OVERLAPPED* pov, DWORD dwMs, DWORD* pcb)
{
    if (WaitForSingleObject(pov->hEvent, dwMs) != WAIT_OBJECT_0)
    {
        CancelIoEx(h, pov);
        GetOverlappedResult(h, pov, pcb, TRUE);
        return false;
    }
    return GetOverlappedResult(h, pov, pcb, FALSE) != FALSE;
}

// A record's log bytes: its text up to the count or its first zero, carriage returns
// dropped and a carriage return before each line feed, as DOLK's daily log has them.
std::string LogBytes(const BYTE* pRecord, DWORD cbRecord)
{
    DWORD cbText = 0;
    memcpy(&cbText, pRecord + 32, 4);
    const char* pText = reinterpret_cast<const char*>(pRecord + RECORD_HEADER);
    size_t n = 0;
    size_t nMax = cbRecord - RECORD_HEADER;
    while (n < cbText && n < nMax && pText[n] != 0)
        ++n;
    std::string out;
    out.reserve(n + n / 8);
    for (size_t i = 0; i < n; ++i)
    {
        if (pText[i] == '\r')
            continue;
        if (pText[i] == '\n')
            out += '\r';
        out += pText[i];
    }
    return out;
}

// The daily log's work for one record: its log bytes appended through a handle opened and
// closed for the record.
void LogRecord(const std::wstring& strLog, const BYTE* pRecord, DWORD cbRecord)
{
    const std::string out = LogBytes(pRecord, cbRecord);
    HANDLE hFile = CreateFileW(strLog.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    DWORD cb = 0;
    WriteFile(hFile, out.data(), static_cast<DWORD>(out.size()), &cb, nullptr);
    CloseHandle(hFile);
}

// One overlapped instance of the record pipe, of nInstances in all: messages in, an empty reply out.
HANDLE CreateRecordPipe(const std::wstring& strPipe, DWORD nInstances)
{
    return CreateNamedPipeW(strPipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, nInstances, 0, READ_SIZE, 0, nullptr);
}

int ServerMain(const std::wstring& strPipe, const std::wstring& strLog)
{
    HANDLE hPipe = CreateRecordPipe(strPipe, 1);
    if (hPipe == INVALID_HANDLE_VALUE)
        return 2;
    SignalReady();
    OVERLAPPED ov = {};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<BYTE> buffer(4096);
    for (;;)
    {
        ResetEvent(ov.hEvent);
        DWORD cb = 0;
        if (!ConnectNamedPipe(hPipe, &ov))
        {
            DWORD err = GetLastError();
            if (err == ERROR_IO_PENDING)
                WaitIo(hPipe, &ov, INFINITE, &cb);
            else if (err != ERROR_PIPE_CONNECTED)
            {
                DisconnectNamedPipe(hPipe);
                continue;
            }
        }
        std::fill(buffer.begin(), buffer.end(), 0);
        DWORD cbRead = 0;
        ResetEvent(ov.hEvent);
        if (ReadFile(hPipe, buffer.data(), READ_SIZE, nullptr, &ov) || GetLastError() == ERROR_IO_PENDING
            || GetLastError() == ERROR_MORE_DATA)
        {
            if (!WaitIo(hPipe, &ov, 2000, &cbRead))
                cbRead = GetLastError() == ERROR_MORE_DATA ? READ_SIZE : 0;
        }
        ResetEvent(ov.hEvent);
        if (WriteFile(hPipe, nullptr, 0, nullptr, &ov) || GetLastError() == ERROR_IO_PENDING)
            WaitIo(hPipe, &ov, 500, &cb);
        DisconnectNamedPipe(hPipe);
        if (cbRead >= RECORD_HEADER && cbRead <= READ_SIZE - 1 && !strLog.empty())
            LogRecord(strLog, buffer.data(), cbRead);
    }
}

LRESULT CALLBACK FrameProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    static HWND s_hClient = nullptr;
    switch (message)
    {
    case WM_CREATE:
    {
        // The MDI client lists its children in this submenu, with command ids from 50000 up, clear
        // of the menu's own id 1.
        CLIENTCREATESTRUCT ccs = { GetSubMenu(GetMenu(hWnd), 0), 50000 };
        s_hClient = CreateWindowExW(WS_EX_CLIENTEDGE, L"MDICLIENT", nullptr,
                                    WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE,
                                    0, 0, 0, 0, hWnd, nullptr, GetModuleHandleW(nullptr), &ccs);
        MDICREATESTRUCTW mcs = { L"BenchFloorChild", L"Child", GetModuleHandleW(nullptr),
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, WS_MAXIMIZE, 0 };
        SendMessageW(s_hClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs));
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefFrameProcW(hWnd, s_hClient, message, wParam, lParam);
}

LRESULT CALLBACK ChildProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefMDIChildProcW(hWnd, message, wParam, lParam);
}

int MdiMain()
{
    HINSTANCE hInst = GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = hInst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = L"BenchFloorFrame";
    RegisterClassW(&wc);
    // Both classes must exist before the frame is created, since its WM_CREATE already makes the
    // child. The menu is needed by then too.
    wc.lpfnWndProc = ChildProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"BenchFloorChild";
    RegisterClassW(&wc);

    HMENU hMenu = CreateMenu();
    HMENU hWindow = CreatePopupMenu();
    AppendMenuW(hWindow, MF_STRING, 1, L"&Tile");
    AppendMenuW(hMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(hWindow), L"&Window");
    HWND hFrame = CreateWindowExW(0, L"BenchFloorFrame", L"Bench floor", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, hMenu, hInst, nullptr);
    if (hFrame == nullptr)
        return 2;
    ShowWindow(hFrame, SW_SHOW);
    UpdateWindow(hFrame);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// Tries without a time limit until the pipe opens, so it may be called before the server is up or
// while another client holds the single instance. Header and text go in one write because the
// server reads one message per connection. False means that the write failed.
bool SendRecord(const std::wstring& strPipe, const char* pText, DWORD cbText)
{
    std::string msg(RECORD_HEADER, '\0');
    DWORD dwType = 3;
    memcpy(&msg[4], &dwType, 4);
    memcpy(&msg[32], &cbText, 4);
    msg.append(pText, cbText);
    for (;;)
    {
        HANDLE h = CreateFileW(strPipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE)
        {
            DWORD cb = 0;
            BOOL bOk = WriteFile(h, msg.data(), static_cast<DWORD>(msg.size()), &cb, nullptr);
            CloseHandle(h);
            return bOk != FALSE;
        }
        if (GetLastError() == ERROR_PIPE_BUSY)
            WaitNamedPipeW(strPipe.c_str(), 50);
        else
            Sleep(1);
    }
}

// 128 instances on one completion port, nThreads threads: connect, read the record, write
// the empty reply, append the record's log bytes, disconnect, listen again.
int CpServerMain(const std::wstring& strPipe, const std::wstring& strLog, DWORD nThreads)
{
    const DWORD INSTANCES = 128;
    enum { LISTEN, READ, REPLY };
    struct CInst
    {
        HANDLE h = INVALID_HANDLE_VALUE;
        OVERLAPPED ov = {};
        int state = LISTEN;
        BYTE buffer[4096];
    };
    HANDLE hPort = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, nThreads);
    HANDLE hLog = CreateFileW(strLog.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hPort == nullptr || hLog == INVALID_HANDLE_VALUE)
        return 2;
    SetFilePointer(hLog, 0, nullptr, FILE_END);
    SRWLOCK lockLog = SRWLOCK_INIT;
    std::vector<CInst> insts(INSTANCES);
    auto listen = [&](ULONG_PTR i) {
        CInst& inst = insts[i];
        for (;;)
        {
            inst.ov = OVERLAPPED();
            inst.state = LISTEN;
            if (ConnectNamedPipe(inst.h, &inst.ov) || GetLastError() == ERROR_IO_PENDING)
                return;
            if (GetLastError() == ERROR_PIPE_CONNECTED)
            {
                PostQueuedCompletionStatus(hPort, 0, i, &inst.ov);
                return;
            }
            DisconnectNamedPipe(inst.h);
        }
    };
    for (ULONG_PTR i = 0; i < INSTANCES; ++i)
    {
        insts[i].h = CreateRecordPipe(strPipe, INSTANCES);
        if (insts[i].h == INVALID_HANDLE_VALUE || !CreateIoCompletionPort(insts[i].h, hPort, i, 0))
            return 2;
        listen(i);
    }
    SignalReady();
    auto serve = [&] {
        for (;;)
        {
            DWORD cb = 0;
            ULONG_PTR i = 0;
            OVERLAPPED* pov = nullptr;
            BOOL bOk = GetQueuedCompletionStatus(hPort, &cb, &i, &pov, INFINITE);
            if (pov == nullptr || i >= INSTANCES)
                continue;
            CInst& inst = insts[i];
            DWORD dwError = bOk ? ERROR_SUCCESS : GetLastError();
            switch (inst.state)
            {
            case LISTEN:
                memset(inst.buffer, 0, sizeof(inst.buffer));
                inst.state = READ;
                inst.ov = OVERLAPPED();
                if (!ReadFile(inst.h, inst.buffer, READ_SIZE, nullptr, &inst.ov) && GetLastError() != ERROR_IO_PENDING &&
                    GetLastError() != ERROR_MORE_DATA)
                {
                    DisconnectNamedPipe(inst.h);
                    listen(i);
                }
                break;
            case READ:
            {
                const DWORD cbRead = bOk ? cb : dwError == ERROR_MORE_DATA ? READ_SIZE : 0;
                if (cbRead == 0)
                {
                    DisconnectNamedPipe(inst.h);
                    listen(i);
                    break;
                }
                inst.state = REPLY;
                inst.ov = OVERLAPPED();
                const bool bReplying = WriteFile(inst.h, nullptr, 0, nullptr, &inst.ov) || GetLastError() == ERROR_IO_PENDING;
                if (cbRead >= RECORD_HEADER && cbRead <= READ_SIZE - 1)
                {
                    const std::string bytes = LogBytes(inst.buffer, cbRead);
                    AcquireSRWLockExclusive(&lockLog);
                    DWORD cbWritten = 0;
                    WriteFile(hLog, bytes.data(), static_cast<DWORD>(bytes.size()), &cbWritten, nullptr);
                    ReleaseSRWLockExclusive(&lockLog);
                }
                if (!bReplying)
                {
                    DisconnectNamedPipe(inst.h);
                    listen(i);
                }
                break;
            }
            default:
                DisconnectNamedPipe(inst.h);
                listen(i);
                break;
            }
        }
    };
    std::vector<std::thread> threads;
    for (DWORD t = 1; t < nThreads; ++t)
        threads.emplace_back(serve);
    serve();
    return 0;
}

// \\.\<strCom> at 115200 8N1, its reads returning about 5 ms after the last byte (Wine 8's
// {5, 0, N}); INVALID_HANDLE_VALUE if it does not open.
HANDLE OpenFloorCom(const std::wstring& strCom)
{
    HANDLE hCom = CreateFileW((L"\\\\.\\" + strCom).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (hCom == INVALID_HANDLE_VALUE)
        return hCom;
    DCB dcb = { sizeof(dcb) };
    GetCommState(hCom, &dcb);
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    SetCommState(hCom, &dcb);
    COMMTIMEOUTS to = { 5, 0, 100, 0, 0 };
    SetCommTimeouts(hCom, &to);
    return hCom;
}

// One 4 KB read of the port; what came (nothing if the read failed, after a pause so that a
// failing port does not spin).
DWORD ReadFloorCom(HANDLE hCom, std::vector<char>& buf)
{
    DWORD cb = 0;
    if (!ReadFile(hCom, buf.data(), static_cast<DWORD>(buf.size()), &cb, nullptr))
        Sleep(10);
    return cb;
}

// Reads the port in 4 KB reads as fast as the driver gives them, counting nothing but bytes:
// what a program can take from a COM port under Wine at all.
int ComReadMain(const std::wstring& strCom, ULONGLONG cbWanted)
{
    HANDLE hCom = OpenFloorCom(strCom);
    if (hCom == INVALID_HANDLE_VALUE)
        return 2;
    SignalReady();
    std::vector<char> buf(4096);
    for (ULONGLONG cbRead = 0; cbRead < cbWanted;)
        cbRead += ReadFloorCom(hCom, buf);
    return 0;
}

int ComReaderMain(const std::wstring& strCom, const std::wstring& strPipe, DWORD cbRecord)
{
    HANDLE hCom = OpenFloorCom(strCom);
    if (hCom == INVALID_HANDLE_VALUE)
        return 2;
    SignalReady();
    std::vector<char> buf(4096);
    for (;;)
    {
        const DWORD cb = ReadFloorCom(hCom, buf);
        for (DWORD off = 0; off < cb;)
        {
            DWORD n = cb - off < cbRecord ? cb - off : cbRecord;
            SendRecord(strPipe, buf.data() + off, n);
            off += n;
        }
    }
}
}

int wmain(int argc, wchar_t** argv)
{
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"server" && argc > 3)
        return ServerMain(argv[2], std::wstring(argv[3]) == L"-" ? std::wstring() : std::wstring(argv[3]));
    if (mode == L"mdi")
        return MdiMain();
    if (argc >= 5 && std::wstring(argv[1]) == L"cpserver")
        return CpServerMain(argv[2], argv[3], std::max<DWORD>(1, wcstoul(argv[4], nullptr, 10)));
    if (argc >= 4 && std::wstring(argv[1]) == L"comread")
        return ComReadMain(argv[2], _wcstoui64(argv[3], nullptr, 10));
    if (mode == L"comreader" && argc > 4)
        return ComReaderMain(argv[2], argv[3], wcstoul(argv[4], nullptr, 10));
    return 1;
}
