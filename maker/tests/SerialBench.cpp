// The device path's figures: how fast the serial service moves what a device floods into
// the port to a log-pipe server, against a bare reader that forwards the same bytes in
// records of the same size to the same bare server, and how long another client's record
// waits meanwhile. Prints figures; exits non-zero only when it could not measure.
//
// Run on a pty pair (one line):
//   WINEPREFIX=build/wine scripts/with-pty-pair com21 com22 build/tests/SerialBench.exe
//     [--mb N] [--rounds N] [--port COM21 --device COM22]
#include "CSerialMonitorSerivce.h"

#include "AfxHandles.h"
#include "LogPipeClient.h"
#include "DolkTestSupport.h"
#include "ProcessTestSupport.h"
#include "TestPipeServer.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

// Byte i is '!' + (i * 7) % 90, so the text stays between '!' and 'z': i = 1 gives '(' and i = 13
// gives '"'. Every 64th byte is a newline instead. The cycles of 90 and 64 line up again only
// after 2880 bytes, so lost or swapped neighbouring records show when the texts are compared.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = (i % 64 == 63) ? '\n' : static_cast<char>('!' + (i * 7) % 90);
    return s;
}

// The floor's server: one instance, one record per connection, the empty reply, and each
// record appended to a log file (open, append, flush, close) as DOLK's log does; no window.
class CBareServer
{
public:
    explicit CBareServer(const std::wstring& logPath) : m_strLog(logPath)
    {
        wchar_t name[96];
        swprintf(name, 96, L"\\\\.\\pipe\\dolk-serial-bench-%lu", GetCurrentProcessId());
        m_strName = name;
    }
    ~CBareServer() { Stop(); }

