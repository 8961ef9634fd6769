// The requests of the control channel and the stream readers that answer them; all run on
// the control thread.
#include "ControlServerImpl.h"

using namespace ctlsrv;

void ApplySerialSettings(const DolkSettings& s, SMS_CONFIG& cfg)
{
    if (s.bPort)
        wcsncpy_s(cfg.szPortName, _countof(cfg.szPortName), Wide(s.strPort).c_str(), _TRUNCATE);
    if (s.bBaud)
        cfg.dwBaudRate = s.nBaud;
    if (s.bDataBits)
        cfg.dwDataBits = s.nDataBits;
    if (s.bParity)
        cfg.dwParity = s.nParity;
    if (s.bStopBits)
        cfg.dwStopBits = s.nStopBits;
    if (s.bFlow)
        cfg.dwFlowControl = s.nFlow;
}

// ---------------------------------------------------------------- requests

void CControlServer::Impl::Handle(CClient& c, const std::string& line)
{
    std::vector<std::string> w;
    std::string strError;
    if (!ctl::SplitLine(line, w, strError))
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, strError));
        return;
    }
    typedef std::vector<std::string> Words;
    struct CRequest
    {
        const char* pszName;
        void (*pfn)(Impl& self, CClient& c, const Words& w);
    };
    static const CRequest REQUESTS[] = {
        { "VERSION",
          [](Impl& self, CClient& c, const Words&) {
              self.Reply(c, ctl::JoinLine({ "OK", std::to_string(DOLK_CTL_PROTOCOL), DOLK_VERSION_TEXT }));
          } },
        { "STATUS", [](Impl& self, CClient& c, const Words&) { self.OnStatus(c); } },
        { "SEND", [](Impl& self, CClient& c, const Words& w) { self.OnSend(c, w); } },
        { "EXPECT", [](Impl& self, CClient& c, const Words& w) { self.OnExpect(c, w); } },
        { "WAIT", [](Impl& self, CClient& c, const Words&) { self.OnWait(c); } },
        { "FOLLOW", [](Impl& self, CClient& c, const Words& w) { self.OnFollow(c, w); } },
        { "LINES", [](Impl& self, CClient& c, const Words& w) { self.OnLines(c, w); } },
        { "BREAK", [](Impl& self, CClient& c, const Words& w) { self.OnBreak(c, w); } },
        { "CONNECT", [](Impl& self, CClient& c, const Words& w) { self.OnConnect(c, w, false); } },
        { "OPTIONS", [](Impl& self, CClient& c, const Words& w) { self.OnConnect(c, w, true); } },
        { "DISCONNECT", [](Impl& self, CClient& c, const Words&) { self.OnDisconnect(c); } },
    };
    const std::string cmd = Upper(w[0]);
    for (const CRequest& r : REQUESTS)
        if (cmd == r.pszName)
        {
            r.pfn(*this, c, w);
            return;
        }
    if (cmd.empty())
        Reply(c, Err(DOLK_CTL_EUSAGE, "empty request"));
    else
        Reply(c, Err(DOLK_CTL_EUSAGE, "unknown request \"" + w[0].substr(0, 64) + "\""));
}

