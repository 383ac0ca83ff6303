#pragma once

#include <QString>
#include <chrono>

namespace vondrel {

// The locks the outside tools take around their own writes of a login file, taken the same
// way so that their writes and ours never interleave. Both block the calling thread for at
// most their patience: never take one on the main thread or across an await.

// A lock folder made with mkdir, as `claude` uses. A folder older than `staleAfter` was left by
// a process that died and is taken over. After `patience` the caller goes on without the lock,
// as the tool itself does, so a folder left by a crash delays a write but never stops it.
class FolderLock {
public:
    explicit FolderLock(QString path, std::chrono::milliseconds patience = std::chrono::milliseconds(2000),
                        std::chrono::seconds staleAfter = std::chrono::seconds(15));
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return m_held; }

private:
    QString m_path;
    bool m_held = false;
};

// An flock() on a lock file that is created when missing and never deleted, as `codex` uses.
// The kernel drops it when the process ends, so none is ever stale.
class FileLock {
public:
    FileLock(const QString& path, int mode, std::chrono::milliseconds patience,
             std::chrono::milliseconds pollEvery = std::chrono::milliseconds(10));
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return m_fd >= 0; }
    // Why the lock file could not be opened or created (such as a full disk); empty when it
    // was, even if another process held the lock.
    QString openProblem() const { return m_openProblem; }

private:
    int m_fd = -1;
    QString m_openProblem;
};

} // namespace vondrel