    bool Start()
    {
        // The single instance means one client at a time: whoever connects while a record is being
        // served has to wait for the disconnect in Run.
        m_hPipe.Reset(CreateNamedPipeW(m_strName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 2048, 0, 5000, NULL));
        if (!m_hPipe)
            return false;
        m_hStop.Reset(CreateEventW(NULL, TRUE, FALSE, NULL));
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    void Stop()
    {
        // Run uses both handles, so they are released only after the join. The joinable test lets
        // the destructor call Stop again after an explicit one.
        if (m_thread.joinable()) {
            SetEvent(m_hStop.Get());
            m_thread.join();
        }
        m_hPipe.Reset();
        m_hStop.Reset();
    }
    const std::wstring& Name() const { return m_strName; }

    // Bytes of records whose text starts with anything but '~' (the other client's mark, never in the pattern).
    void Reset()
    {
        // Called before a run's sender starts, so that no Take falls between clearing the text and
        // zeroing the count.
        AcquireSRWLockExclusive(&m_lock);
        m_device.clear();
        ReleaseSRWLockExclusive(&m_lock);
        m_cbDevice = 0;
    }
    size_t DeviceBytes() const { return m_cbDevice; }
    std::string DeviceText()
    {
        AcquireSRWLockShared(&m_lock);
        std::string s = m_device;
        ReleaseSRWLockShared(&m_lock);
        return s;
    }

private:
    void Run()
    {
        // One manual-reset event serves the listen, the read and the reply in turn; that works
        // because no two of them are ever pending together.
        HANDLE hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
        std::vector<char> buf(2048);
        const HANDLE hPipe = m_hPipe.Get();
        for (;;) {
            const PipeListen listen = ListenForClient(hPipe, hEvent, m_hStop.Get());
            if (listen == PipeListen::Stopped)
                break;
            if (listen == PipeListen::Connected) {
                OVERLAPPED rv = {};
                rv.hEvent = hEvent;
                ResetEvent(hEvent);
                DWORD got = 0;
                if (!ReadFile(hPipe, buf.data(), 2048, &got, &rv) && GetLastError() == ERROR_IO_PENDING) {
                    if (WaitForSingleObject(hEvent, 2000) != WAIT_OBJECT_0)
                        CancelIoEx(hPipe, &rv);
                    // Waits even after a cancel, because the system may write to rv and buf until
                    // the read is really over. A read that finished just before the cancel still
                    // yields its byte count.
                    GetOverlappedResult(hPipe, &rv, &got, TRUE);
                }
                DWORD w = 0;
                OVERLAPPED wv = {};
                wv.hEvent = hEvent;
                ResetEvent(hEvent);
                // The reply is a message of zero bytes. It goes out before Take, but the instance
                // stays occupied until Take returns, so the cost of the log file falls on whoever
                // sends next.
                if (!WriteFile(hPipe, "", 0, &w, &wv) && GetLastError() == ERROR_IO_PENDING)
                    GetOverlappedResult(hPipe, &wv, &w, TRUE);
                // A record is a 36-byte header and its text: 36 + 2011 = 2047 bytes at most. The
                // read asks for 2048, so a message that is too long fills the buffer and is passed
                // over here.
                if (got >= 36 && got <= 2047)
                    Take(buf.data() + 36, got - 36);
            }
            // Also reached when the listen failed: the instance must be disconnected before it can
            // listen again.
            DisconnectNamedPipe(hPipe);
        }
        CloseHandle(hEvent);
    }
    void Take(const char* text, DWORD cb)
    {
        std::string line;
        // Leaves room for the added carriage returns: a 2011-byte record of the pattern holds 31
        // or 32 newlines, and 2011 / 32 adds 62.
        line.reserve(cb + cb / 32);
        for (DWORD i = 0; i < cb; ++i) {
            if (text[i] == '\n')
                line += '\r';
            line += text[i];
        }
        HANDLE h = CreateFileW(m_strLog.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, 0, NULL);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD w;
            WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &w, NULL);
            FlushFileBuffers(h);
            CloseHandle(h);
        }
        // The other client's record has cost the same file work by now, but it must not count
        // towards the flood's bytes.
        if (cb != 0 && text[0] == '~')
            return;
        AcquireSRWLockExclusive(&m_lock);
        // Keeps the raw text, without the added '\r', so that it can be compared with the flooded
        // bytes. The count rises only after the append, so whoever sees the full count also finds
        // the full text.
        m_device.append(text, cb);
        ReleaseSRWLockExclusive(&m_lock);
        m_cbDevice += cb;
    }

    std::wstring m_strName, m_strLog;
    CUniqueHandle m_hPipe;
    CUniqueHandle m_hStop;
    std::thread m_thread;
    SRWLOCK m_lock = SRWLOCK_INIT;
    std::string m_device;
    std::atomic<size_t> m_cbDevice{0};
};

