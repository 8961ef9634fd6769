// Line control of the serial service: DTR, RTS, break and the modem lines.
#include "SerialServiceImpl.h"

namespace {

// Gives the slot in m_adwLineResult, 0 for DTR and 1 for RTS. Any other value gives -1, which
// callers must reject before indexing.
int LineIndex(DWORD dwLine)
{
    return dwLine == SMS_LINE_DTR ? 0 : dwLine == SMS_LINE_RTS ? 1 : -1;
}

} // namespace

DWORD CSerialMonitorSerivce::SMS_SetOutputLine(DWORD dwLine, BOOL bOn)
{
    Impl* p = m_pImpl;
    const int i = LineIndex(dwLine);
    if (p == nullptr || i < 0)
        return ERROR_INVALID_PARAMETER;
    SMS_CONFIG cfg;
    p->EffectiveConfig(&cfg);
    // Under RTS/CTS flow control RTS isn't the caller's to set, so the call is refused before
    // anything is saved.
    if (dwLine == SMS_LINE_RTS && cfg.dwFlowControl == SMS_FLOW_RTSCTS)
        return ERROR_INVALID_PARAMETER;
    SMS_LINE_SETTINGS lines;
    // The write below stores both lines, so the current pair is read first; otherwise changing DTR
    // would put RTS back to its default.
    SmsReadLineSettings(&lines);
    (i == 0 ? lines.bDtr : lines.bRts) = bOn != FALSE;
    // Saved before the port is tried: on ERROR_BUSY or ERROR_NOT_CONNECTED the new choice stays
    // stored, while m_adwLineResult keeps its earlier value.
    if (!SmsWriteLineSettings(lines))
        return ERROR_CANTWRITE;

    CTimedLock port(p->m_lockPort, false, SMS_PORT_WAIT_MS);
    if (const DWORD dwError = p->PortError(port))
        return dwError;
    const DWORD fn = i == 0 ? (bOn ? SETDTR : CLRDTR) : (bOn ? SETRTS : CLRRTS);
    const DWORD result = EscapeCommFunction(p->m_hPort, fn) ? ERROR_SUCCESS : GetLastError();
    // Taken with m_lockPort still held, so the lock order here is port, then state.
    CExclusiveLockGuard guard(p->m_lockState);
    p->m_adwLineResult[i] = result;
    return result;
}

BOOL CSerialMonitorSerivce::SMS_GetOutputLine(DWORD dwLine) const
{
    SMS_LINE_SETTINGS lines;
    SmsReadLineSettings(&lines);
    // Answers from the saved settings, not the port; an unknown line reads as TRUE.
    return dwLine == SMS_LINE_DTR ? lines.bDtr : dwLine == SMS_LINE_RTS ? lines.bRts : TRUE;
}

DWORD CSerialMonitorSerivce::SMS_GetOutputLineResult(DWORD dwLine) const
{
    const int i = LineIndex(dwLine);
    if (m_pImpl == nullptr || i < 0)
        return ERROR_INVALID_PARAMETER;
    CSharedLockGuard guard(m_pImpl->m_lockState);
    return m_pImpl->m_adwLineResult[i];
}

DWORD CSerialMonitorSerivce::SMS_SendBreak(DWORD dwMs)
{
    Impl* p = m_pImpl;
    if (p == nullptr || dwMs == 0 || dwMs > SMS_MAX_BREAK_MS)
        return ERROR_INVALID_PARAMETER;
    // A byte written during the break would be lost in it: writes wait.
    CTimedLock write(p->m_lockWrite, true, SMS_PORT_WAIT_MS);
    if (!write.Held())
        return ERROR_BUSY;
    CTimedLock port(p->m_lockPort, false, SMS_PORT_WAIT_MS);
    if (const DWORD dwError = p->PortError(port))
        return dwError;
    if (!SetCommBreak(p->m_hPort))
        return GetLastError();
    // Blocks the caller with both locks held, so the service thread can't withdraw the port until
    // the break ends. Waiting for the locks can add up to 500 ms each.
    Sleep(dwMs);
    return ClearCommBreak(p->m_hPort) ? ERROR_SUCCESS : GetLastError();
}

DWORD CSerialMonitorSerivce::SMS_GetModemStatus(DWORD* pdwStatus) const
{
    // Cleared before the checks, so a busy or unconnected port leaves 0 rather than a stale value.
    if (pdwStatus != nullptr)
        *pdwStatus = 0;
    Impl* p = m_pImpl;
    if (p == nullptr || pdwStatus == nullptr)
        return ERROR_INVALID_PARAMETER;
    // Views poll this on their window's thread: a short wait, and a busy answer rather than a
    // stall while the service thread swaps the port.
    CTimedLock port(p->m_lockPort, false, SMS_STATUS_WAIT_MS);
    if (const DWORD dwError = p->PortError(port))
        return dwError;
    return GetCommModemStatus(p->m_hPort, pdwStatus) ? ERROR_SUCCESS : GetLastError();
}
