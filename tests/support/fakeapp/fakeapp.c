/* Stands in for a desktop app in tests. Sleeps until SIGTERM; with
 * VONDREL_FAKE_APP_IGNORE_TERM=1 in its environment it ignores SIGTERM (an app that will
 * not quit). With VONDREL_FAKE_APP_MARK set, it appends its arguments to that file. With
 * VONDREL_FAKE_APP_READY set, it creates that file once both are done. With
 * VONDREL_FAKE_APP_NEEDS_SCRIPT=1 it stands in for an interpreter: it ends at once, status 2,
 * when its first argument is no readable file.
 * With VONDREL_FAKE_APP_STAY_PARENT_OF=PATH it stands in for a launcher that stays as the parent:
 * it runs PATH with its own arguments as its child and ends when that ends. With
 * VONDREL_FAKE_APP_KEEP_AND_EXEC=PATH it stands in for a self-mounting image: a forked copy of
 * it stays behind (the mount keeper, until its parent ends), and it becomes PATH, argv unchanged.
 * With VONDREL_FAKE_APP_RUN_EXTRACTED=PATH it stands in for a self-mounting image run from its
 * extracted files: it runs PATH as its child, argv unchanged, and waits for it; a SIGTERM ends
 * it alone. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static void sleepLong(void)
{
    for (int i = 0; i < 600; ++i)
        sleep(1);
}

/* Runs the program the variable `name` names as a child (its argv[0] that program when
 * `renamed`, else unchanged), without the variable, and waits for it. */
static int runChildAndWait(const char* name, char** argv, int renamed)
{
    char* path = strdup(getenv(name));
    unsetenv(name);
    const pid_t child = fork();
    if (child == 0) {
        if (renamed)
            argv[0] = path;
        execv(path, argv);
        _exit(127);
    }
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return 0;
}

int main(int argc, char** argv)
{
    const char* parentOf = getenv("VONDREL_FAKE_APP_STAY_PARENT_OF");
    if (parentOf && *parentOf)
        return runChildAndWait("VONDREL_FAKE_APP_STAY_PARENT_OF", argv, 1);
    const char* extracted = getenv("VONDREL_FAKE_APP_RUN_EXTRACTED");
    if (extracted && *extracted)
        return runChildAndWait("VONDREL_FAKE_APP_RUN_EXTRACTED", argv, 0);
    const char* keepAndExec = getenv("VONDREL_FAKE_APP_KEEP_AND_EXEC");
    if (keepAndExec && *keepAndExec) {
        char* path = strdup(keepAndExec);
        unsetenv("VONDREL_FAKE_APP_KEEP_AND_EXEC");
        const pid_t image = getpid();
        if (fork() == 0) {
            /* Like a mount keeper, it goes once what it serves has ended. */
            for (int i = 0; i < 600 && getppid() == image; ++i)
                sleep(1);
            return 0;
        }
        execv(path, argv);
        return 127;
    }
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
    sleepLong();
    return 0;
}
