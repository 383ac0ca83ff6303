#pragma once

#include <QString>
#include <QStringList>

namespace vondrel::test {

// Puts what a hostile home folder could hold in place of a file the app reads:
// "fifo" (nobody ever writes to it), "endless" (a link to an endless device, read-only),
// "folder", "huge" (a sparse regular file of `hugeBytes`), "unreadable" (mode 000),
// "dangling" (a link to nothing). Parents are created. Returns false when the kind cannot be
// made here. Root reads an "unreadable" file all the same: hold a WithoutPermissionOverride
// while reading it.
bool makeHostile(const QString& path, const QString& kind, qint64 hugeBytes = 0);

// While it lives, the calling thread, and every worker thread it starts meanwhile, loses
// root's power to read and write past file modes (nothing changes for other users), so
// permission tests mean the same under root. A thread inherits its creator's capabilities:
// the shared pool's idle workers are ended on the way in and out, so none keeps the power
// into the test, nor lacks it after.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride();
    ~WithoutPermissionOverride();
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    bool m_lowered = false;
    unsigned m_effective[2] = {0, 0};
};

QStringList hostileKinds();

} // namespace vondrel::test
