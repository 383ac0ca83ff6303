#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vondrel {

// Runs one outside executable with a time-out and collects its standard output. One
// instance serves one run. The run settles once: with the exit status and all output
// after both the exit and the end of output were seen, or with nothing when the launch
// fails, the time-out comes first or the output grows past its limit (the child leads a
// process group of its own; then the group gets SIGTERM, and what is left of it SIGKILL
// once the child ends, or a few seconds later if it has not).
// Standard input and standard error are the null device; the environment is inherited.
// Await it from a thread that runs an event loop (the main thread).
class CapturedProcess {
public:
    struct Result {
        int status = 0;
        QByteArray output;
        bool operator==(const Result&) const = default;
    };

    enum class Failure { none, launch, timeout, outputLimit };

    // What the callers parse fits in a few KB; a broken install or a wrapper that floods its
    // output must not fill memory.
    static constexpr qint64 toolOutputLimit = 64 * 1024;
    // A listing of every process, command lines included.
    static constexpr qint64 processListingLimit = 16 * 1024 * 1024;

    CapturedProcess();
    ~CapturedProcess();
    CapturedProcess(const CapturedProcess&) = delete;
    CapturedProcess& operator=(const CapturedProcess&) = delete;

    // `executable` must be an absolute path: no PATH search ever happens.
    QCoro::Task<std::optional<Result>> run(QString executable, QStringList arguments, double timeoutSeconds,
                                           bool discardOutput = false, qint64 outputLimit = toolOutputLimit);
    // Why the run settled with nothing.
    Failure failure() const;

    // Runs when the application object is destroyed (also callable before): an abandoned
    // group still running is killed and reaped; every watcher is freed.
    static void endAbandonedRuns();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    bool m_used = false;
};

} // namespace vondrel
