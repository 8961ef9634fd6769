// libFuzzer target: the edits one 8-bit append makes, applied to a model console, against
// the console's append algorithm replayed here byte by byte; and a sequence of appends
// gathered and applied at arbitrary points, against the same appends applied one by one
// with the trim after each.
#include "ConsoleText.h"
#include "ConsolePending.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{
struct Console
{
    std::wstring text;
    int nBeeps = 0;
};

// The page's own characters, as the platform defines them (see shim/windows.h).
bool IsLeadByte(bool bDbcs, uint8_t b) { return bDbcs && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)); }
bool IsTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

void ModelAppend(Console& con, const char* text, size_t count, bool bDbcs)
{
    size_t n = 0;
    while (n < count && text[n] != 0)
        ++n;
    std::wstring out;
    for (size_t i = 0; i < n; ++i)
    {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        if (b == 7)
            ++con.nBeeps;
        else if (b == 8)
        {
            con.text += out;
            out.clear();
            if (!con.text.empty())
                con.text.pop_back();
        }
        else if (b == 10)
            out += L"\r\n";
        else if (b == 13)
            ;
        else if (IsLeadByte(bDbcs, b))
        {
            // A lead byte pairs with the next byte taken only when that is its trail byte;
            // otherwise it stands alone (and cannot be converted) and the next byte is
            // taken on its own.
            if (i + 1 < n && IsTrailByte(static_cast<uint8_t>(text[i + 1])))
            {
                const uint8_t t = static_cast<uint8_t>(text[++i]);
                out += static_cast<wchar_t>(0x4E00 + ((b << 8 | t) & 0x3FFF));
            }
            else
                out += L'\xFFFD';
        }
        else
            out += static_cast<wchar_t>(b);
    }
    con.text += out;
}

void ApplyEdits(Console& con, const std::vector<CONSOLE_EDIT>& edits)
{
    for (const CONSOLE_EDIT& e : edits)
    {
        switch (e.kind)
        {
        case CONSOLE_EDIT::INSERT: con.text += e.strText; break;
        case CONSOLE_EDIT::ERASE_LAST: if (!con.text.empty()) con.text.pop_back(); break;
        case CONSOLE_EDIT::BEEP: ++con.nBeeps; break;
        }
    }
}
}

// Appends one by one with the trim after each (cut nLimit / 5 once nLimit * 4 / 5 are held),
// the inserts cut at the limit: the model of the console's text.
void ModelTrimmedAppend(Console& con, const std::vector<CONSOLE_EDIT>& edits, size_t nLimit)
{
    for (const CONSOLE_EDIT& e : edits)
    {
        if (e.kind == CONSOLE_EDIT::INSERT)
            con.text += e.strText.substr(0, nLimit - std::min(nLimit, con.text.size()));
        else if (e.kind == CONSOLE_EDIT::ERASE_LAST && !con.text.empty())
            con.text.pop_back();
    }
    if (con.text.size() >= nLimit * 4 / 5)
        con.text.erase(0, nLimit / 5);
}

// Input after the flag byte (bit 2 set): a limit byte, then messages separated by 0xFF;
// a message that is 0xFE alone applies what has gathered, 0xFD and n a slice of n % 16.
int FuzzGathering(const uint8_t* data, size_t size)
{
    const size_t nLimit = 5 + data[1] % 100;
    Console model, control;
    CConsolePending pending;
    auto apply = [&](size_t nMax) {
        if (!pending.IsGathering())
            return;
        control.text.erase(control.text.size() - pending.CutBack());
        control.text.erase(0, pending.CutFront());
        size_t n = std::min(nMax, pending.Tail().size());
        control.text += pending.Tail().substr(0, n);
        pending.Applied(n);
        if (pending.IsGathering())
            return;
        if (control.text != model.text)
        {
            fprintf(stderr, "mismatch: gathered %zu chars, one by one %zu\n", control.text.size(), model.text.size());
            abort();
        }
    };
    std::string message;
    for (size_t i = 2; i <= size; ++i)
    {
        if (i < size && data[i] != 0xFF)
        {
            message += static_cast<char>(data[i]);
            continue;
        }
        if (message == "\xFE")
            apply(std::wstring::npos);
        else if (message.size() == 2 && message[0] == '\xFD')
            apply(static_cast<uint8_t>(message[1]) % 16);
        else
        {
            std::vector<CONSOLE_EDIT> edits = BuildConsoleEdits(message.c_str(), message.size(), 1252);
            ModelTrimmedAppend(model, edits, nLimit);
            if (!pending.IsGathering())
                pending.Begin(control.text.size(), static_cast<UINT>(nLimit));
            pending.Append(edits);
        }
        message.clear();
    }
    apply(std::wstring::npos);
    return 0;
}

// Input: one flag byte (bit 0: the double-byte page; bit 1: the console already holds a
// line), two bytes of count, then the text. The text is always followed by a zero byte, as
// the pipe's cleared buffer guarantees.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    if (data[0] & 4)
        return FuzzGathering(data, size);
    const bool bDbcs = data[0] & 1;
    const size_t count = data[1] | data[2] << 8;
    std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

    Console want, got;
    if (data[0] & 2)
        want.text = got.text = L"ab\r\n";

    ApplyEdits(got, BuildConsoleEdits(text.c_str(), count, bDbcs ? 932 : 1252));
    ModelAppend(want, text.c_str(), count, bDbcs);
    if (got.text != want.text || got.nBeeps != want.nBeeps)
    {
        fprintf(stderr, "mismatch: model %zu chars %d beeps, code %zu chars %d beeps\n", want.text.size(),
                want.nBeeps, got.text.size(), got.nBeeps);
        abort();
    }
    return 0;
}
