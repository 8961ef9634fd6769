#include "YxConsolePrint.h"

#include "CYxLogSender.h"
#include "DolkStream.h"
#include "LogPipeClient.h"

#include <cstdarg>
#include <new>
#include <cstdio>
#include <string>

namespace {

INIT_ONCE g_senderOnce = INIT_ONCE_STATIC_INIT;
CYxLogSender* g_pSender = nullptr;

BOOL CALLBACK CreateSender(PINIT_ONCE, PVOID, PVOID*)
{
    CYxLogSender::Options opt;
    opt.dwType = YX_LOG_TYPE_TEXTA;
    // Gives up a busy pipe only after the server's own default wait; the text stays queued.
    opt.dwAttemptTimeoutMs = 5000;
    // Never destroyed: at process exit the sender thread is already gone, and a destructor
    // running under the loader lock must not wait for it.
    g_pSender = new (std::nothrow) CYxLogSender(opt);
    return g_pSender != nullptr;
}

CYxLogSender* Sender()
{
    if (!InitOnceExecuteOnce(&g_senderOnce, CreateSender, nullptr, nullptr))
        return nullptr;
    return g_pSender;
}

} // namespace

extern "C" void __cdecl yx_console_printf(const char* fmt, ...)
{
    if (fmt == nullptr)
        return;
    char small[512];
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(small, sizeof(small), fmt, args);
    va_end(args);
    std::string big;
    const char* text = small;
    if (n >= static_cast<int>(sizeof(small))) {
        big.resize(static_cast<size_t>(n) + 1);
        vsnprintf(&big[0], big.size(), fmt, again);
        text = big.data();
    }
    va_end(again);
    if (n <= 0)
        return;
    DolkStreamPublish(DSK_SELF, YX_LOG_TYPE_TEXTA, 0, text, static_cast<DWORD>(n));
    if (CYxLogSender* s = Sender())
        s->Post(text, static_cast<size_t>(n));
}

extern "C" int __cdecl yx_console_flush(DWORD timeoutMs)
{
    CYxLogSender* s = Sender();
    return s != nullptr && s->Flush(timeoutMs);
}

extern "C" void __cdecl yx_console_set_pipe_name(const wchar_t* pipeName)
{
    if (CYxLogSender* s = Sender())
        s->SetPipeName(pipeName);
}
