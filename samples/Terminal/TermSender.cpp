/*
 * Hands byte strings from the caller's thread to one worker through a queue guarded by m_lock.
 * Send appends a string and wakes Run, which takes it out, writes it in pieces with the lock
 * released, and then lowers the queued count. Errors travel back the same way: the worker stores
 * them and LastError copies them out. The writer and baud rate are set only in the constructor, so
 * the worker reads them without the lock.
 */
#include "TermSender.h"
#include "CSerialMonitorSerivce.h"

#include <system_error>

CTermSender::CTermSender(Writer writer, DWORD dwBaud)
    : m_writer(std::move(writer)), m_dwBaud(dwBaud)
{
}

CTermSender::~CTermSender()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Set under the lock, so the worker cannot check its wait condition, miss the change and
        // then sleep through the notification.
        m_bStop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CTermSender::Send(const std::string& bytes)
{
    if (bytes.empty())
        return true;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_nQueued + bytes.size() > MAX_QUEUED)
            return false;
        // The thread starts with the first bytes: under Wine an idle thread costs about a
        // megabyte of private memory, and many runs never type into the Terminal.
        if (!m_thread.joinable())
        {
            try
            {
                // Started while m_lock is held: Run blocks on the lock until this call has queued
                // its bytes. If the start fails, m_thread stays unjoinable and the next Send tries
                // again.
                m_thread = std::thread([this] { Run(); });
            }
            catch (const std::system_error&)
            {
                m_strError = L"the sending thread could not be started";
                return false;
            }
        }
        m_queue.push_back(bytes);
        m_nQueued += bytes.size();
    }
    m_cv.notify_one();
    return true;
}

size_t CTermSender::Queued() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_nQueued;
}

std::wstring CTermSender::LastError() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_strError;
}

void CTermSender::Run()
{
    for (;;)
    {
        std::string chunk;
        {
            std::unique_lock<std::mutex> g(m_lock);
            m_cv.wait(g, [this] { return m_bStop || !m_queue.empty(); });
            // Stop is tested before the queue is touched, so strings still waiting are dropped.
            if (m_bStop)
                return;
            chunk.swap(m_queue.front());
            m_queue.pop_front();
        }
        // Long pastes go in pieces, so stopping waits for one piece at most.
        const size_t PIECE = 4096;
        // Declared outside the piece loop, so a failure in an early piece stays reported through
        // the rest of this string; the next string's first piece replaces it.
        std::wstring error;
        for (size_t off = 0; off < chunk.size(); off += PIECE)
        {
            size_t n = chunk.size() - off < PIECE ? chunk.size() - off : PIECE;
            CSerialMonitorSerivce* pService = CSerialMonitorSerivce::GetActive();
            DWORD written = 0;
            if (m_writer)
            {
                DWORD baud = m_dwBaud > 0 ? m_dwBaud : 9600;
                // Line time plus a second: 4096 bytes at 9600 baud give 4266 + 1000 = 5266 ms.
                DWORD timeout = static_cast<DWORD>(n * 10 * 1000 / baud) + 1000;
                written = m_writer(reinterpret_cast<const BYTE*>(chunk.data() + off), static_cast<DWORD>(n), timeout);
                if (written < n)
                    error = L"not all was sent: the port did not take it in time";
            }
            else if (pService == nullptr)
                error = L"the serial service is not running";
            else
            {
                SMS_CONFIG config = {};
                DWORD baud = pService->SMS_GetConfig(&config) && config.dwBaudRate > 0 ? config.dwBaudRate : 9600;
                // Ten bits a byte on the line, and room for a slow driver.
                DWORD timeout = static_cast<DWORD>(n * 10 * 1000 / baud) + 1000;
                pService->SMS_Send(reinterpret_cast<const BYTE*>(chunk.data() + off), static_cast<DWORD>(n), &written,
                                   timeout, SMS_PORT_CURRENT);
                if (written < n)
                    error = L"not all was sent: the device is not connected or did not take it in time";
            }
            std::lock_guard<std::mutex> g(m_lock);
            m_strError = error;
            if (m_bStop)
                return;
        }
        std::lock_guard<std::mutex> g(m_lock);
        // Lowered only after the last piece, so a string being written still counts against
        // MAX_QUEUED and Queued reaches 0 only when its writes have returned.
        m_nQueued -= chunk.size();
    }
}
