#include "CSyslogConnection.h"

#include <ws2tcpip.h>
#include <wincrypt.h>

#include <cstring>
#include <vector>

// The SSL policy's "unknown authority" check flag, from the Internet headers we do not include.
#ifndef SECURITY_FLAG_IGNORE_UNKNOWN_CA
#define SECURITY_FLAG_IGNORE_UNKNOWN_CA 0x00000100
#endif

namespace {

const DWORD HANDSHAKE_TIMEOUT_MS = 5000;
const DWORD TLS_FLAGS = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY
                        | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR
                        | ISC_REQ_MANUAL_CRED_VALIDATION;

std::wstring Widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

std::wstring SocketError(const wchar_t* pszWhat, int nError)
{
    switch (nError)
    {
    case WSAECONNREFUSED: return std::wstring(pszWhat) + L": the collector refused the connection";
    case WSAETIMEDOUT: return std::wstring(pszWhat) + L": the collector did not answer in time";
    case WSAECONNRESET: return std::wstring(pszWhat) + L": the collector reset the connection";
    case WSAECONNABORTED: return std::wstring(pszWhat) + L": the connection was aborted";
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH: return std::wstring(pszWhat) + L": the collector's network cannot be reached";
    default: return std::wstring(pszWhat) + L": socket error " + std::to_wstring(nError);
    }
}

// Waits until the socket can be read (bWrite false) or written; false on timeout.
bool WaitSocket(SOCKET s, bool bWrite, DWORD dwTimeoutMs)
{
    fd_set set, except;
    FD_ZERO(&set);
    FD_ZERO(&except);
    FD_SET(s, &set);
    FD_SET(s, &except);
    timeval tv = { static_cast<long>(dwTimeoutMs / 1000), static_cast<long>((dwTimeoutMs % 1000) * 1000) };
    return select(0, bWrite ? nullptr : &set, bWrite ? &set : nullptr, &except, &tv) > 0;
}

class CSecBuffers
{
public:
    SecBuffer buffers[4] = {};
    SecBufferDesc desc = { SECBUFFER_VERSION, 0, buffers };
};

std::wstring CertificateError(DWORD dwError)
{
    switch (dwError)
    {
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING):
        return L"the collector's certificate is not signed by a trusted authority";
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
        return L"the collector's certificate is for another host name";
    case static_cast<DWORD>(CERT_E_EXPIRED):
        return L"the collector's certificate has expired or is not yet valid";
    case static_cast<DWORD>(CERT_E_WRONG_USAGE):
        return L"the collector's certificate is not meant for a server";
    case static_cast<DWORD>(CRYPT_E_REVOKED):
        return L"the collector's certificate has been revoked";
    default:
    {
        wchar_t sz[96];
        swprintf(sz, 96, L"the collector's certificate is not accepted (0x%08lX)", dwError);
        return sz;
    }
    }
}

// Loads every certificate of a PEM (one or more BEGIN CERTIFICATE blocks) or DER file.
bool LoadCertificates(const std::wstring& strFile, HCERTSTORE hStore, std::wstring& strError)
{
    HANDLE h = CreateFileW(strFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        strError = L"the CA file " + strFile + L" cannot be read";
        return false;
    }
    LARGE_INTEGER size = {};
    std::string data;
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0 && size.QuadPart < (4 << 20))
    {
        data.resize(static_cast<size_t>(size.QuadPart));
        DWORD cbRead = 0;
        if (!ReadFile(h, &data[0], static_cast<DWORD>(data.size()), &cbRead, nullptr))
            cbRead = 0;
        data.resize(cbRead);
    }
    CloseHandle(h);
    int nAdded = 0;
    const std::string BEGIN = "-----BEGIN CERTIFICATE-----", END = "-----END CERTIFICATE-----";
    if (data.find(BEGIN) != std::string::npos)
    {
        for (size_t n = data.find(BEGIN); n != std::string::npos; n = data.find(BEGIN, n + 1))
        {
            const size_t nEnd = data.find(END, n);
            if (nEnd == std::string::npos)
                break;
            const std::string block = data.substr(n, nEnd + END.size() - n);
            DWORD cb = 0;
            if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                      nullptr, &cb, nullptr, nullptr))
                continue;
            std::vector<BYTE> der(cb);
            if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                     der.data(), &cb, nullptr, nullptr)
                && CertAddEncodedCertificateToStore(hStore, X509_ASN_ENCODING, der.data(), cb,
                                                    CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
                ++nAdded;
        }
    }
    else if (!data.empty()
             && CertAddEncodedCertificateToStore(hStore, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(data.data()),
                                                 static_cast<DWORD>(data.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                 nullptr))
        ++nAdded;
    if (nAdded == 0)
    {
        strError = L"the CA file " + strFile + L" holds no certificate";
        return false;
    }
    return true;
}

} // namespace

