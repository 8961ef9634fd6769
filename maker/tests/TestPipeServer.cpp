/*
 * Runs a one-instance message pipe on a thread of its own and keeps each record it reads for the
 * test to look at. Start creates the pipe and the thread; Run then loops through listen, read,
 * reply, disconnect and store until the stop event is set. The test's thread reads the stored
 * records under m_cs and polls for them, because a client may be finished before its record is
 * stored. Stop has to end the thread before the handles and the lock go away.
 */
#include "TestPipeServer.h"

#include <cstdio>
#include <cstring>

bool WaitForCondition(const std::function<bool()>& done, DWORD timeoutMs)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (done())
            return true;
        // Asks once more at the deadline, so a condition met in the meantime still counts. Even a
        // timeout of 0 asks at least once.
        if (GetTickCount64() - start >= timeoutMs)
            return done();
        Sleep(5);
    }
}

PipeListen ListenForClient(HANDLE hPipe, HANDLE hEvent, HANDLE hStop)
{
    OVERLAPPED ov = {};
    ov.hEvent = hEvent;
    ResetEvent(hEvent);
    if (ConnectNamedPipe(hPipe, &ov))
        return PipeListen::Connected;
    // A client that connected before the listen does not signal the event.
    const DWORD err = GetLastError();
    if (err == ERROR_PIPE_CONNECTED)
        return PipeListen::Connected;
    if (err != ERROR_IO_PENDING)
        return PipeListen::Failed;
    HANDLE waits[2] = {hEvent, hStop};
    // With both handles set, the lower index wins: the client is served first and the stop is seen
    // at a later wait. A failed wait is treated as a stop too.
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        // The cancelled listen may still write to ov: wait until it is through with it.
        CancelIoEx(hPipe, &ov);
        DWORD dummy;
        GetOverlappedResult(hPipe, &ov, &dummy, TRUE);
        return PipeListen::Stopped;
    }
    DWORD dummy;
    return GetOverlappedResult(hPipe, &ov, &dummy, FALSE) ? PipeListen::Connected : PipeListen::Failed;
}

CTestPipeServer::CTestPipeServer(const std::wstring& name)
    : m_strName(name), m_dwHoldMs(0), m_hPipe(INVALID_HANDLE_VALUE), m_hStop(NULL),
      m_hThread(NULL), m_cbText(0)
{
    InitializeCriticalSection(&m_cs);
}

CTestPipeServer::~CTestPipeServer()
{
    // The thread uses m_cs, so it has to be gone before the lock is deleted.
    Stop();
    DeleteCriticalSection(&m_cs);
}

std::wstring CTestPipeServer::UniqueName()
{
    // The process id keeps parallel test programs apart, the counter the servers within one.
    static LONG s_counter = 0;
    wchar_t buf[96];
    swprintf(buf, 96, L"\\\\.\\pipe\\dolk-maker-test-%lu-%ld", GetCurrentProcessId(),
             InterlockedIncrement(&s_counter));
    return buf;
}

bool CTestPipeServer::Start()
{
    // The pipe exists once this succeeds, so a client may connect before the thread listens;
    // ListenForClient reports that as Connected.
    m_hPipe = CreateNamedPipeW(m_strName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 2048, 0, 5000, NULL);
    if (m_hPipe == INVALID_HANDLE_VALUE)
        return false;
    m_hStop = CreateEventW(NULL, TRUE, FALSE, NULL);
    m_hThread = CreateThread(NULL, 0, ThreadProc, this, 0, NULL);
    return m_hThread != NULL;
}

void CTestPipeServer::Stop()
{
    if (m_hThread != NULL) {
        SetEvent(m_hStop);
        // Waits without limit, so it must not be called from the record callback, which runs on
        // this very thread.
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = NULL;
    }
    if (m_hStop != NULL) {
        CloseHandle(m_hStop);
        m_hStop = NULL;
    }
    if (m_hPipe != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hPipe);
        m_hPipe = INVALID_HANDLE_VALUE;
    }
}

DWORD WINAPI CTestPipeServer::ThreadProc(LPVOID self)
{
    static_cast<CTestPipeServer*>(self)->Run();
    return 0;
}

