#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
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
// Standard input and standard error are the null device; the environment is inherited
// (both unless the Setup says otherwise). The child is started with posix_spawn, which
// does not copy this process's page tables as a fork would.
// Await it from a thread that runs an event loop (the main thread).
class CapturedProcess {
public:
    struct Result {
        int status = 0; // the signal's number when a signal ended it
        QByteArray output;
        bool signaled = false;
        bool operator==(const Result&) const = default;
    };

    struct Setup {
        // Standard output goes to the null device; the result's output stays empty.
        bool discardOutput = false;
        // The child's whole environment; the inherited one when unset.
        std::optional<QProcessEnvironment> environment;
        // Standard error goes where standard output goes.
        bool mergeStandardError = false;
        // Settles once the child is reaped, with what it wrote until then, even while
        // something it left running still holds the output open.
        bool endsWithTheChild = false;
        // How long an ended group has after SIGTERM before SIGKILL.
        int killGraceMs = 3000;
        // The caller reports launch failures and the output limit itself.
        bool quiet = false;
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
    QCoro::Task<std::optional<Result>> run(QString executable, QStringList arguments, double timeoutSeconds,
                                           Setup setup, qint64 outputLimit = toolOutputLimit);
    // Why the run settled with nothing.
    Failure failure() const;
    // Why the launch failed, as the system says it.
    QString launchError() const;

    // Runs when the application object is destroyed (also callable before): an abandoned
    // group still running is killed and reaped; every watcher is freed.
    static void endAbandonedRuns();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    bool m_used = false;
};

} // namespace vondrel