bool CSyslogConnection::Connect(const SYSLOG_TARGET& target, std::wstring& strError)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = target.transport == ST_UDP ? SOCK_DGRAM : SOCK_STREAM;
    hints.ai_protocol = target.transport == ST_UDP ? IPPROTO_UDP : IPPROTO_TCP;
    addrinfo* pList = nullptr;
    const std::string port = std::to_string(target.nPort);
    if (getaddrinfo(target.strHost.c_str(), port.c_str(), &hints, &pList) != 0 || pList == nullptr)
    {
        strError = L"the collector's host " + Widen(target.strHost) + L" is not known";
        return false;
    }
    strError.clear();
    for (addrinfo* p = pList; p != nullptr && m_socket == INVALID_SOCKET; p = p->ai_next)
    {
        SOCKET s = socket(p->ai_family, p->ai_socktype, p->ai_protocol);
        if (s == INVALID_SOCKET)
            continue;
        // Non-blocking from the start, so the connect and every send are bounded by select.
        u_long nOn = 1;
        ioctlsocket(s, FIONBIO, &nOn);
        int rc = connect(s, p->ai_addr, static_cast<int>(p->ai_addrlen));
        int nError = rc == 0 ? 0 : WSAGetLastError();
        if (nError == WSAEWOULDBLOCK)
        {
            nError = WSAETIMEDOUT;
            if (WaitSocket(s, true, CONNECT_TIMEOUT_MS))
            {
                int nSoError = 0;
                int cb = sizeof(nSoError);
                getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&nSoError), &cb);
                nError = nSoError;
            }
        }
        if (nError != 0)
        {
            strError = SocketError(L"cannot connect", nError);
            closesocket(s);
            continue;
        }
        m_socket = s;
    }
    freeaddrinfo(pList);
    if (m_socket == INVALID_SOCKET && strError.empty())
        strError = L"cannot connect to " + Widen(target.strHost);
    return m_socket != INVALID_SOCKET;
}

bool CSyslogConnection::Open(const SYSLOG_TARGET& target, const std::wstring& strCAFile, std::wstring& strError)
{
    Close();
    m_transport = target.transport;
    if (!Connect(target, strError))
        return false;
    if (target.transport != ST_TLS)
        return true;
    m_bTls = true;
    const std::wstring strHost = Widen(target.strHost);
    if (!Handshake(strHost, strError) || !CheckCertificate(strHost, strCAFile, strError))
    {
        Close();
        return false;
    }
    if (QueryContextAttributesW(&m_ctx, SECPKG_ATTR_STREAM_SIZES, &m_sizes) != SEC_E_OK)
    {
        strError = L"TLS: the connection's record sizes are not known";
        Close();
        return false;
    }
    return true;
}