void CControlServer::Impl::OnStatus(CClient& c)
{
    CSerialMonitorSerivce* pSerial = &m_serial;
    // The channel's own counts, taken here where they live.
    unsigned nExpects = 0;
    for (auto& kv : m_clients)
        nExpects += kv.second->bArmed ? 1 : 0;
    const std::string channel = "clients=" + std::to_string(m_clients.size()) + " followers="
                                + std::to_string(m_nFollowers) + " expects=" + std::to_string(nExpects);
    Defer(m_slowWorker, c, [pSerial, channel]() {
        SMS_CONFIG cfg = {};
        pSerial->SMS_GetConfig(&cfg);
        WCHAR reason[256] = L"";
        const SMS_STATE state = pSerial->SMS_GetState(reason, 256);
        DWORD dwModem = 0;
        const DWORD dwModemResult = pSerial->SMS_GetModemStatus(&dwModem);
        SMS_COUNTERS counters = {};
        pSerial->SMS_GetCounters(&counters);
        static const char* const STATES[] = { "stopped", "no-port", "waiting", "connected", "disconnected", "error", "starting" };
        auto line = [&](const char* name, DWORD mask) {
            if (dwModemResult != ERROR_SUCCESS)
                return std::string(name) + "=?";
            return std::string(name) + ((dwModem & mask) ? "=on" : "=off");
        };
        std::vector<std::string> w = {
            "OK",
            "port=" + Utf8(cfg.szPortName, wcslen(cfg.szPortName)),
            "baud=" + std::to_string(cfg.dwBaudRate),
            "data-bits=" + std::to_string(cfg.dwDataBits),
            "parity=" + ctl::ParityName(cfg.dwParity),
            "stop-bits=" + ctl::StopBitsName(cfg.dwStopBits),
            "flow=" + ctl::FlowName(cfg.dwFlowControl),
            "framing=" + Utf8(FramingText(cfg)),
            std::string("state=") + (state >= 0 && state <= SMS_STATE_STARTING ? STATES[state] : "unknown"),
            "text=" + Utf8(ConnectionStateText(TRUE, state, reason, cfg)),
            std::string("dtr=") + (pSerial->SMS_GetOutputLine(SMS_LINE_DTR) ? "on" : "off"),
            std::string("rts=") + (pSerial->SMS_GetOutputLine(SMS_LINE_RTS) ? "on" : "off"),
            line("cts", MS_CTS_ON), line("dsr", MS_DSR_ON), line("dcd", MS_RLSD_ON), line("ri", MS_RING_ON),
            "lines=" + Utf8(ModemStatusText(dwModemResult)),
            "rx=" + std::to_string(counters.nRxBytes),
            "tx=" + std::to_string(counters.nTxBytes),
            "dropped=" + std::to_string(counters.nDroppedBytes),
        };
        std::string answer = ctl::JoinLine(w);
        answer.insert(answer.size() - 1, " " + channel);
        return answer;
    });
}

void CControlServer::Impl::OnSend(CClient& c, const std::vector<std::string>& w)
{
    uint64_t timeout = SEND_TIMEOUT_MS;
    if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && !ctl::ParseNumber(w[2], 1, 60000, timeout)))
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, "SEND takes the bytes and at most a time-out of 1 to 60000 ms"));
        return;
    }
    CSerialMonitorSerivce* pSerial = &m_serial;
    std::string data = w[1];
    const DWORD dwTimeout = static_cast<DWORD>(timeout);
    Defer(m_sendWorker, c, [pSerial, data, dwTimeout]() {
        DWORD cbWritten = 0;
        if (data.empty())
            return Ok("0");
        // The same call as a typed key: the bytes become the stream's sent entries.
        pSerial->SMS_Send(reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()), &cbWritten,
                          dwTimeout, SMS_PORT_CURRENT);
        if (cbWritten == data.size())
            return Ok(std::to_string(cbWritten));
        WCHAR reason[256] = L"";
        SMS_CONFIG cfg = {};
        pSerial->SMS_GetConfig(&cfg);
        const SMS_STATE state = pSerial->SMS_GetState(reason, 256);
        if (state != SMS_STATE_CONNECTED)
            return Err(DOLK_CTL_ENODEVICE, "no device connected: " + Utf8(ConnectionStateText(TRUE, state, reason, cfg)));
        return Err(DOLK_CTL_EREFUSED, std::to_string(cbWritten) + " of " + std::to_string(data.size())
                                          + " bytes written in " + std::to_string(dwTimeout) + " ms");
    });
}

