/*
 * Tells whether a recorded folder is there, gone or unknowable by walking up to its nearest
 * existing parent folder and comparing that folder's volume with the one recorded.
 */
#include "platform/FolderPresence.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace vondrel::FolderPresence {

quint64 deviceOf(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return static_cast<quint64>(info.st_dev);
}

State of(const QString& folder, quint64 device)
{
    if (folder.isEmpty())
        return State::unknown;
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) == 0)
        return State::there;
    // Only a plain missing entry is followed further; any other error, or a device of 0 (never
    // recorded), gives unknown.
    if (errno != ENOENT || device == 0)
        return State::unknown;
    QString above = QDir::cleanPath(folder);
    while (true) {
        const QString parent = QFileInfo(above).absolutePath();
        if (parent == above)
            return State::unknown;
        above = parent;
        if (::stat(QFile::encodeName(above).constData(), &info) == 0)
            return static_cast<quint64>(info.st_dev) == device ? State::gone : State::unknown;
        if (errno != ENOENT)
            return State::unknown;
    }
}

} // namespace vondrel::FolderPresence
