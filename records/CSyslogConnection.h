// CSyslogConnection: one connection to the collector: a UDP socket, a TCP stream, or a TLS
// stream over TCP through Schannel with the server's certificate checked against the
// system's store or the certificates of a named file. Owned by the forwarder's thread.
// Every call is bounded in time: nothing here waits for the network without a limit.
#pragma once

#include "SyslogMessage.h"

#include <winsock2.h>
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
#include <schannel.h>

#include <string>

class CSyslogConnection
{
public:
    static const DWORD CONNECT_TIMEOUT_MS = 3000;

    CSyslogConnection() = default;
    ~CSyslogConnection() { Close(); }
    CSyslogConnection(const CSyslogConnection&) = delete;
    CSyslogConnection& operator=(const CSyslogConnection&) = delete;

    // Connects (and for TLS, shakes hands and checks the certificate). strCAFile: PEM or
    // DER certificates to trust instead of the system's store; empty for the store.
    bool Open(const SYSLOG_TARGET& target, const std::wstring& strCAFile, std::wstring& strError);
    void Close();

    // Streams: passes as much of p as the socket takes within dwTimeoutMs to it; *pcbTaken
    // gets how much (for TLS, bytes encrypted and queued). UDP: one datagram per call.
    // False with strError when the connection is broken.
    bool Send(const char* p, size_t cb, size_t* pcbTaken, DWORD dwTimeoutMs, std::wstring& strError);

    // Streams: true when the collector closed its end or reset it (a syslog collector never
    // sends, so anything readable means the end).
    bool PeerClosed();

    // Whether bytes accepted by Send still wait for the socket (TLS records half sent).
    bool HasPending() const { return m_nPendingPos < m_pending.size(); }

private:
    bool Connect(const SYSLOG_TARGET& target, std::wstring& strError);
    bool Handshake(const std::wstring& strHost, std::wstring& strError);
    bool CheckCertificate(const std::wstring& strHost, const std::wstring& strCAFile, std::wstring& strError);
    bool SendRaw(const char* p, size_t cb, size_t* pcbSent, DWORD dwTimeoutMs, std::wstring& strError);
    bool SendAllRaw(const char* p, size_t cb, DWORD dwTimeoutMs, std::wstring& strError);
    bool FlushPending(DWORD dwTimeoutMs, std::wstring& strError);

    SOCKET m_socket = INVALID_SOCKET;
    SYSLOG_TRANSPORT m_transport = ST_UDP;
    bool m_bTls = false;
    CredHandle m_cred = {};
    CtxtHandle m_ctx = {};
    bool m_bCred = false;
    bool m_bCtx = false;
    SecPkgContext_StreamSizes m_sizes = {};
    std::string m_pending;      // TLS records encrypted and not yet all sent
    size_t m_nPendingPos = 0;
};
