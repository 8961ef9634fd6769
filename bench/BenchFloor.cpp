// The bench's floors: bare programs that do the unavoidable part of DOLK's work and nothing
// else, so that DOLK's figures can be given as ratios measured in the same run.
//   BenchFloor server PIPE LOGFILE|-   the pipe protocol (one instance, one record per
//                                      connection, the empty reply), with or without the
//                                      per-record log work (open, append, close)
//   BenchFloor mdi                     a bare Win32 MDI program with one child window
//   BenchFloor comreader COM PIPE CB   reads a COM port and forwards what arrives as type-3
//                                      records of up to CB text bytes, one per connection
// Each runs until it is ended.
#include <windows.h>

#include <string>
#include <vector>

namespace
{
// Text starts at offset 36. SendRecord puts the type at offset 4 and the text length at 32, where
// LogRecord reads it.
const DWORD RECORD_HEADER = 36;
const DWORD READ_SIZE = 2048;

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

// The daily log's work for one record: the text with a carriage return before each line feed,
// appended through a handle opened and closed for the record.
void LogRecord(const std::wstring& strLog, const BYTE* pRecord, DWORD cbRecord)
{
    DWORD cbText = 0;
    memcpy(&cbText, pRecord + 32, 4);
    const char* pText = reinterpret_cast<const char*>(pRecord + RECORD_HEADER);
    size_t n = 0;
    size_t nMax = cbRecord - RECORD_HEADER;
    // The text ends at the stated length, at the bytes received or at the first zero, whichever
    // comes first: a record of 136 bytes that claims 500 gives at most 100.
    while (n < cbText && n < nMax && pText[n] != 0)
        ++n;
    std::string out;
    out.reserve(n + n / 8);
    for (size_t i = 0; i < n; ++i)
    {
        if (pText[i] == '\n')
            out += '\r';
        out += pText[i];
    }
    // With FILE_APPEND_DATA alone, writes go to the end of the file. Readers may have it open
    // meanwhile.
    HANDLE hFile = CreateFileW(strLog.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    DWORD cb = 0;
    WriteFile(hFile, out.data(), static_cast<DWORD>(out.size()), &cb, nullptr);
    CloseHandle(hFile);
}

// Returns only when the pipe cannot be created. One OVERLAPPED and one event serve connect, read
// and reply in turn, which works because each call is finished before the next begins.
int ServerMain(const std::wstring& strPipe, const std::wstring& strLog)
{
    HANDLE hPipe = CreateNamedPipeW(strPipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                    PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0, READ_SIZE, 0, nullptr);
    if (hPipe == INVALID_HANDLE_VALUE)
        return 2;
    OVERLAPPED ov = {};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<BYTE> buffer(4096);
    for (;;)
    {
        ResetEvent(ov.hEvent);
        DWORD cb = 0;
        // An overlapped connect returns zero even when it goes well. ERROR_PIPE_CONNECTED means
        // that a client got in before this call, so its record can be read at once.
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
            // A message longer than READ_SIZE fails with ERROR_MORE_DATA and counts as 2048 bytes,
            // which the length check below turns away; records of 36 to 2047 bytes are logged. A
            // client silent for 2 s counts as 0 bytes.
            if (!WaitIo(hPipe, &ov, 2000, &cbRead))
                cbRead = GetLastError() == ERROR_MORE_DATA ? READ_SIZE : 0;
        }
        ResetEvent(ov.hEvent);
        if (WriteFile(hPipe, nullptr, 0, nullptr, &ov) || GetLastError() == ERROR_IO_PENDING)
            WaitIo(hPipe, &ov, 500, &cb);
        DisconnectNamedPipe(hPipe);
        // The client has been let go by now, but the next one cannot connect until the loop comes
        // round, so the log work still counts in the throughput.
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

// cbRecord must be at least 1, as the send loop advances by it. 2011 is the most that ServerMain
// logs: 2011 + 36 = 2047.
int ComReaderMain(const std::wstring& strCom, const std::wstring& strPipe, DWORD cbRecord)
{
    HANDLE hCom = CreateFileW((L"\\\\.\\" + strCom).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (hCom == INVALID_HANDLE_VALUE)
        return 2;
    DCB dcb = { sizeof(dcb) };
    // The current state is read first so that the fields not set below keep their values.
    GetCommState(hCom, &dcb);
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    SetCommState(hCom, &dcb);
    // Under Wine 8, {5, 0, N} returns about 5 ms after the last byte.
    COMMTIMEOUTS to = { 5, 0, 100, 0, 0 };
    // A read ends after a 5 ms gap between bytes or after 100 ms in all, so a quiet line gives 0
    // bytes and nothing is sent.
    SetCommTimeouts(hCom, &to);
    std::vector<char> buf(4096);
    for (;;)
    {
        DWORD cb = 0;
        if (!ReadFile(hCom, buf.data(), static_cast<DWORD>(buf.size()), &cb, nullptr))
            Sleep(10);
        for (DWORD off = 0; off < cb;)
        {
            // A read of 4096 bytes with cbRecord 2011 goes out as 2011, 2011 and 74.
            DWORD n = cb - off < cbRecord ? cb - off : cbRecord;
            SendRecord(strPipe, buf.data() + off, n);
            off += n;
        }
    }
}
}

// Exit code 1 means an unknown mode or too few arguments, 2 that the mode could not set itself up.
// A log name of "-" becomes the empty string, which ServerMain takes as no log work.
int wmain(int argc, wchar_t** argv)
{
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"server" && argc > 3)
        return ServerMain(argv[2], std::wstring(argv[3]) == L"-" ? std::wstring() : std::wstring(argv[3]));
    if (mode == L"mdi")
        return MdiMain();
    if (mode == L"comreader" && argc > 4)
        return ComReaderMain(argv[2], argv[3], wcstoul(argv[4], nullptr, 10));
    return 1;
}