void CTestPipeServer::Run()
{
    HANDLE hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    std::vector<char> buf(4096);
    for (;;) {
        const PipeListen listen = ListenForClient(m_hPipe, hEvent, m_hStop);
        if (listen == PipeListen::Stopped)
            break;
        if (listen == PipeListen::Failed) {
            // The 10 ms pause keeps repeated failures from spinning and still lets Stop through at
            // once.
            if (WaitForSingleObject(m_hStop, 10) == WAIT_OBJECT_0)
                break;
            DisconnectNamedPipe(m_hPipe);
            continue;
        }
        if (m_behaviour == Behaviour::NeverRead) {
            WaitForSingleObject(m_hStop, INFINITE);
            DisconnectNamedPipe(m_hPipe);
            break;
        }
        std::memset(buf.data(), 0, buf.size());
        OVERLAPPED ovr = {};
        ovr.hEvent = hEvent;
        ResetEvent(hEvent);
        DWORD got = 0;
        if (!ReadFile(m_hPipe, buf.data(), 2048, &got, &ovr)) {
            if (GetLastError() == ERROR_IO_PENDING || GetLastError() == ERROR_MORE_DATA) {
                if (WaitForSingleObject(hEvent, 2000) != WAIT_OBJECT_0)
                    CancelIoEx(m_hPipe, &ovr);
                // ERROR_MORE_DATA comes here as well, to fetch the count of a message cut off at
                // 2048 bytes. After a cancel the wait ensures that the system is done with ovr.
                GetOverlappedResult(m_hPipe, &ovr, &got, TRUE);
            }
        }
        OVERLAPPED ovw = {};
        ovw.hEvent = hEvent;
        ResetEvent(hEvent);
        DWORD put = 0;
        if (m_behaviour == Behaviour::NoReply) {
            // no reply
        } else if (!WriteFile(m_hPipe, NULL, 0, &put, &ovw) && GetLastError() == ERROR_IO_PENDING) {
            if (WaitForSingleObject(hEvent, 200) != WAIT_OBJECT_0)
                CancelIoEx(m_hPipe, &ovw);
            GetOverlappedResult(m_hPipe, &ovw, &put, TRUE);
        }
        DisconnectNamedPipe(m_hPipe);
        // Shorter messages lack a complete header and are dropped. The type is at offset 4, the
        // stated text length at 32 and the text from 36 on: a message of 50 bytes has 14 of text.
        // cbText is what the client claims, text what really arrived, so a test can compare them.
        if (got >= 36) {
            TestRecord r;
            r.cbMessage = got;
            std::memcpy(&r.dwType, &buf[4], 4);
            std::memcpy(&r.cbText, &buf[32], 4);
            r.text.assign(&buf[36], got - 36);
            EnterCriticalSection(&m_cs);
            m_cbText += r.text.size();
            m_records.push_back(r);
            LeaveCriticalSection(&m_cs);
            // Called outside the lock, so Records and Text still work while the callback blocks.
            if (m_onRecord)
                m_onRecord(r);
        }
        // The hold waits on the stop event rather than sleeping, so Stop cuts it short.
        if (m_dwHoldMs != 0 && WaitForSingleObject(m_hStop, m_dwHoldMs) == WAIT_OBJECT_0)
            break;
    }
    CloseHandle(hEvent);
}

std::vector<TestRecord> CTestPipeServer::Records() const
{
    EnterCriticalSection(&m_cs);
    std::vector<TestRecord> copy = m_records;
    LeaveCriticalSection(&m_cs);
    return copy;
}

std::string CTestPipeServer::Text() const
{
    std::string all;
    EnterCriticalSection(&m_cs);
    for (const TestRecord& r : m_records)
        all += r.text;
    LeaveCriticalSection(&m_cs);
    return all;
}

bool CTestPipeServer::WaitForText(size_t cb, DWORD timeoutMs) const
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        EnterCriticalSection(&m_cs);
        // Reads the running total instead of joining all the texts at each poll.
        size_t have = m_cbText;
        LeaveCriticalSection(&m_cs);
        if (have >= cb)
            return true;
        if (GetTickCount64() - start >= timeoutMs)
            return false;
        Sleep(5);
    }
}

bool CTestPipeServer::WaitForRecords(size_t n, DWORD timeoutMs) const
{
    return WaitForCondition([&] { return Records().size() >= n; }, timeoutMs);
}
