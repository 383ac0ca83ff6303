/*
 * Routes SIGTERM, SIGINT and SIGHUP through a self-pipe. The handler writes the signal number as
 * one byte, a QSocketNotifier on the read end calls drain() in the event loop, and drain() emits
 * received() for each byte. The pipe is global, so only an instance created while no pipe is open
 * installs the handlers. The destructor restores the default actions before closing the pipe.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vondrel {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

// The handler may only do async-signal-safe work: it writes the signal's number into a pipe
// that the event loop watches.
int g_pipe[2] = {-1, -1};

extern "C" void onSignal(int signal)
{
    // Saved and restored because write() may change errno under the code the signal interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // The write end is non-blocking, so a full pipe drops the byte rather than blocking inside the
    // handler.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // An open pipe means another instance is live. This one then stays uninstalled, and
    // isInstalled() returns false.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls elsewhere resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
    m_installed = true;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_installed)
        return;
    struct sigaction action {};
    // Defaults come back before the pipe closes, so no handler writes to a closed descriptor.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::drain()
{
    unsigned char byte = 0;
    ssize_t n = 0;
    // Reads until the non-blocking pipe is empty, so one activation handles several queued
    // signals. A read cut short by EINTR is retried.
    while ((n = ::read(g_pipe[0], &byte, 1)) == 1 || (n < 0 && errno == EINTR)) {
        if (n == 1)
            Q_EMIT received(int(byte));
    }
}

} // namespace vondrel
