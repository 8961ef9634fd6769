/* ctl_example: sends one line to the device through a running DOLK and waits for the
 * prompt, over the control channel (dolkctl.h, docs/scripting.md). Plain C.
 *   ctl_example            sends "uname" (and Enter), waits up to 5 s for a prompt ("$ " or "# ")
 * Exit status 0 when the prompt came, 1 when not in time, 3 when no DOLK runs, else 2. */
#include "dolkctl.h"

#include <stdio.h>
#include <string.h>

static int request(HANDLE h, const char* req, char* answer, size_t size)
{
    DWORD written = 0;
    if (!WriteFile(h, req, (DWORD)strlen(req), &written, NULL) || written != strlen(req))
        return 0;
    /* DOLK answers a request at once; a WAIT is answered by its own deadline. */
    if (dolk_ctl_read_line(h, answer, (DWORD)size, 60000) == 0)
        return 0;
    answer[strcspn(answer, "\n")] = '\0';
    return 1;
}

int main(void)
{
    char answer[1024] = "";
    HANDLE h = dolk_ctl_open(2000);
    if (h == INVALID_HANDLE_VALUE)
    {
        fprintf(stderr, "no DOLK is running (error %lu)\n", (unsigned long)GetLastError());
        return 3;
    }
    /* The wait is in place before anything goes out: the answer cannot slip past it.
     * Blanks and the CR inside a word are written as %20 and %0D. */
    if (!request(h, "EXPECT [$#]%20 5000\n", answer, sizeof(answer)) || strncmp(answer, "OK", 2) != 0
        || !request(h, "SEND uname%0D\n", answer, sizeof(answer)) || strncmp(answer, "OK", 2) != 0
        || !request(h, "WAIT\n", answer, sizeof(answer)))
    {
        fprintf(stderr, "DOLK said: %s\n", answer);
        CloseHandle(h);
        return 2;
    }
    CloseHandle(h);
    printf("%s\n", answer);
    return strncmp(answer, "MATCH ", 6) == 0 ? 0 : 1;
}
