/*
 * Reads three environment variables once into a static Settings, then numbers every step from 1
 * across all threads. For each step it appends a log line when a log file is named, sends SIGKILL
 * to the process at the chosen step, and reports whether a write step falls at or after the
 * no-space step.
 */
#include "platform/StepHook.h"

#include <QByteArray>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace vondrel::StepHook {

namespace {

struct Settings {
    QByteArray log;
    long kill = 0;
    long noSpace = 0;
    bool on = false;
};

const Settings& settings()
{
    // The lambda runs only at the first call, so later changes to the environment are not seen. An
    // unset or non-numeric variable reads as 0, which leaves that setting off.
    static const Settings s = [] {
        Settings out;
        out.log = qgetenv("VONDREL_STEP_LOG");
        out.kill = qEnvironmentVariableIntValue("VONDREL_STEP_KILL");
        out.noSpace = qEnvironmentVariableIntValue("VONDREL_STEP_NOSPACE");
        out.on = !out.log.isEmpty() || out.kill > 0 || out.noSpace > 0;
        return out;
    }();
    return s;
}

} // namespace

bool before(const char* kind, const QString& name)
{
    const Settings& s = settings();
    if (!s.on)
        return false;
    static std::atomic<long> counter{0};
    static std::mutex logLock;
    // Atomic, so concurrent threads get distinct numbers. With VONDREL_STEP_KILL=3, the third step
    // is the one that ends the process.
    const long n = ++counter;
    if (!s.log.isEmpty()) {
        std::lock_guard lock(logLock);
        // The file is opened and closed for each step under the lock, so lines from different
        // threads never interleave. Each line is written out before a SIGKILL at the same step.
        if (FILE* f = std::fopen(s.log.constData(), "a")) {
            std::fprintf(f, "%ld %s %s\n", n, kind, QFileInfo(name).fileName().toLocal8Bit().constData());
            std::fclose(f);
        }
    }
    if (n == s.kill)
        ::kill(::getpid(), SIGKILL);
    const bool isWrite = std::strcmp(kind, "write") == 0 || std::strcmp(kind, "keychain-write") == 0;
    // With VONDREL_STEP_NOSPACE=5, steps 1 to 4 pass. A "write" or "keychain-write" at step 5 or
    // later returns true, while rename and remove steps never do.
    return isWrite && s.noSpace > 0 && n >= s.noSpace;
}

} // namespace vondrel::StepHook
