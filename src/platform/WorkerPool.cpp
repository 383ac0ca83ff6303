/*
 * Tracks every live pool in one process-wide set, so quitting code can wait for all of them and
 * Qt's global pool against one deadline, or flag them all to stop. A pool joins the set when built
 * and leaves it before its destructor waits for its jobs.
 */
#include "platform/WorkerPool.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <set>

namespace vondrel {

namespace {
std::mutex g_poolsMutex;
std::set<WorkerPool*> g_pools;
} // namespace

WorkerPool::WorkerPool()
{
    const std::lock_guard lock(g_poolsMutex);
    g_pools.insert(this);
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard lock(g_poolsMutex);
        g_pools.erase(this);
    }
    waitForDone();
}

bool WorkerPool::waitForAll(std::chrono::steady_clock::time_point deadline)
{
    const auto left = [deadline] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A deadline already passed gives 0, so the remaining pools are only checked, not waited
        // for.
        return int(std::clamp<qint64>(ms.count(), 0, std::numeric_limits<int>::max()));
    };
    // The lock stays held, so no pool goes away while it is waited for.
    const std::lock_guard lock(g_poolsMutex);
    bool done = true;
    for (WorkerPool* pool : g_pools)
        done = pool->waitForDone(left()) && done;
    return QThreadPool::globalInstance()->waitForDone(left()) && done;
}

void WorkerPool::askAllToStop()
{
    const std::lock_guard lock(g_poolsMutex);
    for (WorkerPool* pool : g_pools)
        pool->m_stopAsked.store(true, std::memory_order_release);
}

} // namespace vondrel
