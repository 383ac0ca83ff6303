/*
 * Polls /proc/<pid>/cmdline until its first argument equals program, for up to kTryTimeoutMs.
 */
#include "ProcessListed.h"

#include "TryTimeout.h"

#include <QFile>
#include <QTest>

namespace vondrel::test {

bool waitUntilListed(qint64 pid, const QString& program)
{
    const QString path = QStringLiteral("/proc/%1/cmdline").arg(pid);
    const QByteArray wanted = QFile::encodeName(program);
    return QTest::qWaitFor(
        [&] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = file.readAll();
            // Arguments are NUL-separated; with no NUL, indexOf gives -1 and left() returns the
            // whole line.
            return line.left(line.indexOf('\0')) == wanted;
        },
        kTryTimeoutMs);
}

} // namespace vondrel::test
