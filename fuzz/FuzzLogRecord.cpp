// libFuzzer target: the receive buffer as the pipe server fills it from one message, the
// acceptance test and the bytes the daily log gets, checked against a model of the rules
// written here from scratch.
#include "LogPipeMessage.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool ModelAccepts(uint64_t cbRead) { return cbRead >= 36 && cbRead <= 2047; }

// The log's bytes for an accepted record in a 4096-byte buffer that was zero before the read.
std::string ModelLogBytes(const uint8_t* buf)
{
    const uint32_t type = Le32(buf + 4);
    const uint32_t cbText = Le32(buf + 32);
    std::string taken;
    if (type != 2)
    {
        for (uint64_t i = 0; i < cbText && 36 + i < 4096 && buf[36 + i] != 0; ++i)
            taken += static_cast<char>(buf[36 + i]);
    }
    else
    {
        // UTF-16 up to its zero character, into the 8-bit page: Latin-1 here, '?' beyond it.
        for (size_t off = 36; off + 1 < 4096; off += 2)
        {
            unsigned ch = buf[off] | buf[off + 1] << 8;
            if (ch == 0)
                break;
            taken += ch <= 0xFF ? static_cast<char>(ch) : '?';
        }
    }
    std::string out;
    for (char c : taken)
    {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

[[noreturn]] void Fail(const char* what, const std::string& want, const std::string& got)
{
    fprintf(stderr, "mismatch in %s: model %zu bytes, code %zu bytes\n", what, want.size(), got.size());
    for (size_t i = 0; i < want.size() || i < got.size(); ++i)
    {
        if (i >= want.size() || i >= got.size() || want[i] != got[i])
        {
            fprintf(stderr, "first difference at byte %zu\n", i);
            break;
        }
    }
    abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A 32-bit count wraps in the acceptance test; try the input's first word as a count too.
    if (size >= 4)
    {
        uint32_t v = Le32(data);
        if (IsAcceptedRecordSize(v) != ModelAccepts(v))
            Fail("IsAcceptedRecordSize(word)", std::to_string(ModelAccepts(v)), std::to_string(IsAcceptedRecordSize(v)));
    }

    // One read of at most 2048 bytes into the cleared buffer; a longer message leaves the rest.
    static uint8_t buf[LOG_PIPE_BUFFER_SIZE];
    memset(buf, 0, sizeof(buf));
    const size_t cbRead = size < LOG_PIPE_READ_SIZE ? size : LOG_PIPE_READ_SIZE;
    memcpy(buf, data, cbRead);

    const bool bAccepted = IsAcceptedRecordSize(static_cast<DWORD>(cbRead));
    if (bAccepted != ModelAccepts(cbRead))
        Fail("IsAcceptedRecordSize(read)", std::to_string(ModelAccepts(cbRead)), std::to_string(bAccepted));
    if (!bAccepted)
        return 0;

    const std::string got = LogBytesForRecord(buf, CP_ACP);
    const std::string want = ModelLogBytes(buf);
    if (got != want)
        Fail("LogBytesForRecord", want, got);

    // The 8-bit take on its own, also with a window shorter than the buffer.
    const uint32_t cbText = Le32(buf + 32);
    const size_t cbWindow = cbRead - 36;
    size_t nModel = 0;
    while (nModel < cbText && nModel < cbWindow && buf[36 + nModel] != 0)
        ++nModel;
    size_t nGot = TakenTextLength(reinterpret_cast<const char*>(buf + 36), cbText, cbWindow);
    if (nGot != nModel)
        Fail("TakenTextLength", std::to_string(nModel), std::to_string(nGot));
    return 0;
}
