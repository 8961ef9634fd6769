// libFuzzer target: edits of the console control's text model, read from the input, each
// rewrapping only from the row before it; after every edit the rows must be those of the
// whole text wrapped anew.
#include "ConsoleTextModel.h"
#include "ConsoleTextTestMeasure.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
const wchar_t ALPHABET[] = { L'a', L'b', L' ', L'\t', L'\r', L'\n', 0xD83D, 0xDE00, L'W', L'.' };

bool SameRows(const CConsoleTextModel& a, const CConsoleTextModel& b)
{
    if (a.RowCount() != b.RowCount())
        return false;
    for (size_t r = 0; r < a.RowCount(); ++r)
        if (a.RowStart(r) != b.RowStart(r))
            return false;
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    CTestMeasure measure(0, 24, 32);   // widths 1 to 16 by character
    const int nWidth = data[0] % 4 == 0 ? 0 : data[0];
    CConsoleTextModel model;
    model.SetLimit(1 + data[0] * 4u);
    for (size_t at = 1; at + 3 <= size; at += 3)
    {
        const size_t nStart = model.Size() ? data[at] % (model.Size() + 1) : 0;
        const size_t nEnd = nStart + data[at + 1] % 4;
        std::wstring insert;
        for (unsigned k = 0; k < data[at + 2] % 6u; ++k)
            insert += ALPHABET[(data[at + 2] / 6u + k * 7u) % (sizeof(ALPHABET) / sizeof(ALPHABET[0]))];
        const bool bHonorLimit = (data[at + 1] & 0x80) != 0;
        CConsoleTextModel::CEdit edit = model.Plan(nStart, nEnd, insert.size(), bHonorLimit);
        if (edit.Empty())
            continue;
        model.Apply(edit, insert.data(), (data[at + 1] & 0x40) != 0, nWidth, measure);

        CConsoleTextModel whole;
        const std::wstring& text = model.Text();
        whole.Apply(whole.Plan(0, 0, text.size(), false), text.data(), false, nWidth, measure);
        if (!SameRows(model, whole))
        {
            fprintf(stderr, "mismatch after an edit at %zu\n", nStart);
            abort();
        }
    }
    return 0;
}
