/*
 * Turns an accepted record into the bytes appended to the daily log. The record's type picks the
 * path: UTF-16 text is converted to the code page, anything else is taken as 8-bit text, and both
 * end in the same line-end rule. Nothing is kept between calls.
 */
#include "LogPipeMessage.h"

size_t TakenTextLength(const char* pText, DWORD cbText, size_t cbAvailable)
{
    // The count comes from the client and may be any DWORD, so a count of 5000 is cut to the 4060
    // bytes behind the header.
    size_t nLimit = cbText < cbAvailable ? cbText : cbAvailable;
    size_t n = 0;
    while (n < nLimit && pText[n] != '\0')
        ++n;
    return n;
}

std::string ApplyLogLineEnds(const char* pBytes, size_t cb)
{
    std::string out;
    out.reserve(cb + cb / 8);
    for (size_t i = 0; i < cb; ++i)
    {
        char ch = pBytes[i];
        // Dropping each CR and adding one before each LF keeps "a\r\nb" as it is, turns "a\nb"
        // into the same bytes and removes a lone CR.
        if (ch == '\r')
            continue;
        if (ch == '\n')
            out += '\r';
        out += ch;
    }
    return out;
}

std::string LogBytesForRecord(const BYTE* pBuffer, UINT nCodePage)
{
    const char* pText = reinterpret_cast<const char*>(pBuffer + LOG_RECORD_HEADER_SIZE);
    const size_t cbAvailable = LOG_PIPE_BUFFER_SIZE - LOG_RECORD_HEADER_SIZE;

    if (RecordType(pBuffer) != LOGMSG_TEXTW)
        return ApplyLogLineEnds(pText, TakenTextLength(pText, RecordTextBytes(pBuffer), cbAvailable));

    // UTF-16 runs to its zero character; the cleared buffer guarantees one at an even offset.
    const wchar_t* pWide = reinterpret_cast<const wchar_t*>(pText);
    int nChars = 0;
    while (static_cast<size_t>(nChars) < cbAvailable / sizeof(wchar_t) && pWide[nChars] != L'\0')
        ++nChars;
    if (nChars == 0)
        return std::string();
    // Given an explicit length, the call neither counts nor writes a terminating zero.
    int cbNeeded = WideCharToMultiByte(nCodePage, 0, pWide, nChars, nullptr, 0, nullptr, nullptr);
    if (cbNeeded <= 0)
        return std::string();
    std::string bytes(static_cast<size_t>(cbNeeded), '\0');
    WideCharToMultiByte(nCodePage, 0, pWide, nChars, &bytes[0], cbNeeded, nullptr, nullptr);
    // A converted character may contain a zero byte only if the text had one; cut there.
    size_t nZero = bytes.find('\0');
    if (nZero != std::string::npos)
        bytes.resize(nZero);
    return ApplyLogLineEnds(bytes.data(), bytes.size());
}
