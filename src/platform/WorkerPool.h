#pragma once

#include <QThreadPool>

#include <atomic>
#include <chrono>

namespace vondrel {

// The worker threads of one owner. Declared last in the object whose members its jobs use,
// it is destroyed first and waits for them, so no job outlives what it reads. The quit
// waits for every live pool at once, within a bound.
class WorkerPool : public QThreadPool {
public:
    WorkerPool();
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // What QtConcurrent::run takes (a derived pointer would pick its pool-less overload).
    QThreadPool* pool() { return this; }

    // Until the jobs of every live pool and of Qt's global pool have ended, or `deadline`
    // has passed; false when some still run.
    static bool waitForAll(std::chrono::steady_clock::time_point deadline);

    // The app quits: a job of any live pool that can end early (a read whose result no one will
    // see) ends at its next step instead of running to its end.
    static void askAllToStop();
    bool stopAsked() const { return m_stopAsked.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_stopAsked = false;
};

} // namespace vondrel
