// Record-log entries as syslog messages (RFC 5424) and their framing, as plain functions:
//   SYSLOG_TARGET        a parsed "udp://host:port", "tcp://host:port" or "tls://host:port"
//   ParseSyslogTarget    the target setting, with the reason in words when it is wrong
//   SyslogAppName        a client's image name as an APP-NAME
//   FormatSyslogMessage  one entry as one RFC 5424 message (no framing)
//   FrameOctetCounted    RFC 6587 octet counting: "LEN SP MSG"
#pragma once

#include "RecordJson.h"

#include <string>

enum SYSLOG_TRANSPORT
{
    ST_UDP,
    ST_TCP,
    ST_TLS,
};

struct SYSLOG_TARGET
{
    SYSLOG_TRANSPORT transport = ST_UDP;
    std::string strHost;
    unsigned short nPort = 0;
};

// Empty text is "off" (returns false with an empty strError).
bool ParseSyslogTarget(const std::wstring& text, SYSLOG_TARGET& target, std::wstring& strError);

// "client.exe" -> "client": printable US-ASCII only (others become '_'), at most 48
// characters, "-" when nothing is left.
std::string SyslogAppName(const std::wstring& strImageName);

// strHost: this machine's name as HOSTNAME; dwOwnPid: DOLK's process id, the PROCID of
// entries that are not pipe records (their APP-NAME is "DOLK").
std::string FormatSyslogMessage(const CRecordEntry& entry, const SYSTEMTIME& stLocal, int nOffsetMinutes,
                                const std::string& strHost, DWORD dwOwnPid);

std::string FrameOctetCounted(const std::string& message);
