/* Stands in for a desktop app in tests. Sleeps until SIGTERM; with
 * VONDREL_FAKE_APP_IGNORE_TERM=1 in its environment it ignores SIGTERM (an app that will
 * not quit). With VONDREL_FAKE_APP_MARK set, it appends its arguments to that file. With
 * VONDREL_FAKE_APP_READY set, it creates that file once both are done. With
 * VONDREL_FAKE_APP_NEEDS_SCRIPT=1 it stands in for an interpreter: it ends at once, status 2,
 * when its first argument is no readable file. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* mark = getenv("VONDREL_FAKE_APP_MARK");
    if (mark && *mark) {
        FILE* f = fopen(mark, "a");
        if (f) {
            for (int i = 1; i < argc; ++i)
                fprintf(f, "%s%s", i > 1 ? " " : "", argv[i]);
            fputc('\n', f);
            fclose(f);
        }
    }
    const char* needsScript = getenv("VONDREL_FAKE_APP_NEEDS_SCRIPT");
    if (needsScript && strcmp(needsScript, "1") == 0 && (argc < 2 || access(argv[1], R_OK) != 0))
        return 2;
    const char* ignore = getenv("VONDREL_FAKE_APP_IGNORE_TERM");
    if (ignore && strcmp(ignore, "1") == 0)
        signal(SIGTERM, SIG_IGN);
    const char* ready = getenv("VONDREL_FAKE_APP_READY");
    if (ready && *ready) {
        FILE* f = fopen(ready, "w");
        if (f)
            fclose(f);
    }
    for (int i = 0; i < 600; ++i)
        sleep(1);
    return 0;
}