void CControlServer::Impl::OnExpect(CClient& c, const std::vector<std::string>& w)
{
    uint64_t timeout = 0;
    if (w.size() != 3 || !ctl::ParseNumber(w[2], 0, 86400000, timeout))
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, "EXPECT takes a regular expression and a time-out of 0 to 86400000 ms"));
        return;
    }
    // The polynomial executor: a user's pattern such as (a+)+$ must not backtrack for ever
    // on the control thread. It takes no back-references.
    std::regex re;
    try
    {
        re.assign(w[1], std::regex_constants::ECMAScript | std::regex_constants::multiline | std::regex_constants::__polynomial);
    }
    catch (const std::regex_error& e)
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, std::string("bad regular expression: ") + e.what()));
        return;
    }
    if (!WatchStream())
    {
        Reply(c, Err(DOLK_CTL_EBUSY, "the stream has no reader free"));
        return;
    }
    c.re = std::move(re);
    c.bArmed = true;
    c.bWaiting = false;
    c.bMatched = false;
    c.bTimedOut = false;
    c.strSeen.clear();
    c.nSearchFrom = 0;
    c.strMatch.clear();
    // Only what is published from here on counts: the wait is in place before the script's
    // next request can send anything.
    c.nArmSeq = DolkStreamNextSequence(nullptr);
    c.tExpectDeadline = GetTickCount64() + timeout;
    Reply(c, Ok());
}

void CControlServer::Impl::OnWait(CClient& c)
{
    if (!c.bArmed)
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, "WAIT needs an EXPECT before it"));
        return;
    }
    // Output already read may be waiting in the stream's queue: take it first.
    OnExpectStream();
    if (c.bMatched)
    {
        c.bArmed = false;
        Reply(c, ctl::JoinLine({ "MATCH", c.strMatch }));
    }
    else if (c.bTimedOut)
    {
        c.bArmed = false;
        Reply(c, Err(DOLK_CTL_ETIMEOUT, "no match in time"));
    }
    else
        c.bWaiting = true;
}

// Every reader reads one batch, after the queue is rid of the stream's other messages: a
// read that leaves entries posts afresh, and extra reads (a follower's after its write, a
// WAIT's) would otherwise pile duplicates into the queue until posts fail.
void CControlServer::Impl::OnStreamMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, m_hStreamWnd, WM_CTL_EXPECT_STREAM, WM_CTL_FOLLOW_STREAM, PM_REMOVE))
    {
    }
    m_tLastStreamRead = GetTickCount64();
    OnExpectStream();
    OnFollowStream();
}

void CControlServer::Impl::OnExpectStream()
{
    const DOLK_STREAM_ENTRY* pEntries = nullptr;
    UINT nRead = 0;
    ULONGLONG nLost = 0;
    std::vector<CClient*> watchers;
    for (auto& kv : m_clients)
        if ((kv.second->bArmed && !kv.second->bMatched && !kv.second->bTimedOut) || kv.second->bStateWait)
            watchers.push_back(kv.second.get());
    // One batch per message; the stream posts again while more remain.
    m_expectReader.Read(pEntries, nRead, nLost);
    if (watchers.empty())
        return;
    for (CClient* pc : watchers)
    {
        CClient& c = *pc;
        bool bNew = false;
        for (UINT i = 0; i < nRead; ++i)
        {
            const DOLK_STREAM_ENTRY& e = pEntries[i];
            if (c.bStateWait && e.dwKind == DSK_SERIAL_STATE && e.nSequence >= c.nStateSeq)
            {
                const bool bFinal = c.bWantDisconnected
                                        ? e.dwType == SMS_STATE_DISCONNECTED
                                        : (e.dwType == SMS_STATE_CONNECTED || e.dwType == SMS_STATE_ERROR
                                           || e.dwType == SMS_STATE_WAITING || e.dwType == SMS_STATE_NO_PORT);
                if (bFinal)
                    c.tStateDeadline = 0;   // answered below, after the batch
            }
            // The main device's output only (dwType 0): a port a view opened is not the one
            // a script sends to.
            if (c.bArmed && !c.bMatched && e.dwKind == DSK_DEVICE_RX && e.dwType == 0 && e.nSequence >= c.nArmSeq)
            {
                c.strSeen.append(reinterpret_cast<const char*>(e.pData), e.cbData);
                bNew = true;
            }
        }
        if (c.bStateWait && c.tStateDeadline == 0)
            FinishStateWait(c);
        if (!bNew || c.bMatched)
            continue;
        std::smatch m;
        if (std::regex_search(c.strSeen, m, c.re))
        {
            c.bMatched = true;
            c.strMatch = m.str(0);
            if (c.bWaiting)
            {
                c.bWaiting = false;
                c.bArmed = false;
                Reply(c, ctl::JoinLine({ "MATCH", c.strMatch }));
            }
        }
        else if (c.strSeen.size() > CONTROL_EXPECT_WINDOW)
            c.strSeen.erase(0, c.strSeen.size() - CONTROL_EXPECT_WINDOW);
    }
}

