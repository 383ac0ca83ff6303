/*
 * Keeps a process-wide set of group leader ids, guarded by a mutex, which add() and remove() keep
 * current. endAll() takes the whole set at once, sends SIGTERM to every group, waits up to the
 * grace time for the leaders, then sends SIGKILL.
 */
#include "platform/ToolProcessGroups.h"

#include <QThread>
#include <csignal>
#include <mutex>
#include <set>
#include <sys/wait.h>

namespace vondrel::ToolProcessGroups {

namespace {

std::mutex g_mutex;
std::set<pid_t> g_leaders;

// Ended but not reaped: WNOWAIT leaves the zombie, and with it the group's id, in place.
bool hasEnded(pid_t leader)
{
    siginfo_t info{};
    // WNOWAIT checks without reaping, so the leader stays a zombie and its group id cannot be
    // reused before the SIGKILL is sent.
    if (::waitid(P_PID, id_t(leader), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return true; // not our child (any more)
    return info.si_pid == leader;
}

} // namespace

void add(qint64 leader)
{
    // Non-positive ids are dropped, because kill(0, ...) addresses the caller's own process group.
    if (leader <= 0)
        return;
    const std::lock_guard lock(g_mutex);
    g_leaders.insert(pid_t(leader));
}

void remove(qint64 leader)
{
    const std::lock_guard lock(g_mutex);
    g_leaders.erase(pid_t(leader));
}

void endAll(std::chrono::milliseconds grace)
{
    std::set<pid_t> leaders;
    {
        const std::lock_guard lock(g_mutex);
        // The swap empties the shared set, so leaders added during endAll land in a fresh set and
        // are not signalled by this call.
        leaders.swap(g_leaders);
    }
    if (leaders.empty())
        return;
    for (pid_t leader : leaders)
        ::kill(-leader, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    const auto allEnded = [&leaders] {
        for (pid_t leader : leaders) {
            if (!hasEnded(leader))
                return false;
        }
        return true;
    };
    // Polls every 10 ms. With a grace of 3000 ms and leaders that exit after 40 ms, the wait ends
    // after about 40 to 50 ms.
    while (!allEnded() && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(10);
    // SIGKILL is sent even when every leader has ended, so members of a group that outlived their
    // leader are ended too.
    for (pid_t leader : leaders)
        ::kill(-leader, SIGKILL);
}

} // namespace vondrel::ToolProcessGroups
