/*
 * Tells runnable program files apart and lists where a tool could sit along a PATH-style list,
 * absolute folders only.
 */
#include "platform/ExecutableFile.h"

#include <QDir>
#include <QFileInfo>

namespace vondrel {

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

QStringList searchPathCandidates(const QString& tool, const QString& searchPath)
{
    QStringList out;
    for (const QString& folder : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // E.g. "/bin:bin" with tool "git" gives only "/bin/git".
        if (QDir::isAbsolutePath(folder))
            out << QDir(folder).filePath(tool);
    }
    return out;
}

QString processSearchPath()
{
    return qEnvironmentVariable("PATH");
}

} // namespace vondrel