HANDLE OpenPort(const std::wstring& name, bool overlapped)
{
    HANDLE h = CreateFileW((L"\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                           overlapped ? FILE_FLAG_OVERLAPPED : 0, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        // A read ends once 5 ms pass between two bytes, or after 100 ms in total, even with
        // nothing received. CBareReader relies on this to notice a pause and its stop flag. Writes
        // have no timeout.
        COMMTIMEOUTS to = {5, 0, 100, 0, 0};
        SetCommTimeouts(h, &to);
    }
    return h;
}

// Writes the bytes into the device's end as fast as the pty takes them.
bool Flood(HANDLE hDevice, const std::string& bytes)
{
    return dolktest::WriteDevice(hDevice, bytes);
}

bool WaitFor(CBareServer& server, size_t cb, DWORD ms)
{
    return dolktest::WaitUntil([&] { return server.DeviceBytes() >= cb; }, ms, 1);
}

// The floor: reads the port in 4 KB pieces and forwards the bytes in records of 2011 bytes,
// a short one when the device pauses, one connection each.
struct CBareReader
{
    std::atomic<bool> stop{false};
    void Run(HANDLE hPort, const std::wstring& pipe)
    {
        std::string pending;
        char buf[4096];
        while (!stop) {
            DWORD n = 0;
            if (!ReadFile(hPort, buf, sizeof(buf), &n, NULL) && GetLastError() != ERROR_TIMEOUT) {
                fprintf(stderr, "the bare reader's read failed (error %lu)\n", GetLastError());
                break;
            }
            pending.append(buf, n);
            // Full records go out at once; a remainder waits for a read that brings nothing. With
            // 2 MB and no earlier pause, that is 1042 full records and a last one of 1690 bytes,
            // so the final silent read is part of the measured time.
            while (pending.size() >= YX_LOG_MAX_TEXT || (n == 0 && !pending.empty())) {
                size_t take = std::min<size_t>(pending.size(), YX_LOG_MAX_TEXT);
                // A failed send ends the reader, which the main thread notices only because the
                // expected byte count never arrives.
                if (!YxSendLogRecord(3, pending.data(), static_cast<DWORD>(take), 5000, pipe.c_str())) {
                    fprintf(stderr, "the bare reader's record failed (error %lu)\n", GetLastError());
                    return;
                }
                pending.erase(0, take);
            }
        }
    }
};

// Sorts its own copy. With an even number of values it takes the upper of the middle two: 3 for
// {1, 2, 3, 4}.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    size_t mb = 2;
    int rounds = 3;
    std::wstring port = L"COM21", device = L"COM22";
    // Arguments are read in pairs: an unknown name is skipped with its value, and a last name
    // without a value is ignored. A value that is not a number becomes 0 and ends in the usage
    // text.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::wstring a = argv[i];
        if (a == L"--mb")
            mb = wcstoul(argv[i + 1], nullptr, 10);
        else if (a == L"--rounds")
            rounds = static_cast<int>(wcstoul(argv[i + 1], nullptr, 10));
        else if (a == L"--port")
            port = argv[i + 1];
        else if (a == L"--device")
            device = argv[i + 1];
    }
    if (mb == 0 || rounds <= 0) {
        fprintf(stderr, "usage: SerialBench [--mb N] [--rounds N] [--port COMa --device COMb]\n");
        return 2;
    }

    WCHAR tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring log = std::wstring(tmp) + L"dolk-serial-bench.log";
    // Take appends, so a log left by an earlier run would otherwise keep growing.
    DeleteFileW(log.c_str());
    CBareServer server(log);
    if (!server.Start()) {
        fprintf(stderr, "cannot create the bare server's pipe\n");
        return 1;
    }
    HANDLE hDevice = OpenPort(device, false);
    if (hDevice == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot open the device end %ls (error %lu); run under scripts/with-pty-pair\n",
                device.c_str(), GetLastError());
        return 1;
    }
    const std::string bytes = Pattern(mb << 20);
    // 60 s plus 20 s per megabyte, so 100 s for the default 2 MB. It limits only the wait for
    // delivery, which starts once the flood has been written.
    const DWORD timeoutMs = static_cast<DWORD>(60000 + mb * 20000);

    std::vector<double> bare, service;
    std::vector<double> waits;
    ULONGLONG nDropped = 0;
    bool intact = true;

    CSerialMonitorSerivce svc;
    SetEnvironmentVariableW(L"DOLK_SERIAL_PORT", port.c_str());
    svc.SMS_SetLogPipeName(server.Name().c_str());

    // Each round runs both paths one after the other, so that slow changes in the machine's load
    // touch both figures.
    for (int r = 0; r < rounds; ++r) {
        // The floor.
        {
            HANDLE hPort = OpenPort(port, false);
            if (hPort == INVALID_HANDLE_VALUE) {
                fprintf(stderr, "cannot open %ls (error %lu)\n", port.c_str(), GetLastError());
                return 1;
            }
            server.Reset();
            CBareReader reader;
            std::thread t([&] { reader.Run(hPort, server.Name()); });
            const ULONGLONG t0 = GetTickCount64();
            bool ok = Flood(hDevice, bytes) && WaitFor(server, bytes.size(), timeoutMs);
            const ULONGLONG ms = GetTickCount64() - t0;
            reader.stop = true;
            t.join();
            // OpenPort shares the port with nobody, so it has to be closed before the service can
            // open it.
            CloseHandle(hPort);
            if (!ok) {
                fprintf(stderr, "the bare reader delivered %zu of %zu bytes\n", server.DeviceBytes(), bytes.size());
                return 1;
            }
            // Once false it stays false for the whole run; it changes the printed verdict, not the
            // exit code.
            intact = intact && server.DeviceText() == bytes;
            // KB/s: 2 MB in 4000 ms gives 2048 / 4 = 512.
            bare.push_back(bytes.size() / 1024.0 / (ms / 1000.0));
        }
        // The service, with another client sending a record every 10 ms meanwhile.
        {
            server.Reset();
            if (!svc.SMS_Init()) {
                fprintf(stderr, "SMS_Init failed\n");
                return 1;
            }
            const ULONGLONG w0 = GetTickCount64();
            // Connecting is waited for here, up to 5 s, so that it does not count in the service's
            // time.
            while (svc.SMS_GetState(nullptr, 0) != SMS_STATE_CONNECTED && GetTickCount64() - w0 < 5000)
                Sleep(5);
            if (svc.SMS_GetState(nullptr, 0) != SMS_STATE_CONNECTED) {
                fprintf(stderr, "the service did not connect to %ls\n", port.c_str());
                return 1;
            }
            std::atomic<bool> stop{false};
            std::thread other([&] {
                while (!stop) {
                    const ULONGLONG t = GetTickCount64();
                    // Only successful sends leave a figure. The vector needs no lock: this thread
                    // alone touches it until the join.
                    if (YxSendLogRecord(3, "~other client\n", 14, 10000, server.Name().c_str()))
                        waits.push_back(static_cast<double>(GetTickCount64() - t));
                    Sleep(10);
                }
            });
            const ULONGLONG t0 = GetTickCount64();
            bool ok = Flood(hDevice, bytes) && WaitFor(server, bytes.size(), timeoutMs);
            const ULONGLONG ms = GetTickCount64() - t0;
            stop = true;
            other.join();
            nDropped += svc.SMS_GetDroppedBytes();
            svc.SMS_Deinit();
            if (!ok) {
                fprintf(stderr, "the service delivered %zu of %zu bytes\n", server.DeviceBytes(), bytes.size());
                return 1;
            }
            intact = intact && server.DeviceText() == bytes;
            service.push_back(bytes.size() / 1024.0 / (ms / 1000.0));
        }
    }
    CloseHandle(hDevice);
    // Stopped before the file is deleted, since a late record would create it again.
    server.Stop();
    DeleteFileW(log.c_str());

    std::sort(waits.begin(), waits.end());
    // The waits of all rounds together. With 200 of them this is index 198, the second longest;
    // with 100 or fewer it is the longest itself.
    const double p99 = waits.empty() ? 0 : waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
    const double worst = waits.empty() ? 0 : waits.back();
    const double b = Median(bare), s = Median(service);
    printf("Device -> log pipe, %zu MB flooded into %ls, median of %d rounds\n", mb, port.c_str(), rounds);
    printf("  %-52s %10.0f KB/s\n", "floor: bare reader, 2011-byte records, bare server", b);
    printf("  %-52s %10.0f KB/s\n", "serial service, same server", s);
    printf("  %-52s %10.2f   (goal >= 0.70; and >= 1024 KB/s)\n", "ratio service / floor", b > 0 ? s / b : 0);
    printf("  %-52s %10.0f ms p99, %.0f ms max, %zu records\n", "another client's record during the flood", p99, worst,
           waits.size());
    printf("  %-52s %10llu   (bytes intact in order: %s)\n", "bytes dropped", nDropped, intact ? "yes" : "NO");
    return 0;
}
