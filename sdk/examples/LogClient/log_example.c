/* log_example: sends three lines to a running DOLK with dolklog.h, and says what failed.
 * Build: x86_64-w64-mingw32-gcc log_example.c -I <sdk>/include -o log_example.exe */
#include "dolklog.h"

#include <stdio.h>

int main(void)
{
    DWORD err;
    int step;

    /* UTF-8 in, UTF-16 records out: every character reaches the console. */
    err = dolk_log(DOLK_LOG_TEXTW, "log_example: Gr\xC3\xBC\xC3\x9F" "e \xE2\x86\x92 \xE6\x97\xA5\xE6\x9C\xAC\n");
    for (step = 1; err == ERROR_SUCCESS && step <= 2; ++step)
        err = dolk_logf(DOLK_LOG_TEXTA, "log_example: step %d of %d\n", step, 2);
    if (err != ERROR_SUCCESS)
    {
        fprintf(stderr, "log_example: %s (error %lu)\n", dolk_log_error_text(err), (unsigned long)err);
        return 1;
    }
    return 0;
}
