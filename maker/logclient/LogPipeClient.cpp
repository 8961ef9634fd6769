/*
 * Builds log records and sends them through dolk_log_record_ex, cutting long text into several
 * records.
 */
#include "LogPipeClient.h"

std::string YxBuildLogRecord(DWORD dwType, const void* text, DWORD cbText)
{
    // An empty result means refusal; a valid record with no text still has its header.
    if (cbText > YX_LOG_MAX_TEXT || (text == nullptr && cbText != 0))
        return std::string();
    std::string rec(YX_LOG_HEADER_SIZE + cbText, '\0');
    dolk_log_put_header(reinterpret_cast<BYTE*>(&rec[0]), dwType, cbText);
    if (cbText != 0)
        rec.replace(YX_LOG_HEADER_SIZE, cbText, static_cast<const char*>(text), cbText);
    return rec;
}

BOOL YxSendLogRecord(DWORD dwType, const void* text, DWORD cbText, DWORD timeoutMs, LPCWSTR pipeName)
{
    // Even a zero timeoutMs leaves YX_LOG_MIN_TAKE_MS for the record to be taken.
    const DWORD takeMs = timeoutMs > YX_LOG_MIN_TAKE_MS ? timeoutMs : YX_LOG_MIN_TAKE_MS;
    const DWORD err = dolk_log_record_ex(pipeName, dwType, text, cbText, timeoutMs, takeMs);
    SetLastError(err);
    return err == ERROR_SUCCESS;
}

BOOL YxSendLogText(DWORD dwType, const void* text, size_t cbText, DWORD timeoutMs, LPCWSTR pipeName)
{
    const char* p = static_cast<const char*>(text);
    if (p == nullptr && cbText != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Tested at the end so that empty text still sends one record.
    do {
        DWORD n = cbText > YX_LOG_MAX_TEXT ? YX_LOG_MAX_TEXT : static_cast<DWORD>(cbText);
        // The time-out applies to each record separately, and a failure leaves the earlier ones
        // sent.
        if (!YxSendLogRecord(dwType, p, n, timeoutMs, pipeName))
            return FALSE;
        p += n;
        cbText -= n;
    } while (cbText != 0);
    return TRUE;
}