void CControlServer::Impl::OnFollow(CClient& c, const std::vector<std::string>& w)
{
    // FOLLOW WHAT FROM COUNT: all|device|records, now|oldest, 0 = until the client goes.
    uint64_t count = 0;
    const std::string what = w.size() > 1 ? w[1] : "all";
    const std::string from = w.size() > 2 ? w[2] : "now";
    if (w.size() > 4 || (what != "all" && what != "device" && what != "records") || (from != "now" && from != "oldest")
        || (w.size() > 3 && !ctl::ParseNumber(w[3], 0, UINT64_MAX, count)))
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, "FOLLOW takes all, device or records; now or oldest; and a count"));
        return;
    }
    if (m_nFollowers >= CONTROL_MAX_FOLLOWERS)
    {
        Reply(c, Err(DOLK_CTL_EBUSY, std::to_string(CONTROL_MAX_FOLLOWERS) + " clients follow the stream already"));
        return;
    }
    if (!c.reader.Open(m_hStreamWnd, WM_CTL_FOLLOW_STREAM, from == "oldest" ? DOLK_STREAM_FROM_OLDEST : 0))
    {
        Reply(c, Err(DOLK_CTL_EBUSY, "the stream has no reader free"));
        return;
    }
    ++m_nFollowers;
    c.bFollowing = true;
    c.bDevice = what != "records";
    c.bRecords = what != "device";
    c.bSinceStart = from == "oldest";
    c.bFirstBatch = true;
    c.nLeft = count;
    c.bCounted = count != 0;
    Reply(c, Ok(), false);
    while (c.bFollowing && c.strOut.size() < CONTROL_FOLLOW_HIGH_WATER && ReadFollower(c))
    {
    }
}

void CControlServer::Impl::OnFollowStream()
{
    std::vector<CClient*> followers;
    for (auto& kv : m_clients)
        if (kv.second->bFollowing)
            followers.push_back(kv.second.get());
    for (CClient* pc : followers)
        if (pc->bFollowing && pc->strOut.size() < CONTROL_FOLLOW_HIGH_WATER)
            ReadFollower(*pc);
}

// One batch for one follower. True when more remain.
bool CControlServer::Impl::ReadFollower(CClient& c)
{
    const DOLK_STREAM_ENTRY* pEntries = nullptr;
    UINT nRead = 0;
    ULONGLONG nLost = 0;
    const bool bMore = c.reader.Read(pEntries, nRead, nLost);
    if (c.bFirstBatch && nRead > 0)
    {
        c.bFirstBatch = false;
        // From the start: what the ring let go before this reader opened is lost too.
        if (c.bSinceStart && pEntries[0].nSequence > 1)
            nLost += pEntries[0].nSequence - 1;
    }
    if (nLost != 0)
        c.strOut += "LOST " + std::to_string(nLost) + "\n";
    for (UINT i = 0; i < nRead && c.bFollowing; ++i)
    {
        const DOLK_STREAM_ENTRY& e = pEntries[i];
        const bool bDevice = e.dwKind == DSK_DEVICE_RX || e.dwKind == DSK_DEVICE_TX || e.dwKind == DSK_SERIAL_STATE;
        if (bDevice ? !c.bDevice : !c.bRecords)
            continue;
        c.strOut += ctl::JoinLine({ "E", std::to_string(e.nSequence), std::to_string(e.nTime), ctl::KindName(e.dwKind),
                                    std::to_string(e.dwType), std::to_string(e.dwProcessId), EntryText(e) });
        if (c.bCounted && --c.nLeft == 0)
            EndFollow(c);
    }
    StartWrite(c);
    return bMore && c.bFollowing;
}

