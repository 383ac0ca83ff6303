/*
 * Reads a path's permission bits through stat(), which follows links; the 07777 mask keeps setuid,
 * setgid and sticky along with read, write and execute.
 */
#include "FileMode.h"

#include <QFile>
#include <sys/stat.h>

namespace vondrel::test {

int fileMode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace vondrel::test
