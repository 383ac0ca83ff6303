#include "platform/CapturedProcess.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/ToolProcessGroups.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <coroutine>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vondrel {

// What the run and its awaiting caller share; outlives either of them.
struct CapturedProcess::Shared {
    bool settled = false;
    std::optional<Result> result;
    Failure failure = Failure::none;
    QString launchError;
    std::coroutine_handle<> waiter;

    void settle(std::optional<Result> r)
    {
        if (settled)
            return;
        settled = true;
        result = std::move(r);
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

namespace {

class ProcessWatch;

// Every watch not yet disposed of, so the application's end can settle them.
std::mutex g_watchesMutex;
std::set<ProcessWatch*> g_watches;
bool g_postRoutineAdded = false;

void endAbandonedWatches();

// One child process, watched from the thread that started it. It lives until the child
// has been reaped, also after a time-out, so no zombie is left behind.
class ProcessWatch : public QObject {
public:
    ProcessWatch(std::shared_ptr<CapturedProcess::Shared> shared, QString executable, qint64 outputLimit,
                 CapturedProcess::Setup setup)
        : m_shared(std::move(shared)), m_executable(std::move(executable)), m_outputLimit(outputLimit),
          m_setup(std::move(setup))
    {
        const std::lock_guard lock(g_watchesMutex);
        g_watches.insert(this);
        if (!g_postRoutineAdded && QCoreApplication::instance()) {
            g_postRoutineAdded = true;
            qAddPostRoutine(endAbandonedWatches);
        }
    }

    ~ProcessWatch() override
    {
        {
            const std::lock_guard lock(g_watchesMutex);
            g_watches.erase(this);
        }
        closeOutput();
        if (m_pidFd >= 0)
            ::close(m_pidFd);
    }

    // False when the launch failed; the reason is in `error`.
    bool start(const QString& executable, const QStringList& arguments, double timeoutSeconds, bool discard,
               QString* error)
    {
        int pipeFds[2] = {-1, -1};
        if (!discard && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }

        const QByteArray path = QFile::encodeName(executable);
        std::vector<QByteArray> argBytes{path};
        for (const QString& a : arguments)
            argBytes.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& a : argBytes)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<QByteArray> envBytes;
        std::vector<char*> envp;
        const bool ownEnvironment = m_setup.environment && !m_setup.environment->inheritsFromParent();
        if (ownEnvironment) {
            for (const QString& entry : m_setup.environment->toStringList())
                envBytes.push_back(entry.toLocal8Bit());
            for (QByteArray& e : envBytes)
                envp.push_back(e.data());
            envp.push_back(nullptr);
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (discard)
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        else
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        if (m_setup.mergeStandardError && !discard)
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        // The child starts with default signal handling and an empty mask, whatever ours are.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setsigmask(&attr, &none);
        // A group of its own, so a time-out also ends what the child started.
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr,
                                 POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, path.constData(), &actions, &attr, argv.data(),
                                     ownEnvironment ? envp.data() : environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (pipeFds[1] >= 0)
            ::close(pipeFds[1]);
        if (rc != 0) {
            if (pipeFds[0] >= 0)
                ::close(pipeFds[0]);
            *error = QString::fromLocal8Bit(std::strerror(rc));
            return false;
        }
        m_pid = pid;
        ToolProcessGroups::add(pid);

        if (discard) {
            m_eof = true;
        } else {
            m_outFd = pipeFds[0];
            ::fcntl(m_outFd, F_SETFL, ::fcntl(m_outFd, F_GETFL) | O_NONBLOCK);
            m_outNotifier = new QSocketNotifier(m_outFd, QSocketNotifier::Read, this);
            connect(m_outNotifier, &QSocketNotifier::activated, this, [this] { readOutput(); });
        }

        m_pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (m_pidFd >= 0) {
            auto* exitNotifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
            connect(exitNotifier, &QSocketNotifier::activated, this, [this, exitNotifier] {
                exitNotifier->setEnabled(false);
                reap();
            });
        } else {
            // Kernels without pidfd: look for the exit a few times a second.
            auto* poll = new QTimer(this);
            poll->setInterval(20);
            connect(poll, &QTimer::timeout, this, [this] { reap(); });
            poll->start();
        }

        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { abandon(CapturedProcess::Failure::timeout); });
        m_timer.start(int(std::clamp(timeoutSeconds * 1000.0, 0.0, 2.0e9)));
        return true;
    }

    // At the application's end: an abandoned group still running is killed and reaped, so
    // nothing it started is left behind; a child still at work is left to finish.
    void endNow()
    {
        if (m_abandoned && !m_status) {
            ::kill(-m_pid, SIGKILL);
            int raw = 0;
            while (::waitpid(m_pid, &raw, 0) < 0 && errno == EINTR) {
            }
            ToolProcessGroups::remove(m_pid);
            m_status = -1;
        }
    }

private:
    void readOutput()
    {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(m_outFd, buf, sizeof buf);
            if (n > 0) {
                m_data.append(buf, n);
                if (m_data.size() > m_outputLimit) {
                    if (!m_setup.quiet)
                        FileLog::warn(logcat::kCodexService,
                                      QStringLiteral("[process] %1 wrote more than %2 bytes; ended it")
                                          .arg(m_executable)
                                          .arg(m_outputLimit));
                    m_data = QByteArray();
                    abandon(CapturedProcess::Failure::outputLimit);
                    return;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // End of output, or a read error that ends it just the same.
            closeOutput();
            m_eof = true;
            settleIfComplete();
            disposeIfDone();
            return;
        }
    }

    void reap()
    {
        if (m_status)
            return;
        if (m_abandoned) {
            // Seen before it is reaped, the leader still holds the group's id: whatever it
            // started and left behind ends with it.
            siginfo_t info{};
            if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid)
                ::kill(-m_pid, SIGKILL);
        }
        int raw = 0;
        const pid_t r = ::waitpid(m_pid, &raw, WNOHANG);
        if (r == 0 || (r < 0 && errno == EINTR))
            return;
        ToolProcessGroups::remove(m_pid);
        if (r < 0)
            m_status = -1; // someone else reaped it; the status is lost
        else if (WIFEXITED(raw))
            m_status = WEXITSTATUS(raw);
        else if (WIFSIGNALED(raw))
            m_status = WTERMSIG(raw), m_signaled = true;
        else
            return; // stopped or continued: still alive
        for (QTimer* t : findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            t->stop();
        if (m_setup.endsWithTheChild && m_outFd >= 0) {
            readOutput(); // everything the child wrote is in the pipe by now
            if (m_outFd >= 0) {
                closeOutput();
                m_eof = true;
            }
        }
        settleIfComplete();
        disposeIfDone();
    }

    // Gone once the child is reaped and its output is no longer read.
    void disposeIfDone()
    {
        if (m_status && m_outFd < 0 && !m_disposing) {
            m_disposing = true;
            deleteLater();
        }
    }

    void settleIfComplete()
    {
        if (!m_eof || !m_status || m_shared->settled)
            return;
        m_timer.stop();
        auto shared = m_shared; // resuming may release the caller's hold on us
        shared->settle(CapturedProcess::Result{*m_status, m_data, m_signaled});
    }

    // Past the time-out or the output limit: the group is ended and the run settles with nothing.
    void abandon(CapturedProcess::Failure why)
    {
        if (m_shared->settled)
            return;
        if (!m_status) {
            m_abandoned = true;
            ::kill(-m_pid, SIGTERM);
            // A group that ignores SIGTERM must not live on, nor keep this watch alive.
            auto* grace = new QTimer(this);
            grace->setSingleShot(true);
            connect(grace, &QTimer::timeout, this, [this] {
                if (!m_status)
                    ::kill(-m_pid, SIGKILL);
            });
            grace->start(m_setup.killGraceMs);
        }
        closeOutput();
        disposeIfDone();
        auto shared = m_shared;
        shared->failure = why;
        shared->settle(std::nullopt);
    }

    void closeOutput()
    {
        if (m_outNotifier) {
            m_outNotifier->setEnabled(false);
            m_outNotifier->deleteLater();
            m_outNotifier = nullptr;
        }
        if (m_outFd >= 0) {
            ::close(m_outFd);
            m_outFd = -1;
        }
    }

    std::shared_ptr<CapturedProcess::Shared> m_shared;
    const QString m_executable;
    const qint64 m_outputLimit;
    const CapturedProcess::Setup m_setup;
    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_pidFd = -1;
    QSocketNotifier* m_outNotifier = nullptr;
    QTimer m_timer;
    QByteArray m_data;
    std::optional<int> m_status;
    bool m_eof = false;
    bool m_disposing = false;
    bool m_abandoned = false;
    bool m_signaled = false;
};

void endAbandonedWatches()
{
    std::set<ProcessWatch*> watches;
    {
        const std::lock_guard lock(g_watchesMutex);
        watches.swap(g_watches);
        g_postRoutineAdded = false;
    }
    for (ProcessWatch* watch : watches) {
        watch->endNow();
        delete watch;
    }
}

// Holds a plain pointer: the runner keeps the shared state alive while it is awaited.
struct SettleAwaiter {
    CapturedProcess::Shared* shared;
    bool await_ready() const noexcept { return shared->settled; }
    void await_suspend(std::coroutine_handle<> h) noexcept { shared->waiter = h; }
    std::optional<CapturedProcess::Result> await_resume() { return std::move(shared->result); }
};

} // namespace

CapturedProcess::CapturedProcess() : m_shared(std::make_shared<Shared>()) {}

void CapturedProcess::endAbandonedRuns()
{
    endAbandonedWatches();
}

CapturedProcess::Failure CapturedProcess::failure() const
{
    return m_shared->failure;
}

QString CapturedProcess::launchError() const
{
    return m_shared->launchError;
}

CapturedProcess::~CapturedProcess()
{
    // A caller that goes away mid-run must not be resumed later.
    m_shared->waiter = {};
}

QCoro::Task<std::optional<CapturedProcess::Result>>
CapturedProcess::run(QString executable, QStringList arguments, double timeoutSeconds, bool discardOutput,
                     qint64 outputLimit)
{
    Setup setup;
    setup.discardOutput = discardOutput;
    return run(std::move(executable), std::move(arguments), timeoutSeconds, std::move(setup), outputLimit);
}

QCoro::Task<std::optional<CapturedProcess::Result>>
CapturedProcess::run(QString executable, QStringList arguments, double timeoutSeconds, Setup setup,
                     qint64 outputLimit)
{
    if (m_used) {
        FileLog::warn(logcat::kCodexService,
                      QStringLiteral("[process] a runner serves one run; refusing ") + executable);
        co_return std::nullopt;
    }
    m_used = true;

    QString error;
    const bool discard = setup.discardOutput;
    const bool quiet = setup.quiet;
    auto* watch = new ProcessWatch(m_shared, executable, outputLimit, std::move(setup));
    const bool launched = executable.startsWith(QLatin1Char('/'))
                              ? watch->start(executable, arguments, timeoutSeconds, discard, &error)
                              : (error = QStringLiteral("not an absolute path"), false);
    if (!launched) {
        delete watch;
        m_shared->failure = Failure::launch;
        m_shared->launchError = error;
        if (!quiet)
            FileLog::warn(logcat::kCodexService, QStringLiteral("[process] launch of ") + executable +
                                                     QStringLiteral(" failed: ") + error);
        co_return std::nullopt;
    }
    SettleAwaiter awaiter{m_shared.get()};
    std::optional<Result> result = co_await awaiter;
    co_return result;
}

} // namespace vondrel