void CControlServer::Impl::EndFollow(CClient& c)
{
    c.reader.Close();
    c.bFollowing = false;
    --m_nFollowers;
    Reply(c, "END\n");
}

static std::string LineWords(DWORD dwResult, const CString& text, int* pCode)
{
    if (dwResult == ERROR_SUCCESS)
        *pCode = 0;
    else if (dwResult == ERROR_NOT_CONNECTED)
        *pCode = DOLK_CTL_ENODEVICE;
    else
        *pCode = DOLK_CTL_EREFUSED;
    return Utf8(text);
}

void CControlServer::Impl::OnLines(CClient& c, const std::vector<std::string>& w)
{
    // LINES DTR on|off [RTS on|off]
    std::vector<std::pair<DWORD, BOOL>> lines;
    bool bOk = w.size() >= 3 && w.size() % 2 == 1;
    for (size_t i = 1; bOk && i + 1 < w.size(); i += 2)
    {
        const std::string name = Upper(w[i]);
        const std::string value = Upper(w[i + 1]);
        if ((name != "DTR" && name != "RTS") || (value != "ON" && value != "OFF"))
            bOk = false;
        else
            lines.emplace_back(name == "DTR" ? SMS_LINE_DTR : SMS_LINE_RTS, value == "ON");
    }
    if (!bOk)
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, "LINES takes DTR or RTS, each with on or off"));
        return;
    }
    CSerialMonitorSerivce* pSerial = &m_serial;
    Defer(m_slowWorker, c, [pSerial, lines]() {
        std::string text;
        int worst = 0;
        for (const auto& l : lines)
        {
            const DWORD dwResult = pSerial->SMS_SetOutputLine(l.first, l.second);
            int code = 0;
            const std::string words = LineWords(dwResult, OutputLineText(l.first == SMS_LINE_DTR ? L"DTR" : L"RTS",
                                                                         l.second, dwResult), &code);
            text += (text.empty() ? "" : "; ") + words;
            if (code > worst)
                worst = code;
        }
        return worst == 0 ? Ok(text) : Err(worst, text);
    });
}

void CControlServer::Impl::OnBreak(CClient& c, const std::vector<std::string>& w)
{
    uint64_t ms = 250;
    if (w.size() > 2 || (w.size() == 2 && !ctl::ParseNumber(w[1], 1, SMS_MAX_BREAK_MS, ms)))
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, Utf8(BreakText(0, ERROR_INVALID_PARAMETER))));
        return;
    }
    CSerialMonitorSerivce* pSerial = &m_serial;
    const DWORD dwMs = static_cast<DWORD>(ms);
    Defer(m_slowWorker, c, [pSerial, dwMs]() {
        const DWORD dwResult = pSerial->SMS_SendBreak(dwMs);
        int code = 0;
        const std::string text = LineWords(dwResult, BreakText(dwMs, dwResult), &code);
        return code == 0 ? Ok(text) : Err(code, text);
    });
}