void CSyslogConnection::Close()
{
    if (m_bCtx)
    {
        DeleteSecurityContext(&m_ctx);
        m_bCtx = false;
    }
    if (m_bCred)
    {
        FreeCredentialsHandle(&m_cred);
        m_bCred = false;
    }
    if (m_socket != INVALID_SOCKET)
    {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
    m_bTls = false;
    m_pending.clear();
    m_nPendingPos = 0;
}

bool CSyslogConnection::SendRaw(const char* p, size_t cb, size_t* pcbSent, DWORD dwTimeoutMs, std::wstring& strError)
{
    *pcbSent = 0;
    const ULONGLONG tEnd = GetTickCount64() + dwTimeoutMs;
    while (*pcbSent < cb)
    {
        const int nChunk = static_cast<int>(cb - *pcbSent < 65536 ? cb - *pcbSent : 65536);
        const int n = send(m_socket, p + *pcbSent, nChunk, 0);
        if (n > 0)
        {
            *pcbSent += static_cast<size_t>(n);
            continue;
        }
        const int nError = WSAGetLastError();
        if (nError != WSAEWOULDBLOCK)
        {
            strError = SocketError(L"sending failed", nError);
            return false;
        }
        const ULONGLONG tNow = GetTickCount64();
        if (tNow >= tEnd || !WaitSocket(m_socket, true, static_cast<DWORD>(tEnd - tNow)))
            break;
    }
    return true;
}

bool CSyslogConnection::SendAllRaw(const char* p, size_t cb, DWORD dwTimeoutMs, std::wstring& strError)
{
    size_t cbSent = 0;
    if (!SendRaw(p, cb, &cbSent, dwTimeoutMs, strError))
        return false;
    if (cbSent < cb)
    {
        strError = L"TLS: the collector did not take the handshake in time";
        return false;
    }
    return true;
}

bool CSyslogConnection::Handshake(const std::wstring& strHost, std::wstring& strError)
{
    SCHANNEL_CRED sc = {};
    sc.dwVersion = SCHANNEL_CRED_VERSION;
    // The certificate is checked here after the handshake, by the same rules with or without a CA file.
    sc.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
    TimeStamp ts;
    if (AcquireCredentialsHandleW(nullptr, const_cast<SEC_WCHAR*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &sc,
                                  nullptr, nullptr, &m_cred, &ts) != SEC_E_OK)
    {
        strError = L"TLS: the system's TLS is not available";
        return false;
    }
    m_bCred = true;
    const ULONGLONG tEnd = GetTickCount64() + HANDSHAKE_TIMEOUT_MS;
    std::vector<char> in;
    bool bFirst = true;
    for (;;)
    {
        CSecBuffers inBufs, outBufs;
        inBufs.buffers[0] = { static_cast<unsigned long>(in.size()), SECBUFFER_TOKEN, in.data() };
        inBufs.buffers[1] = { 0, SECBUFFER_EMPTY, nullptr };
        inBufs.desc.cBuffers = 2;
        outBufs.buffers[0] = { 0, SECBUFFER_TOKEN, nullptr };
        outBufs.desc.cBuffers = 1;
        ULONG nAttrs = 0;
        SECURITY_STATUS st = InitializeSecurityContextW(
            &m_cred, bFirst ? nullptr : &m_ctx, const_cast<SEC_WCHAR*>(strHost.c_str()), TLS_FLAGS, 0, 0,
            bFirst ? nullptr : &inBufs.desc, 0, bFirst ? &m_ctx : nullptr, &outBufs.desc, &nAttrs, &ts);
        if (bFirst && (st == SEC_I_CONTINUE_NEEDED || st == SEC_E_OK))
            m_bCtx = true;
        bFirst = false;
        if (outBufs.buffers[0].cbBuffer != 0 && outBufs.buffers[0].pvBuffer != nullptr)
        {
            const bool bSent = SendAllRaw(static_cast<const char*>(outBufs.buffers[0].pvBuffer),
                                          outBufs.buffers[0].cbBuffer, HANDSHAKE_TIMEOUT_MS, strError);
            FreeContextBuffer(outBufs.buffers[0].pvBuffer);
            if (!bSent)
                return false;
        }
        if (st == SEC_E_INCOMPLETE_MESSAGE)
        {
            // Keep what came and read more.
        }
        else if (st == SEC_E_OK || st == SEC_I_CONTINUE_NEEDED)
        {
            if (inBufs.buffers[1].BufferType == SECBUFFER_EXTRA && inBufs.buffers[1].cbBuffer != 0)
                in.erase(in.begin(), in.end() - inBufs.buffers[1].cbBuffer);
            else
                in.clear();
            if (st == SEC_E_OK)
                return true;
            if (!in.empty())
                continue;
        }
        else
        {
            wchar_t sz[96];
            swprintf(sz, 96, L"TLS: the handshake with the collector failed (0x%08lX)", static_cast<unsigned long>(st));
            strError = sz;
            return false;
        }
        const ULONGLONG tNow = GetTickCount64();
        if (tNow >= tEnd || !WaitSocket(m_socket, false, static_cast<DWORD>(tEnd - tNow)))
        {
            strError = L"TLS: the collector did not finish the handshake in time";
            return false;
        }
        char buffer[16384];
        const int n = recv(m_socket, buffer, sizeof(buffer), 0);
        if (n <= 0)
        {
            if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            strError = L"TLS: the collector closed the connection during the handshake";
            return false;
        }
        in.insert(in.end(), buffer, buffer + n);
    }
}

bool CSyslogConnection::CheckCertificate(const std::wstring& strHost, const std::wstring& strCAFile,
                                         std::wstring& strError)
{
    PCCERT_CONTEXT pCert = nullptr;
    if (QueryContextAttributesW(&m_ctx, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &pCert) != SEC_E_OK || pCert == nullptr)
    {
        strError = L"the collector sent no certificate";
        return false;
    }
    HCERTSTORE hCA = nullptr;
    if (!strCAFile.empty())
    {
        hCA = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
        if (hCA == nullptr || !LoadCertificates(strCAFile, hCA, strError))
        {
            if (hCA != nullptr)
                CertCloseStore(hCA, 0);
            CertFreeCertificateContext(pCert);
            return false;
        }
    }
    CERT_CHAIN_PARA para = {};
    para.cbSize = sizeof(para);
    PCCERT_CHAIN_CONTEXT pChain = nullptr;
    bool bOk = false;
    if (!CertGetCertificateChain(nullptr, pCert, nullptr, hCA != nullptr ? hCA : pCert->hCertStore, &para, 0, nullptr,
                                 &pChain)
        || pChain == nullptr)
        strError = L"the collector's certificate cannot be checked";
    else
    {
        DWORD dwChecks = 0;
        bool bRootOk = true;
        if (hCA != nullptr)
        {
            // With a CA file the chain must end at one of its certificates; the system does
            // not know them as roots, which is the only fault allowed then.
            const CERT_SIMPLE_CHAIN* pSimple = pChain->rgpChain[0];
            PCCERT_CONTEXT pRoot = pSimple->rgpElement[pSimple->cElement - 1]->pCertContext;
            PCCERT_CONTEXT pFound = CertFindCertificateInStore(hCA, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, pRoot,
                                                               nullptr);
            bRootOk = pFound != nullptr;
            if (pFound != nullptr)
                CertFreeCertificateContext(pFound);
            dwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
        }
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
        ssl.cbSize = sizeof(ssl);
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.fdwChecks = dwChecks;
        ssl.pwszServerName = const_cast<wchar_t*>(strHost.c_str());
        CERT_CHAIN_POLICY_PARA policy = {};
        policy.cbSize = sizeof(policy);
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status = {};
        status.cbSize = sizeof(status);
        // The chain's own verdict first: Wine 8's SSL policy passes a chain whose root the
        // system does not trust. Revocation that cannot be checked (no network) is let go.
        const DWORD dwAllowed = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION
                                | (hCA != nullptr ? CERT_TRUST_IS_UNTRUSTED_ROOT : 0);
        const DWORD dwTrust = pChain->TrustStatus.dwErrorStatus & ~dwAllowed;
        if (!bRootOk || (dwTrust & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) != 0)
            strError = CertificateError(static_cast<DWORD>(CERT_E_UNTRUSTEDROOT));
        else if ((dwTrust & CERT_TRUST_IS_NOT_TIME_VALID) != 0)
            strError = CertificateError(static_cast<DWORD>(CERT_E_EXPIRED));
        else if (dwTrust != 0)
        {
            wchar_t sz[96];
            swprintf(sz, 96, L"the collector's certificate is not accepted (chain status 0x%08lX)", dwTrust);
            strError = sz;
        }
        else if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, pChain, &policy, &status))
            strError = L"the collector's certificate cannot be checked";
        else if (status.dwError != 0)
            strError = CertificateError(status.dwError);
        else
            bOk = true;
        CertFreeCertificateChain(pChain);
    }
    if (hCA != nullptr)
        CertCloseStore(hCA, 0);
    CertFreeCertificateContext(pCert);
    return bOk;
}

