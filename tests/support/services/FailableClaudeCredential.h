#pragma once

#include "claude/ClaudeCredentialsFile.h"

#include <condition_variable>
#include <mutex>

namespace vondrel::test {

// The Claude tool's credential file, whose writes a test can make fail as on a full disk, or
// hold until it lets them go. Writes come from worker threads.
class FailableClaudeCredential : public ClaudeCredentialsFile {
public:
    // The next `count` writes fail and change nothing.
    void failNextWrites(int count)
    {
        std::lock_guard lock(m_mutex);
        m_failing = count;
    }
    // The next write waits until releaseWrite(); writeHeld() is true while it waits.
    void holdNextWrite()
    {
        std::lock_guard lock(m_mutex);
        m_holdNext = true;
    }
    bool writeHeld() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    void releaseWrite()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }

    bool write(const QString& credential, QString* problem = nullptr,
               const std::optional<QString>& expected = std::nullopt) override
    {
        {
            std::unique_lock lock(m_mutex);
            if (m_holdNext) {
                m_holdNext = false;
                m_waiting = true;
                m_wake.wait(lock, [this] { return m_released; });
                m_waiting = false;
                m_released = false;
            }
            if (m_failing > 0) {
                --m_failing;
                if (problem)
                    *problem = QStringLiteral("No space left on device");
                return false;
            }
        }
        return ClaudeCredentialsFile::write(credential, problem, expected);
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_failing = 0;
    bool m_holdNext = false;
    bool m_waiting = false;
    bool m_released = false;
};

} // namespace vondrel::test