void CControlServer::Impl::OnConnect(CClient& c, const std::vector<std::string>& w, bool bOptions)
{
    DolkSettings s;
    uint64_t timeout = STATE_TIMEOUT_MS;
    for (size_t i = 1; i < w.size(); ++i)
    {
        std::string key, value, strError;
        if (!ctl::SplitKeyValue(w[i], key, value))
        {
            Reply(c, Err(DOLK_CTL_EUSAGE, "\"" + w[i].substr(0, 64) + "\" is not key=value"));
            return;
        }
        if (key == "timeout")
        {
            if (!ctl::ParseNumber(value, 0, 60000, timeout))
            {
                Reply(c, Err(DOLK_CTL_EUSAGE, "timeout: give 0 to 60000 ms"));
                return;
            }
            continue;
        }
        if ((!bOptions && key == "look") || !SetDolkSetting(s, key, value, strError))
        {
            Reply(c, Err(DOLK_CTL_EUSAGE, strError.empty() ? "unknown setting \"" + key + "\"" : strError));
            return;
        }
    }
    SMS_CONFIG before = {};
    m_serial.SMS_GetConfig(&before);
    SMS_CONFIG cfg = before;
    ApplySerialSettings(s, cfg);
    if (!bOptions && cfg.szPortName[0] == L'\0')
    {
        Reply(c, Err(DOLK_CTL_EUSAGE, "no port chosen: give one, such as COM5"));
        return;
    }

    if (bOptions)
    {
        // A second start of dolk.exe: the settings as the view's Connect takes them, then
        // the look and the window, which need the user-interface thread.
        if (s.AnySerial())
        {
            m_serial.SMS_SetConfig(&cfg);
            m_serial.SMS_Connect();
        }
        Impl* self = this;
        const uint32_t nLook = s.bLook ? s.nLookId : 0;
        Defer(m_slowWorker, c, [self, nLook]() {
            std::string strLook;
            const bool bRan = self->RunOnUi([self, nLook, &strLook]() {
                if (nLook != 0)
                    strLook = self->m_host.ApplyLook(nLook);
                self->m_host.BringToFront();
            });
            if (!bRan)
                return Err(DOLK_CTL_EBUSY, "the window did not answer within " + std::to_string(CONTROL_UI_TIMEOUT_MS) + " ms");
            if (!strLook.empty())
                return Err(DOLK_CTL_EREFUSED, strLook);
            return Ok("applied");
        });
        return;
    }

    WCHAR reason[256] = L"";
    const SMS_STATE state = m_serial.SMS_GetState(reason, 256);
    if (SameConfig(before, cfg) && state == SMS_STATE_CONNECTED)
    {
        Reply(c, Ok(Utf8(ConnectionStateText(TRUE, state, reason, cfg))));
        return;
    }
    BeginStateWait(c, false, timeout);
    if (!SameConfig(before, cfg))
        m_serial.SMS_SetConfig(&cfg);
    m_serial.SMS_Connect();
}

void CControlServer::Impl::OnDisconnect(CClient& c)
{
    WCHAR reason[256] = L"";
    if (m_serial.SMS_GetState(reason, 256) == SMS_STATE_DISCONNECTED)
    {
        Reply(c, Ok(Utf8(CString(L"Disconnected"))));
        return;
    }
    BeginStateWait(c, true, STATE_TIMEOUT_MS);
    m_serial.SMS_Disconnect();
}

void CControlServer::Impl::BeginStateWait(CClient& c, bool bWantDisconnected, ULONGLONG nTimeoutMs)
{
    // The state entry that answers comes after this sequence number. Without a reader the
    // answer comes at the deadline, from the state then.
    WatchStream();
    c.bStateWait = true;
    c.bWantDisconnected = bWantDisconnected;
    c.nStateSeq = DolkStreamNextSequence(nullptr);
    c.tStateDeadline = GetTickCount64() + nTimeoutMs;
}

void CControlServer::Impl::FinishStateWait(CClient& c)
{
    c.bStateWait = false;
    SMS_CONFIG cfg = {};
    m_serial.SMS_GetConfig(&cfg);
    WCHAR reason[256] = L"";
    const SMS_STATE state = m_serial.SMS_GetState(reason, 256);
    const std::string text = Utf8(ConnectionStateText(TRUE, state, reason, cfg));
    const bool bOk = c.bWantDisconnected ? state == SMS_STATE_DISCONNECTED : state == SMS_STATE_CONNECTED;
    Reply(c, bOk ? Ok(text) : Err(DOLK_CTL_ENODEVICE, text));
}

