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
// fails or the time-out comes first (the child leads a process group of its own; after a
// time-out the group gets SIGTERM, and what is left of it SIGKILL once the child ends, or
// a few seconds later if it has not).
// Standard input and standard error are the null device; the environment is inherited.
// Await it from a thread that runs an event loop (the main thread).
class CapturedProcess {
public:
    struct Result {
        int status = 0;
        QByteArray output;
        bool operator==(const Result&) const = default;
    };

    CapturedProcess();
    ~CapturedProcess();
    CapturedProcess(const CapturedProcess&) = delete;
    CapturedProcess& operator=(const CapturedProcess&) = delete;

    // `executable` must be an absolute path: no PATH search ever happens.
    QCoro::Task<std::optional<Result>> run(QString executable, QStringList arguments, double timeoutSeconds,
                                           bool discardOutput = false);

    // Runs when the application object is destroyed (also callable before): a timed-out
    // group still running is killed and reaped; every watcher is freed.
    static void endAbandonedRuns();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    bool m_used = false;
};

} // namespace vondrel