bool CSyslogConnection::FlushPending(DWORD dwTimeoutMs, std::wstring& strError)
{
    if (m_nPendingPos >= m_pending.size())
        return true;
    size_t cbSent = 0;
    if (!SendRaw(m_pending.data() + m_nPendingPos, m_pending.size() - m_nPendingPos, &cbSent, dwTimeoutMs, strError))
        return false;
    m_nPendingPos += cbSent;
    if (m_nPendingPos >= m_pending.size())
    {
        m_pending.clear();
        m_nPendingPos = 0;
    }
    return true;
}

bool CSyslogConnection::Send(const char* p, size_t cb, size_t* pcbTaken, DWORD dwTimeoutMs, std::wstring& strError)
{
    *pcbTaken = 0;
    if (m_socket == INVALID_SOCKET)
    {
        strError = L"not connected";
        return false;
    }
    if (m_transport == ST_UDP)
    {
        // A refused datagram comes back as an error on a later send: the collector is not
        // there, which UDP cannot help; the entry counts as sent.
        if (send(m_socket, p, static_cast<int>(cb), 0) == SOCKET_ERROR && WSAGetLastError() == WSAECONNREFUSED)
            send(m_socket, p, static_cast<int>(cb), 0);
        *pcbTaken = cb;
        return true;
    }
    if (!m_bTls)
        return SendRaw(p, cb, pcbTaken, dwTimeoutMs, strError);

    const ULONGLONG tEnd = GetTickCount64() + dwTimeoutMs;
    while (*pcbTaken < cb)
    {
        const ULONGLONG tNow = GetTickCount64();
        if (!FlushPending(tNow < tEnd ? static_cast<DWORD>(tEnd - tNow) : 0, strError))
            return false;
        if (HasPending() || GetTickCount64() >= tEnd)
            break;
        const size_t cbPiece = cb - *pcbTaken < m_sizes.cbMaximumMessage ? cb - *pcbTaken : m_sizes.cbMaximumMessage;
        std::string record(m_sizes.cbHeader + cbPiece + m_sizes.cbTrailer, '\0');
        memcpy(&record[m_sizes.cbHeader], p + *pcbTaken, cbPiece);
        CSecBuffers bufs;
        bufs.buffers[0] = { m_sizes.cbHeader, SECBUFFER_STREAM_HEADER, &record[0] };
        bufs.buffers[1] = { static_cast<unsigned long>(cbPiece), SECBUFFER_DATA, &record[m_sizes.cbHeader] };
        bufs.buffers[2] = { m_sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, &record[m_sizes.cbHeader + cbPiece] };
        bufs.buffers[3] = { 0, SECBUFFER_EMPTY, nullptr };
        bufs.desc.cBuffers = 4;
        if (EncryptMessage(&m_ctx, 0, &bufs.desc, 0) != SEC_E_OK)
        {
            strError = L"TLS: a record could not be encrypted";
            return false;
        }
        record.resize(bufs.buffers[0].cbBuffer + bufs.buffers[1].cbBuffer + bufs.buffers[2].cbBuffer);
        m_pending.append(record);
        *pcbTaken += cbPiece;
    }
    const ULONGLONG tNow = GetTickCount64();
    return FlushPending(tNow < tEnd ? static_cast<DWORD>(tEnd - tNow) : 0, strError);
}

bool CSyslogConnection::PeerClosed()
{
    if (m_socket == INVALID_SOCKET)
        return true;
    if (m_transport == ST_UDP)
        return false;
    // A collector sends nothing we need (for TLS at most a session ticket or an alert):
    // read and drop it; only the end of the stream or an error counts.
    char buffer[4096];
    for (;;)
    {
        const int n = recv(m_socket, buffer, sizeof(buffer), 0);
        if (n > 0)
            continue;
        if (n == 0)
            return true;
        return WSAGetLastError() != WSAEWOULDBLOCK;
    }
}
